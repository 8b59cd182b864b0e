// The send cycle over a data folder of the test's own (real "contribuir.json", "hw.json", "fps.json",
// "clasificados.json" and bench files), with an injected clock and machine id, against a TLS server on
// 127.0.0.1 that plays the repository's server descriptor, the REST table "envios" and the script endpoint.
#include "comunidad/ciclo/ciclo.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "../bd_publica/bd_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "aimqor/resultados.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "comunidad/marcas.h"
#include "comunidad/ciclo/registro.h"
#include "contribuir/ajustes.h"
#include "fps/sesiones/sesion.h"
#include "hw/hw.h"
#include "nucleo/archivos.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// Runs enviar_contribuciones() end to end and checks its returned state, the record the server
// received and what was left on disk. Each test writes its input files through the fixture, starts
// a cycle, then reads the record back with ultimo() and the settings with en_disco(). The server's
// handlers run on other threads and share the fixture's fields under `m`. Caches in the process
// outlive a test and must be dropped whenever the file behind them is written directly, or a cycle
// would work from old data.
constexpr std::uint64_t hora = 3600;
// Being a whole hour matters to the limit cases: ahora_base - 1 still belongs to clock hour
// 499,999, while ahora_base opens hour 500,000.
constexpr std::uint64_t ahora_base = 1'800'000'000;  // an exact clock hour: 500,000 × 3600

