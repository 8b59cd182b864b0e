// The speed test against a TLS stand-in of the speed service on 127.0.0.1 (paced per connection), its
// figures and formulas, the stored record, and the monthly check with a fake "busctl". Its own program:
// cpp-httplib is built here with OpenSSL.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "../nucleo/autoridad.h"
#include "../nucleo/temporal.h"
#include "disco/medida/medir.h"
#include "disco/red.h"
#include "hw/hw.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"

namespace zidivur::discos {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Checks the formulas of the speed test on fixed samples, then runs whole tests against a local
// TLS server whose answers are slowed down, and finally checks the monthly decision under a fake
// clock. The server fixture shortens the phases, points the address and the ping's port at itself,
// collects progress events and stores an old hardware record. Tests then compare the record in the
// file and in the shared slot with what the run returned. The slot, the settings and the
// environment are global, so TearDown resets them.
TEST(FormulasRed, MedianaTasaYResultado) {
  std::vector<float> diez;
  for (int i = 19; i >= 10; --i)
    diez.push_back(static_cast<float>(i));
  // With ten values there is no middle one, and the upper of the two is taken: sorted they run
  // from 10 to 19, and the one at index 5 is 15.
  EXPECT_EQ(mediana_ping(diez), 15.0);
  EXPECT_EQ(mediana_ping({}), std::nullopt);
  EXPECT_EQ(mediana_ping({12.34f}), 12.3);
  EXPECT_EQ(redondear_decima(0.25), 0.3);  // halves away from zero
  // 10^8 bytes from the 2.5 s sample to the 10.0 s one.
  std::vector<Muestra> m{{0.0, 0}};
  // Forty samples 0.25 s apart after the start, so index 10 falls exactly on the 2.5 s warm-up.
  for (int i = 1; i <= 40; ++i)
    m.push_back({i * 0.25, i < 10 ? 1000u * i : 5'000'000u + (i - 10) * (100'000'000u / 30)});
  EXPECT_EQ(m[10].t, 2.5);
  // Set by hand because 100,000,000 / 30 is cut to a whole number, and thirty such steps would
  // fall 10 bytes short.
  m.back().bytes = m[10].bytes + 100'000'000u;
  // 100,000,000 bytes are 800 megabits; over the 7.5 s after the warm-up that is 106.67, rounded
  // to 106.7.
  EXPECT_EQ(resultado_fase(m, 2.5), 106.7);
  // Data before the warm-up only: no measurement.
  std::vector<Muestra> parado{{0.0, 0}, {1.0, 5'000'000}, {2.5, 9'000'000}, {5.0, 9'000'000}, {10.0, 9'000'000}};
  EXPECT_EQ(resultado_fase(parado, 2.5), std::nullopt);
  // No sample past the warm-up: the start stands in for it.
  EXPECT_EQ(resultado_fase({{0.0, 0}, {1.0, 1'000'000}}, 2.5), 8.0);
  // The shown rate: over the newest sample at least a second older, or the start.
  EXPECT_EQ(tasa_reciente({{0.0, 0}, {0.25, 1'000'000}}, 1.0), 32.0);
  // The newest sample is at 2.0 s and the one at 1.0 s is just old enough: 1,000,000 bytes in 1 s
  // are 8 megabits per second.
  EXPECT_EQ(tasa_reciente({{0.0, 0}, {0.5, 0}, {1.0, 1'000'000}, {2.0, 2'000'000}}, 1.0), 8.0);
  // A single sample spans no time, so the rate is 0 instead of a division by zero.
  EXPECT_EQ(tasa_reciente({{0.0, 0}}, 1.0), 0.0);
}

enum class Modo { normal, estanca_tras_el_principio };

// The speed service's two paths over TLS for "localhost", each connection paced.
class Velocidad : public ::testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  // Optional because their values, above all the port, exist only once the server has been set up.
  std::optional<prueba::Variable> ca, dir;
  std::unique_ptr<httplib::SSLServer> servidor;
  std::thread hilo;
  int puerto = 0;
  // Atomic because the test writes it while the server's threads read it.
  std::atomic<Modo> modo{Modo::normal};
  std::atomic<bool> cerrando{false};
  std::atomic<std::uint64_t> subidos{0};
  std::mutex m;
  std::condition_variable cv;
  std::vector<json::Valor> eventos;

