// Failure reports: the anonymiser, the queue file in a data folder of the test's own, the upload passes
// against a TLS server on 127.0.0.1 that plays the backend's table "fallos", and the hook on a throwing
// named thread and on std::terminate.
#include "comunidad/envios/fallos.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "contribuir/ajustes.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/json.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// The fixture passes it through the environment, the server records it from the "apikey" header,
// and the last test searches the files and stderr for it, so it must be a text that nothing else
// would contain.
constexpr const char* clave_backend = "clave-publicable-7f3e9a";

// Asks the account database instead of the environment, so it still works with USER and LOGNAME
// unset. Empty when the lookup fails or the user id has no entry, a case where getpwuid_r returns
// 0 with a null result. The name points into buf, so it is copied into the returned string.
std::string nombre_de_cuenta() {
  passwd pw{}, *res = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res)
    return res->pw_name;
  return {};
}

std::string nombre_de_equipo() {
  // Zero-filled and filled up to one byte less than its size, so the text ends in a NUL even if
  // the name is truncated.
  char h[256] = {};
  ::gethostname(h, sizeof h - 1);
  return h;
}

TEST(Anonimizar, ReglasDeWindowsYDeLinux) {
  // The trailing separator is not part of what is matched: "c:/users/ana/x" becomes "<home>/x" and
  // keeps its slash. The same goes for HOME below.
  prueba::Variable perfil("USERPROFILE", "C:\\Users\\Ana\\");
  prueba::Variable usuario_w("USERNAME", "Ana");
  prueba::Variable equipo_w("COMPUTERNAME", "TORRE-9");
  // The home path has to be replaced before the bare login name. The other way round,
  // "/home/lucia/.config" would turn into "/home/<usuario>/.config" and "<home>" would never
  // appear.
  prueba::Variable casa("HOME", "/home/lucia/");
  prueba::Variable usuario("USER", "lucia");
  prueba::Variable logname("LOGNAME", "lu");  // under 3 characters: never a value of its own
  struct Caso {
    const char* que;
    std::string entrada, salida;
  } casos[] = {
      {"the Windows profile, forward slashes", "c:/users/ana/x", "<home>/x"},
      {"the Windows profile, escaped separators", "C:%5CUsers%5CAna/x", "<home>/x"},
      {"the Windows user name anywhere, any case", "por ANA hoy", "por <usuario> hoy"},
      {"the Windows computer name", "en torre-9.", "en <equipo>."},
      {"the Windows segment rule", "D:\\Users\\bob\\saves", "D:\\Users\\<usuario>\\saves"},
      {"a segment followed by a stop character stays", "C:\\Users\\:x", "C:\\Users\\:x"},
      {"the home folder", "/home/lucia/.config/zv", "<home>/.config/zv"},
      {"the home folder, doubled and escaped slashes", "file:%2Fhome%2F%2Flucia%2Fa", "file:<home>%2Fa"},
      {"the login name in any case", "Lucia jugó", "<usuario> jugó"},
      {"a short variable is not a value", "lu lu", "lu lu"},
      {"another user's home", "/home/pedro/juego", "/home/<usuario>/juego"},
      {"an immutable system's home", "/var/home/pedro/x", "/var/home/<usuario>/x"},
      {"a removable disk", "/run/media/pedro/Disco/x", "/run/media/<usuario>/Disco/x"},
      {"the segment stops at a quote", "'/HOME/pedro'", "'/HOME/<usuario>'"},
      {"NULs are removed", std::string("a\0b", 3), "ab"},
      {"nothing to hide", "bien", "bien"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(anonimizar_informe(c.entrada), c.salida) << c.que;
}

TEST(Anonimizar, ElNombreDeLaCuentaYElDelEquipoSinVariables) {
  prueba::Variable perfil("USERPROFILE", std::nullopt);
  prueba::Variable usuario_w("USERNAME", std::nullopt);
  prueba::Variable equipo_w("COMPUTERNAME", std::nullopt);
  prueba::Variable usuario("USER", std::nullopt);
  prueba::Variable logname("LOGNAME", std::nullopt);
  // An unrelated home, so that the account and computer names can be recognised only by asking the
  // system.
  prueba::Variable casa("HOME", "/nada/de/esto");
  const auto cuenta = nombre_de_cuenta();
  const auto equipo = nombre_de_equipo();
  // Names under 3 characters are not replaced. If the computer name contains the account name,
  // which replacement applies depends on their order, so the check is skipped. An empty account
  // name counts as contained in any text, which skips both checks.
  if (cuenta.size() >= 3 && equipo.find(cuenta) == std::string::npos)
    EXPECT_EQ(anonimizar_informe("x " + cuenta + " y"), "x <usuario> y");
  if (equipo.size() >= 3 && equipo.find(cuenta) == std::string::npos && cuenta.find(equipo) == std::string::npos)
    EXPECT_EQ(anonimizar_informe("en " + equipo + "."), "en <equipo>.");
}

// Gives each test its own home folder and a local server in place of the backend. The server's
// handler runs on another thread, so the recorded rows and keys, the arrival count and the hold
// flag are shared through m, and cambio signals a change in either direction.
class Cola : public testing::Test {
 protected:
  void SetUp() override {
    // The settings are remembered in the process while the home folder changes with each test, so
    // they are dropped before and after.
    contribuir::olvidar_ajustes_contribuir();
    // Does nothing, so the body that the handler sets on a 4xx or 5xx reaches the client as it is;
    // the expected log lines quote it.
    servidor.servidor->set_error_handler([](const httplib::Request&, httplib::Response&) {});
    servidor.servidor->Post("/rest/v1/fallos", [this](const httplib::Request& req, httplib::Response& res) {
      // Held until the handler ends, except while waiting below. The al_llegar callback therefore
      // runs with m locked and must not lock it again.
      std::unique_lock l(m);
      claves.push_back(req.get_header_value("apikey"));
      filas.push_back(req.body);
      // The number of this insert, from 1, counted since filas was last cleared; it picks the
      // answer from estados. With {201, 500} the second insert gets 500 and a third gets 201.
      const auto n = filas.size();
      ++llegadas;
      cambio.notify_all();
      // Keeps the request unanswered while retener is set. Waiting releases m, which lets the test
      // clear the flag; when it is not set, this passes straight through.
      cambio.wait(l, [&] { return !retener; });
      res.status = n <= estados.size() ? estados[n - 1] : 201;
      if (res.status >= 400)
        res.set_content(res.status == 400 ? "fila mal formada" : "fallo", "text/plain");
      // Called before the response goes out, so whatever it does happens while the upload pass is
      // still waiting for its answer.
      if (al_llegar)
        al_llegar(n);
    });
    // Started once the handlers are in place, so no request can arrive before them.
    servidor.arrancar();
    fs::create_directories(datos());
  }
  void TearDown() override { contribuir::olvidar_ajustes_contribuir(); }

  fs::path datos() const { return *archivos::carpeta_datos(); }
  fs::path cola() const { return datos() / "fallos_pendientes.json"; }
  // The same number gives an equal report, which lets the tests compare whole reports with the
  // queue. Only the message depends on it.
  static Fallo informe(int i, std::string origen = "interfaz") {
    return {origen, "mensaje " + std::to_string(i), "donde", "detalle", "2026-12-19 10:00", "26.11.0"};
  }
  void encender() { ASSERT_TRUE(contribuir::contribuir_activar(true)); }
  // Reads the messages back from the bodies received, in order of arrival, so it shows what was
  // really sent and not what the queue says.
  std::vector<std::string> mensajes_enviados() {
    std::lock_guard l(m);
    std::vector<std::string> r;
    for (const auto& f : filas)
      r.push_back((*json::parsear(f))["mensaje"].get<std::string>());
    return r;
  }

  prueba::CarpetaTemporal t;
  prueba::Variable home_{"HOME", t.ruta().string()};
  prueba::Variable xdg_{"XDG_DATA_HOME", std::nullopt};
  prueba::Variable clave_{"ZIDIVUR_CLAVE_BACKEND", clave_backend};
  // The ".invalid" domain is reserved and never resolves publicly, so a request that missed the
  // local server could not reach a real host.
  prueba::Variable backend_{"ZIDIVUR_DIR_BACKEND", "https://backend.zidivur.invalid/rest/v1"};
  prueba::TiendaTls servidor{{"backend.zidivur.invalid"}};
  std::mutex m;
  std::condition_variable cambio;
  std::vector<std::string> filas, claves;
  std::vector<int> estados;  // the status of each insert in turn; 201 after the list
  std::function<void(std::size_t)> al_llegar;
  bool retener = false;
  int llegadas = 0;
};

TEST_F(Cola, VeinteComoMuchoYSinRepetidos) {
  for (int i = 0; i < 20; ++i)
    encolar_fallo(datos(), informe(i));
  const auto antes = prueba::leer(cola());
  encolar_fallo(datos(), informe(20));
  EXPECT_EQ(prueba::leer(cola()), antes) << "the 21st is dropped and the file untouched";
  fs::remove(cola());
  encolar_fallo(datos(), informe(1));
  // It differs in origin and date and is still taken as a repeat; the report already queued stays
  // as it was. Another version, below, makes a separate report.
  auto otro = informe(1, "motor");
  otro.fecha = "2027-01-01 00:00";
  encolar_fallo(datos(), otro);  // same message, place and version
  auto otra_version = informe(1);
  otra_version.version = "26.12.0";
  encolar_fallo(datos(), otra_version);
  const auto q = leer_fallos(datos());
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], informe(1));
  EXPECT_EQ(q[1], otra_version);
  const auto texto = prueba::leer(cola());
  // rfind from position 0 can match only at the very start, so this fixes the order of the keys in
  // the file.
  EXPECT_EQ(texto.rfind("[{\"origen\":\"interfaz\",\"mensaje\":\"mensaje 1\",\"donde\":\"donde\",\"detalle\":", 0), 0u)
      << texto;
}