// Tests change the fields below to choose what the server answers and what the cycle finds. They
// skip the lock only while no cycle is running.
class Ciclo : public testing::Test {
 protected:
  // Caches go first, since an earlier test in this process may have filled them from another
  // folder. The routes are registered before the server starts.
  void SetUp() override {
    contribuir::olvidar_ajustes_contribuir();
    olvidar_marcas();
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& s) { s.reset(); });
    fs::create_directories(datos());
    prueba::escribir(t.ruta() / "machine-id", "0123456789abcdef0123456789abcdef\n");
    // The clock and the route lists are lambdas that capture this fixture, so TearDown() has to
    // replace them before the object dies. `rutas` ignores its argument and returns `listas` as
    // the test left it.
    fijar_entorno_ciclo({.ahora = [this] { return reloj.load(); },
                         .machine_id = t.ruta() / "machine-id",
                         .rutas = [this](const std::vector<json::Valor>&) {
                           std::lock_guard l(m);
                           return listas;
                         }});
    // The handler does nothing, so a 4xx answer keeps the body its route gave it, which the
    // failure test relies on.
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    servidor.servidor->Get("/corvalen/zidivur/main/contribuciones/servidor.json",
                           [this](const httplib::Request&, httplib::Response& res) {
                             std::lock_guard l(m);
                             res.set_content(descriptor, "application/json");
                           });
    // The body is JSON whose "contenido" is a string holding the record as JSON again, hence the
    // two parses. The record is stored before the status is chosen, so enviados() also counts
    // records the server goes on to refuse. While `retener` is true the answer is held back; the
    // wait releases `m`, which lets the test look at `registros` meanwhile.
    servidor.servidor->Post("/rest/v1/envios", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock l(m);
      registros.push_back(*json::parsear((*json::parsear(req.body))["contenido"].get<std::string>()));
      llegadas.notify_all();
      llegadas.wait(l, [&] { return !retener; });
      res.status = estado_rest;
      if (estado_rest >= 400)
        res.set_content(cuerpo_rest, "text/plain");
    });
    // This endpoint only answers and stores nothing, so `registros` holds just what came through
    // the REST table.
    servidor.servidor->Post("/macros/exec", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard l(m);
      res.set_content(respuesta_script, "application/json");
    });
    servidor.arrancar();
  }
  // Puts the default environment back, dropping the lambdas that point at this fixture, and
  // empties the caches so that the next test reads its own files.
  void TearDown() override {
    aimqor::olvidar_cache_resultados();
    fijar_entorno_ciclo({});
    contribuir::olvidar_ajustes_contribuir();
    olvidar_marcas();
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& s) { s.reset(); });
  }

  fs::path datos() const { return *archivos::carpeta_datos(); }
  // Writes the file behind the module's back, so its cached copy has to be dropped for the next
  // cycle to see the change.
  void ajustes(const contribuir::Ajustes& a) {
    prueba::escribir(datos() / "contribuir.json", contribuir::escribir_ajustes(a));
    contribuir::olvidar_ajustes_contribuir();
  }
  // Reads the file itself instead of asking the module, so an expectation on it proves that the
  // value was stored. The file must exist and parse, because the result is dereferenced unchecked.
  contribuir::Ajustes en_disco() {
    return *contribuir::leer_ajustes(prueba::leer(datos() / "contribuir.json"));
  }
  // Switched on, in the format the cycle leaves as it is (1 makes it start over), with a fixed
  // installation id that tests can compare. No fingerprints and no past times are set, so nothing
  // counts as sent and no wait applies.
  static contribuir::Ajustes encendidos() {
    contribuir::Ajustes a;
    a.activado = true;
    a.formato = 2;
    a.instalacion = "00112233445566778899aabbccddeeff";
    return a;
  }
  // Gives a cycle something to send. The in-memory slot is emptied after writing so that the
  // hardware comes from the new file.
  void con_hw() {
    hw::Hw h;
    h.cpu_modelo = "AMD Ryzen 5 5600";
    h.gpu_modelo = "AMD Radeon RX 6600";
    h.ram_gb = 16;
    ASSERT_TRUE(hw::escribir_hw_json(h));
    (void)hw::slot_hw().con([](std::optional<hw::Hw>& s) { s.reset(); });
  }
  // The default of 600 s is well over the one-minute minimum. Id and date together form the key in
  // the record: date 1000 gives "steam:620@1000".
  static graficos::Sesion sesion(std::uint64_t fecha, std::uint64_t segundos = 600) {
    graficos::Sesion s;
    s.id = "steam:620";
    s.nombre = "Portal 2";
    s.fecha = fecha;
    s.segundos = segundos;
    s.fps_media = 120;
    return s;
  }
  std::size_t enviados() {
    std::lock_guard l(m);
    return registros.size();
  }
  // A copy of the newest record, or a null value when none has arrived, so callers check the
  // cycle's state or enviados() before relying on its fields.
  json::Valor ultimo() {
    std::lock_guard l(m);
    return registros.empty() ? json::Valor() : registros.back();
  }
  // Only the template varies, so rows made here belong to the same game, and two different
  // templates give two save paths under one entry in "games".
  static json::Valor fila_a(const std::string& plantilla) {
    return json::Valor{{"juego", "Juego"}, {"launcher", "steam"}, {"id_tienda", "1"},
                       {"plantilla", plantilla},   {"origen", "manual"}};
  }

  // Declared before `home_`, whose initializer takes its path; members are built in declaration
  // order.
  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", "clave-publicable-ciclo"};
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"};
  prueba::Variable web_{"ZIDIVUR_DIR_WEB", std::nullopt};
  prueba::Variable repo_{"ZIDIVUR_DIR_REPOSITORIO", "https://raw.codigo.zidivur.invalid/corvalen/zidivur/main"};
  // The names cover the hosts of `backend_`, `repo_` and the script URL in `descriptor`, the three
  // places this server plays.
  prueba::TiendaTls servidor{{"backend.zidivur.invalid", "raw.codigo.zidivur.invalid", "script.google.com"}};
  // Atomic because the cycle reads it through the injected clock, and one test runs the cycle on
  // another thread.
  std::atomic<std::uint64_t> reloj = ahora_base;
  std::mutex m;
  std::condition_variable llegadas;
  bool retener = false;
  ListasRutas listas;
  std::string descriptor = R"({"url":"https://script.google.com/macros/exec","hardware":true,"partidas":true})";
  int estado_rest = 201;
  std::string cuerpo_rest;
  std::string respuesta_script = R"({"ok":true})";
  std::vector<json::Valor> registros;
};

// No settings file is written, so contributing is off by default. Hardware is there to send and
// the call is forced, yet the switch still wins.
TEST_F(Ciclo, ApagadoNoLeeNadaMas) {
  con_hw();
  EXPECT_EQ(enviar_contribuciones({}, true), "desactivado");
  EXPECT_EQ(enviados(), 0u);
}

