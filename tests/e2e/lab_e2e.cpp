// A lab run from the page on the real program: the program is started by the test with WebKit's inspector,
// so it outlives the main window that the run destroys, and the driver attaches again to the one that comes
// back. Most runs are started by calling the command as the page calls it; one is started from the page.
#include <gtest/gtest.h>

#include <httplib.h>
#include <sched.h>

#include <atomic>
#include <set>
#include <thread>

#include "../comun/arbol.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using prueba::Conductor;
using prueba::Hijo;
using prueba::ProgramaPropio;
using prueba::PaginaPrincipal;

const std::string titulo_web = "Corvalen ZidiVur";

json::Valor opciones(bool cpu, const std::string& etiqueta) {
  return {{"opciones", {{"cpu", cpu}, {"ram", false}, {"gpu", false}, {"repeticiones", 1}, {"etiqueta", etiqueta}}}};
}

class Lab : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // The stored history, once it holds a run with that label.
  json::Valor historial_con(const std::string& etiqueta, std::chrono::seconds limite) const {
    json::Valor h;
    prueba::hasta(
        [&] {
          h = json::parsear(prueba::leer(datos / "benchlab.json")).value_or(json::Valor());
          return h.is_array() && !h.empty() && h[0].value("etiqueta", "") == etiqueta;
        },
        limite);
    return h;
  }

  // Watches, while a run goes on, whether the main window went away and the bench window came.
  struct Vigia {
    explicit Vigia(std::string programa)
        : hilo([this, p = std::move(programa)] {
            while (!fin.load()) {
              for (const auto& x : prueba::procesos_del_programa(p))
                if (x.con("--potato-ui") && x.con("--bench"))
                  nativa = true;
              if (prueba::ventana_mapeada(titulo_web) != true)
                sin_web = true;
              std::this_thread::sleep_for(30ms);
            }
          }) {}
    ~Vigia() {
      fin = true;
      hilo.join();
    }
    std::atomic<bool> fin{false}, nativa{false}, sin_web{false};
    std::thread hilo;
  };

  // The driver on the program's page, once the page has loaded.
  static void conectar(Conductor& c, const ProgramaPropio& p) {
    ASSERT_TRUE(c.abrir_sesion(p.destino()));
    ASSERT_FALSE(PaginaPrincipal(c).version().empty());
  }

  // The page of the window that came back, with the view it opened.
  void pagina_de_vuelta(const ProgramaPropio& p, const std::string& captura) {
    ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true, 30s)) << "the main window did not come back";
    Conductor c;
    ASSERT_TRUE(c.abrir_sesion(p.destino()));
    PaginaPrincipal pagina(c);
    ASSERT_FALSE(pagina.version().empty());
    EXPECT_TRUE(pagina.muestra_vista("bench"));
    EXPECT_TRUE(pagina.captura(fs::path(ZIDIVUR_SALIDA_PRUEBAS) / (captura + ".png")));
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const std::string programa = ZIDIVUR_PROGRAMA;
};

TEST_F(Lab, LaPruebaSeLlevaLaVentanaYVuelveEnLaVistaDelBanco) {
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  {
    Conductor c;
    conectar(c, p);
    ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true));
    Vigia v(programa);
    c.invocar_sin_esperar("benchlab_pasar", opciones(false, "e2e"), "lab");
    const auto h = historial_con("e2e", 60s);
    ASSERT_TRUE(h.is_array() && !h.empty()) << "the run was not stored";
    EXPECT_FALSE(h[0]["zidivur"].get<std::string>().empty());
    EXPECT_TRUE(prueba::esperar_mapeada(titulo_web, true, 30s));
    EXPECT_TRUE(v.nativa.load()) << "no bench window was started";
    EXPECT_TRUE(v.sin_web.load()) << "the main window stayed";
  }
  EXPECT_TRUE(p.hijo.sigue());
  pagina_de_vuelta(p, "lab-e2e-vuelta");
  // The native window went with the run.
  for (const auto& x : prueba::procesos_del_programa(programa))
    EXPECT_FALSE(x.con("--potato-ui"));
}

