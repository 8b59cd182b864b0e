// The voice chat's background cost. TeamSpeak: the client thread's CPU per hour while connected to an idle
// channel (one cycle every 350 ms: "whoami", the mute flags and the user list), against the session
// watcher's per hour (one tick every 5 s over this machine's processes) in the same run; goal at most 0.5
// times. Discord: the presence thread's wake-ups per hour with no Discord client (goal at most 240, one per
// 15 s cycle), counted over two real cycles, with each cycle's CPU.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "../tests/teamspeak/servidor_cq.h"
#include "discord/discord.h"
#include "informe.h"
#include "procesador.h"
#include "sesiones/vigilante.h"
#include "sesiones/vigilante_sesion.h"
#include "teamspeak/teamspeak.h"

namespace {
using namespace zidivur;
using namespace std::chrono_literals;
using perf::cpu_del_hilo;

constexpr double ciclos_ts_por_hora = 3600.0 / 0.350;
constexpr double ticks_vigilante_por_hora = 3600.0 / 5.0;

double cpu_de(pthread_t hilo) {
  clockid_t reloj;
  if (pthread_getcpuclockid(hilo, &reloj) != 0)
    return 0;
  timespec t{};
  ::clock_gettime(reloj, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One iteration: 100 cycles of a connected client; the time is the thread's CPU per cycle.
void BM_CicloTeamSpeak(benchmark::State& s) {
  prueba::MundoTS mundo;
  mundo.clientlist = "clid=5 cid=2 client_nickname=Yo|clid=6 cid=2 client_nickname=ana|clid=7 cid=2 client_nickname=Bruno";
  prueba::ServidorCQ servidor([&](const std::string& l, int) { return mundo.responder(l); });
  auto p = prueba::parametros_rapidos(servidor.puerto());
  p.ciclo = 1ms;  // the pause costs no CPU; a shorter one only makes the run shorter
  auto [emisor, receptor] = teamspeak::CanalOrdenes::crear();
  std::optional<teamspeak::CanalOrdenes::Emisor> vivo(std::move(emisor));
  std::thread t([r = std::move(receptor), p]() mutable {
    teamspeak::hilo_teamspeak(std::move(r), [](const json::Valor&) {}, "CLAVE", p);
  });
  auto ciclos = [&] { return servidor.recibidas_que_empiezan("whoami").size(); };
  while (ciclos() < 5)
    std::this_thread::sleep_for(1ms);
  for (auto _ : s) {
    const auto c0 = ciclos();
    const auto antes = cpu_de(t.native_handle());
    while (ciclos() < c0 + 100)
      std::this_thread::sleep_for(1ms);
    const auto hechos = ciclos() - c0;
    s.SetIterationTime((cpu_de(t.native_handle()) - antes) / static_cast<double>(hechos));
  }
  vivo.reset();
  t.join();
}
BENCHMARK(BM_CicloTeamSpeak)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_TickDelVigilante(benchmark::State& s) {
  tiendas::Biblioteca biblioteca;
  horas::Horas horas;
  sesiones::Entorno e;
  e.listar = [lector = std::make_shared<sesiones::procesos::Lector>()] { return lector->leer(); };
  e.emitir = [](const json::Valor&) {};
  e.lanzar_hilo = [](std::string, std::function<void()>) { return true; };
  e.biblioteca = &biblioteca;
  e.horas = &horas;
  sesiones::Vigilante v(e);
  v.empezar();
  v.tick();
  for (auto _ : s) {
    const auto antes = cpu_del_hilo();
    v.tick();
    s.SetIterationTime(cpu_del_hilo() - antes);
  }
}
BENCHMARK(BM_TickDelVigilante)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Two cycles of the presence thread as it runs: the feature on, no Discord client anywhere, the real 15 s
// wait. The time is each cycle's CPU; the counter its wake-ups per hour.
void BM_PresenciaSinDiscord(benchmark::State& s) {
  std::atomic<int> ciclos{0};
  discord::Entorno e;
  e.activo = [] { return true; };
  e.juego = [] { return std::optional<std::string>(); };
  e.esperar = [&] {
    (void)sesiones::esperar_presencia(15s);
    ++ciclos;
  };
  e.ahora = [] { return std::int64_t{0}; };
  e.nonce = discord::nuevo_nonce;
  discord::Presencia p(e);
  for (auto _ : s) {
    const auto inicio = std::chrono::steady_clock::now();
    double cpu = 0;
    for (int i = 0; i < 2; ++i) {
      const auto antes = cpu_del_hilo();
      p.ciclo();
      cpu += cpu_del_hilo() - antes;
      e.esperar();
    }
    const std::chrono::duration<double> pasado = std::chrono::steady_clock::now() - inicio;
    s.SetIterationTime(cpu / 2);
    s.counters["despertares_por_hora"] = 2 * 3600.0 / pasado.count();
  }
}
BENCHMARK(BM_PresenciaSinDiscord)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // No Discord client: the runtime and temporary folders hold none of its sockets.
  ::setenv("XDG_RUNTIME_DIR", "/nonexistent-zidivur", 1);
  for (const char* v : {"TMPDIR", "TMP", "TEMP"})
    ::unsetenv(v);
  benchmark::Initialize(&argc, argv);
  perf::Informe informe;  // manual time: CPU, in µs
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = perf::sin_figuras(informe))
    return *estado;
  const auto ts = informe.mediana("BM_CicloTeamSpeak") / 1e6 * ciclos_ts_por_hora;
  const auto vig = informe.mediana("BM_TickDelVigilante") / 1e6 * ticks_vigilante_por_hora;
  std::printf("TeamSpeak conectado y en calma: %.3f s de CPU por hora\n", ts);
  std::printf("vigilante de partidas:          %.3f s de CPU por hora\n", vig);
  if (vig > 0)
    std::printf("TeamSpeak / vigilante = %.2f (meta <= 0.5)\n", ts / vig);
  std::printf("presencia de Discord sin cliente: ver despertares_por_hora (meta <= 240)\n");
  benchmark::Shutdown();
  return 0;
}