// Two waits apply to a normal call, 3600 s after an attempt and 600 s after a failure, and both
// end exactly on that second. Forcing skips them but not the hourly limit, which lasts until the
// clock hour of the refusal is over. In the last case the new hour has lifted the limit, but only
// 1 s has passed since the failure, so the 600 s wait still holds. A stored time 50 s ahead must
// count as waiting; an unsigned difference would wrap to a huge age and send.
TEST_F(Ciclo, LasEsperasYElLimitePorHora) {
  struct Caso {
    const char* que;
    std::uint64_t ultimo_intento, ultimo_error;
    std::string motivo;
    std::uint64_t ahora;
    bool forzar;
    std::string estado;
  } casos[] = {
      {"3599 s after a send", ahora_base - 3599, 0, "", ahora_base, false, "espera"},
      {"3600 s after a send", ahora_base - 3600, 0, "", ahora_base, false, "enviado"},
      {"forced never waits", ahora_base - 10, 0, "", ahora_base, true, "enviado"},
      {"599 s after a failure", 0, ahora_base - 599, "red: x", ahora_base, false, "espera"},
      {"600 s after a failure", 0, ahora_base - 600, "red: x", ahora_base, false, "enviado"},
      {"a stored time later than now", ahora_base + 50, 0, "", ahora_base, false, "espera"},
      {"the limit at 12:59:59, forced", 0, ahora_base - 1, "demasiados envíos", ahora_base - 1, true, "limite"},
      {"the next clock hour sends", 0, ahora_base - 1, "demasiados envíos", ahora_base, true, "enviado"},
      {"the limit, normal: the 600 s first", 0, ahora_base - 1, "demasiados envíos", ahora_base, false, "espera"},
  };
  for (const auto& c : casos) {
    // Fresh settings carry no hardware fingerprint, so each case has the hardware to send;
    // otherwise the cases after the first send would end in "nada nuevo".
    con_hw();
    auto a = encendidos();
    a.ultimo_intento = c.ultimo_intento;
    a.ultimo_error = c.ultimo_error;
    a.motivo_error = c.motivo;
    ajustes(a);
    reloj = c.ahora;
    EXPECT_EQ(enviar_contribuciones({}, c.forzar), c.estado) << c.que;
    // A success stamps the attempt and the hardware with the injected time and wipes the earlier
    // failure, so the next normal call is held by the 3600 s wait alone.
    if (c.estado == "enviado") {
      const auto d = en_disco();
      EXPECT_EQ(d.ultimo_intento, c.ahora) << c.que;
      EXPECT_EQ(d.ultimo_error, 0u) << c.que;
      EXPECT_EQ(d.motivo_error, "") << c.que;
      EXPECT_EQ(d.hw_enviado, c.ahora) << c.que;
      EXPECT_EQ(d.hw_huella.size(), 24u) << c.que;
      EXPECT_EQ(d.ultimo_envio.size(), 16u) << c.que;
    }
  }
}

// Format 1 makes the cycle forget everything it had marked as sent: fingerprints, hardware, the
// last attempt and the flags on sessions and marks. The failure 10 s ago is kept and still causes
// the wait, so the result shows that the reset is stored before the waits are checked.
TEST_F(Ciclo, UnFormatoViejoEmpiezaDeCeroAunqueTermineEnEspera) {
  auto s = sesion(ahora_base - 100);
  s.enviada = true;
  ASSERT_TRUE(graficos::guardar_sesiones_fps({s}));
  ASSERT_TRUE(modificar_marcas([](Marcas& m) { m["steam:7"] = Marca{false, "Herramienta", "steam", "7", true}; }));
  auto a = encendidos();
  a.formato = 1;
  a.huellas = {"aaa", "bbb"};
  a.hw_huella = "h";
  a.hw_enviado = 5;
  a.ultimo_intento = ahora_base - 10;
  a.ultimo_error = ahora_base - 10;
  a.red_enviada = 77;
  ajustes(a);
  EXPECT_EQ(enviar_contribuciones({}, false), "espera");
  const auto d = en_disco();
  EXPECT_EQ(d.formato, 2u);
  EXPECT_TRUE(d.huellas.empty());
  EXPECT_EQ(d.hw_huella, "");
  EXPECT_EQ(d.hw_enviado, 0u);
  EXPECT_EQ(d.ultimo_intento, 0u);
  EXPECT_EQ(d.red_enviada, 77u) << "the other fields are kept";
  EXPECT_EQ(d.ultimo_error, ahora_base - 10);
  EXPECT_FALSE(graficos::leer_sesiones_fps().at(0).enviada);
  // Dropping the cache first makes copiar_marcas() read the stored marks, so the check covers the
  // file and not just memory.
  olvidar_marcas();
  EXPECT_FALSE(copiar_marcas().at("steam:7").enviada);
}