// Runs one after another, each started from the page that came back after the one before: each answers a
// page that its start took away, and the program outlives every one. The runs measure nothing (a full run
// takes over a minute here); the page's bridge does the same with any of them.
TEST_F(Lab, CincoPruebasSeguidasDesdeLaPaginaQueVuelve) {
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  for (int vez = 1; vez <= 5; ++vez) {
    ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true, 30s)) << "the main window is not there for run " << vez;
    Conductor c;
    conectar(c, p);
    const auto etiqueta = "seguida " + std::to_string(vez);
    c.invocar_sin_esperar("benchlab_pasar", opciones(false, etiqueta), "lab");
    const auto h = historial_con(etiqueta, 60s);
    ASSERT_TRUE(h.is_array() && !h.empty()) << "run " << vez << " was not stored";
    EXPECT_EQ(h.size(), static_cast<std::size_t>(vez));
    ASSERT_TRUE(p.hijo.sigue()) << "the program ended after run " << vez;
  }
  pagina_de_vuelta(p, "lab-e2e-cinco-seguidas");
  EXPECT_TRUE(p.hijo.sigue());
}

// With a library game running the run is refused: the main window stays and nothing is stored.
TEST_F(Lab, ConUnJuegoAbiertoSeRechazaYLaVentanaSeQueda) {
  // A game without a launcher, already running when the program starts: a copy of sleep in the game's folder.
  const auto carpeta = casa / "Juegos" / "Corredor";
  fs::create_directories(carpeta);
  const auto binario = carpeta / "Corredor-bin";
  fs::copy_file(fs::canonical("/bin/sleep"), binario);
  const auto script = carpeta / "Corredor.sh";
  prueba::escribir(script, "#!/bin/sh\nexec '" + binario.string() + "' 300\n");
  fs::permissions(script, fs::perms::owner_all);
  prueba::escribir(datos / "sin_launcher.json",
                   json::compacto(json::Valor{
                       {"juegos", json::Valor::array({{{"id", "sinlauncher:00000000000a"}, {"nombre", "Corredor"},
                                                       {"exe", script.string()}}})},
                       {"carpetas", json::Valor::array()},
                       {"quitadas", json::Valor::array()}}));
  Hijo juego({script.string()});
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  Conductor c;
  conectar(c, p);
  ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true));
  // The session watcher takes the library in at its next scan, up to 5 s later.
  std::this_thread::sleep_for(6s);
  Vigia v(programa);
  const auto r = c.invocar("benchlab_pasar", opciones(true, "con juego"));
  EXPECT_EQ(json::compacto(r), R"({"ok":false,"e":"Cierra el juego antes de pasar la prueba"})");
  EXPECT_FALSE(v.nativa.load());
  EXPECT_FALSE(v.sin_web.load());
  EXPECT_FALSE(fs::exists(datos / "benchlab.json"));
  EXPECT_TRUE(PaginaPrincipal(c).captura(fs::path(ZIDIVUR_SALIDA_PRUEBAS) / "lab-e2e-con-juego.png"));
}

// A run on a machine whose processor reads 96 °C: the heat guard stops it within its first half second, the
// run is stored with its heat stop and is not valid.
TEST_F(Lab, ANoventaYSeisGradosSeParaYNoVale) {
  const auto maquina = casa / "maquina";
  fs::create_directories(maquina);
  fs::copy(fs::path(ZIDIVUR_DATOS_SENSORES) / "escritorio-amd/sys", maquina / "sys",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const auto& h : fs::directory_iterator(maquina / "sys/class/hwmon"))
    if (prueba::leer(h.path() / "name").starts_with("k10temp"))
      prueba::escribir(h.path() / "temp1_input", "96000\n");
  prueba::Variable sys("ZIDIVUR_RAIZ_SYS", (maquina / "sys").string());
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  {
    Conductor c;
    conectar(c, p);
    c.invocar_sin_esperar("benchlab_pasar", opciones(true, "caliente"), "lab");
    // The whole processor part would take minutes; stopped, it ends in seconds.
    const auto h = historial_con("caliente", 60s);
    ASSERT_TRUE(h.is_array() && !h.empty()) << "the run was not stored";
    const auto& run = h[0];
    EXPECT_FALSE(run["valida"].get<bool>());
    bool calor = false;
    for (const auto& a : run["avisos"])
      if (a["id"] == "parada_calor") {
        calor = true;
        EXPECT_EQ(a["n"], 95.0);
        EXPECT_EQ(a["texto"], "lab_cpu");
      }
    EXPECT_TRUE(calor) << json::compacto(run["avisos"]);
    EXPECT_TRUE(run["escalado"].empty());
    EXPECT_TRUE(run["nucleos"].empty());
  }
  pagina_de_vuelta(p, "lab-e2e-calor");
}

