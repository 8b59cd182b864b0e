// "fps.json" on real temporary folders, and the recorder: which game each measured process belongs to, the
// statistics of a stored session, and the end of a measurement with the library, the inventory and the page's
// event.
#include <gtest/gtest.h>

#include <cmath>

#include "../nucleo/temporal.h"
#include "comandos/estados.h"
#include "fps/servicio.h"
#include "fps/sesiones/sesion.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;

// Points XDG_DATA_HOME at a temporary folder for the length of one test. Members are initialised
// in declaration order and the later ones read t, so t has to stay first.
class ConDatos : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", t.ruta().string()};
  fs::path datos = t.ruta() / "com.corvalen.zidivur";
  fs::path archivo = datos / "fps.json";
};

// A stored session as the recorder writes it, every key present.
const char* completa =
    R"({"id":"steam:1","nombre":"Juego","fecha":1700000000,"segundos":61,"frames":7320,"fps_media":120.0,)"
    R"("fps_mediana":119.9,"fps_1_bajo":88.3,"tirones":2,"gpu_uso_pct":null,"cuello":null,"ram_max_pct":71,)"
    R"("virtual_max_pct":null,"vram_max_gb":5.2,"cpu_temp_max":77.0,"gpu_temp_max":null,"ram_temp_max":null,)"
    R"("generacion_detectada":false,"generacion_desconocida":false,"graficos":null,"enviada":false,"monitor":null,)"
    R"("gpu":"AMD Radeon RX 7800 XT","cpu":"AMD Ryzen 7 7700","sistema":"Debian 12","whea":null})";
// The required keys only.
const char* minima =
    R"({"id":"a","nombre":"A","fecha":1,"segundos":2,"frames":3,"fps_media":4,"fps_mediana":5,"fps_1_bajo":6,)"
    R"("tirones":0,"generacion_detectada":true})";

// A readable file stays in place and is read in silence. One the reader refuses gives no sessions,
// is renamed with the suffix .dañado and is reported on stderr. A missing file is an ordinary
// empty list, not damage.
TEST_F(ConDatos, LeerFpsJson) {
  struct Caso {
    const char* nombre;
    std::optional<std::string> texto;
    std::size_t sesiones;
    bool apartado;
  };
  // Cuts the 28 characters of the last pair, its leading comma included, and leaves the closing
  // brace, so the JSON stays valid and only the required key is missing.
  const std::string sin_clave = std::string(minima).replace(std::string(minima).find(R"(,"generacion_detectada":true)"),
                                                           28, "");
  // Text after the list refuses the whole file: one good session followed by x gives 0 sessions,
  // not 1. For the repeated key, minima + 1 skips the opening brace, so the object holds id twice.
  // The 100000 open brackets must be refused without exhausting the stack.
  const std::vector<Caso> casos = {
      {"sin archivo", std::nullopt, 0, false},
      {"lista vacía", " \n[]\n", 0, false},
      {"completa y mínima", std::string("[") + completa + "," + minima + "]", 2, false},
      {"claves desconocidas", std::string("[") + minima + "]", 1, false},
      {"falta una clave exigida", "[" + sin_clave + "]", 0, true},
      {"clave repetida", std::string(R"([{"id":"x",)") + (minima + 1) + "]", 0, true},
      {"tipo equivocado", std::string("[") + std::string(minima).replace(8, 3, "7") + "]", 0, true},
      {"algo tras la lista", std::string("[") + minima + "]x", 0, true},
      {"no es una lista", minima, 0, true},
      {"anidado sin fin", std::string(100000, '['), 0, true},
  };
  for (const auto& c : casos) {
    // A .dañado file left by the previous case would upset the checks of the next one.
    fs::remove_all(datos);
    if (c.texto)
      prueba::escribir_creando(archivo, *c.texto);
    testing::internal::CaptureStderr();
    const auto s = graficos::leer_sesiones_fps();
    const auto error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.size(), c.sesiones) << c.nombre;
    EXPECT_EQ(fs::exists(archivo.string() + ".dañado"), c.apartado) << c.nombre;
    // The file is moved, not copied, so it is gone once set aside; the case without a file also
    // shows that reading creates none.
    EXPECT_EQ(fs::exists(archivo), c.texto && !c.apartado) << c.nombre;
    if (c.apartado) {
      EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), *c.texto) << c.nombre;
      EXPECT_TRUE(error.starts_with("[datos] " + archivo.string() + " dañado: ")) << c.nombre << ": " << error;
    } else {
      EXPECT_EQ(error, "") << c.nombre;
    }
  }
}

