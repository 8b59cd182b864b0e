#include "graficos_editar/editor.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "graficos_busqueda/busqueda.h"
#include "graficos/prefijo.h"
#include "graficos_editar/texto_editor.h"
#include "hw/hw.h"
#include "nucleo/archivos.h"
#include "nucleo/base64.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::graficos_editar {
namespace fs = std::filesystem;
namespace {

// A copy holds a whole settings file in base64: a third more than the largest file the editor reads.
constexpr std::size_t limite_copia = limite_archivo_editor / 3 * 4 + 4096;

std::string error_sistema(int e) { return std::string(std::strerror(e)) + " (os error " + std::to_string(e) + ")"; }

std::string_view texto_no_guardado() { return tr("No se pudieron guardar los ajustes del juego"); }

// One lock per copy name, over the copy, the read and the write of a save or a restore: two saves of one file
// at once would otherwise let the second take the first one's result as "the original". Paths that differ
// only in case share a copy name, so they share the lock too.
std::mutex& candado_de(const std::string& nombre) {
  static std::mutex guarda;
  static std::map<std::string, std::unique_ptr<std::mutex>> candados;
  std::lock_guard g(guarda);
  auto& m = candados[nombre];
  if (!m)
    m = std::make_unique<std::mutex>();
  return *m;
}

struct EstadoCopia {
  bool existe = false;
  bool ajena = false;  // it belongs to another existing file whose path differs only in case
};

bool mismo_archivo(const fs::path& a, const fs::path& b) {
  struct stat x{}, y{};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

EstadoCopia estado_copia(const fs::path& copia, std::string_view ruta) {
  EstadoCopia e;
  struct stat st{};
  e.existe = ::stat(copia.c_str(), &st) == 0;
  if (!e.existe)
    return e;
  const auto bytes = leer_bytes_editor(copia, limite_copia);
  if (!bytes)
    return e;
  const auto v = json::parsear(*bytes);
  if (!v || !v->is_object())
    return e;
  const auto o = v->find("origen");
  if (o == v->end() || !o->is_string() || o->get_ref<const std::string&>() == ruta)
    return e;
  const fs::path otro(o->get<std::string>());
  struct stat so{};
  e.ajena = ::stat(otro.c_str(), &so) == 0 && S_ISREG(so.st_mode) && !mismo_archivo(otro, fs::path(ruta));
  return e;
}

std::string_view texto_copia_ajena() {
  return tr("La copia guardada es de otro archivo de ajustes con el mismo nombre en otras mayúsculas: no se usa ni "
            "se sustituye");
}

// The game's backup beside its settings gets the same bytes, by the same temporary file and rename: copied in
// place, a kill or a full disk would leave it cut short. A failure leaves it as it was and is not the save's.
void actualizar_bak_redengine3(const fs::path& ruta, std::string_view bytes) {
  auto bak = ruta;
  bak += ".bak";
  std::error_code ec;
  if (fs::symlink_status(bak, ec).type() == fs::file_type::regular)
    (void)reemplazar_archivo_juego(bak, bytes);
}

bool dentro_de(const fs::path& ruta, const fs::path& carpeta) {
  auto r = ruta.begin();
  for (auto c = carpeta.begin(); c != carpeta.end(); ++c, ++r)
    if (c->empty())
      break;  // a trailing separator
    else if (r == ruta.end() || *r != *c)
      return false;
  return true;
}

// A settings file that is itself a link is written where it leads: only when that is in the link's own folder
// or in one of the game's folders, else a link left in a game's config folder would have the program rewrite
// any file of the user's. The folders on the way may be links (Steam's own "~/.steam/steam" is one).
bool enlace_fuera(const fs::path& ruta, const std::vector<fs::path>& carpetas) {
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(ruta, ec)))
    return false;
  const auto real = fs::canonical(ruta, ec);
  if (ec)
    return false;  // a link to nothing: the write replaces the link itself
  std::vector<fs::path> raices;
  if (const auto p = fs::canonical(fs::absolute(ruta, ec).parent_path(), ec); !ec)
    raices.push_back(p);
  for (const auto& c : carpetas)
    if (const auto p = fs::canonical(c, ec); !ec)
      raices.push_back(p);
  return std::none_of(raices.begin(), raices.end(), [&](const fs::path& r) { return dentro_de(real, r); });
}

