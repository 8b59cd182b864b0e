// The Proton view's side of the installed builds: who uses each build (Steam's per-game mappings, Heroic's
// defaults and game settings, the games this program starts), the deletions of builds and prefixes with
// their guards, the folders the view may open, and their sizes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lanzar/proton.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::herramientas {

struct UsoProton {
  std::string donde;  // "zidivur", "heroic" or "steam"
  std::string nombre;
  std::optional<std::string> id;  // the library game's, when the use is one
  bool operator==(const UsoProton&) const = default;
};
ZIDIVUR_REGISTRO(UsoProton, donde, nombre, id)

struct VersionProton {
  std::string nombre;
  std::string ruta;
  std::string origen;
  bool automatico = false;
  std::vector<UsoProton> usos;
  bool borrable = false;
  bool operator==(const VersionProton&) const = default;
};
ZIDIVUR_REGISTRO(VersionProton, nombre, ruta, origen, automatico, usos, borrable)

struct EstadoProton {
  std::vector<VersionProton> versiones;
  std::vector<lanzar::PrefijoUmu> prefijos;
  std::string destino;
  bool bajando = false;
};
ZIDIVUR_REGISTRO(EstadoProton, versiones, prefijos, destino, bajando)

// True from the moment a build download is accepted until its body ends.
extern std::atomic<bool> descarga_en_curso;

// What the deletions and the sizes ask of modules above this one; the shell installs it at start.
struct EntornoHerramientas {
  std::function<bool()> juego_en_marcha;
  std::function<bool()> prueba_lab_en_curso;
  // The desktop's opener for a folder; empty: the launch module's.
  std::function<Resultado<void>(const std::filesystem::path&)> abrir_carpeta;
  // The download's progress to the page; empty: the shell's event "protonqor_descarga".
  std::function<void(const json::Valor&)> avisar_descarga;
};
void fijar_entorno_herramientas(EntornoHerramientas entorno);

// Every symbolic link resolved, absolute; the path unchanged when that fails.
std::filesystem::path ruta_canonica(const std::filesystem::path& ruta);

// Stable: by place, then by lower-case name.
void ordenar_usos(std::vector<UsoProton>& usos);

// Any thread; blocks on the disk. Never fails: whatever cannot be read is left out.
EstadoProton listar_protones(const std::vector<tiendas::Juego>& juegos);

// Deletes a build that nothing uses, found again in the listing by its canonical folder, lying directly in a
// Steam or Heroic tool folder once links are resolved (Steam's own builds are Steam's to remove).
Resultado<void> borrar_proton(const std::vector<tiendas::Juego>& juegos, const std::string& ruta);

// A folder directly inside ~/Games/umu with a plain last name.
bool es_prefijo_permitido(const std::filesystem::path& ruta);
// Deletes one prefix (links inside are removed, not followed); refused while a game or a lab test runs.
Resultado<void> borrar_prefijo(const std::string& ruta);
// Opens a prefix, a build directly in a tool root, or the destination folder; any other folder is refused.
Resultado<void> abrir_carpeta_herramienta(const std::string& ruta);

// The bytes of every file below the folder (links neither followed nor counted; the folder itself may be one),
// 0 when it cannot be read; waits, checking every 2 s, while a game or a lab test runs.
std::uint64_t medir_carpeta(const std::filesystem::path& carpeta);
// Each build's and prefix's folder of the listing with its size.
json::Valor medir_protones(const std::vector<tiendas::Juego>& juegos);

void registrar_comandos();

}  // namespace zidivur::herramientas