// A mark with no store id cannot be reported, so the cycle flags it as sent to keep it from coming
// up again, and contacts the REST table for nothing.
TEST_F(Ciclo, SinNadaNuevoSeMarcanLasMarcasSinIdYNoSeEnvia) {
  ASSERT_TRUE(modificar_marcas([](Marcas& m) { m["sinlauncher:x"] = Marca{false, "Cosa", "sinlauncher", "", false}; }));
  ajustes(encendidos());
  EXPECT_EQ(enviar_contribuciones({}, true), "nada nuevo");
  EXPECT_EQ(enviados(), 0u);
  olvidar_marcas();
  EXPECT_TRUE(copiar_marcas().at("sinlauncher:x").enviada);
  EXPECT_EQ(en_disco().ultimo_intento, 0u) << "nothing stored: the next cycle gathers again";
}

TEST_F(Ciclo, UnaMarcaQueLaBaseDeDatosYaConoceNoSeEnvia) {
  // Both games are "not_game" in the database. The mark on steam:7 says the same and adds nothing;
  // the one on steam:8 contradicts it and is the only one worth reporting.
  prueba::crear_bd(datos() / "CorvalenZidiVur.db", std::string(prueba::esquema_reglas) +
                                                       "INSERT INTO games VALUES ('g1', 'Herramienta', 'not_game'),"
                                                       " ('g2', 'Juego', 'not_game');"
                                                       "INSERT INTO game_store_ids VALUES ('g1', 'steam', '7'),"
                                                       " ('g2', 'steam', '8');");
  ASSERT_TRUE(modificar_marcas([](Marcas& m) {
    m["steam:7"] = Marca{false, "Herramienta", "steam", "7", false};  // the database agrees: not a game
    m["steam:8"] = Marca{true, "Juego", "steam", "8", false};         // the user says it is one
  }));
  ajustes(encendidos());
  ASSERT_EQ(enviar_contribuciones({}, true), "enviado");
  const auto juegos = ultimo()["games"];
  ASSERT_EQ(juegos.size(), 1u);
  EXPECT_EQ(juegos[0]["name"], "Juego");
  EXPECT_EQ(juegos[0]["reports"], json::Valor::array({"marked_game"}));
  olvidar_marcas();
  EXPECT_TRUE(copiar_marcas().at("steam:7").enviada) << "settled by the database, not reported";
  EXPECT_TRUE(copiar_marcas().at("steam:8").enviada) << "sent";
}

// With no games at all, the hardware alone is enough for a record. The fingerprint sent has to be
// the one stored, since the next cycle compares against it to decide whether anything changed.
TEST_F(Ciclo, UnaBibliotecaVaciaEnviaElHardwareConSuHuellaYLaMaquinaCifrada) {
  con_hw();
  ajustes(encendidos());
  ASSERT_EQ(enviar_contribuciones({}, false), "enviado");
  const auto r = ultimo();
  EXPECT_EQ(r["format"], "corvalen.contribution");
  EXPECT_EQ(r["installation"], "00112233445566778899aabbccddeeff");
  EXPECT_EQ(r["hardware"]["cpu_modelo"], "AMD Ryzen 5 5600");
  EXPECT_EQ(r["hardware"]["fingerprint"], en_disco().hw_huella);
  // The machine-id file ends in a newline but the expected value is computed without it, so the
  // cycle has to trim the line before hashing.
  EXPECT_EQ(r["machine"], maquina_de("0123456789abcdef0123456789abcdef"));
  EXPECT_EQ(r["machine"].get<std::string>().size(), 64u);
  EXPECT_EQ(json::compacto(r).find("0123456789abcdef0123456789abcdef"), std::string::npos)
      << "the raw machine id never travels";
  // The copy kept on disk must equal what the server received, so the user can see exactly what
  // left the machine.
  EXPECT_EQ(json::parsear(prueba::leer(datos() / "ultimo_envio.json")).value_or(json::Valor()), r);
  // The same machine a moment later: nothing new (the hardware was sent and has not changed).
  reloj = ahora_base + 10;
  EXPECT_EQ(enviar_contribuciones({}, true), "nada nuevo");
}