std::string_view texto_enlace_fuera() {
  return tr("El archivo de ajustes es un enlace a un archivo fuera de las carpetas del juego: ZidiVur no lo cambia");
}

// Where the temporaries of a write of this path lie: beside the file it names, links followed.
fs::path real_de(const fs::path& ruta) {
  std::error_code ec;
  if (auto r = fs::canonical(ruta, ec); !ec)
    return r;
  if (auto p = fs::canonical(ruta.parent_path(), ec); !ec)
    return p / ruta.filename();
  return ruta;
}

std::atomic<std::uint64_t> temporales{0};

Resultado<EditorGraficos> restaurar(const graficos::ResumenGraficos& fuente, const fs::path& copias, std::uint8_t motor,
                                    const std::optional<std::string>& marca, const std::vector<fs::path>& carpetas) {
  const auto nombre = nombre_copia_graficos(fuente.origen);
  const auto copia = copias / nombre;
  {
    std::lock_guard g(candado_de(nombre));
    if (estado_copia(copia, fuente.origen).ajena)
      return fallo(std::string(texto_copia_ajena()));
    auto bytes = leer_bytes_editor(copia, limite_copia);
    if (!bytes)
      return std::unexpected(std::move(bytes.error()));
    if (!texto::utf8_valido(*bytes))
      return fallo("stream did not contain valid UTF-8");
    auto v = json::parsear(*bytes);
    if (!v)
      return std::unexpected(std::move(v.error()));
    if (v->is_object())
      if (const auto a = v->find("archivo"); a != v->end() && a->is_string()) {
        const auto archivo = base64::decodificar(a->get_ref<const std::string&>());
        if (!archivo)
          return fallo("Invalid base64 in the copy of the settings file");
        if (enlace_fuera(fuente.origen, carpetas))
          return fallo(std::string(texto_enlace_fuera()));
        if (!reemplazar_archivo_juego(fuente.origen, *archivo))
          return fallo(std::string(texto_no_guardado()));
        if (motor == 7)
          actualizar_bak_redengine3(fuente.origen, *archivo);
      }
    if (disco::borrar(copia) != 0)
      return fallo(error_sistema(errno));
  }
  return cargar_editor_de(fuente, copias, marca);
}

std::optional<std::string> marca_en_cache() {
  auto slot = hw::slot_hw().bloquear();
  if (!slot || !**slot)
    return std::nullopt;
  return (**slot)->gpu_marca;
}

}  // namespace

json::Valor a_json(const EditorGraficos& e) {
  json::Valor ajustes = json::Valor::array();
  for (const auto& a : e.ajustes)
    ajustes.push_back(a_json(a));
  json::Valor j = json::Valor::object();
  j["graficos"] = graficos::a_json(e.graficos);
  j["ajustes"] = std::move(ajustes);
  j["copia"] = e.copia;
  return j;
}

