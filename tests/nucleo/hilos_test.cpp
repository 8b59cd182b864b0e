/*
 * Checks the thread launcher, the poisoning lock, the coroutine tasks with their blocking pool and
 * timers, the job queue and the fake clock. Work runs on real threads, and each test waits on a
 * future, latch, join or drained queue before it reads the results. Tests that need long waits
 * install a fake clock instead of sleeping.
 */
#include "nucleo/hilos.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <future>
#include <latch>

#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;

TEST(Hilos, ArrancaConNombreYPilaPedidos) {
  std::promise<std::pair<std::string, std::size_t>> visto;
  ASSERT_TRUE(hilos::lanzar("vigilante", [&] {
    // Linux allows a thread name 15 characters plus the terminator; "vigilante" takes 9.
    char nombre[16] = {};
    ::pthread_getname_np(::pthread_self(), nombre, sizeof nombre);
    pthread_attr_t attr;
    ::pthread_getattr_np(::pthread_self(), &attr);
    std::size_t pila = 0;
    ::pthread_attr_getstacksize(&attr, &pila);
    ::pthread_attr_destroy(&attr);
    // The name is copied into a string here because the array dies with the lambda.
    visto.set_value({nombre, pila});
  }, 8 * 1024 * 1024));
  const auto [nombre, pila] = visto.get_future().get();
  EXPECT_EQ(nombre, "vigilante");
  EXPECT_GE(pila, 8u * 1024 * 1024);
}

std::atomic<int> avisos{0};

TEST(Hilos, UnaExcepcionNoSaleDelHiloYSeAvisa) {
  hilos::fijar_aviso_fallo([](std::string_view hilo, std::string_view mensaje) {
    if (hilo == "roto" && mensaje == "fallo interno")
      ++avisos;
  });
  // Capturing starts before the thread throws, and the whole text is compared, so extra output
  // would fail too.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(hilos::ejecutar_y_esperar("roto", [] { throw std::runtime_error("fallo interno"); }, 8 << 20));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[hilos] roto: fallo interno\n");
  EXPECT_EQ(avisos.load(), 1);
  EXPECT_TRUE(hilos::ejecutar_y_esperar("bien", [] {}, 8 << 20));
  hilos::fijar_aviso_fallo(nullptr);
}

// The first call returns 2 and leaves the lock usable. The second rethrows to its caller, and from
// then on both ways in give the error instead of the value.
TEST(Protegido, UnFalloDentroEnvenenaParaLosSiguientes) {
  Protegido<int> p(1);
  EXPECT_EQ(*p.con([](int& v) { return ++v; }), 2);
  EXPECT_THROW(p.con([](int&) -> int { throw std::runtime_error("x"); }), std::runtime_error);
  auto g = p.bloquear();
  ASSERT_FALSE(g);
  EXPECT_EQ(g.error(), "poisoned lock: another task failed inside");
  EXPECT_EQ(p.con([](int& v) { return v; }).error(), texto_envenenado);
}