// Optional keys may be absent and an unknown one such as otra is skipped. A required key must be
// present, though null is accepted for fps_media.
TEST_F(ConDatos, LoQueFaltaYLoQueSobra) {
  prueba::escribir_creando(archivo, std::string("[") + minima + "," +
                                        R"({"id":"b","nombre":"B","fecha":1,"segundos":2,"frames":3,"fps_media":null,)"
                                        R"("fps_mediana":5,"fps_1_bajo":6,"tirones":0,"generacion_detectada":false,)"
                                        R"("graficos":[1,"dos"],"whea":{"total":3,"pcie":1},"otra":{"x":1}})"
                                        "]");
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].gpu, "");
  EXPECT_FALSE(s[0].enviada);
  EXPECT_FALSE(s[0].generacion_desconocida);
  EXPECT_FALSE(s[0].graficos);
  EXPECT_FALSE(s[0].whea);
  EXPECT_FALSE(s[0].ram_max_pct);
  // null becomes NaN, which is unequal to itself, hence isnan and not EXPECT_EQ.
  EXPECT_TRUE(std::isnan(s[1].fps_media));
  EXPECT_EQ(json::compacto(*s[1].graficos), R"([1,"dos"])");
  // Counters missing from whea count as 0: total 3 and pcie 1 land in the first and fourth fields.
  EXPECT_EQ(s[1].whea, (graficos::Whea{3, 0, 0, 1, 0}));
}

TEST_F(ConDatos, EscribirYVolverALeer) {
  // Saving also has to create the data folder, which a new temporary directory does not have yet;
  // the plain write below relies on it.
  ASSERT_TRUE(graficos::guardar_sesiones_fps({}));
  EXPECT_EQ(prueba::leer(archivo), "[]");
  prueba::escribir(archivo, std::string("[") + completa + "]");
  auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 1u);
  ASSERT_TRUE(graficos::guardar_sesiones_fps(s));
  // The writer's form is the recorder's: compact, keys in order, floats in their shortest form.
  EXPECT_EQ(prueba::leer(archivo), std::string("[") + completa + "]");
  // As a float the shortest text is 0.1; printed through a double it would be 0.10000000149011612,
  // which the last check rules out.
  s[0].fps_1_bajo = 0.1f;
  // A third has no short decimal, so equality after reading shows that enough digits were written.
  s[0].vram_max_gb = 1.0f / 3;
  s[0].graficos = json::parsear_estricto(R"({"motor":"unreal","limite_fps":60})").value();
  s[0].whea = graficos::Whea{1, 2, 3, 4, 5};
  s[0].monitor = "DP-1@144 LG";
  ASSERT_TRUE(graficos::guardar_sesiones_fps({s[0], s[0]}));
  const auto otra = graficos::leer_sesiones_fps();
  ASSERT_EQ(otra.size(), 2u);
  EXPECT_EQ(otra[1], s[0]);
  EXPECT_NE(prueba::leer(archivo).find(R"("fps_1_bajo":0.1,)"), std::string::npos);
}

// The query returns one game's sessions newest first, whatever the order in the file: dates 1 and
// 3 of a come back as 3, 1, without b's.
TEST_F(ConDatos, LasSesionesDeUnJuegoLaMasNuevaPrimero) {
  std::vector<graficos::Sesion> lista;
  for (const auto& [id, fecha] : std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}, {"b", 2}, {"a", 3}}) {
    graficos::Sesion s;
    s.id = id;
    s.fecha = fecha;
    lista.push_back(s);
  }
  ASSERT_TRUE(graficos::guardar_sesiones_fps(lista));
  const auto a = graficos::sesiones_fps_juego("a");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].fecha, 3u);
  EXPECT_EQ(a[1].fecha, 1u);
  EXPECT_TRUE(graficos::sesiones_fps_juego("c").empty());
}