TEST_F(Cola, UnArchivoMalFormadoEsUnaColaVacia) {
  // In turn: cut short, not an array, a field missing, a field that is not text, and a repeated
  // key. One bad report empties the whole queue.
  const char* textos[] = {
      "{",
      "{}",
      R"([{"origen":"a","mensaje":"b","donde":"c","detalle":"d","fecha":"e"}])",
      R"([{"origen":"a","mensaje":"b","donde":"c","detalle":"d","fecha":"e","version":1}])",
      R"([{"origen":"a","origen":"a","mensaje":"b","donde":"c","detalle":"d","fecha":"e","version":"v"}])",
  };
  for (const auto* texto : textos) {
    prueba::escribir(cola(), texto);
    EXPECT_TRUE(leer_fallos(datos()).empty()) << texto;
  }
  prueba::escribir(cola(), R"([{"version":"v","x":3,"origen":"a","mensaje":"b","donde":"c","detalle":"d","fecha":"e"}])");
  const auto q = leer_fallos(datos());
  ASSERT_EQ(q.size(), 1u) << "keys in any order, unknown ones skipped";
  EXPECT_EQ(q[0].version, "v");
  // The next report replaces a damaged file.
  prueba::escribir(cola(), "{");
  encolar_fallo(datos(), informe(1));
  EXPECT_EQ(leer_fallos(datos()).size(), 1u);
}