  void SetUp() override {
    // SetUp needs the certificates before it builds the server; a fatal failure in the helper ends
    // SetUp here instead of going on without them.
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(t.ruta(), {"localhost"}));
    servidor = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(servidor->is_valid());
    // A connection holds a pool thread for as long as its transfer lasts, so the pool must have
    // room for the parallel transfers. The server takes ownership of the pointer.
    servidor->new_task_queue = [] { return new httplib::ThreadPool(24); };
    servidor->Get("/__down", [this](const httplib::Request& req, httplib::Response& res) {
      const auto n = std::stoull(req.get_param_value("bytes"));
      res.set_content_provider(n, "application/octet-stream",
                               [this](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
                                 static const std::string trozo(32 * 1024, '\0');
                                 // In this mode each download gets two pieces of 32 KiB and then
                                 // nothing. The connection stays open until the fixture closes, so
                                 // the client sees a stall and not an error.
                                 if (modo.load() == Modo::estanca_tras_el_principio && desde >= 64 * 1024) {
                                   while (!cerrando.load())
                                     std::this_thread::sleep_for(5ms);
                                   return false;
                                 }
                                 std::this_thread::sleep_for(10ms);  // about 3 MB/s per connection
                                 // The last piece is cut to what is left of the announced length.
                                 // Returning false ends the transfer when the fixture is closing.
                                 return !cerrando.load() && sink.write(trozo.data(), std::min(largo, trozo.size()));
                               });
    });
    servidor->Post("/__up", [this](const httplib::Request&, httplib::Response& res,
                                   const httplib::ContentReader& lector) {
      // Counts the upload piece by piece, so even one cut off by the end of its phase leaves bytes
      // in subidos.
      lector([this](const char*, std::size_t n) {
        subidos += n;
        return !cerrando.load();
      });
      res.set_content("", "text/plain");
    });
    // Bound before the thread starts, so the port is known here without asking the listening
    // thread.
    puerto = servidor->bind_to_any_port("127.0.0.1");
    hilo = std::thread([this] { servidor->listen_after_bind(); });
    // Waits until the server is listening, so that a test cannot connect, nor TearDown stop it,
    // too early.
    while (!servidor->is_running())
      std::this_thread::yield();
    ca.emplace("ZIDIVUR_HTTP_CA", (t / "ca.pem").string());
    dir.emplace("ZIDIVUR_DIR_VELOCIDAD", "https://localhost:" + std::to_string(puerto));
    AjustesRed a;
    // A 1 s phase with a 250 ms warm-up and a sample each 50 ms leaves about 15 samples to measure
    // from.
    a.fase = 1000ms;
    a.calentamiento = 250ms;
    a.muestreo = 50ms;
    a.ventana = 200ms;
    // The ping connects to the same local server.
    a.puerto = static_cast<std::uint16_t>(puerto);
    a.bytes_bajada = 4'000'000;
    a.bytes_subida = 1'000'000;
    fijar_ajustes_red(a);
    // Keeps only the speed test's events and wakes esperar_fase, which waits on the same mutex and
    // condition.
    fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {},
                         .emitir = [this](std::string_view n, const json::Valor& d) {
                           if (n != "red_progreso")
                             return;
                           std::lock_guard l(m);
                           eventos.push_back(d);
                           cv.notify_all();
                         }});
    // A speed test refuses to start without a hardware record, so one is stored for it to update.
    guardar_hw(registro_viejo());
  }
  void TearDown() override {
    // Set before stop and join: a stalled download leaves its loop only when it sees this flag,
    // and the join would wait for it.
    cerrando = true;
    servidor->stop();
    hilo.join();
    fijar_entorno_disco({});
    fijar_ajustes_red({});
    *hw::slot_hw().tomar() = std::nullopt;
  }
  static hw::Hw registro_viejo() {
    hw::Hw h;
    h.cpu_modelo = "Procesador de prueba";
    h.red_bajada_mbps = 1.5f;
    h.red_subida_mbps = 0.5f;
    h.red_ping_ms = 99.0f;
    h.red_fecha = 1234;
    return h;
  }
  // Writes the file and the slot together, so a test starts with the two in agreement.
  void guardar_hw(const hw::Hw& h) {
    ASSERT_TRUE(hw::escribir_hw_json(h));
    *hw::slot_hw().tomar() = h;
  }
  fs::path hw_json() const { return *hw::ruta_hw_json(); }
  // Events are kept, so a phase that has already gone by also ends the wait. There is no time
  // limit.
  void esperar_fase(const char* fase) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return std::any_of(eventos.begin(), eventos.end(), [&](const json::Valor& e) { return e["fase"] == fase; }); });
  }
};