// --- Which game a process belongs to ---------------------------------------------------------------------

tiendas::Juego juego(std::string id, std::optional<std::string> carpeta) {
  tiendas::Juego j;
  j.id = std::move(id);
  j.nombre = j.id;
  j.carpeta = std::move(carpeta);
  return j;
}

// With no name given, takes the part of the path after the last slash, before the path is moved
// away. A path without a slash is used whole: rfind gives npos, and npos + 1 wraps to 0.
ProcesoFps proceso(std::uint32_t pid, std::string ruta, std::uint64_t frames, std::string nombre = {}) {
  ProcesoFps p;
  p.pid = pid;
  if (nombre.empty() && !ruta.empty())
    nombre = ruta.substr(ruta.rfind('/') + 1);
  p.ruta = std::move(ruta);
  p.nombre = std::move(nombre);
  p.frames = frames;
  return p;
}

// A process goes to the game whose folder contains its path, ignoring case; failing that, to a
// measured game whose folder holds a file of its name. One process is kept per game.
TEST(Asignar, CadaProcesoASuJuego) {
  prueba::CarpetaTemporal t;
  fs::create_directories(t.ruta() / "oculto/bin/x64");
  prueba::escribir(t.ruta() / "oculto/bin/x64/Juego-Win64.EXE", "");
  const auto oculto = (t.ruta() / "oculto").string();
  struct Caso {
    const char* nombre;
    std::vector<ProcesoFps> procesos;
    std::vector<std::string> medidos;
    std::vector<std::pair<std::string, std::uint32_t>> esperado;  // game, pid
  };
  // The folders overlap: /juegos/celeste/c.bin lies in both /Juegos and /juegos/Celeste, and
  // igual1 and igual2 differ only in case. /j is too short to claim a process.
  const std::vector<tiendas::Juego> juegos = {
      juego("corto", "/j"),           juego("juegos", "/Juegos"),
      juego("largo", "/juegos/Celeste"), juego("igual1", "/juegos/doble"),
      juego("igual2", "/JUEGOS/DOBLE"),  juego("sin", std::nullopt),
      juego("oculto", oculto),
  };
  // 300 frames is the least that counts. The longest matching folder wins, and between equal
  // folders the later game. Between processes of one game the most frames win, and a tie goes to
  // the earlier one: pids 2 and 3 both have 900 and pid 2 is kept. The search by name covers only
  // games in medidos and skips a name starting with <.
  const std::vector<Caso> casos = {
      {"299 no bastan", {proceso(1, "/juegos/celeste/c.bin", 299)}, {}, {}},
      {"300 sí", {proceso(1, "/juegos/celeste/c.bin", 300)}, {}, {{"largo", 1}}},
      {"la carpeta más larga", {proceso(1, "/juegos/celeste/sub/c.bin", 400)}, {}, {{"largo", 1}}},
      {"dos iguales: la última", {proceso(1, "/juegos/doble/d.exe", 400)}, {}, {{"igual2", 1}}},
      {"tres letras no bastan", {proceso(1, "/j/x.bin", 400)}, {}, {}},
      {"rutas de Windows", {proceso(1, "C:\\JUEGOS\\Celeste\\c.exe", 400)}, {}, {}},
      {"dos del mismo: más cuadros",
       {proceso(1, "/juegos/celeste/a", 400), proceso(2, "/juegos/celeste/b", 900), proceso(3, "/juegos/celeste/c", 900)},
       {},
       {{"largo", 2}}},
      {"por el nombre en la carpeta de un juego medido",
       {proceso(1, "/otra/parte/juego-win64.exe", 400)},
       {"oculto"},
       {{"oculto", 1}}},
      {"el nombre en un juego no medido", {proceso(1, "/otra/parte/juego-win64.exe", 400)}, {}, {}},
      {"un nombre que empieza por <", {proceso(1, "", 400, "<Juego-Win64.EXE")}, {"oculto"}, {}},
      {"sin ruta ni nombre", {proceso(1, "", 400, "")}, {"oculto"}, {}},
  };
  for (const auto& c : casos) {
    std::vector<std::pair<std::string, std::uint32_t>> r;
    for (const auto& [id, p] : asignar_procesos(c.procesos, juegos, c.medidos))
      r.emplace_back(id, p.pid);
    EXPECT_EQ(r, c.esperado) << c.nombre;
  }
}