TEST(Protegido, UnaGuardiaDestruidaPorUnaExcepcionTambienEnvenena) {
  Protegido<std::vector<int>> p;
  try {
    // The guard must live inside the try block, so that it is destroyed while the exception
    // unwinds.
    auto g = p.bloquear();
    (*g)->push_back(1);
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(p.envenenado());
}

// The increment is not atomic, so two threads inside at once could lose one and leave less than 4
// × 10000.
TEST(Protegido, SinFallosNoSePierdeNingunCambio) {
  Protegido<int> p;
  std::vector<std::thread> hilos;
  for (int i = 0; i < 4; ++i)
    hilos.emplace_back([&] {
      for (int j = 0; j < 10000; ++j)
        (void)p.con([](int& v) { ++v; });
    });
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(*p.con([](int& v) { return v; }), 40000);
}

tareas::Tarea<int> doble(int x) {
  const int leido = co_await tareas::en_bloqueante([x] { return x; });
  co_return leido * 2;
}

// The second call starts only when the first has finished: 2 gives 4, 3 gives 6, and the sum is
// 10.
tareas::Tarea<int> suma() {
  const int a = co_await doble(2);
  const int b = co_await doble(3);
  co_return a + b;
}

// The exception is thrown in the blocking job, comes out of the co_await and leaves through
// bloquear_en.
tareas::Tarea<void> falla() {
  co_await tareas::en_bloqueante([] { throw std::runtime_error("disco lleno"); });
}

TEST(Tareas, LasCorrutinasEncadenanTrabajoBloqueante) {
  EXPECT_EQ(tareas::bloquear_en(suma()), 10);
  try {
    tareas::bloquear_en(falla());
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disco lleno");
  }
}

TEST(Tareas, ElGrupoBloqueanteCreceMientrasTodosEstanOcupados) {
  // Twenty jobs that can only finish together: a fixed pool smaller than 20 would never get there.
  constexpr int n = 20;
  std::barrier juntos(n);
  // The jobs hold references to this frame, so the test waits for their countdowns before leaving
  // it.
  std::latch hechos(n);
  for (int i = 0; i < n; ++i)
    tareas::bloqueante([&] {
      juntos.arrive_and_wait();
      hechos.count_down();
    });
  hechos.wait();
  EXPECT_GE(tareas::hilos_bloqueantes(), static_cast<std::size_t>(n));
}

tareas::Tarea<reloj::Duracion> esperar_una_hora() {
  co_await tareas::esperar(1h);
  co_return 1h;
}

TEST(Tareas, LosTemporizadoresUsanElRelojFalso) {
  reloj::RelojFalso falso;
  const auto antes = reloj::ahora();
  EXPECT_EQ(tareas::bloquear_en(esperar_una_hora()), 1h);
  EXPECT_EQ(reloj::ahora() - antes, 1h);
}

TEST(Tareas, UnTemporizadorRealDisparaEnOrden) {
  std::mutex m;
  std::vector<int> orden;
  std::latch hechos(2);
  // The later timer is set first, so firing in order of creation would give 2, 1.
  tareas::temporizador(60ms, [&] {
    std::lock_guard l(m);
    orden.push_back(2);
    hechos.count_down();
  });
  tareas::temporizador(10ms, [&] {
    std::lock_guard l(m);
    orden.push_back(1);
    hechos.count_down();
  });
  hechos.wait();
  EXPECT_EQ(orden, (std::vector<int>{1, 2}));
}

TEST(Cola, ConUnHiloLosTrabajosVanEnOrdenYUnoQueLanzaNoParaLosDemas) {
  auto& cola = *new hilos::Cola("cola_prueba", 1);  // queues live as long as the process
  std::vector<int> orden;
  for (int i = 0; i < 50; ++i)
    cola.poner([&orden, i] {
      if (i == 10)
        throw std::runtime_error("uno falla");
      orden.push_back(i);
    });
  cola.esperar_vacia();
  // Job 10 throws before its push_back, which leaves 49 of the 50 numbers.
  ASSERT_EQ(orden.size(), 49u);
  EXPECT_TRUE(std::is_sorted(orden.begin(), orden.end()));
}

TEST(Cola, NuncaPasaDeSuNumeroDeHilos) {
  auto& cola = *new hilos::Cola("cola_prueba4", 4);
  std::atomic<int> a_la_vez{0}, maximo{0};
  for (int i = 0; i < 40; ++i)
    cola.poner([&] {
      const int n = ++a_la_vez;
      // Raises the maximum without a lock. A failed exchange reloads m, so if n is 3 and another
      // thread has stored 4, the loop ends.
      for (int m = maximo.load(); n > m && !maximo.compare_exchange_weak(m, n);) {
      }
      // The sleep makes jobs overlap; without it the maximum might stay at 1.
      std::this_thread::sleep_for(2ms);
      --a_la_vez;
    });
  cola.esperar_vacia();
  EXPECT_GE(maximo.load(), 2);
  EXPECT_LE(maximo.load(), 4);
}

TEST(Reloj, ElRelojFalsoSoloAvanzaCuandoSeLePide) {
  reloj::RelojFalso falso;
  const auto t0 = reloj::ahora();
  const auto m0 = reloj::monotono();
  reloj::dormir(10min);
  falso.avanzar(5s);
  EXPECT_EQ(reloj::ahora() - t0, 10min + 5s);
  EXPECT_EQ(reloj::monotono() - m0, 10min + 5s);
  // Only the sleep counts here, not the 5 s moved by hand.
  EXPECT_EQ(falso.dormido(), 10min);
  EXPECT_EQ(reloj::unix_segundos(), 1'700'000'605);
}

}  // namespace
}  // namespace zidivur