// Two separate refusals: the user's switch leaves the hardware fields empty, while a server that
// does not announce "hardware" gets no record at all. A missing key counts as a no here.
TEST_F(Ciclo, SinPermisoDeHardwareNiDescriptorQueLoAcepte) {
  con_hw();
  ajustes(encendidos());
  contribuir::Metricas mm;
  mm.hardware = false;
  mm.pantallas = mm.perifericos = mm.red = mm.pais = false;
  ASSERT_TRUE(contribuir::guardar_metricas(mm));
  ASSERT_EQ(enviar_contribuciones({}, true), "enviado");
  EXPECT_EQ(ultimo()["hardware"]["cpu_modelo"], "") << "the consent filter applied before gathering";
  {
    std::lock_guard l(m);
    registros.clear();
    descriptor = R"({"url":"https://script.google.com/macros/exec"})";
  }
  // Limits remembered from the first descriptor must not decide the second cycle. The metrics go
  // back to their defaults and the settings are rewritten without a fingerprint, so the descriptor
  // is the only thing left that can stop the hardware.
  contribuir::olvidar_topes();
  ASSERT_TRUE(contribuir::guardar_metricas({}));
  ajustes(encendidos());
  EXPECT_EQ(enviar_contribuciones({}, true), "nada nuevo") << "a descriptor without hardware";
  EXPECT_EQ(enviados(), 0u);
}

// Index 0 is the 59 s session, indexes 1 to 51 have dates 1000 to 1050, and the one stored during
// the send ends up at 52. The cap of 50 therefore takes indexes 1 to 50, dates 1000 to 1049.
TEST_F(Ciclo, LasSesionesDeMasDeUnMinutoHastaCincuentaYLoGuardadoDuranteElEnvioSeQueda) {
  std::vector<graficos::Sesion> s = {sesion(100, 59)};
  for (std::uint64_t i = 0; i < 51; ++i)
    s.push_back(sesion(1000 + i));
  ASSERT_TRUE(graficos::guardar_sesiones_fps(s));
  ajustes(encendidos());
  {
    // Set before the cycle starts, so its POST is sure to be held and the steps below happen while
    // the send is in progress.
    std::lock_guard l(m);
    retener = true;
  }
  auto ciclo = std::async(std::launch::async, [] { return enviar_contribuciones({}, true); });
  {
    std::unique_lock l(m);
    // Waits for the record to arrive, not for a fixed time; from here on the cycle is known to be
    // inside its request.
    ASSERT_TRUE(llegadas.wait_for(l, std::chrono::seconds(30), [&] { return !registros.empty(); }));
  }
  EXPECT_EQ(enviar_contribuciones({}, true), "en curso") << "a second start while one sends";
  // A session recorded while the record is on its way.
  {
    // Reading, adding and writing happen under one lock, as the file is rewritten whole. The lock
    // can be taken here only because the cycle does not hold it while it waits for the server.
    std::lock_guard l(graficos::bloqueo_fps_json());
    auto todas = graficos::leer_sesiones_fps();
    todas.push_back(sesion(5000));
    ASSERT_TRUE(graficos::guardar_sesiones_fps(todas));
  }
  {
    // Changed under the mutex and then notified, so the waiting handler cannot miss the wake-up.
    std::lock_guard l(m);
    retener = false;
  }
  llegadas.notify_all();
  ASSERT_EQ(ciclo.get(), "enviado");
  const auto r = ultimo();
  ASSERT_EQ(r["sessions"].size(), 50u);
  EXPECT_EQ(r["sessions"][0]["key"], "steam:620@1000");
  EXPECT_EQ(r["sessions"][49]["key"], "steam:620@1049");
  const auto despues = graficos::leer_sesiones_fps();
  // 1 + 51 + 1 sessions. Had the cycle written back the list it read before sending, there would
  // be 52 and the new one would be lost.
  ASSERT_EQ(despues.size(), 53u) << "the session stored during the send is still there";
  EXPECT_FALSE(despues[0].enviada) << "59 s is never sent";
  EXPECT_TRUE(despues[1].enviada);
  EXPECT_TRUE(despues[50].enviada);
  EXPECT_FALSE(despues[51].enviada) << "the 51st waits for the next cycle";
  EXPECT_FALSE(despues[52].enviada);
}