// Not a test: the busy program of the next one, run by it in a copy of this program.
TEST(LabQuemador, DISABLED_Quemar) {
  std::vector<std::jthread> hilos;
  for (int i = 0; i < 4; ++i)
    hilos.emplace_back([] {
      const auto fin = std::chrono::steady_clock::now() + 60s;
      volatile std::uint64_t x = 0;
      while (std::chrono::steady_clock::now() < fin)
        x = x + 1;
    });
}

json::Valor opciones_gpu(const std::string& etiqueta) {
  return {{"opciones", {{"cpu", false}, {"ram", false}, {"gpu", true}, {"repeticiones", 1}, {"etiqueta", etiqueta}}}};
}

// A graphics-only run whose children are a script named through the test hook: both modes answer at once,
// and the run stores the card's results, curve and score.
TEST_F(Lab, LaGraficaConHijosDeGuionGuardaSusResultados) {
  const auto guion = casa / "hijo_gpu.sh";
  prueba::escribir(guion, R"x(#!/bin/sh
echo "$@" >> "$(dirname "$0")/llamadas"
if [ "$1" = --bench-gpu-calculo ]; then
  echo '{"info":{"adaptador":"Tarjeta de guion","driver":"guion 1","tipo":"dedicada","version":1}}'
  echo '{"avance":0.400}'
  echo '{"calculo":{"lectura":500.25,"escritura":480,"copia":470,"errores_vram":0,"tflops":12.5,"subida":25.1,"bajada":26.2,"visible_mb":16384,"vram_mb":16384,"bloque_mb":256,"curva":[[16,20.5],[32,25],[64,31.5]]}}'
else
  echo '{"info":{"adaptador":"Tarjeta de guion","driver":"guion 1","tipo":"dedicada","presentacion":"Fifo","version":2}}'
  echo '{"avance":0.500}'
  echo '{"fin":{"fps":[120,121,119],"p99_ms":10,"p999_ms":12.5,"fotogramas":3000,"medida":"gpu","errores":0,"gemas":100}}'
fi
)x");
  fs::permissions(guion, fs::perms::owner_all);
  prueba::Variable gancho("ZIDIVUR_BENCH_HIJO_GPU", guion.string());
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  {
    Conductor c;
    conectar(c, p);
    c.invocar_sin_esperar("benchlab_pasar", opciones_gpu("gpu guion"), "lab");
    const auto h = historial_con("gpu guion", 90s);
    ASSERT_TRUE(h.is_array() && !h.empty()) << "the run was not stored";
    const auto& run = h[0];
    std::vector<std::string> ids;
    for (const auto& g : run["gpu"])
      ids.push_back(g["id"].get<std::string>());
    EXPECT_EQ(ids, (std::vector<std::string>{"1080p", "1440p", "4k"}));
    EXPECT_EQ(run["version_gpu"].get<int>(), 2);
    EXPECT_EQ(json::compacto(run["curva_gpu"]), "[[16,20.5],[32,25.0],[64,31.5]]");
    std::set<std::string> puntos;
    for (const auto& d : run["datos"])
      puntos.insert(d["id"].get<std::string>());
    for (const char* id : {"gpu.1080p.fps", "gpu.4k.fps_01", "gpu.vram.lectura", "gpu.tflops", "gpu.vram.latencia",
                           "gpu.vram.errores", "gpu.pcie.subida", "gpu.pcie.bajada"})
      EXPECT_TRUE(puntos.count(id)) << id;
    EXPECT_GT(run["puntos"]["gpu"].get<double>(), 0);
  }
  // Three scene children at their resolutions, then one compute child.
  EXPECT_EQ(prueba::leer(casa / "llamadas"),
            "--bench-gpu --res=1920x1080 --pasadas=1 --calentar=3\n--bench-gpu --res=2560x1440 --pasadas=1 --calentar=3\n"
            "--bench-gpu --res=3840x2160 --pasadas=1 --calentar=3\n--bench-gpu-calculo\n");
  pagina_de_vuelta(p, "lab-e2e-gpu-guion");
}