TEST_F(Velocidad, UnaPruebaEnteraGuardaSusCifrasYAvisaDeCadaFase) {
  const auto r = medir_red();
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->red_bajada_mbps && r->red_subida_mbps && r->red_ping_ms);
  EXPECT_GT(*r->red_bajada_mbps, 0.0f);
  EXPECT_GT(*r->red_subida_mbps, 0.0f);
  EXPECT_GT(subidos.load(), 0u);
  EXPECT_GT(r->red_fecha, 1234u);
  // A run replaces the network figures and leaves the rest of the record as it was.
  EXPECT_EQ(r->cpu_modelo, "Procesador de prueba");
  // Stored in "hw.json" and in the slot, the same record.
  const auto leido = hw::leer_hw(prueba::leer(hw_json()));
  ASSERT_TRUE(leido);
  EXPECT_EQ(*leido, *r);
  EXPECT_EQ(hw::hw_guardado(), *r);
  std::lock_guard l(m);
  // At least one event for each of ping, bajada, subida and fin.
  ASSERT_GE(eventos.size(), 4u);
  EXPECT_EQ(eventos.front(), json::parsear(R"({"fase":"ping","mbps":0,"avance":0,"ping":null,"bajada":null,"subida":null})").value());
  std::vector<std::string> claves;
  for (const auto& [k, v] : eventos.front().items())
    claves.push_back(k);
  // The keys are compared as a list to fix their order too.
  EXPECT_EQ(claves, (std::vector<std::string>{"fase", "mbps", "avance", "ping", "bajada", "subida"}));
  const auto& fin = eventos.back();
  EXPECT_EQ(fin["fase"], "fin");
  EXPECT_EQ(fin["avance"], 1);
  // The record holds a float and the event a double, so the event's figure is narrowed before the
  // exact comparison.
  EXPECT_EQ(static_cast<float>(fin["bajada"].get<double>()), *r->red_bajada_mbps);
  double ultimo = 0;
  for (const auto& e : eventos) {
    const double av = e["avance"].get<double>();
    // The overall progress may stay still but not go back, across the change of phase as well.
    EXPECT_GE(av, ultimo) << json::compacto(e);
    ultimo = av;
    if (e["fase"] == "bajada") {
      // The download fills the stretch from 0.05 to 0.5. Its own result is null until it ends,
      // while the ping, measured before, is already there.
      EXPECT_GE(av, 0.05);
      EXPECT_LE(av, 0.5);
      EXPECT_TRUE(e["bajada"].is_null());
      EXPECT_FALSE(e["ping"].is_null());
    } else if (e["fase"] == "subida") {
      EXPECT_GE(av, 0.5);
      EXPECT_LE(av, 1.0);
      // From the upload on, each event repeats the final download figure.
      EXPECT_EQ(e["bajada"], fin["bajada"]);
      EXPECT_TRUE(e["subida"].is_null());
    }
  }
  // Each phase's last progress is its end: 0.5 and 1.
  const auto ultima_de = [&](const char* fase) {
    // Starts at -1, so a phase without events cannot pass for one that ended.
    double v = -1;
    for (const auto& e : eventos)
      if (e["fase"] == fase)
        v = e["avance"].get<double>();
    return v;
  };
  EXPECT_DOUBLE_EQ(ultima_de("bajada"), 0.5);
  EXPECT_DOUBLE_EQ(ultima_de("subida"), 1.0);
}

TEST_F(Velocidad, LasNegativasVanEnSuOrden) {
  // A game running comes before everything, even a missing record.
  *hw::slot_hw().tomar() = std::nullopt;
  // Both the slot and the file go, so the record cannot be read back from disk.
  fs::remove(hw_json());
  fijar_entorno_disco({.juego_en_curso = [] { return true; }, .prueba_lab_en_curso = {}, .emitir = [](auto, const auto&) {}});
  EXPECT_EQ(medir_red().error(), "Cierra el juego para medir la velocidad (así no le quita conexión)");
  // A lab run is refused with the same text as a game.
  fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = [] { return true; }, .emitir = [](auto, const auto&) {}});
  EXPECT_EQ(medir_red().error(), "Cierra el juego para medir la velocidad (así no le quita conexión)");
  // With neither running, the next reason in order shows: the missing record.
  fijar_entorno_disco({});
  EXPECT_EQ(medir_red().error(), "Aún no se ha mirado el hardware");
  // A name that does not resolve.
  guardar_hw(registro_viejo());
  {
    // The .invalid ending is reserved and does not resolve, so this needs no real network and
    // comes out as being offline.
    prueba::Variable otra("ZIDIVUR_DIR_VELOCIDAD", "https://no-existe.invalid");
    EXPECT_EQ(medir_red().error(), "Sin conexión a internet");
  }
}

