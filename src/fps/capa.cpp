// Installing and removing the frame-time layer, and its switch.
#include "fps/capa.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include "nucleo/archivos.h"
#include "nucleo/disco.h"
#include "nucleo/incrustado.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

extern "C" const zidivur_incrustado zidivur_capa_fps[];

namespace zidivur::fps {
namespace {

namespace fs = std::filesystem;

// These ids are also folder names under HOME/.var/app, and their order here is the order in which
// their targets are listed and installed.
constexpr const char* flatpaks[] = {"com.heroicgameslauncher.hgl", "com.valvesoftware.Steam", "net.lutris.Lutris",
                                    "com.usebottles.bottles"};

// Installing and removing, one at a time in the whole process: the session watcher's start, fps_activar and
// a session's start may all install at once, and they share each target's temporary file.
std::mutex& cerrojo_instalacion() {
  // Built on the first call, so it exists however early that call comes.
  static std::mutex m;
  return m;
}

// A variable that is set but empty counts as unset, so it cannot turn into a relative path.
std::optional<fs::path> variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (!v || !*v)
    return std::nullopt;
  return fs::path(v);
}

// The whole file, or nothing when it cannot be read.
std::optional<std::string> leer_entero(const fs::path& ruta) {
  const int fd = disco::abrir(ruta, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  std::string r;
  char b[65536];
  for (;;) {
    const auto n = disco::leer(fd, b, sizeof b);
    // A signal that interrupts the read is no failure: the loop tries again and keeps what it has
    // gathered.
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(fd);
      // The part already read is dropped, so both installers treat a half-readable file like a
      // missing one and write it again.
      return std::nullopt;
    }
    if (n == 0)
      break;
    r.append(b, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return r;
}

// The library through its temporary file, flushed before it takes the library's name: a game that maps the
// library at that moment gets the old file or the new one, whole.
Resultado<void> instalar_biblioteca(const fs::path& carpeta) {
  const auto destino = carpeta / nombre_biblioteca;
  const auto bytes = bytes_capa();
  // The comparison covers the whole content, not size or date. An up-to-date library is left
  // alone, and one that differs or cannot be read goes through the full write.
  if (const auto hay = leer_entero(destino); hay && std::string_view(*hay) == std::string_view(bytes.data(), bytes.size()))
    return {};
  if (!disco::crear_carpetas(carpeta))
    return fallo(texto_error_sistema(errno));
  auto temporal = destino;
  // The temporary stays in the target's own folder, so the rename does not cross file systems and
  // can replace the old library in one step. The name is fixed, which is why callers hold
  // cerrojo_instalacion.
  temporal += ".nuevo";
  // O_TRUNC discards whatever an interrupted installation left under this name.
  const int fd = disco::abrir(temporal, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0)
    return fallo(texto_error_sistema(errno));
  if (!disco::escribir_todo(fd, bytes.data(), bytes.size()) || disco::sincronizar(fd) != 0) {
    // Kept before close, which may overwrite errno and hide the real cause.
    const int e = errno;
    ::close(fd);
    return fallo(texto_error_sistema(e));
  }
  // close can still report a write error. Checking it before the rename means the installed
  // library is only replaced by a complete one.
  if (::close(fd) != 0)
    return fallo(texto_error_sistema(errno));
  if (disco::renombrar(temporal, destino) != 0)
    return fallo(texto_error_sistema(errno));
  (void)disco::sincronizar_carpeta(carpeta);
  return {};
}

Resultado<void> instalar_manifiesto(const DestinoCapa& d) {
  const auto carpeta = d.manifiesto / "vulkan" / "implicit_layer.d";
  const auto ruta = carpeta / nombre_manifiesto;
  const auto biblioteca = d.biblioteca / nombre_biblioteca;
  // The path becomes a JSON string, which must be valid UTF-8, so another name is refused before
  // anything of the manifest is written. The message shows a repaired copy of it.
  if (!texto::utf8_valido(biblioteca.native()))
    return fallo(texto::rellenar_plantilla(tr("La carpeta de la capa de FPS no tiene un nombre válido: {ruta}"),
                                           {{"ruta", texto::reparar_utf8(biblioteca.native())}}));
  const auto texto = manifiesto_capa(biblioteca);
  if (const auto hay = leer_entero(ruta); hay && *hay == texto)
    return {};
  if (!disco::crear_carpetas(carpeta))
    return fallo(texto_error_sistema(errno));
  // Through its own temporary file: a loader reading the manifest while it is rewritten sees one whole.
  if (!archivos::escribir_atomico(ruta, texto))
    return fallo(texto_error_sistema(errno ? errno : EIO));
  return {};
}

}  // namespace

std::string texto_error_sistema(int e) {
  // strerrordesc_np gives the untranslated description, or null for an unknown number. Error 13
  // becomes "Permission denied (os error 13)".
  const char* d = strerrordesc_np(e);
  return std::string(d ? d : "Unknown error") + " (os error " + std::to_string(e) + ")";
}

std::span<const char> bytes_capa() {
  return {zidivur_capa_fps[0].datos, zidivur_capa_fps[0].tam};
}

AjustesFps leer_fps_ajustes() {
  const auto ruta = archivos::ruta_datos("fps_ajustes.json");
  if (!ruta)
    return {};
  return archivos::leer_registro<AjustesFps>(*ruta);
}

bool guardar_fps_ajustes(bool activado, bool permiso_pedido) {
  const auto ruta = archivos::ruta_datos("fps_ajustes.json");
  if (!ruta)
    return false;
  json::Valor v;
  to_json(v, AjustesFps{activado, permiso_pedido});
  return archivos::escribir_atomico(*ruta, json::compacto(v));
}

std::vector<DestinoCapa> destinos_capa_fps(const fs::path& datos) {
  std::vector<DestinoCapa> r;
  const auto casa = variable("HOME");
  auto propia = variable("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is dropped as if unset, and the next step falls back to
  // HOME/.local/share.
  if (propia && !propia->is_absolute())
    propia.reset();
  if (!propia && casa)
    propia = *casa / ".local" / "share";
  if (propia)
    r.push_back({*propia, datos / "capa_fps"});
  // The launchers' folders hang from HOME, so without it the list has at most the user's own
  // target and may be empty. Installing to an empty list succeeds and writes nothing.
  if (!casa)
    return r;
  for (const char* id : flatpaks) {
    // A Flatpak program sees its own .var/app/id/data as its data home. The manifest and the
    // library both go there, where the sandboxed games can reach them.
    const auto app = *casa / ".var" / "app" / id;
    std::error_code ec;
    // With the error code, a folder that cannot be examined counts as an absent launcher instead
    // of throwing.
    if (fs::is_directory(app, ec))
      r.push_back({app / "data", app / "data" / "corvalen"});
  }
  return r;
}

std::string manifiesto_capa(const fs::path& biblioteca) {
  json::Valor capa = json::Valor::object();
  capa["name"] = "VK_LAYER_CORVALEN_fps";
  capa["type"] = "GLOBAL";
  capa["library_path"] = biblioteca.native();
  capa["library_arch"] = "64";
  capa["api_version"] = "1.3.0";
  capa["implementation_version"] = "1";
  capa["description"] = "Corvalen ZidiVur: cuenta los FPS (no dibuja nada)";
  capa["functions"] = json::Valor::object();
  // Maps the negotiation function the Vulkan loader asks for to the name the library exports;
  // renaming that export means changing this text too.
  capa["functions"]["vkNegotiateLoaderLayerInterfaceVersion"] = "corvalen_fps_negociar";
  capa["disable_environment"] = json::Valor::object();
  // The loader requires this key of an implicit layer: setting the variable in a game's
  // environment keeps the layer out of it.
  capa["disable_environment"]["DISABLE_CORVALEN_FPS"] = "1";
  json::Valor m = json::Valor::object();
  m["file_format_version"] = "1.2.0";
  m["layer"] = std::move(capa);
  return json::compacto(m);
}

Resultado<void> instalar_capa_vulkan(const fs::path& datos) {
  std::lock_guard l(cerrojo_instalacion());
  for (const auto& d : destinos_capa_fps(datos)) {
    // The library goes first, so a new manifest does not name a library that is not there yet.
    // After a failure, targets already done stay installed.
    if (auto r = instalar_biblioteca(d.biblioteca); !r)
      return r;
    if (auto r = instalar_manifiesto(d); !r)
      return r;
  }
  return {};
}

void quitar_capa_vulkan(const fs::path& datos) {
  std::lock_guard l(cerrojo_instalacion());
  // The reverse order of installing: once the manifest is gone, newly started games no longer look
  // for the library. rmdir only removes an empty folder, so other files in it survive.
  for (const auto& d : destinos_capa_fps(datos)) {
    (void)disco::borrar(d.manifiesto / "vulkan" / "implicit_layer.d" / nombre_manifiesto);
    (void)disco::borrar(d.biblioteca / nombre_biblioteca);
    (void)::rmdir(d.biblioteca.c_str());
  }
}

bool capa_descargada() {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return false;
  const auto destinos = destinos_capa_fps(*datos);
  if (destinos.empty())
    return false;
  std::error_code ec;
  // The front is the user's own target: with HOME set there is one, and without HOME no launcher
  // is added. The launchers' copies are not examined.
  return fs::is_regular_file(destinos.front().manifiesto / "vulkan" / "implicit_layer.d" / nombre_manifiesto, ec);
}

}  // namespace zidivur::fps
