// Learning save folders from what games write: a recursive inotify watcher, the observation of a game
// session, the background observation of folders that are busy while no game runs, and the analysis that
// turns a finished session into learned folders of "aprendido.json".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nucleo/hilos.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "tiendas/juego.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/plantillas.h"

namespace zidivur::ubicaciones {

// --- Recursive watcher --------------------------------------------------------------------------------

// One inotify instance and its reader thread. Every folder below a watched root is watched, folders made
// later too: a new folder is watched first and then listed, its entries reported as created, so nothing
// written between its creation and its watch is lost. Links are not followed.
class Vigia {
 public:
  // Runs on the reader thread, one call per kind and batch of paths; must not call back into the Vigia
  // but for nothing at all.
  using Manejador = std::function<void(const EventoArchivos&)>;

  // Any thread. Nothing when inotify, the wake-up or the reader thread cannot be had.
  static std::unique_ptr<Vigia> crear(Manejador manejador);
  ~Vigia();
  Vigia(const Vigia&) = delete;
  Vigia& operator=(const Vigia&) = delete;

  // Any thread; blocks on the disk. Watches the folder and every folder below it; a folder below it that
  // cannot be watched (the user's watch limit, no permission) is skipped with its subtree. False when the
  // folder itself cannot be watched.
  bool vigilar(const std::filesystem::path& raiz);

  // Any thread but the reader. Wakes the reader, waits until it has ended and closes the instance; no
  // handler call happens after it returns. Later calls do nothing.
  void detener();

  // Folders watched now.
  std::size_t carpetas() const;

 private:
  Vigia(int inotify, int despertar, Manejador manejador);
  void leer();
  void arbol(const std::filesystem::path& raiz, bool listar, std::vector<std::filesystem::path>* creados,
             bool seguir_raiz = false);
  // Drops the watches of a folder and of every folder below it.
  void dejar_de_vigilar(const std::filesystem::path& carpeta);

  int inotify_;
  int despertar_;
  Manejador manejador_;
  mutable std::mutex m_;
  std::unordered_map<int, std::filesystem::path> por_vigilancia_;
  hilos::Unible hilo_;
  bool detenido_ = false;
};

// --- Roots --------------------------------------------------------------------------------------------

// Pure but for stat calls. The Windows documents, roaming and local folders of these variables, then
// "<home>/Saved Games" and "<home>/AppData/LocalLow"; only those that exist as folders, in that order.
std::vector<RaizObservada> raices_observadas(const VariablesRuta& variables);
// The host's roots (variables_de_ruta): on Linux only the two home folders, when they exist.
std::vector<RaizObservada> raices_observadas();
// A game's roots: the same folders inside its Wine prefix when it has one, else the host's.
std::vector<RaizObservada> raices_del_juego(const tiendas::Juego& juego);

// --- What the shell tells -----------------------------------------------------------------------------

// Whether the lightweight native window is active, and whether any game runs (a poisoned list counts as
// none). The shell installs its own at start; both answer false until then.
struct EntornoObservacion {
  std::function<bool()> ventana_ligera;
  std::function<bool()> hay_juego;
};
void fijar_entorno_observacion(EntornoObservacion entorno);

// The latest process list, for the save-write observation: when it was taken and (pid, program) pairs.
// The session watcher replaces it on every scan.
struct Observacion {
  reloj::Monotono instante{};
  std::shared_ptr<const std::vector<std::pair<std::int32_t, std::string>>> procesos;
};
Protegido<Observacion>& bloqueo_observacion();

// --- Session observation ------------------------------------------------------------------------------

// Any thread; blocks on the disk while the watches are set. Stops the background observation, then starts
// or extends the session observation with this game's id and its install folder. Nothing while the
// lightweight window is active.
void observar_juego(const tiendas::Juego& juego);

// Any thread; blocks on the disk and the learned record. Ends the session observation and, when the session
// was this one game's, learns from it and writes "aprendido.json".
void analizar_sesion_guardado(const std::optional<tiendas::Juego>& juego);

// The file name looks like a save.
bool es_extension_partida(const std::filesystem::path& ruta);

// Pure. One analysed session of game `id` into the record: the written folders counted, the save folders
// among them in "con_partida", the game among each folder's owners.
void aprender_sesion(Aprendido& a, const std::string& id, const std::set<std::string>& escritas,
                     const std::set<std::string>& con_partida);

// --- Background observation ---------------------------------------------------------------------------

inline constexpr auto espera_fondo = std::chrono::seconds(30);
inline constexpr auto intervalo_ruido = std::chrono::seconds(300);
inline constexpr auto pausa_tras_analisis = std::chrono::seconds(180);

// Stops the background observation; its pending folders are dropped.
void detener_observacion_fondo();
// Body of the thread "ruido_de_fondo": a tick every 30 s for the life of the process.
void observar_partidas();
// One tick of it, without the sleep. Blocks on the disk and, at a roll-up, on the learned record.
void paso_observar_partidas();

// Pure. Today's date added to each folder's days in "ruido" (key: the folder in lower case), keeping the
// three latest distinct days. Whether any list changed.
bool anotar_ruido(Aprendido& a, const ConjuntoRutas& carpetas, const std::string& hoy);

// Tests: what the observations hold now, and a clean slate.
struct EstadoObservacion {
  bool sesion = false;
  std::set<std::string> ids;
  std::vector<RaizObservada> raices;
  std::size_t escritas = 0;
  bool fondo = false;
  std::size_t pendientes = 0;
  std::size_t carpetas_fondo = 0;
};
EstadoObservacion estado_observacion();
void olvidar_observacion();

}  // namespace zidivur::ubicaciones