// The real child on lavapipe without the test's switch: no usable card, so the first scene child answers
// "sin_vulkan", the run fails there and nothing is stored. The hook names a wrapper that runs the program's
// own child unchanged and keeps a copy of its lines.
TEST_F(Lab, SinVulkanUtilLaPruebaFallaYNoGuardaNada) {
  const auto envoltorio = casa / "hijo_real.sh";
  prueba::escribir(envoltorio, "#!/bin/sh\n'" + programa + "' \"$@\" | tee -a '" + (casa / "lineas").string() + "'\n");
  fs::permissions(envoltorio, fs::perms::owner_all);
  prueba::Variable gancho("ZIDIVUR_BENCH_HIJO_GPU", envoltorio.string());
  ::unsetenv("ZIDIVUR_BENCH_PERMITIR_CPU");
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  {
    Conductor c;
    conectar(c, p);
    ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true));
    Vigia v(programa);
    c.invocar_sin_esperar("benchlab_pasar", opciones_gpu("sin vulkan"), "lab");
    ASSERT_TRUE(prueba::hasta([&] { return fs::exists(casa / "lineas") && v.sin_web.load(); }, 60s));
  }
  pagina_de_vuelta(p, "lab-e2e-sin-vulkan");
  EXPECT_EQ(prueba::leer(casa / "lineas"), "{\"error\":\"sin_vulkan\"}\n");
  EXPECT_FALSE(fs::exists(datos / "benchlab.json"));
}

// The same run started as a person would: in the lab view, only "Gráfica" ticked, the main button, then past
// the sensors' question and the machine check's warnings when they come (a loaded machine has them). The
// window that comes back opens the lab view with the message in red under the panel.
TEST_F(Lab, SinVulkanDesdeLaPaginaVuelveConElMensajeEnRojo) {
  prueba::Variable icd("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json");
  ::unsetenv("ZIDIVUR_BENCH_HIJO_GPU");
  ::unsetenv("ZIDIVUR_BENCH_PERMITIR_CPU");
  ProgramaPropio p({programa});
  ASSERT_TRUE(p.escucha());
  {
    Conductor c;
    conectar(c, p);
    ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true));
    PaginaPrincipal pagina(c);
    pagina.ir_a("BenchQor");
    ASSERT_TRUE(pagina.muestra_vista("bench"));
    ASSERT_EQ(c.esperar_texto(
                  "const cajas = [...document.querySelectorAll('[data-prueba=panel] label')];"
                  "const caja = (t) => cajas.find((l) => l.textContent.trim() === t)?.querySelector('input');"
                  "if (!caja('Procesador') || !caja('RAM') || !caja('Gráfica')) return '';"
                  "for (const t of ['Procesador', 'RAM']) if (caja(t).checked) caja(t).click();"
                  "return !caja('Procesador').checked && !caja('RAM').checked && caja('Gráfica').checked ? 'sí' : '';"),
              "sí");
    Vigia v(programa);
    // Whatever stands between the button and the run is answered from inside the page until it goes.
    c.ejecutar("setInterval(() => {"
               "  const b = [...document.querySelectorAll('button')].find((b) => ['Ahora no', 'Empezar igualmente']"
               "    .includes(b.textContent.trim()));"
               "  b?.click();"
               "}, 100);"
               "[...document.querySelectorAll('[data-prueba=panel] button')].find((b) => b.textContent.startsWith("
               "'Pasar BenchQor'))?.click(); return '';");
    ASSERT_TRUE(prueba::hasta([&] { return v.sin_web.load(); }, 60s)) << "the run did not take the window";
  }
  ASSERT_TRUE(prueba::esperar_mapeada(titulo_web, true, 60s)) << "the main window did not come back";
  Conductor c;
  ASSERT_TRUE(c.abrir_sesion(p.destino()));
  PaginaPrincipal pagina(c);
  ASSERT_FALSE(pagina.version().empty());
  EXPECT_TRUE(pagina.muestra_vista("bench"));
  const auto error = c.esperar_texto(
      "const e = document.querySelector('[data-vista=bench] [role=alert]');"
      "return e ? e.textContent + ' | ' + getComputedStyle(e).color : '';");
  EXPECT_EQ(error,
            "Tu gráfica no tiene Vulkan (o su driver es muy antiguo): actualiza el driver de la gráfica para pasar esta "
            "prueba. | rgb(255, 59, 59)");
  EXPECT_TRUE(pagina.captura(fs::path(ZIDIVUR_SALIDA_PRUEBAS) / "lab-e2e-sin-vulkan-rojo.png"));
  EXPECT_FALSE(fs::exists(datos / "benchlab.json"));
}