std::string nombre_copia_graficos(std::string_view ruta) {
  const auto minusculas = texto::minusculas(ruta);
  unsigned char resumen[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumen, reinterpret_cast<const unsigned char*>(minusculas.data()), minusculas.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (int i = 0; i < 8; ++i) {
    r.push_back(hex[resumen[i] >> 4]);
    r.push_back(hex[resumen[i] & 0xF]);
  }
  return r + ".json";
}

Resultado<fs::path> originales_graficos() {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return fallo("No se encuentra la carpeta de datos de ZidiVur");
  return *datos / "graficos_originales";
}

bool reemplazar_archivo_juego(const fs::path& ruta, std::string_view bytes) {
  std::error_code ec;
  fs::path real = fs::canonical(ruta, ec);
  if (ec)
    real = ruta;
  // A save killed before its rename left its temporary here: gone at the next write of the same file.
  archivos::quitar_temporales_de(real);
  struct stat antiguo{};
  const bool habia = ::stat(real.c_str(), &antiguo) == 0;
  auto temporal = real;
  temporal += "." + std::to_string(::getpid()) + "." + std::to_string(temporales.fetch_add(1)) + ".tmp";
  const int fd = disco::abrir(temporal, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  bool bien = disco::escribir_todo(fd, bytes.data(), bytes.size()) && disco::sincronizar(fd) == 0 &&
              disco::cambiar_modo(fd, habia ? (antiguo.st_mode & 0777) : 0644) == 0;
  const int error_escritura = errno;
  bien = ::close(fd) == 0 && bien;
  if (bien && disco::renombrar(temporal, real) == 0) {
    (void)disco::sincronizar_carpeta(real.parent_path());
    return true;
  }
  const int e = bien ? errno : error_escritura;
  disco::borrar(temporal);
  errno = e;
  return false;
}

EditorGraficos cargar_editor_de(const graficos::ResumenGraficos& fuente, const fs::path& copias,
                                const std::optional<std::string>& marca) {
  EditorGraficos e;
  e.graficos = fuente;
  e.ajustes = leer_opciones_graficos(fuente, marca);
  marcar_internos(motor_graficos(fuente.motor), e.ajustes);
  const auto estado = estado_copia(copias / nombre_copia_graficos(fuente.origen), fuente.origen);
  e.copia = estado.existe && !estado.ajena;
  return e;
}

Resultado<EditorGraficos> aplicar_de(const graficos::ResumenGraficos& fuente, const fs::path& copias, Cambios cambios,
                                     bool restaurar_copia, const std::optional<std::string>& marca,
                                     const std::vector<fs::path>& carpetas_juego) {
  const auto motor = motor_graficos(fuente.motor);
  if (restaurar_copia)
    return restaurar(fuente, copias, motor, marca, carpetas_juego);
  if (motor == motor_no_editable)
    return fallo(std::string(tr("Los ajustes de este juego todavía no se pueden cambiar desde ZidiVur")));
  // A number field the user cleared, or a value no game reads back ("nan", "inf"), is no change: written, it
  // would blank the game's value or reset it.
  std::erase_if(cambios, [](const auto& c) {
    const auto x = leer_real(c.second);
    return c.second.empty() || (x && !std::isfinite(*x));
  });
  if (auto malo = valor_que_no_cabe(motor, cambios))
    return fallo(std::move(*malo));
  // An offered option set to the value it has is no change: with none left the file is not touched.
  for (const auto& a : leer_opciones_graficos(fuente, marca))
    if (const auto it = cambios.find(a.clave); it != cambios.end() && it->second == a.valor)
      cambios.erase(it);
  if (cambios.empty())
    return cargar_editor_de(fuente, copias, marca);

  const fs::path ruta(fuente.origen);
  const auto nombre = nombre_copia_graficos(fuente.origen);
  const auto copia = copias / nombre;
  {
    std::lock_guard g(candado_de(nombre));
    const auto estado = estado_copia(copia, fuente.origen);
    if (estado.ajena)
      return fallo(std::string(texto_copia_ajena()));
    if (motor != motor_unity && enlace_fuera(ruta, carpetas_juego))
      return fallo(std::string(texto_enlace_fuera()));
    std::optional<std::string> bytes;
    if (motor != motor_unity) {
      auto leidos = leer_bytes_editor(ruta, limite_archivo_editor);
      if (!leidos)
        return std::unexpected(std::move(leidos.error()));
      bytes = std::move(*leidos);
    }
    std::optional<TextoAjustes> texto;
    if (bytes) {
      texto = decodificar_editor(*bytes);
      // An odd byte of UTF-16 or an unpaired surrogate does not survive decoding: writing the text back would
      // change parts of the file the user never touched.
      if (codificar_editor(*texto) != *bytes)
        return fallo(std::string(tr("El archivo de ajustes tiene bytes que no se pueden volver a escribir igual; "
                                    "no se cambia para no estropearlo")));
    }
    if (!estado.existe) {
      if (!disco::crear_carpetas(copias))
        return fallo(error_sistema(errno));
      json::Valor c = json::Valor::object();
      c["origen"] = fuente.origen;
      if (bytes)
        c["archivo"] = base64::codificar(*bytes);
      if (!archivos::escribir_atomico(copia, json::compacto(c)))
        return fallo(std::string(tr("No se pudo guardar la copia de tus ajustes")));
    }
    if (motor == motor_unity)
      return fallo("solo en Windows");
    auto nuevo = escribir_graficos(motor, texto->texto, cambios, fuente.origen);
    if (!nuevo || !*nuevo)
      return fallo(nuevo ? std::move(nuevo->error()) : std::string(texto_no_guardado()));
    struct stat st{};
    if (::stat(ruta.c_str(), &st) == 0 && (st.st_mode & 0222) == 0)
      return fallo(std::string(tr("El archivo de ajustes es de solo lectura (quizá lo bloqueaste tú a propósito). "
                                  "Quita el «solo lectura» para cambiarlo desde ZidiVur.")));
    texto->texto = std::move(**nuevo);
    const auto escritos = codificar_editor(*texto);
    if (!reemplazar_archivo_juego(ruta, escritos))
      return fallo(std::string(texto_no_guardado()));
    if (motor == 7)
      actualizar_bak_redengine3(ruta, escritos);
  }
  return cargar_editor_de(fuente, copias, marca);
}

Resultado<std::optional<EditorGraficos>> cargar_editor_graficos(const tiendas::Juego& juego) {
  auto copias = originales_graficos();
  if (!copias)
    return std::unexpected(std::move(copias.error()));
  const auto fuente = graficos::ruta_ajustes_juego(juego);
  if (!fuente)
    return std::optional<EditorGraficos>();
  return std::optional(cargar_editor_de(*fuente, *copias, marca_en_cache()));
}

Resultado<std::optional<EditorGraficos>> aplicar_graficos(const tiendas::Juego& juego, Cambios cambios,
                                                          bool restaurar_copia) {
  const auto fuente = graficos::ruta_ajustes_juego(juego);
  if (!fuente)
    return fallo(std::string(tr("No se encuentran los ajustes del juego")));
  auto copias = originales_graficos();
  if (!copias)
    return std::unexpected(std::move(copias.error()));
  std::vector<fs::path> carpetas;
  if (juego.carpeta && !juego.carpeta->empty())
    carpetas.emplace_back(*juego.carpeta);
  if (auto prefijo = graficos::prefijo_del_juego(juego))
    carpetas.push_back(std::move(*prefijo));
  auto r = aplicar_de(*fuente, *copias, std::move(cambios), restaurar_copia, marca_en_cache(), carpetas);
  if (!r)
    return std::unexpected(std::move(r.error()));
  return std::optional(std::move(*r));
}

void quitar_temporales_graficos(const fs::path& copias) {
  // A copy whose write was cut short: the folder is the program's own, any temporary of a writer gone is
  // (whenever written: this process's own are never taken, nor those of a writer still running).
  archivos::quitar_temporales_huerfanos(copias, static_cast<std::int64_t>(::time(nullptr)));
  std::error_code ec;
  std::size_t vistas = 0;
  for (fs::directory_iterator it(copias, ec), fin; !ec && it != fin && vistas < 100'000; it.increment(ec), ++vistas) {
    const auto nombre = it->path().filename().string();
    if (!nombre.ends_with(".json"))
      continue;
    const auto bytes = leer_bytes_editor(it->path(), limite_copia);
    if (!bytes)
      continue;
    const auto v = json::parsear(*bytes);
    if (!v || !v->is_object())
      continue;
    const auto o = v->find("origen");
    if (o == v->end() || !o->is_string() || o->get_ref<const std::string&>().empty())
      continue;
    const fs::path ruta(o->get<std::string>());
    if (!ruta.is_absolute())
      continue;  // a Unity registry key: no file was written for it
    auto bak = ruta;
    bak += ".bak";
    // Under the save's own lock: a save of this file that runs now keeps its temporary.
    std::lock_guard g(candado_de(nombre));
    archivos::quitar_temporales_de(real_de(ruta));
    archivos::quitar_temporales_de(real_de(bak));
  }
}

void quitar_temporales_graficos() {
  if (const auto copias = originales_graficos())
    quitar_temporales_graficos(*copias);
}

}  // namespace zidivur::graficos_editar