TEST_F(Velocidad, UnaSegundaPruebaSeRechazaYElRegistroSeMiraOtraVezAlGuardar) {
  Resultado<hw::Hw> primera = fallo("");
  std::thread h([&] { primera = medir_red(); });
  // Once a download event has arrived the first test is surely running, so the refusals below do
  // not depend on timing.
  esperar_fase("bajada");
  EXPECT_EQ(medir_red().error(), "Ya se está midiendo la velocidad");
  EXPECT_TRUE(midiendo_red());
  // The record goes away meanwhile (and its file): the hardware message wins over the running test, and
  // the running test finds it gone when it stores.
  *hw::slot_hw().tomar() = std::nullopt;
  // Taken away while the first test is still transferring, which looked at the record when it
  // started and has to look again when it stores.
  fs::remove(hw_json());
  EXPECT_EQ(medir_red().error(), "Aún no se ha mirado el hardware");
  h.join();
  ASSERT_FALSE(primera);
  EXPECT_EQ(primera.error(), "Aún no se ha mirado el hardware");
  EXPECT_FALSE(midiendo_red());
  // The run must not create the file again from the copy it began with.
  EXPECT_FALSE(fs::exists(hw_json()));
}

TEST_F(Velocidad, ParadaEnLaBajadaTerminaEnseguidaSinTocarElRegistro) {
  AjustesRed a = ajustes_red();
  // A phase far longer than the 5 s limit below: if the stop were ignored, the time check would
  // fail.
  a.fase = 20s;
  a.muestreo = 250ms;
  fijar_ajustes_red(a);
  const auto antes = prueba::leer(hw_json());
  Resultado<hw::Hw> r = fallo("");
  std::thread h([&] { r = medir_red(); });
  esperar_fase("bajada");
  const auto parada = std::chrono::steady_clock::now();
  parar_red();
  h.join();
  const auto tardo = std::chrono::steady_clock::now() - parada;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Prueba parada");
  // One sampling step and the workers' grace at most, with room for a loaded machine; far from the
  // 20 s phase.
  EXPECT_LT(tardo, 5s);
  EXPECT_EQ(prueba::leer(hw_json()), antes);
  // A stopped run leaves the old figures in the slot as well as in the file.
  EXPECT_EQ(hw::hw_guardado(), registro_viejo());
}

TEST_F(Velocidad, SinDatosTrasElCalentamientoNoHayMedida) {
  // The first 64 KiB of each connection are sent within the warm-up, so the byte count does not
  // grow afterwards and there is nothing to measure.
  modo = Modo::estanca_tras_el_principio;
  const auto r = medir_red();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se ha podido medir: comprueba tu conexión");
  EXPECT_EQ(hw::hw_guardado(), registro_viejo());
}

TEST_F(Velocidad, SinPingSigueYBorraElPingGuardado) {
  // Nothing listens on the ping's port: the test goes on with the transfers, and the ping is cleared.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in s{};
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free one, which getsockname then reads back.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&s), sizeof s), 0);
  socklen_t l = sizeof s;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &l);
  AjustesRed a = ajustes_red();
  a.puerto = ntohs(s.sin_port);  // bound, not listening: refused
  fijar_ajustes_red(a);
  const auto r = medir_red();
  ::close(fd);
  ASSERT_TRUE(r) << r.error();
  // The old record had a ping of 99. Keeping it beside new transfer figures would mix two tests,
  // so it is cleared.
  EXPECT_FALSE(r->red_ping_ms);
  EXPECT_TRUE(r->red_bajada_mbps);
  std::lock_guard lk(m);
  EXPECT_TRUE(eventos.back()["ping"].is_null());
}

TEST_F(Velocidad, UnHwJsonQueNoSeEscribeHaceFallarYGuardaLoViejo) {
  // Phases long enough to measure on a busy machine: this test is about the write after a measure.
  AjustesRed a = ajustes_red();
  a.fase = 5s;
  fijar_ajustes_red(a);
  const auto antes = prueba::leer(hw_json());
  // The first write fails with a full disk; the transfers do not go through it, so the measurement
  // itself succeeds.
  disco::instalar_decorador({.averias = {{.llamada = disco::Llamada::escribir, .enesima = 1, .error = ENOSPC, .ruta = ""}}});
  const auto r = medir_red();
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::strerror(ENOSPC));
  EXPECT_EQ(prueba::leer(hw_json()), antes);
  // The slot must not run ahead of the file: when the write fails, both keep the old record.
  EXPECT_EQ(hw::hw_guardado(), registro_viejo());
}

