#include "app/eleccion.h"

#include <string>
#include <vector>

#include "app/sincronizar.h"
#include "comandos/comandos.h"
#include "general/configuracion_nube.h"
#include "nube/estado.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::app {

namespace {

constexpr std::string_view archivo_comun = "configuracion.json";
constexpr std::string_view archivo_sistema = "configuracion-linux.json";
constexpr std::string_view archivo_historial = "historial.json";

std::string texto_si_lo_es(const json::Valor& archivo, const char* miembro) {
  if (!archivo.is_object())
    return {};
  const auto it = archivo.find(miembro);
  return it != archivo.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t fecha_de(const json::Valor& archivo) {
  if (!archivo.is_object())
    return 0;
  const auto it = archivo.find("fecha");
  if (it == archivo.end())
    return 0;
  if (it->is_number_unsigned())
    return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(it->get<std::int64_t>());
  return 0;
}

// The member as it stands in the file, or null when the file lacks it.
json::Valor miembro_o_nulo(const json::Valor& archivo, const char* miembro) {
  if (!archivo.is_object())
    return nullptr;
  const auto it = archivo.find(miembro);
  return it != archivo.end() ? *it : json::Valor();
}

// The bundle tells the page where the settings came from: the describing file's "equipo" and "fecha".
void firmar(json::Valor& paquete, const json::Valor& describe) {
  paquete["equipo"] = miembro_o_nulo(describe, "equipo");
  paquete["fecha"] = miembro_o_nulo(describe, "fecha");
}

json::Valor o_nulo(const std::optional<json::Valor>& v) {
  return v ? *v : json::Valor();
}

// The state file must hold the choice before the command answers success: otherwise the next start asks
// again over settings already brought here, or syncs against bases that were never stored.
Resultado<void> guardar_estado(const general::EstadoNube& estado) {
  if (general::guardar_estado_config_nube(estado))
    return {};
  const auto ruta = general::ruta_estado_config_nube();
  if (!ruta)
    return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
  return fallo(texto::rellenar_plantilla(tr("No se pudo escribir {ruta}."), {{"ruta", ruta->string()}}));
}

struct Nube {
  std::optional<json::Valor> comun, sistema;
};

Resultado<Nube> bajar_mitades() {
  auto c = configuracion_bajar(archivo_comun);
  if (!c)
    return fallo(c.error());
  auto s = configuracion_bajar(archivo_sistema);
  if (!s)
    return fallo(s.error());
  return Nube{std::move(*c), std::move(*s)};
}

// The bases after bringing the drive's halves here, each the drive's half, except for a file this computer
// refused: that one is not agreed, and its entry becomes what this computer holds (or none), so the next
// cycle neither takes the drive's value for an agreement and sends this computer's over it, nor the reverse.
void bases_traidas(general::EstadoNube& estado, std::optional<json::Valor> rc, std::optional<json::Valor> rs,
                   const std::vector<std::string>& omitidos) {
  estado.base_comun = std::move(rc);
  estado.base_sistema = std::move(rs);
  if (omitidos.empty())
    return;
  const auto reunido = configuracion_reunir();
  if (!reunido)
    return;
  const auto [lc, ls] = configuracion_partir(reunido->paquete);
  const auto ajustar = [&](std::optional<json::Valor>& base, const json::Valor& local) {
    if (!base || !base->is_object())
      return;
    const auto b = base->find("archivos");
    const auto l = local.find("archivos");
    if (b == base->end() || !b->is_object() || l == local.end() || !l->is_object())
      return;
    for (const auto& nombre : omitidos) {
      if (const auto propio = l->find(nombre); propio != l->end())
        (*b)[nombre] = *propio;
      else
        b->erase(nombre);
    }
  };
  ajustar(estado.base_comun, lc);
  ajustar(estado.base_sistema, ls);
}

bool hay_nube_conectada() {
  return nube::leer_estado_nube().token.has_value();
}

}  // namespace

void to_json(json::Valor& j, const ConfiguracionPendiente& c) {
  j = json::Valor::object();
  j["equipo"] = c.equipo;
  j["sistema"] = c.sistema;
  j["fecha"] = c.fecha;
  j["mismo_sistema"] = c.mismo_sistema;
}

Resultado<std::optional<json::Valor>> configuracion_bajar(std::string_view nombre) {
  auto bytes = nube_bajar_archivo(nombre);
  if (!bytes)
    return fallo(bytes.error());
  if (!*bytes)
    return std::optional<json::Valor>();
  auto valor = interpretar_configuracion_nube(**bytes);
  if (!valor)
    return fallo(std::string(tr("La configuración guardada en tu nube está dañada")));
  return std::optional<json::Valor>(std::move(*valor));
}

std::pair<std::optional<json::Valor>, std::optional<json::Valor>> mitades_de_la_nube(
    const std::optional<json::Valor>& comun, const std::optional<json::Valor>& sistema) {
  std::optional<json::Valor> rc, rs;
  if (comun)
    rc = configuracion_partir(*comun).first;
  if (sistema) {
    rs = configuracion_partir(*sistema).second;
  } else if (comun && configuracion_sistema(*comun) == "linux") {
    // A file written before the settings were cut in two still carries this system's settings.
    auto s = configuracion_partir(*comun).second;
    const auto it = s.find("archivos");
    if (it != s.end() && it->is_object() && !it->empty())
      rs = std::move(s);
  }
  return {std::move(rc), std::move(rs)};
}

json::Valor configuracion_juntar(const json::Valor& comun, const json::Valor& sistema) {
  json::Valor r = comun.is_object() ? comun : json::Valor::object();
  if (!r.contains("archivos") || !r["archivos"].is_object())
    r["archivos"] = json::Valor::object();
  if (!sistema.is_object())
    return r;
  auto& archivos = r["archivos"];
  if (const auto it = sistema.find("archivos"); it != sistema.end() && it->is_object()) {
    for (const auto& [archivo, valor] : it->items()) {
      auto ya = archivos.find(archivo);
      if (ya != archivos.end() && ya->is_object() && valor.is_object()) {
        for (const auto& [k, v] : valor.items())
          (*ya)[k] = v;
      } else {
        archivos[archivo] = valor;
      }
    }
  }
  if (const auto it = sistema.find("con_windows"); it != sistema.end())
    r["con_windows"] = *it;
  return r;
}

Resultado<std::optional<ConfiguracionAplicada>> configuracion_aplicar_opcion(std::string_view opcion) {
  if (opcion != "traer" && opcion != "subir" && opcion != "horas")
    return fallo("opción desconocida: " + std::string(opcion));
  auto nube = bajar_mitades();
  if (!nube)
    return fallo(nube.error());
  auto [rc, rs] = mitades_de_la_nube(nube->comun, nube->sistema);

  general::historial_olvidar();
  if (auto h = historial_sincronizar(true); !h)
    return fallo(h.error());

  auto estado = estado_nube_leer();
  estado.pendiente = false;
  std::optional<ConfiguracionAplicada> aplicada;
  if (opcion == "traer") {
    auto paquete = configuracion_juntar(o_nulo(rc), o_nulo(rs));
    if (nube->comun || nube->sistema)
      firmar(paquete, nube->comun ? *nube->comun : *nube->sistema);
    // Every file is stored (and durable) before the state says the choice is made: a run cut short here
    // leaves the question open, and the next "traer" brings the same settings again.
    auto r = configuracion_aplicar(paquete);
    if (!r)
      return fallo(r.error());
    aplicada = std::move(*r);
    bases_traidas(estado, std::move(rc), std::move(rs), aplicada->omitidos);
  } else if (opcion == "subir") {
    estado.base_comun.reset();
    estado.base_sistema.reset();
  } else {
    const auto reunido = configuracion_reunir();
    if (!reunido)
      return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
    auto [lc, ls] = configuracion_partir(reunido->paquete);
    estado.base_comun = rc ? std::optional(std::move(lc)) : std::nullopt;
    estado.base_sistema = rs ? std::optional(std::move(ls)) : std::nullopt;
  }
  if (auto g = guardar_estado(estado); !g)
    return fallo(g.error());
  if (opcion != "traer") {
    // Failures of this first upload are the synchronisation's to log; the next cycle tries again.
    if (const auto reunido = configuracion_reunir())
      configuracion_sincronizar(*reunido);
  }
  return aplicada;
}

Resultado<std::optional<ConfiguracionPendiente>> configuracion_pendiente() {
  const auto cerrojo = general::bloqueo_configuracion();
  if (!estado_nube_leer().pendiente)
    return std::optional<ConfiguracionPendiente>();
  if (!hay_nube_conectada())
    return std::optional<ConfiguracionPendiente>();
  auto nube = bajar_mitades();
  if (!nube)
    return fallo(nube.error());
  if (!nube->comun && !nube->sistema) {
    // Nothing in the cloud to choose from: this computer's settings go up.
    if (auto r = configuracion_aplicar_opcion("subir"); !r)
      return fallo(r.error());
    return std::optional<ConfiguracionPendiente>();
  }
  const auto& describe = nube->comun ? *nube->comun : *nube->sistema;
  ConfiguracionPendiente p;
  p.equipo = texto_si_lo_es(describe, "equipo");
  p.sistema = configuracion_sistema(describe);
  p.fecha = fecha_de(describe);
  p.mismo_sistema = mitades_de_la_nube(nube->comun, nube->sistema).second.has_value();
  return std::optional(std::move(p));
}

Resultado<std::optional<ConfiguracionAplicada>> configuracion_elegir(std::string_view opcion) {
  const auto cerrojo = general::bloqueo_configuracion();
  return configuracion_aplicar_opcion(opcion);
}

Resultado<std::optional<ConfiguracionAplicada>> configuracion_recuperar() {
  const auto cerrojo = general::bloqueo_configuracion();
  auto nube = bajar_mitades();
  if (!nube)
    return fallo(nube.error());
  // The play history never fails the recovery: a file that cannot be had counts as absent.
  std::optional<json::Valor> historial;
  if (auto bytes = nube_bajar_archivo(archivo_historial); bytes && *bytes) {
    if (auto v = interpretar_configuracion_nube(**bytes))
      historial = std::move(*v);
  }
  if (!nube->comun && !nube->sistema && !historial) {
    if (auto g = guardar_estado({.pendiente = false}); !g)
      return fallo(g.error());
    return std::optional<ConfiguracionAplicada>();
  }
  auto [rc, rs] = mitades_de_la_nube(nube->comun, nube->sistema);
  auto paquete = configuracion_juntar(o_nulo(rc), o_nulo(rs));
  firmar(paquete, nube->comun ? *nube->comun : nube->sistema ? *nube->sistema : *historial);
  if (historial)
    paquete["historial"] = miembro_o_nulo(*historial, "archivos");
  auto aplicada = configuracion_aplicar(paquete);
  if (!aplicada)
    return fallo(aplicada.error());
  general::EstadoNube estado{.pendiente = false};
  bases_traidas(estado, std::move(rc), std::move(rs), aplicada->omitidos);
  if (auto g = guardar_estado(estado); !g)
    return fallo(g.error());
  // The cached cloud history predates what was just merged here; the next synchronisation reads it afresh.
  general::historial_olvidar();
  return std::optional(std::move(*aplicada));
}

namespace {
Resultado<std::optional<ConfiguracionPendiente>> cmd_configuracion_pendiente() {
  return configuracion_pendiente();
}
Resultado<std::optional<ConfiguracionAplicada>> cmd_configuracion_elegir(std::string opcion) {
  return configuracion_elegir(opcion);
}
Resultado<std::optional<ConfiguracionAplicada>> cmd_configuracion_recuperar() {
  return configuracion_recuperar();
}
}  // namespace

void registrar_comandos_de_eleccion() {
  comandos::registrar<"configuracion_pendiente">(cmd_configuracion_pendiente);
  comandos::registrar<"configuracion_elegir">(cmd_configuracion_elegir);
  comandos::registrar<"configuracion_recuperar">(cmd_configuracion_recuperar);
}

}  // namespace zidivur::app