// --- One stored session ----------------------------------------------------------------------------------

// A process whose counted frames all fell in bin `cubo`.
ProcesoFps en_un_cubo(std::size_t cubo, std::uint64_t frames) {
  // Needs cubo below cubos_histograma and a frame count that fits the 32-bit counter.
  ProcesoFps p;
  p.histograma.assign(cubos_histograma, 0);
  p.histograma[cubo] = static_cast<std::uint32_t>(frames);
  p.frames = frames;
  // Each frame counts as the middle of its bin: in bin 200, with bins 0.05 ms wide, that is 200.5
  // x 0.05 = 10.025 ms.
  p.total_ms = static_cast<double>(frames) * (static_cast<double>(cubo) + 0.5) * ancho_cubo_ms;
  return p;
}

TEST(Construir, LasCifrasDeLaSesion) {
  const auto j = juego("steam:7", "/juegos/x");
  // Every frame in bin 333 (16.65 to 16.7 ms): median and 1 % low from its middle, 16.675 ms.
  auto p = en_un_cubo(333, 3600);
  p.tirones = 4;
  // The null folder search must be tolerated: with no generated frames and no settings summary the
  // question stays open, which is when a search would be called.
  const auto s = construir_sesion(p, j, {}, std::nullopt, std::nullopt, nullptr, 1234);
  EXPECT_EQ(s.id, "steam:7");
  EXPECT_EQ(s.fecha, 1234u);
  EXPECT_EQ(s.frames, 3600u);
  // 3600 frames of 16.675 ms last 60030 ms, stored as 60 whole seconds; the mean is 3600 / 60.03 =
  // 59.97, rounded to 60.0.
  EXPECT_EQ(s.segundos, 60u);
  EXPECT_EQ(s.tirones, 4u);
  EXPECT_FLOAT_EQ(s.fps_media, 60.0f);
  EXPECT_FLOAT_EQ(s.fps_mediana, 60.0f);
  EXPECT_FLOAT_EQ(s.fps_1_bajo, 60.0f);
  EXPECT_FALSE(s.gpu_uso_pct);
  EXPECT_FALSE(s.cuello);
  EXPECT_FALSE(s.graficos);
  EXPECT_FALSE(s.monitor);
  EXPECT_EQ(s.gpu, "");

  // The 1 % low from the slow tail: 99 of 100 frames at 10 ms, one at 40 ms.
  auto cola = en_un_cubo(200, 990);
  cola.histograma[800] = 10;
  // The histogram was changed by hand, so the totals must follow: 990 + 10 frames, timed at the
  // bin middles 10.025 and 40.025 ms.
  cola.frames = 1000;
  cola.total_ms = 990 * 10.025 + 10 * 40.025;
  const auto s2 = construir_sesion(cola, j, {}, std::nullopt, std::nullopt, nullptr, 1);
  EXPECT_FLOAT_EQ(s2.fps_mediana, 99.8f);
  // Exactly 1 % of slow frames does not move the 1 % low: it still comes from bin 200, 1000 /
  // 10.025 = 99.75, rounded to 99.8.
  EXPECT_FLOAT_EQ(s2.fps_1_bajo, 99.8f);
  cola.histograma[200] = 980;
  // With 20 of 1000 the slow bin is reached: 1000 / 40.025 = 24.98, rounded to 25.0. total_ms
  // keeps the earlier split, which matters only to the mean, not checked here.
  cola.histograma[800] = 20;
  const auto s3 = construir_sesion(cola, j, {}, std::nullopt, std::nullopt, nullptr, 1);
  EXPECT_FLOAT_EQ(s3.fps_1_bajo, 25.0f);
}