// --- The monthly check ---------------------------------------------------------------------------------

class RevisionMensual : public ::testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  // The temporary folder comes first in PATH, so the script written there is found before an
  // installed one. The rest of PATH stays for the shell.
  prueba::Variable path{"PATH", (t / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "")};
  reloj::RelojFalso reloj;
  void SetUp() override { fs::create_directories(t / "bin"); }
  void TearDown() override {
    fijar_entorno_disco({});
    *hw::slot_hw().tomar() = std::nullopt;
  }
  // A "busctl" that checks its arguments, prints `salida` and exits with `codigo`.
  void busctl(const std::string& salida, int codigo = 0) {
    const auto p = t / "bin/busctl";
    prueba::escribir(p, "#!/bin/sh\n"
                        "[ \"$*\" = \"get-property org.freedesktop.NetworkManager /org/freedesktop/NetworkManager "
                        "org.freedesktop.NetworkManager Metered\" ] || exit 7\n"
                        "printf '%s\\n' '" + salida + "'\nexit " + std::to_string(codigo) + "\n");
    fs::permissions(p, fs::perms::owner_all);
  }
  void hw_con_fecha(std::uint64_t fecha) {
    hw::Hw h;
    h.red_fecha = fecha;
    *hw::slot_hw().tomar() = h;
  }
  std::uint64_t ahora() const { return static_cast<std::uint64_t>(reloj::unix_segundos()); }
};

TEST_F(RevisionMensual, MideSoloSiHaceMasDeUnMesYLaConexionNoSeCobra) {
  struct Caso {
    const char* que;
    std::optional<std::string> salida;  // nullopt: no busctl at all
    int codigo;
    std::int64_t hace;                  // seconds since red_fecha
    bool mide;
  };
  // 30 days are 30 x 86,400 = 2,592,000 s, and the age must be greater than that. Only the answers
  // 1 and 3 hold the test back; an unknown, odd or missing answer lets it run.
  const Caso casos[] = {
      {"exactly 30 days", "u 2", 0, 2'592'000, false},
      {"one second more, unmetered", "u 2", 0, 2'592'001, true},
      {"metered", "u 1", 0, 2'592'001, false},
      {"guessed metered", "u 3", 0, 2'592'001, false},
      {"guessed unmetered", "u 4", 0, 2'592'001, true},
      {"unknown", "u 0", 0, 2'592'001, true},
      {"a two-character value", "u 12", 0, 2'592'001, true},
      {"busctl fails", "u 1", 1, 2'592'001, true},
      {"no value", "u", 0, 2'592'001, true},
      {"no busctl", std::nullopt, 0, 2'592'001, true},
      {"a date in the future counts as just now", "u 2", 0, -100, false},
  };
  for (const auto& c : casos) {
    // Removes the previous row's script, so that each row sees only its own.
    fs::remove(t / "bin/busctl");
    if (c.salida)
      busctl(*c.salida, c.codigo);
    // Subtracted as signed numbers because one row has a negative age: -100 gives a date 100 s
    // ahead of now.
    hw_con_fecha(static_cast<std::uint64_t>(static_cast<std::int64_t>(ahora()) - c.hace));
    bool medido = false;
    // Both the return value and the call are checked, so the function cannot report a test it did
    // not start.
    EXPECT_EQ(revisar_red_mensual([&] { medido = true; }), c.mide) << c.que;
    EXPECT_EQ(medido, c.mide) << c.que;
  }
}

TEST_F(RevisionMensual, EsperaAQueAcabeElJuegoEnPasosDeUnMinuto) {
  busctl("u 2");
  // Date 0 is far more than a month ago, so the wait for the game is all that holds the test back.
  hw_con_fecha(0);
  int miradas = 0;
  // Answers true three times and then false: three waits of 60 s, the 180 s checked below.
  fijar_entorno_disco({.juego_en_curso = [&] { return ++miradas <= 3; }, .prueba_lab_en_curso = {}, .emitir = {}});
  // Only the difference counts, so time already slept on the fake clock does not matter.
  const auto antes = reloj.dormido();
  EXPECT_TRUE(revisar_red_mensual([] {}));
  EXPECT_EQ(reloj.dormido() - antes, std::chrono::seconds(180));
}

}  // namespace
}  // namespace zidivur::discos