// The list starts full: h0 to h4998 plus the old row make 5000. Two new rows bring it to 5002, so
// h0 and h1 are dropped from the front and h2 becomes the first.
TEST_F(Ciclo, LasFilasYaEnviadasNoVuelvenYLasHuellasSeQuedanEnCincoMil) {
  auto a = encendidos();
  for (int i = 0; i < 4999; ++i)
    a.huellas.push_back("h" + std::to_string(i));
  a.huellas.push_back(huella_fila(fila_a("<home>/vieja")));
  ajustes(a);
  listas.a = {fila_a("<home>/vieja"), fila_a("<home>/nueva1"), fila_a("<home>/nueva2")};
  ASSERT_EQ(enviar_contribuciones({}, true), "enviado");
  const auto juegos = ultimo()["games"];
  ASSERT_EQ(juegos.size(), 1u);
  EXPECT_EQ(juegos[0]["save_paths"].size(), 2u) << "the row whose fingerprint is kept is not sent again";
  const auto d = en_disco();
  ASSERT_EQ(d.huellas.size(), 5000u);
  EXPECT_EQ(d.huellas.front(), "h2") << "the oldest go first";
  EXPECT_EQ(d.huellas.back(), huella_fila(fila_a("<home>/nueva2")));
}

// The limit is 204800 bytes of compact JSON. One byte more and the lists are halved, so two rows
// become one.
TEST_F(Ciclo, ElLimiteDeTamanoParteLasListasPorLaMitad) {
  ajustes(encendidos());
  // The record's size for two rows, the first of template length n, built as the cycle builds it.
  const auto tamano = [&](std::size_t n) {
    // Only lengths matter here: the id and the date are placeholders as long as the real ones,
    // while installation, machine and version are the real values.
    Fijos f;
    f.id = std::string(36, 'x');
    f.creado = "2027-01-15T08:00:00Z";
    f.instalacion = encendidos().instalacion;
    f.maquina = maquina_de("0123456789abcdef0123456789abcdef");
    f.version = ZIDIVUR_VERSION;
    return json::compacto(construir_contribucion(f, {fila_a(std::string(n, 'p')), fila_a("b")}, {}, {}, {})).size();
  };
  // Each 'p' adds exactly one byte, as it needs no escaping, so a template of total - base letters
  // gives a record of `total` bytes. The assertion on tamano() below checks this before the cycle
  // is judged by it.
  const std::size_t base = tamano(0);
  for (const std::size_t total : {std::size_t{204800}, std::size_t{204801}}) {
    SCOPED_TRACE(total);
    {
      std::lock_guard l(m);
      registros.clear();
    }
    // Forgets the fingerprints stored by the previous pass; otherwise row "b" would be left out as
    // already sent and the sizes would not match.
    ajustes(encendidos());
    listas.a = {fila_a(std::string(total - base, 'p')), fila_a("b")};
    ASSERT_EQ(tamano(total - base), total);
    ASSERT_EQ(enviar_contribuciones({}, true), "enviado");
    const auto r = ultimo();
    if (total == 204800)
      EXPECT_EQ(json::compacto(r).size(), total) << "sent as it is";
    EXPECT_EQ(r["games"][0]["save_paths"].size(), total == 204800 ? 2u : 1u);
  }
}