// A peak of 0 means not measured and is stored as no value. Temperatures are rounded to whole
// degrees: 77.5 becomes 78 and 48.4 becomes 48.
TEST(Construir, PicosYTemperaturas) {
  struct Caso {
    const char* nombre;
    PicosPartida m;
    std::optional<std::uint32_t> ram;
    std::optional<float> vram, cpu, ram_temp;
  };
  // The last two numbers of a full row are the memory's highest and lowest temperature. The
  // highest is stored only if it rose enough: 41 to 48.4 counts, 45 to 45.5 does not, and a lowest
  // of 0 leaves nothing to compare with.
  const std::vector<Caso> casos = {
      {"nada medido", {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"todo", {71, 40, 5.2f, 77.5f, 65.f, 48.4f, 41.f}, 71, 5.2f, 78.f, 48.f},
      {"la memoria no se movió", {71, 0, 0, 60.4f, 0, 45.5f, 45.f}, 71, std::nullopt, 60.f, std::nullopt},
      {"la memoria sin mínimo", {0, 0, 0, 0, 0, 45.f, 0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    const auto s = construir_sesion(en_un_cubo(300, 400), juego("a", "/a/b"), c.m, std::nullopt, std::nullopt, nullptr, 1);
    EXPECT_EQ(s.ram_max_pct, c.ram) << c.nombre;
    EXPECT_EQ(s.vram_max_gb, c.vram) << c.nombre;
    EXPECT_EQ(s.cpu_temp_max, c.cpu) << c.nombre;
    EXPECT_EQ(s.ram_temp_max, c.ram_temp) << c.nombre;
  }
}

TEST(Construir, GeneracionDeCuadrosYCuello) {
  const auto j = juego("a", "/a/b");
  const auto resumen = [](const char* t) { return std::optional(json::parsear_estricto(t).value()); };
  struct Caso {
    const char* nombre;
    std::optional<json::Valor> resumen;
    std::uint64_t generados;
    bool carpetas;  // what the folder search would say
    // buscado tells whether the folder search is expected to run; a source that has already
    // answered must leave it uncalled.
    bool detectada, desconocida, buscado;
  };
  // The bar is more than a tenth of the 400 frames: 41 generated count, 40 do not.
  // generacion_leida with a null technique is a definite no and stops the search, while a summary
  // with neither key leaves the question open. An add-on on disk does not prove it was used, so it
  // sets desconocida and not detectada.
  const std::vector<Caso> casos = {
      {"cuadros generados", std::nullopt, 41, true, true, false, false},
      {"la técnica en el resumen", resumen(R"({"generacion_frames":"FSR 3"})"), 0, true, true, false, false},
      {"leída y sin técnica", resumen(R"({"generacion_frames":null,"generacion_leida":true})"), 0, true, false, false, false},
      {"nada dice: un añadido en las carpetas", std::nullopt, 40, true, false, true, true},
      {"nada dice ni hay añadido", resumen(R"({"motor":"x"})"), 0, false, false, false, true},
  };
  for (const auto& c : casos) {
    auto p = en_un_cubo(300, 400);
    p.generados = c.generados;
    bool buscado = false;
    // The comma expression records the call before returning the case's answer.
    const auto s = construir_sesion(p, j, {}, std::nullopt, c.resumen, [&] { return buscado = true, c.carpetas; }, 1);
    EXPECT_EQ(s.generacion_detectada, c.detectada) << c.nombre;
    EXPECT_EQ(s.generacion_desconocida, c.desconocida) << c.nombre;
    EXPECT_EQ(buscado, c.buscado) << c.nombre;
  }

  // A game capped at 60: mean 59, median rate about 60.4, held back by its own limit.
  auto p = en_un_cubo(331, 3000);  // 16.575 ms: 60.33 fps
  p.total_ms = 3000 * 1000.0 / 59;
  const auto limitado = resumen(R"({"limite_fps":60,"vsync":false})");
  EXPECT_FALSE(construir_sesion(p, j, {}, std::nullopt, limitado, nullptr, 1).cuello);  // no GPU figure: null
  p.ms_con_gpu = 1000;
  p.gpu_ocupada_ms = 905;
  auto s = construir_sesion(p, j, {}, std::nullopt, limitado, nullptr, 1);
  EXPECT_EQ(s.gpu_uso_pct, 90.5f);
  // The cap from the settings is weighed before the GPU, so 90.5 % of use does not hide it.
  EXPECT_EQ(s.cuello, "limite");
  // The same figures without the cap give gpu: 90.5 % counts as saturated, and saturation outranks
  // a median near the common rate of 60.
  EXPECT_EQ(construir_sesion(p, j, {}, std::nullopt, std::nullopt, nullptr, 1).cuello, "gpu");
  p.gpu_ocupada_ms = 500;  // not saturated, at a common rate
  EXPECT_EQ(construir_sesion(p, j, {}, std::nullopt, std::nullopt, nullptr, 1).cuello, "limite");
  auto libre = en_un_cubo(250, 3000);  // 12.525 ms: 79.8 fps, no common rate
  libre.ms_con_gpu = 1000;
  libre.gpu_ocupada_ms = 500;
  // With the GPU half idle, no known cap and no common rate near 79.8, the processor is what
  // remains.
  EXPECT_EQ(construir_sesion(libre, j, {}, std::nullopt, std::nullopt, nullptr, 1).cuello, "cpu");
}

// The stored monitor is the connector, @ and the refresh rate, then the model found by matching
// the process's display code with the machine's list. An empty model is dropped together with its
// space.
TEST(Construir, ElMonitorYElEquipo) {
  hw::Hw h;
  h.gpu_modelo = "AMD Radeon Graphics";
  h.cpu_modelo = "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics";
  h.sistema = "Debian GNU/Linux 12";
  h.monitores = {{.codigo = "AUS27AF", .modelo = "", .hz = 60, .principal = true},
                 {.codigo = "GSM5B7F", .modelo = "LG ULTRAGEAR", .hz = 144}};
  auto p = en_un_cubo(300, 400);
  p.pantalla = PantallaProceso{"DP-2", "GSM5B7F", 144};
  const auto s = construir_sesion(p, juego("a", "/a/b"), {}, h, std::nullopt, nullptr, 1);
  EXPECT_EQ(s.monitor, "DP-2@144 LG ULTRAGEAR");
  EXPECT_EQ(s.gpu, h.gpu_modelo);
  EXPECT_EQ(s.cpu, h.cpu_modelo);
  EXPECT_EQ(s.sistema, h.sistema);
  p.pantalla = PantallaProceso{"HDMI-1", "AUS27AF", 60};
  EXPECT_EQ(construir_sesion(p, juego("a", "/a/b"), {}, h, std::nullopt, nullptr, 1).monitor, "HDMI-1@60");
}

// --- The end of a measurement ----------------------------------------------------------------------------

class Registrar : public ConDatos {
 protected:
  tiendas::Biblioteca biblioteca;
  std::vector<std::string> eventos;
  int contribuciones = 0;
  void SetUp() override {
    // Must be undone in TearDown, because the registration outlasts the test and the library is a
    // member of the fixture.
    comandos::registrar_estado(biblioteca);
    (*biblioteca.tomar())["steam:1"] = juego("steam:1", "/juegos/celeste");
    (*biblioteca.tomar())["steam:2"] = juego("steam:2", "/juegos/hades");
    // Both callbacks capture this, so they may not outlive the fixture; TearDown replaces them
    // with an empty environment.
    EntornoFps e;
    e.emitir = [this](const json::Valor& v) { eventos.push_back(json::compacto(v)); };
    e.contribuir = [this] { ++contribuciones; };
    fijar_entorno_fps(std::move(e));
  }
  // The environment, the registered library, the measurement and the list of measured games are
  // shared beyond one test; whatever stayed here would reach the next.
  void TearDown() override {
    fijar_entorno_fps({});
    comandos::olvidar_estado<tiendas::Biblioteca>();
    medicion_fps().tomar()->reset();
    juegos_medidos().tomar()->clear();
  }
  // A measurement of these processes, with its peaks sampled.
  std::shared_ptr<std::atomic<bool>> medir(std::vector<ProcesoFps> procesos) {
    // Processes are keyed by pid, so a test with several must give them different ones or the
    // later replaces the earlier.
    MedicionFps m;
    for (auto& p : procesos)
      (*m.procesos->tomar())[p.pid] = std::move(p);
    m.memoria->tomar()->ram_max_pct = 64;
    // Copied before m is moved away: through this shared flag the test sees the stop after the
    // measurement has been dropped.
    auto sigue = m.sigue;
    *medicion_fps().tomar() = std::move(m);
    *juegos_medidos().tomar() = {"steam:1", "steam:2"};
    return sigue;
  }
  graficos::Sesion guardada(std::string id, std::uint64_t fecha) const {
    graficos::Sesion s;
    s.id = std::move(id);
    s.fecha = fecha;
    return s;
  }
};

// registrar_sesion_fps ends the measurement, assigns its processes to games, adds a session per
// game after those already stored, and reports once however many it saved.
TEST_F(Registrar, GuardaUnaSesionPorJuegoYAvisa) {
  auto celeste = en_un_cubo(333, 3600);
  celeste.pid = 10;
  celeste.ruta = "/juegos/celeste/Celeste.bin";
  auto hades = en_un_cubo(200, 500);
  hades.pid = 11;
  hades.ruta = "/juegos/hades/Hades.exe";
  auto ajeno = en_un_cubo(200, 500);
  ajeno.pid = 12;
  ajeno.ruta = "/usr/bin/vkcube";
  ASSERT_TRUE(graficos::guardar_sesiones_fps({guardada("viejo", 1)}));
  const auto sigue = medir({celeste, hades, ajeno});
  registrar_sesion_fps();
  EXPECT_FALSE(*sigue);
  EXPECT_FALSE(medicion_fps().tomar()->has_value());
  EXPECT_TRUE(juegos_medidos().tomar()->empty());
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].id, "viejo");
  // The test does not rely on the order of the two new sessions, so their ids are sorted before
  // comparing.
  std::vector<std::string> ids = {s[1].id, s[2].id};
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"steam:1", "steam:2"}));
  EXPECT_EQ(s[1].ram_max_pct, 64u);
  EXPECT_EQ(eventos, std::vector<std::string>{R"({"midiendo":false,"guardado":true})"});
  EXPECT_EQ(contribuciones, 1);

  // A second call finds nothing: no write, no event.
  const auto antes = prueba::leer(archivo);
  registrar_sesion_fps();
  EXPECT_EQ(prueba::leer(archivo), antes);
  EXPECT_EQ(eventos.size(), 1u);
}