// The environment check of a program pinned to one processor, with a busy program and a stand-in of the local
// sensor web service on its fixed port.
TEST_F(Lab, ElEntornoVeLaAfinidadElQuemadorYElMonitor) {
  httplib::Server monitor;
  monitor.Get("/data.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_content(R"({"Text":"Sensor","Children":[{"Text":"CPU","SensorId":"/amdcpu/0/temperature/2",)"
                    R"("Type":"Temperature","Value":"45,5 °C"}]})",
                    "application/json");
  });
  const bool con_monitor = monitor.bind_to_port("127.0.0.1", 8085);
  std::thread servidor;
  if (con_monitor)
    servidor = std::thread([&] { monitor.listen_after_bind(); });
  // This test program under another name, busy on four threads: busier than any one-thread program the
  // machine may be running meanwhile.
  const auto quemador = casa / "quemar.exe";
  fs::copy_file(fs::read_symlink("/proc/self/exe"), quemador);
  Hijo quemar({quemador.string(), "--gtest_also_run_disabled_tests", "--gtest_filter=LabQuemador.DISABLED_Quemar"});

  // Pinned to one CPU of those this test was given (taskset, ctest's slots), never a fixed number outside them.
  cpu_set_t propias;
  CPU_ZERO(&propias);
  ASSERT_EQ(::sched_getaffinity(0, sizeof propias, &propias), 0);
  int una = 0;
  while (una < CPU_SETSIZE - 1 && !CPU_ISSET(una, &propias))
    ++una;
  ProgramaPropio p({"taskset", "-c", std::to_string(una), programa});
  ASSERT_TRUE(p.escucha());
  Conductor c;
  conectar(c, p);
  const auto r = c.invocar("bench_entorno", json::Valor::object());
  if (con_monitor) {
    monitor.stop();
    servidor.join();
  }
  ASSERT_EQ(r.value("ok", false), true) << json::compacto(r);
  const auto& e = r["v"];
  EXPECT_EQ(e["hilos"], 1);
  EXPECT_EQ(e["hilos_quitados"].get<std::uint32_t>() + 1, std::thread::hardware_concurrency());
  bool visto = false;
  for (const auto& x : e["procesos"])
    visto = visto || x[0] == "quemar";
  // One busy processor of many is its share of the whole machine: listed when it is at least 1 %.
  if (std::thread::hardware_concurrency() <= 100)
    EXPECT_TRUE(visto) << json::compacto(e);
  if (con_monitor) {
    const auto& s = e["sensores"];
    EXPECT_NE(std::find(s.begin(), s.end(), "LibreHardwareMonitor"), s.end()) << json::compacto(e);
  } else {
    std::cerr << "port 8085 is taken here: the web service's part of the check is not tried\n";
  }
  EXPECT_FALSE(e["juego_abierto"].get<bool>());
}

}  // namespace
}  // namespace zidivur
