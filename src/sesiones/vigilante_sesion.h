// The game-session watcher: one tick scans the processes, matches them to library games by their install
// folders, keeps a session per running game and turns each change into its work (play time, the event
// "jugando", the windows, the after-game hand-offs); between ticks it waits on the games' processes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "horas/horas.h"
#include "horas/wine.h"
#include "nucleo/json.h"
#include "sesiones/procesos.h"
#include "sesiones/vigilante_datos.h"
#include "tiendas/biblioteca.h"

namespace zidivur::sesiones {

// What the program's windows do when play begins (with the running games) and when the last game ends, and
// whether a lab test runs (the after-game contributions then wait). The shell sits above the watcher and
// installs its own at start; until then, and in tests, nothing happens and no test runs.
struct EfectosPartida {
  std::function<void(const std::vector<std::string>&)> al_empezar_a_jugar;
  std::function<void()> al_dejar_de_jugar;
  std::function<bool()> prueba_en_curso;
  // Every announcement of the running games, just before the page hears it (the native window's list).
  std::function<void(const std::vector<std::string>&)> anunciar_jugando;
};
void fijar_efectos_partida(EfectosPartida efectos);

struct Entorno {
  std::function<std::vector<procesos::Proceso>()> listar;
  std::function<void(const json::Valor&)> emitir;  // the event "jugando", to every page
  std::function<bool(std::string, std::function<void()>)> lanzar_hilo;
  EfectosPartida partida;
  std::optional<std::filesystem::path> en_curso;   // absent: no data folder, no file at all
  tiendas::Biblioteca* biblioteca = nullptr;
  horas::Horas* horas = nullptr;
  // Learning save folders: a game started; the last running game ended (its record, or none).
  std::function<void(const tiendas::Juego&)> observar;
  std::function<void(const std::optional<tiendas::Juego>&)> analizar;
};

// The program's own: real processes, pages, threads and windows; the shared states as registered.
Entorno entorno_real();

class Vigilante {
 public:
  explicit Vigilante(Entorno entorno);

  // Reads "en_curso.json" (a damaged one is moved aside) and keeps its sessions to reconcile.
  void empezar();
  // One scan and what follows from it.
  void tick();
  // Until a watched game process ends, or 5 s.
  void esperar();

  // This tick's game processes.
  const std::vector<pid_t>& procesos_de_juegos() const { return pids_juego_; }

 private:
  struct Terminada {
    std::string id;
    std::uint64_t segundos = 0;
  };

  void publicar(const std::vector<procesos::Proceso>& procesos);
  std::set<std::string> buscar_juegos(const std::vector<procesos::Proceso>& procesos);
  bool empezar_sesiones(const std::set<std::string>& vistos, std::uint64_t ahora);
  std::optional<Terminada> terminar_sesion(const std::string& id, std::uint64_t inicio, std::uint64_t ahora);
  void actualizar_raices();
  void anotar_programa(const std::string& id, const std::string& relativo);
  void reconciliar(const std::set<std::string>& vistos);
  void al_cambiar(const std::optional<Terminada>& terminada);
  void tras_la_partida(const std::optional<Terminada>& terminada, const std::vector<std::string>& nueva);
  void escribir_en_curso(bool cambio, bool reconciliado, std::uint64_t ahora);

  Entorno e_;
  std::map<std::string, std::uint64_t> sesiones_;
  std::map<std::string, std::set<std::string>> programas_;
  std::set<std::pair<std::string, std::string>> ofrecidos_;
  std::unordered_set<pid_t> terminados_;
  std::optional<EnCurso> pendientes_;
  std::uint64_t ticks_ = 0;
  std::uint64_t ultima_escritura_ = 0;
  std::vector<pid_t> pids_juego_;
  std::shared_ptr<const std::vector<std::pair<std::int32_t, std::string>>> instantanea_;
  // What each process was found to be, kept while its program and the library stay the same.
  struct Coincidencia {
    std::string ruta;
    std::size_t firma = 0;
    std::uint64_t tick = 0;
    std::optional<std::pair<std::string, std::string>> juego;  // id, program relative to its folder
  };
  const std::optional<std::pair<std::string, std::string>>& de_juego(const procesos::Proceso& p);
  std::unordered_map<pid_t, Coincidencia> coincidencias_;
  // The library's folders, rebuilt only when the library changed.
  std::size_t firma_ = 0;
  std::vector<horas::Raiz> raices_;
  horas::IndiceRaices indice_;
};

}  // namespace zidivur::sesiones