TEST_F(Cola, UnaPasadaEnviaDescartaLos400YSeParaEnElPrimerOtroFallo) {
  struct Caso {
    const char* que;
    std::vector<int> estados;
    std::vector<std::string> enviados;  // the messages that reached the server
    std::vector<int> quedan;            // the reports left queued
    std::string linea;
  } casos[] = {
      {"all sent: the file goes", {}, {"mensaje 0", "mensaje 1", "mensaje 2"}, {}, ""},
      {"a 400 is discarded and the pass goes on", {201, 400}, {"mensaje 0", "mensaje 1", "mensaje 2"}, {},
       "[fallos] descartado: respuesta 400: fila mal formada\n"},
      {"another failure stops the pass", {201, 500}, {"mensaje 0", "mensaje 1"}, {1, 2},
       "[fallos] respuesta 500: fallo\n"},
  };
  encender();
  // In the second case "mensaje 1" gets the 400 and is dropped with a line on stderr, and "mensaje
  // 2" still goes out with the default 201. In the third, the 500 keeps "mensaje 1" queued, and
  // "mensaje 2" is never tried and stays behind it.
  for (const auto& c : casos) {
    {
      std::lock_guard l(m);
      // Clearing the rows restarts the numbering of inserts, so that the new list of statuses
      // applies from its first entry.
      filas.clear();
      estados = c.estados;
    }
    fs::remove(cola());
    for (int i = 0; i < 3; ++i)
      encolar_fallo(datos(), informe(i));
    testing::internal::CaptureStderr();
    registrar_fallo();
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, c.linea) << c.que;
    EXPECT_EQ(mensajes_enviados(), c.enviados) << c.que;
    std::vector<Fallo> esperados;
    for (const int i : c.quedan)
      esperados.push_back(informe(i));
    EXPECT_EQ(leer_fallos(datos()), esperados) << c.que;
    // An emptied queue means no file at all, not a file with an empty array.
    EXPECT_EQ(fs::exists(cola()), !c.quedan.empty()) << c.que;
  }
  // The row: eight texts in order, the report's own version, the installation id and the key as a header.
  std::lock_guard l(m);
  // The first row of the last case, so its report is number 0.
  const auto fila = *json::parsear(filas.front());
  std::vector<std::string> orden;
  for (const auto& [k, v] : fila.items()) {
    orden.push_back(k);
    EXPECT_TRUE(v.is_string()) << k;
  }
  EXPECT_EQ(orden, (std::vector<std::string>{"instalacion", "version", "sistema", "origen", "mensaje", "donde",
                                             "detalle", "fecha"}));
  EXPECT_EQ(fila["version"], "26.11.0");
  EXPECT_EQ(fila["sistema"], "linux");
  EXPECT_EQ(fila["instalacion"], contribuir::contribuir_leer().instalacion);
  EXPECT_EQ(claves.front(), clave_backend);
}

