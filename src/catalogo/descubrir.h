// Games started outside any launcher: the thread "descubrir" looks at the running executables every 5 s,
// follows the ones that may be undeclared games until they end, and then adds them to the library, asks
// the user about them ("descubiertos.json") or forgets them, by how long and how they ran.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogo/identificar.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::catalogo {

// (process id, executable path), shared between threads and never changed once built.
using ListaProcesos = std::vector<std::pair<std::int32_t, std::string>>;

// Any thread. The session watcher's latest list when it is younger than `edad_maxima` whole seconds (a new
// reference to it, not a copy); nothing otherwise. Never refreshes it.
std::shared_ptr<const ListaProcesos> procesos_cacheados(std::uint64_t edad_maxima);

// Any thread; blocks on the process table under `raiz_proc`. Every process whose executable can be read, in
// id order, with that executable's path (a program replaced on disk keeps the kernel's " (deleted)" mark and
// so names no file).
std::shared_ptr<const ListaProcesos> procesos_de_proc(const std::filesystem::path& raiz_proc);

// Every "\" to "/" and Unicode lower case; `carpeta` appends a "/" unless there is one.
std::string normalizar_ruta(std::string_view ruta, bool carpeta = false);

// The store tag that words of a normalised path give ("/steamapps/" is "steam", …); empty when none.
std::string_view tienda_por_palabras(std::string_view ruta_normalizada);

// Whether the lower-case file name is one of the programs never followed (browsers, launchers, players…).
bool es_nombre_ignorado(std::string_view nombre_exe);

// The library game of an executable found running: a game without launcher started by that executable.
tiendas::Juego guardado_sin_launcher(const std::string& exe, std::string nombre, const std::string& raiz);

// Who owns the foreground window, and whether it is full screen.
struct PrimerPlano {
  std::uint32_t pid = 0;
  bool pantalla_completa = false;
};

// Everything a pass reaches outside its own state.
struct EntornoDescubrir {
  std::function<reloj::Monotono()> ahora;
  // This pass's list: the watcher's when fresh, else the process table's.
  std::function<std::shared_ptr<const ListaProcesos>()> procesos;
  std::function<std::optional<PrimerPlano>()> primer_plano;
  std::function<std::optional<Candidato>(const std::filesystem::path&)> identificar;
  // The library's install folders, normalised as folders; nothing when the library's lock is poisoned.
  std::function<std::optional<std::vector<std::string>>()> carpetas_biblioteca;
  // Whether the user's marks hold this game id.
  std::function<bool(const std::string&)> marcado;
  // Whether a library game runs (a poisoned list counts as none).
  std::function<bool()> hay_juego_en_marcha;
  // The save-write watcher: start it for a game; end it and learn from the session (or only end it).
  std::function<void(const tiendas::Juego&)> observar;
  std::function<void(const std::optional<tiendas::Juego>&)> analizar;
  std::function<Resultado<void>(const std::string& exe, std::string_view nombre, std::string_view tienda)> anadir;
  std::function<void(const json::Valor&)> emitir;  // "juego_descubierto", to every page
  // Whether the main window is shown and not minimized (a failing query answers false).
  std::function<bool()> ventana_principal_visible;
  std::function<void(const std::string& titulo, const std::string& cuerpo)> avisar;  // desktop notice
  // The program's own folder and the Windows system folder, normalised as folders.
  std::optional<std::string> carpeta_propia;
  std::string carpeta_sistema;
};

// The program's own: the watcher's list or /proc, the X11 foreground window, the public database and Steam,
// the library, the marks, the save-write watcher, the pages and the desktop's notices. Whether a library
// game runs is asked of `hay_juego_en_marcha`, which the caller fills (the watcher is above this module).
EntornoDescubrir entorno_descubrir();

// One followed process.
struct ProcesoSeguido {
  std::string exe;
  std::optional<Candidato> candidato;  // absent: followed only because it ran full screen in front
  reloj::Monotono inicio{};
  std::uint64_t segundos_pantalla_completa = 0;
  bool observando = false;
};

// The thread's state and its pass. One thread only.
class Descubridor {
 public:
  explicit Descubridor(EntornoDescubrir entorno) : e_(std::move(entorno)) {}

  // One pass, without the sleep before it: blocks on the disk, the database, X11 and the library.
  void pasada();

  const std::map<std::int32_t, ProcesoSeguido>& seguidos() const { return seguidos_; }
  const std::unordered_set<std::int32_t>& rechazados() const { return rechazados_; }
  const std::unordered_set<std::int32_t>& apartados() const { return apartados_; }

 private:
  void examinar(std::int32_t pid, const std::string& exe, const std::vector<std::string>& carpetas,
                bool en_primer_plano);
  void terminar(const ProcesoSeguido& p);

  EntornoDescubrir e_;
  std::map<std::int32_t, ProcesoSeguido> seguidos_;
  std::unordered_set<std::int32_t> rechazados_;
  std::unordered_set<std::int32_t> apartados_;
};

// Body of the thread "descubrir": a pass every 5 s (the sleep first) for the life of the process.
[[noreturn]] void hilo_descubrir_juegos(EntornoDescubrir entorno);

}  // namespace zidivur::catalogo
