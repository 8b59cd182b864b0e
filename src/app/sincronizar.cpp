/*
 * A background loop snapshots this computer's settings to disk and then merges them into the cloud
 * drive, one half at a time. Each half is compared with the base last agreed with the cloud, so
 * only values changed here are set into the cloud's copy. The upload depends on the version tag
 * read with the download, and the base moves forward only after success. A cycle holds the
 * configuration lock throughout, while two mutexes guard the test replacements and the remembered
 * snapshot text.
 */
#include "app/sincronizar.h"

#include "app/sincronizar_interno.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <mutex>
#include <utility>

#include "general/general.h"
#include "nube/conexion.h"
#include "nube/estado.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nucleo/archivos.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"

namespace zidivur::app {
namespace {

// --- Seams.

std::mutex m_sustitutos;
RelojConfiguracion reloj_sustituto;
std::function<void(std::string_view)> antes_de_subir_sustituto;

// The last local snapshot's compact text, so an unchanged bundle is not rewritten every cycle.
std::mutex m_instantanea;
std::optional<std::string> instantanea;

void dormir_configuracion(std::chrono::seconds espera) {
  // Copied out so that the mutex is not held during the sleep, which would block anyone setting
  // the clock for up to two minutes.
  std::function<void(std::chrono::seconds)> d;
  {
    std::lock_guard l(m_sustitutos);
    d = reloj_sustituto.dormir;
  }
  if (d)
    d(espera);
  else
    reloj::dormir(espera);
}

// --- The state file.

EstadoNube estado_por_defecto() {
  EstadoNube e;
  e.pendiente = general::general_leer().bienvenida && nube::leer_estado_nube().token.has_value();
  return e;
}

// --- Transfers.

// Runs one transfer on the connection, once more after a rejected token.
template <class Operacion>
auto en_la_conexion(Operacion&& operacion) -> decltype(operacion(std::declval<nube::ConexionNube&>())) {
  auto guardia = nube::abrir_conexion_nube();
  if (!guardia)
    return std::unexpected(std::move(guardia.error()));
  // The operation may run twice, so each one passed here has to build its buffers and sources
  // inside itself.
  return nube::con_reintento_por_rechazo(guardia->conexion(), operacion);
}

// --- The settings halves.

std::string anterior_de(std::string_view nombre) {
  std::string n(nombre);
  // "configuracion.json" becomes "configuracion.anterior.json"; a name without the ending just
  // gets the suffix added.
  if (n.ends_with(".json"))
    n.resize(n.size() - 5);
  return n + ".anterior.json";
}

// These files travel in the system half alone. "rozovaz.json" is left out of the list on purpose
// of the tests below: en_comun accepts it by absence and en_sistema by name.
constexpr std::string_view archivos_sistema[] = {"hud.json", "paneles.json", "sin_launcher.json", "vividirov.json"};

// Which halves a settings file travels in: "rozovaz.json" is cut between both.
bool en_comun(std::string_view archivo) {
  return std::ranges::find(archivos_sistema, archivo) == std::end(archivos_sistema);
}
bool en_sistema(std::string_view archivo) {
  return archivo == "rozovaz.json" || !en_comun(archivo);
}

// Decides how deep the merge descends. At "archivos/hud.json" it still goes member by member, so
// two computers changing different members both keep their change; one level further a value is
// replaced whole, except under the "marcas" of "clasificados.json".
bool camino_fusionable(const std::vector<std::string>& camino) {
  switch (camino.size()) {
    case 0:
      return true;
    case 1:
      return camino[0] == "archivos" || camino[0] == "interfaz";
    case 2:
      return camino[0] == "archivos";
    case 3:
      return camino[0] == "archivos" && camino[1] == "clasificados.json" && camino[2] == "marcas";
    default:
      return false;
  }
}

// Walks only local's keys, so a member that this computer lacks stays in the cloud as it is. A
// value equal to its base is skipped, which lets another computer's newer value survive.
void fusionar_en(json::Valor& nube, const json::Valor& base, const json::Valor& local,
                 std::vector<std::string>& camino) {
  if (!local.is_object() || !camino_fusionable(camino)) {
    if (!json::iguales(base, local))
      nube = local;
    return;
  }
  if (!nube.is_object())
    nube = json::Valor::object();
  // Stands in for a member the base lacks. Any local value other than null then differs from it
  // and counts as new.
  static const json::Valor nulo;
  for (const auto& [clave, valor_local] : local.items()) {
    const json::Valor* b = &nulo;
    if (base.is_object())
      if (const auto it = base.find(clave); it != base.end())
        b = &*it;
    if (json::iguales(*b, valor_local))
      continue;
    // The path is one vector shared by the whole recursion, so each push needs its pop before the
    // next key.
    camino.push_back(clave);
    // operator[] adds a missing member as null at the end, where a new member belongs.
    fusionar_en(nube[clave], *b, valor_local, camino);
    camino.pop_back();
  }
}

// At most this many downloads of one file per cycle: the first and two more after losing a race.
constexpr int intentos_por_archivo = 3;

// One half of the bundle brought into the cloud. True when the cloud now holds this machine's changes of it.
bool sincronizar_mitad(std::string_view nombre, bool partir_comun, const json::Valor& local,
                       const std::optional<json::Valor>& base) {
  // Without an agreed base, every local member that is not null counts as changed and wins over
  // the cloud's value.
  const json::Valor base_o_nulo = base ? *base : json::Valor();
  for (int intento = 1; intento <= intentos_por_archivo; ++intento) {
    auto bajado = nube_bajar_etiquetado(nombre);
    if (!bajado) {
      std::cerr << "[configuracion] no se pudo bajar " << nombre << ": " << bajado.error() << '\n';
      return false;
    }
    // Stays empty when the drive has no such file, which is different from a file holding an empty
    // half: only the first must be uploaded even if the merge changes nothing.
    std::optional<json::Valor> remoto;
    if (bajado->etiqueta) {
      auto leido = json::parsear(bajado->contenido);
      if (!leido) {
        std::cerr << "[configuracion] " << nombre << " de la nube está dañado: no se sube\n";
        return false;
      }
      // The cloud document is cut by the same function as the local bundle, so the merge and the
      // comparison work on matching halves.
      auto mitades = configuracion_partir(*leido);
      remoto = partir_comun ? std::move(mitades.first) : std::move(mitades.second);
    }
    json::Valor fusion = fusionar_mitad(remoto ? *remoto : json::Valor::object(), base_o_nulo, local);
    // The cloud already holds these values, so no copy is kept and nothing is uploaded, yet the
    // half counts as agreed.
    if (remoto && json::iguales(fusion, *remoto))
      return true;
    if (bajado->etiqueta) {
      // The content about to be replaced is stored first, and a failure here abandons the upload.
      // After a lost race the copy is made again from the newer download.
      if (auto a = nube_subir_archivo(anterior_de(nombre), bajado->contenido); !a) {
        std::cerr << "[configuracion] no se pudo guardar la anterior de " << nombre << ": " << a.error() << '\n';
        return false;
      }
    }
    interno::antes_de_subir(nombre);
    auto subido = nube_subir_condicional(nombre, json::bonito(envolver_configuracion(fusion)), bajado->etiqueta);
    if (!subido) {
      std::cerr << "[configuracion] no se pudo subir " << nombre << ": " << subido.error() << '\n';
      return false;
    }
    // False means a lost race, not an error: the loop downloads again and merges the same local
    // changes into the newer content.
    if (*subido)
      return true;
    // Another computer wrote the file since it was read: its change is merged in on the next pass.
  }
  std::cerr << "[configuracion] " << nombre << " cambió en la nube " << intentos_por_archivo
            << " veces mientras se subía: se intentará en el próximo ciclo\n";
  // The caller keeps the old base, so the same changes are found again in the next cycle.
  return false;
}

}  // namespace

void interno::antes_de_subir(std::string_view nombre) {
  // The hook is copied and run outside the mutex, so it can itself call fijar_antes_de_subir
  // without a deadlock.
  std::function<void(std::string_view)> gancho;
  {
    std::lock_guard l(m_sustitutos);
    gancho = antes_de_subir_sustituto;
  }
  if (gancho)
    gancho(nombre);
}

// --- State.

EstadoNube estado_nube_leer() {
  const auto ruta = general::ruta_estado_config_nube();
  if (!ruta)
    return estado_por_defecto();
  auto leido = archivos::leer_con_regla<EstadoNube>(*ruta, general::interpretar_estado_config_nube, std::nullopt);
  return leido ? std::move(*leido) : estado_por_defecto();
}

// --- Transfers.

Resultado<std::optional<std::string>> nube_bajar_archivo(std::string_view nombre) {
  return en_la_conexion([&](nube::ConexionNube& c) -> Resultado<std::optional<std::string>> {
    // Declared inside the operation, so the retry after a rejected token starts with an empty
    // buffer.
    std::string bytes;
    bool grande = false;
    auto r = nube::descargar_archivo_nube(c, nombre, [&](std::string_view trozo) {
      // Checked before appending, so the buffer never grows past the limit; a total of exactly the
      // limit is accepted.
      if (bytes.size() + trozo.size() > nube::limite_etiquetado) {
        grande = true;
        return false;
      }
      bytes.append(trozo);
      return true;
    });
    // Tested before r, so the size message is the one returned whatever result the interrupted
    // download gave.
    if (grande)
      return fallo(nube::error_demasiado_grande(nube::nombre_visible(c.proveedor), nombre));
    if (!r)
      return std::unexpected(std::move(r.error()));
    if (!*r)
      return std::optional<std::string>();
    return std::optional<std::string>(std::move(bytes));
  });
}

Resultado<void> nube_subir_archivo(std::string_view nombre, std::string_view bytes) {
  return en_la_conexion([&](nube::ConexionNube& c) {
    // The source is created for each attempt, so a retry reads the bytes from the start.
    return nube::subir_archivo_nube(c, nombre, http::fuente_de_memoria(bytes), bytes.size());
  });
}

Resultado<nube::Etiquetado> nube_bajar_etiquetado(std::string_view nombre) {
  return en_la_conexion([&](nube::ConexionNube& c) { return nube::descargar_con_etiqueta(c, nombre); });
}

Resultado<bool> nube_subir_condicional(std::string_view nombre, std::string_view bytes,
                                       const std::optional<std::string>& etiqueta) {
  return en_la_conexion([&](nube::ConexionNube& c) { return nube::subir_con_etiqueta(c, nombre, bytes, etiqueta); });
}

// --- Envelope and merge.

json::Valor envolver_configuracion(const json::Valor& contenido) {
  json::Valor v = json::Valor::object();
  v["version"] = 1;
  v["zidivur"] = ZIDIVUR_VERSION;
  v["equipo"] = nube::nombre_del_equipo();
  v["sistema"] = "linux";
  v["fecha"] = ahora_configuracion();
  if (contenido.is_object())
    for (const auto& [clave, valor] : contenido.items())
      v[clave] = valor;
  return v;
}

// With base {"interfaz": {"a": 1, "b": 1}}, local a = 2 and b = 1, and cloud a = 1 and b = 3, the
// result is a = 2 and b = 3: a changed here, b elsewhere.
json::Valor fusionar_mitad(json::Valor nube, const json::Valor& base, const json::Valor& local) {
  std::vector<std::string> camino;
  fusionar_en(nube, base, local, camino);
  return nube;
}

// --- The settings.

void configuracion_sincronizar(const PaqueteReunido& reunido) {
  auto estado = estado_nube_leer();
  if (estado.pendiente)
    return;
  const auto [comun, sistema] = configuracion_partir(reunido.paquete);
  struct Mitad {
    std::string_view nombre;
    bool es_comun;
    const json::Valor& local;
    std::optional<json::Valor>& base;
  };
  // Each entry refers to its base inside estado, so assigning m.base below updates the state that
  // is saved at the end.
  Mitad mitades[] = {{"configuracion.json", true, comun, estado.base_comun},
                     {"configuracion-linux.json", false, sistema, estado.base_sistema}};
  bool cambiado = false;
  for (auto& m : mitades) {
    // Nothing changed here since the last agreement, so the half costs no transfer.
    if (m.base && json::iguales(m.local, *m.base))
      continue;
    // A file that could not be read is missing from the half: sent as it is, it would read as a removal and
    // the next cycle would overwrite other computers' values of it.
    std::string ilegibles;
    // An unreadable "paneles.json" holds back only the system half, while "rozovaz.json" holds
    // back both.
    for (const auto& archivo : reunido.ilegibles)
      if (m.es_comun ? en_comun(archivo) : en_sistema(archivo))
        ilegibles += (ilegibles.empty() ? "" : ", ") + archivo;
    if (!ilegibles.empty()) {
      std::cerr << "[configuracion] " << m.nombre << " no se sube: no se pudo leer " << ilegibles << '\n';
      continue;
    }
    if (!sincronizar_mitad(m.nombre, m.es_comun, m.local, m.base))
      continue;
    // Set per half and only after success, so one half can advance while the other keeps its old
    // base and is tried again.
    m.base = m.local;
    cambiado = true;
  }
  if (cambiado) {
    estado.pendiente = false;
    (void)general::guardar_estado_config_nube(estado);
  }
}

// --- The thread.

void fijar_reloj_configuracion(RelojConfiguracion reloj) {
  std::lock_guard l(m_sustitutos);
  reloj_sustituto = std::move(reloj);
}

std::int64_t ahora_configuracion() {
  std::function<std::int64_t()> a;
  {
    std::lock_guard l(m_sustitutos);
    a = reloj_sustituto.ahora;
  }
  const auto t = a ? a() : reloj::unix_segundos();
  // Keeps the time from going negative when the clock is set before 1970.
  return std::max<std::int64_t>(t, 0);
}

void fijar_antes_de_subir(std::function<void(std::string_view nombre)> gancho) {
  std::lock_guard l(m_sustitutos);
  antes_de_subir_sustituto = std::move(gancho);
}

void olvidar_instantanea_configuracion() {
  std::lock_guard l(m_instantanea);
  instantanea.reset();
}

void ciclo_configuracion() {
  // Held to the end of the cycle, as configuracion_sincronizar requires of its caller.
  const auto candado = general::bloqueo_configuracion();
  if (!general::general_leer().bienvenida)
    return;
  const auto reunido = configuracion_reunir();
  if (!reunido)
    return;
  // The bundle is compared without its envelope, whose date would make every cycle look changed.
  const auto texto = json::compacto(reunido->paquete);
  bool escribir;
  {
    std::lock_guard l(m_instantanea);
    // An empty optional differs from any text, so the first cycle of a process writes the
    // snapshot.
    escribir = instantanea != texto;
  }
  if (escribir) {
    const auto ruta = archivos::ruta_datos("configuracion.json");
    if (ruta && archivos::escribir_atomico(*ruta, json::bonito(envolver_configuracion(reunido->paquete)))) {
      std::lock_guard l(m_instantanea);
      // Remembered only once the file is written, so a failed write is tried again in the next
      // cycle.
      instantanea = texto;
    }
  }
  if (!nube::leer_estado_nube().token || estado_nube_leer().pendiente)
    return;
  configuracion_sincronizar(*reunido);
  // Runs even when a settings half failed, since the history does not depend on their result.
  if (auto h = historial_sincronizar(false); !h)
    std::cerr << "[configuracion] lo jugado no se pudo juntar con la nube: " << h.error() << '\n';
}

void configuracion_al_iniciar() {
  dormir_configuracion(std::chrono::seconds(20));
  for (;;) {
    try {
      ciclo_configuracion();
    } catch (const std::exception& e) {
      // A cycle that threw leaves its state as it was; the next one starts from the files again.
      std::cerr << "[configuracion] " << e.what() << '\n';
    }
    // Counted from the end of a cycle, so a slow one delays the next instead of overlapping it.
    dormir_configuracion(std::chrono::seconds(120));
  }
}

}  // namespace zidivur::app