TEST_F(Cola, ConLasContribucionesApagadasNoSeEnviaNada) {
  encolar_fallo(datos(), informe(0));
  const auto antes = prueba::leer(cola());
  // Contributions were never switched on in this new home. Reports are queued all the same, and
  // the pass must neither send nor rewrite them.
  registrar_fallo();
  EXPECT_TRUE(mensajes_enviados().empty());
  EXPECT_EQ(prueba::leer(cola()), antes);
}

TEST_F(Cola, UnInformeQueLlegaDuranteLaPasadaSeQueda) {
  encender();
  encolar_fallo(datos(), informe(0));
  // Queues a report from the server's thread in the middle of the request. The pass cannot hold
  // the queue while it waits for the network, or this call would block. It also has to remove just
  // what it handled: writing back the list it began with would lose report 7.
  al_llegar = [this](std::size_t) { encolar_fallo(datos(), informe(7)); };
  registrar_fallo();
  EXPECT_EQ(mensajes_enviados(), std::vector<std::string>{"mensaje 0"});
  EXPECT_EQ(leer_fallos(datos()), std::vector<Fallo>{informe(7)});
}

TEST_F(Cola, DosPasadasALaVezEnvianUnaVez) {
  encender();
  encolar_fallo(datos(), informe(0));
  {
    std::lock_guard l(m);
    retener = true;
  }
  std::thread primera([] { registrar_fallo(); });
  {
    std::unique_lock l(m);
    // Once the request has arrived, the first pass is certain to be inside its upload, so the
    // second call below cannot get in ahead of it.
    cambio.wait(l, [&] { return llegadas == 1; });
  }
  registrar_fallo();  // finds the upload lock held: returns at once
  {
    std::lock_guard l(m);
    // Released only after the second pass has returned. Had that pass waited for the first one,
    // the test would hang here instead of sending twice.
    retener = false;
  }
  cambio.notify_all();
  primera.join();
  EXPECT_EQ(mensajes_enviados(), std::vector<std::string>{"mensaje 0"});
  EXPECT_FALSE(fs::exists(cola()));
}