// Among runs with the same parts and versions, one travels only if it beats the others and
// whatever was sent before. The losers get `no_mejora`, so 900 is flagged next to 950, and both
// are flagged next to a sent 1000.
TEST_F(Ciclo, DeLasPruebasDelLabSoloViajaLaMejorQueSuperaLoYaEnviado) {
  const auto run = [](std::uint64_t fecha, std::uint32_t total, bool enviada) {
    bench::Lab l;
    l.fecha = fecha;
    l.version = 3;
    l.version_gpu = 1;
    l.valida = true;
    l.enviada = enviada;
    l.piezas = bench::Piezas{.cpu_modelo = "AMD Ryzen 5 5600", .gpu_modelo = "AMD Radeon RX 6600", .ram_gb = 16};
    l.puntos.total = total;
    return l;
  };
  struct Caso {
    const char* que;
    std::vector<bench::Lab> runs;
    std::vector<std::uint64_t> enviadas;  // the runs' dates that travel
    std::vector<bool> no_mejora;          // each run's flag afterwards
  } casos[] = {
      {"900 and 950: only 950", {run(1700000000, 900, false), run(1700000100, 950, false)}, {1700000100},
       {true, false}},
      {"a sent 1000 beats both", {run(1700000000, 900, false), run(1700000100, 950, false), run(1600000000, 1000, true)},
       {}, {true, true, false}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    {
      std::lock_guard l(m);
      registros.clear();
    }
    ASSERT_TRUE(bench::guardar_historial_lab(c.runs));
    ajustes(encendidos());
    const auto estado = enviar_contribuciones({}, true);
    std::vector<std::uint64_t> fechas;
    const auto registro = ultimo();
    // Without a send there is no record to read, and `fechas` stays empty as the second case
    // expects. The key is the run's date in decimal.
    if (estado == "enviado")
      for (const auto& f : registro["benchlabs"])
        fechas.push_back(std::stoull(f.value("key", "0")));
    EXPECT_EQ(estado, c.enviadas.empty() ? "nada nuevo" : "enviado");
    EXPECT_EQ(fechas, c.enviadas);
    const auto despues = bench::leer_historial_lab();
    ASSERT_EQ(despues.size(), c.runs.size());
    for (std::size_t i = 0; i < despues.size(); ++i)
      EXPECT_EQ(despues[i].no_mejora, c.no_mejora[i]) << i;
    // Only the first case sends, and there index 1 is the 950 run.
    if (!c.enviadas.empty())
      EXPECT_TRUE(despues[1].enviada) << "marked after the send";
  }
}

// A result is held back only when a newer one equals or beats it in every score. In the first case
// 100/500/700 loses to 120/500/800, the RAM tie counting as matched. In the second the newer one
// has no GPU score, so the old 700 is still worth sending and both travel.
TEST_F(Ciclo, UnResultadoQueUnoMasNuevoIgualaOSuperaNoSeEnvia) {
  using bench::comunidad::Resultado;
  const auto resultado = [](std::uint64_t fecha, std::uint32_t cpu, std::uint32_t ram, std::optional<std::uint32_t> gpu) {
    Resultado r;
    r.fecha = fecha;
    r.version = 2;
    r.valida = true;
    r.piezas = bench::Piezas{.cpu_modelo = "AMD Ryzen 5 5600", .gpu_modelo = "AMD Radeon RX 6600", .ram_gb = 16};
    // The all-core score follows the single-core one, 600 against 720 for 100 and 120, so the two
    // never disagree about which result is better.
    r.cpu = bench::comunidad::ResCpu{.un_nucleo = cpu, .todos = cpu * 6};
    r.ram = bench::comunidad::ResRam{.puntos = ram};
    if (gpu) {
      r.gpu = bench::comunidad::ResGpu{};
      r.gpu->version = 1;
      r.gpu->puntos = *gpu;
    }
    return r;
  };
  struct Caso {
    const char* que;
    std::vector<Resultado> lista;  // file order, oldest first
    std::vector<std::string> enviados;
    std::vector<bool> no_mejora;
  } casos[] = {
      {"every score matched by a newer one", {resultado(1700000000, 100, 500, 700), resultado(1700000100, 120, 500, 800)},
       {"1700000100"}, {true, false}},
      {"a score the newer one lacks", {resultado(1700000000, 100, 500, 700), resultado(1700000100, 120, 500, std::nullopt)},
       {"1700000000", "1700000100"}, {false, false}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    {
      std::lock_guard l(m);
      registros.clear();
    }
    ASSERT_TRUE(bench::comunidad::guardar_resultados_bench(c.lista));
    ajustes(encendidos());
    // The newest result has nothing newer to match it, so each case sends at least one.
    ASSERT_EQ(enviar_contribuciones({}, true), "enviado");
    const auto registro = ultimo();
    std::vector<std::string> claves;
    for (const auto& f : registro["benchmarks"])
      claves.push_back(f.value("key", ""));
    EXPECT_EQ(claves, c.enviados);
    const auto despues = bench::comunidad::leer_resultados_bench();
    ASSERT_EQ(despues.size(), c.no_mejora.size());
    for (std::size_t i = 0; i < despues.size(); ++i)
      EXPECT_EQ(despues[i].no_mejora, c.no_mejora[i]) << i;
  }
}

// Of the two runs only the one with 6100 points may travel, and both the user's switch and the
// server have to allow it. Unlike "hardware", a missing "bench" key means yes; only an explicit
// false stops it.
TEST_F(Ciclo, LaMejorPartidaDeAimViajaConSuPermisoYQuedaEnviada) {
  // Two finished 60-second grid runs with their tickets, times in milliseconds (January 2026).
  const auto corrida = [](std::uint64_t fecha, double puntos) {
    const json::Valor parte = {{"modo", "rejilla"}, {"puntos", puntos}};
    return json::Valor{{"modo", "rejilla"},  {"fecha", fecha},      {"partes", json::Valor::array({parte})},
                       {"completa", true}, {"ticket", "t"}, {"duracion", 60}};
  };
  constexpr std::uint64_t peor = 1'767'225'600'000, mejor = 1'767'225'700'000;
  struct Caso {
    const char* que;
    bool permiso;
    const char* descriptor;
    std::vector<std::uint64_t> viajan;
  } casos[] = {
      {"switched on", true, R"({"url":"https://script.google.com/macros/exec"})", {mejor}},
      {"switch off", false, R"({"url":"https://script.google.com/macros/exec"})", {}},
      {"a server that takes no bench data", true, R"({"url":"https://script.google.com/macros/exec","bench":false})", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    {
      std::lock_guard l(m);
      registros.clear();
      descriptor = c.descriptor;
    }
    // The file and the descriptor change on every pass, so both memories are dropped before the
    // cycle looks at them again.
    aimqor::olvidar_cache_resultados();
    contribuir::olvidar_topes();
    prueba::escribir(datos() / "aimqor.json", json::compacto(json::Valor::array({corrida(peor, 5200), corrida(mejor, 6100)})));
    ajustes(encendidos());
    contribuir::Metricas mm;
    mm.aimqor = c.permiso;
    ASSERT_TRUE(contribuir::guardar_metricas(mm));
    // Nothing else is new here: the aim rows alone make a record.
    ASSERT_EQ(enviar_contribuciones({}, true), c.viajan.empty() ? "nada nuevo" : "enviado");
    std::vector<std::string> viajan, esperadas;
    if (enviados() > 0) {
      const auto registro = ultimo();
      for (const auto& f : registro["aimqor"])
        viajan.push_back(f.value("key", ""));
    }
    for (const auto f : c.viajan)
      esperadas.push_back(std::to_string(f));
    EXPECT_EQ(viajan, esperadas);
    // Read back from the file as another process would.
    const auto guardado = *json::parsear(prueba::leer(datos() / "aimqor.json"));
    ASSERT_EQ(guardado.size(), 2u);
    // The worse run must not even gain the key, while the better one is flagged only if it really
    // travelled.
    EXPECT_FALSE(guardado[0].contains("enviada"));
    EXPECT_EQ(guardado[1].value("enviada", false), !c.viajan.empty());
    ASSERT_TRUE(contribuir::guardar_metricas({}));
  }
}

// Both endpoints refuse with the same text, so the outcome is the same whichever one has the last
// word. The refusal has to be stored with its time and reason, as the hourly limit is worked out
// from those two, and the session stays unsent for a later cycle.
TEST_F(Ciclo, UnFalloSeGuardaConSuCategoriaYNadaQuedaEnviado) {
  ASSERT_TRUE(graficos::guardar_sesiones_fps({sesion(1000)}));
  ajustes(encendidos());
  estado_rest = 429;
  cuerpo_rest = "demasiados envíos";
  respuesta_script = R"({"ok":false,"error":"demasiados envíos"})";
  testing::internal::CaptureStderr();
  EXPECT_EQ(enviar_contribuciones({}, true), "limite");
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[contribuir] demasiados envíos"), std::string::npos) << err;
  auto d = en_disco();
  EXPECT_EQ(d.ultimo_error, ahora_base);
  EXPECT_EQ(d.motivo_error, "demasiados envíos");
  EXPECT_FALSE(graficos::leer_sesiones_fps().at(0).enviada);
  // Still the same clock hour: held back without asking the server.
  reloj = ahora_base + 100;
  EXPECT_EQ(enviar_contribuciones({}, true), "limite");
  // No server at all.
  {
    std::lock_guard l(m);
    // The script address is now plain http, which the cycle does not accept as a server. The clock
    // moves two hours on, so the limit stored above no longer answers first.
    descriptor = R"({"url":"http://script.google.com/macros/exec"})";
  }
  reloj = ahora_base + 2 * hora;
  EXPECT_EQ(enviar_contribuciones({}, true), "servidor no disponible");
  d = en_disco();
  EXPECT_EQ(d.motivo_error, "servidor no disponible");
  EXPECT_EQ(d.ultimo_error, ahora_base + 2 * hora);
  // The text logged for the refusal must not contain the backend key.
  EXPECT_EQ(err.find("clave-publicable-ciclo"), std::string::npos);
}

}  // namespace
}  // namespace zidivur::comunidad