// A measurement with no process of a known game still ends with an event, but without the guardado
// key; no file is created and nothing is contributed.
TEST_F(Registrar, SinJuegoSoloAvisa) {
  auto ajeno = en_un_cubo(200, 500);
  ajeno.ruta = "/usr/bin/vkcube";
  medir({ajeno});
  registrar_sesion_fps();
  EXPECT_FALSE(fs::exists(archivo));
  EXPECT_EQ(eventos, std::vector<std::string>{R"({"midiendo":false})"});
  EXPECT_EQ(contribuciones, 0);
}

// The store holds 1000 sessions at most: 1000 old and 2 new drop dates 0 and 1. Index 997 is then
// the last old one, with the new ones behind it.
TEST_F(Registrar, MilSesionesComoMucho) {
  std::vector<graficos::Sesion> mil;
  for (std::uint64_t i = 0; i < 1000; ++i)
    mil.push_back(guardada("viejo", i));
  ASSERT_TRUE(graficos::guardar_sesiones_fps(mil));
  auto a = en_un_cubo(300, 400);
  a.pid = 1;
  a.ruta = "/juegos/celeste/a";
  auto b = en_un_cubo(300, 400);
  b.pid = 2;
  b.ruta = "/juegos/hades/b";
  medir({a, b});
  registrar_sesion_fps();
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 1000u);
  EXPECT_EQ(s[0].fecha, 2u);  // the two oldest gone
  EXPECT_EQ(s[997].fecha, 999u);
}

// Damaged text is set aside before the new session is written, so the old bytes survive in the
// .dañado file and the store starts again with one entry.
TEST_F(Registrar, UnFpsJsonIlegibleSeApartaYNoSePierde) {
  prueba::escribir_creando(archivo, "[{\"roto\"");
  auto a = en_un_cubo(300, 400);
  a.ruta = "/juegos/celeste/a";
  medir({a});
  testing::internal::CaptureStderr();
  registrar_sesion_fps();
  (void)testing::internal::GetCapturedStderr();
  EXPECT_EQ(prueba::leer(archivo.string() + ".dañado"), "[{\"roto\"");
  EXPECT_EQ(graficos::leer_sesiones_fps().size(), 1u);
}

}  // namespace
}  // namespace zidivur::fps