TEST_F(Cola, FalloInterfazEncolaAnonimizadoYCortado) {
  prueba::Variable usuario("USER", "lucia");
  // HOME is the temporary folder, so this path is hidden by the login name and not as "<home>".
  // Both long texts exceed their limits, 2000 for the message and 8000 for the detail.
  fallo_interfaz("no carga /home/lucia/x " + std::string(3000, 'a'), "App.tsx:12", std::string(9000, 'p'));
  const auto q = leer_fallos(datos());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].origen, "interfaz");
  EXPECT_EQ(q[0].mensaje.rfind("no carga /home/<usuario>/x aaa", 0), 0u) << q[0].mensaje.substr(0, 40);
  // The cut comes after the anonymising: "<usuario>" is four characters longer than "lucia", so
  // cutting first would leave 2004.
  EXPECT_EQ(q[0].mensaje.size(), 2000u);
  EXPECT_EQ(q[0].donde, "App.tsx:12");
  EXPECT_EQ(q[0].detalle.size(), 8000u);
  EXPECT_EQ(q[0].version, ZIDIVUR_VERSION);
  // The length of a date to the minute, such as "2026-12-19 10:00".
  EXPECT_EQ(q[0].fecha.size(), 16u);
}

TEST_F(Cola, UnHiloConNombreQueLanzaDejaUnInformeDelMotor) {
  prueba::Variable usuario("USER", "lucia");
  instalar_gancho_fallos(datos(), "9.9.9");
  // The exception stays inside the thread and the result is false. Its text becomes the message,
  // anonymised, and the thread's name the place; the version is the one given to the hook.
  const bool termino = hilos::ejecutar_y_esperar(
      "hilo_roto", [] { throw std::runtime_error("se rompió en /home/lucia/juego"); }, hilos::pila_por_defecto);
  EXPECT_FALSE(termino);
  const auto q = leer_fallos(datos());
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].origen, "motor");
  EXPECT_EQ(q[0].mensaje, "se rompió en /home/<usuario>/juego");
  EXPECT_EQ(q[0].donde, "hilo_roto");
  EXPECT_EQ(q[0].detalle, "hilo: hilo_roto");
  EXPECT_EQ(q[0].version, "9.9.9");
}

TEST_F(Cola, StdTerminateDejaUnInformeDelMotorYTermina) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this test again from its start, with a temporary folder of its own: the folder to
  // queue in goes through the environment.
  // The child runs this body again too; only the parent's folder is set (no overwrite).
  const auto carpeta = datos();
  ::setenv("ZIDIVUR_PRUEBA_COLA", carpeta.c_str(), 0);
  // The block runs in a child process, which has to die; the empty pattern accepts whatever it
  // prints. Nothing it changes in memory reaches the parent, so the report can be checked only
  // through the queue file.
  EXPECT_DEATH(
      {
        instalar_gancho_fallos(std::getenv("ZIDIVUR_PRUEBA_COLA"), "9.9.9");
        std::thread([] {
          ::pthread_setname_np(::pthread_self(), "condenado");
          // An exception leaving a noexcept function calls std::terminate on that same thread,
          // with the exception still current. That is how the hook can report both its text and
          // the thread's name.
          []() noexcept { throw std::logic_error("sin salida"); }();
        }).join();
      },
      "");
  ::unsetenv("ZIDIVUR_PRUEBA_COLA");
  const auto q = leer_fallos(carpeta);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].origen, "motor");
  EXPECT_EQ(q[0].mensaje, "sin salida");
  EXPECT_EQ(q[0].donde, "std::terminate");
  EXPECT_EQ(q[0].detalle, "hilo: condenado");
}

// Last in this program: every file these tests wrote, and what they printed, is free of the backend's key.
TEST_F(Cola, LaClaveDelBackendNoApareceEnNingunArchivoNiLinea) {
  encender();
  for (int i = 0; i < 3; ++i)
    encolar_fallo(datos(), informe(i));
  // The first pass sends report 0, discards 1 on the 400 and stops at 2 on the 500. The second
  // pass sends 2 again and gets the default 201, so the sent, discarded and failed paths are all
  // exercised before the search.
  estados = {201, 400, 500};
  testing::internal::CaptureStderr();
  registrar_fallo();
  registrar_fallo();
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find(clave_backend), std::string::npos) << err;
  // Covers the whole temporary home, so the settings are searched as well as the queue.
  for (const auto& e : fs::recursive_directory_iterator(t.ruta()))
    if (e.is_regular_file())
      EXPECT_EQ(prueba::leer(e.path()).find(clave_backend), std::string::npos) << e.path();
  std::lock_guard l(m);
  // Three requests in the first pass and one in the second. It proves that the uploads took place,
  // without which finding no key would mean nothing.
  EXPECT_EQ(claves.size(), 4u);
}

}  // namespace
}  // namespace zidivur::comunidad
