// The community row of one recorded session: its keys in their order, the ids, the day, the minutes, the
// frame generation, the graphics keys, and the machine's facts against the session's own names.
#include "fps/sesiones/envio.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zidivur::fps {
namespace {

// Baseline session for the tests below, which overwrite only the fields under test. It leaves
// names, graphics, monitor and memory peaks unset, so a test that needs one of them has to fill it
// in.
graficos::Sesion sesion(std::string id) {
  graficos::Sesion s;
  s.id = std::move(id);
  s.nombre = "Cyberpunk 2077";
  s.fecha = 1'700'000'000;  // 2023-11-14 22:13:20 UTC
  // One hour: the first test expects 60 in "minutos", and 216000 frames over it agree with an
  // average near 60.
  s.segundos = 3600;
  s.frames = 216000;
  s.fps_media = 60.2f;
  s.fps_mediana = 60.f;
  s.fps_1_bajo = 41.5f;
  s.tirones = 3;
  return s;
}

// Baseline machine. It leaves monitor_permitido alone, so rows built from it carry no monitor
// unless a test turns that on.
EquipoEnvio equipo() {
  EquipoEnvio e;
  e.cpu = "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics";
  e.gpu = "AMD Radeon 780M";
  e.vram_gb = 4;
  e.gpu_w = 54;
  e.ram_gb = 32;
  e.ram_mts = 5600;
  e.so = "Linux";
  e.sistema = "Debian GNU/Linux 12";
  e.pantalla_hz = 120;
  e.memoria_virtual_gb = 34.5f;
  // Equal to the gpu above, so a session made on this graphics keeps its video memory and power;
  // the last test varies the two separately.
  e.gpu_comparacion = "AMD Radeon 780M";
  return e;
}

TEST(Envio, LaFilaYSusClaves) {
  auto s = sesion("steam:1091500");
  s.cpu = "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics";
  s.gpu = "AMD Radeon Graphics";
  s.ram_max_pct = 70;
  // JSON has no NaN, so the row must carry null here.
  s.vram_max_gb = NAN;
  // Set on purpose although the row expects "monitor":null: without monitor_permitido the name
  // must not go out.
  s.monitor = "eDP-1@120 BOE";
  s.whea = graficos::Whea{1, 0, 1, 0, 0};
  // Known keys are copied with whatever value they hold, even the array in "limite_fps"; "otra" is
  // left out, and known keys absent here, such as "vsync", come out as null.
  s.graficos = json::parsear_estricto(R"({"motor":"REDengine 4","calidad":"alta","limite_fps":[1,2],"otra":1})").value();
  const auto f = sesiones_para_enviar(equipo(), s);
  EXPECT_EQ(f.id, "steam:1091500");
  EXPECT_EQ(f.fecha, 1'700'000'000u);
  // Comparing the compact text also fixes key order and number format: 60.2f must print as 60.2,
  // not with its float tail, and vram_gb as 4.0.
  EXPECT_EQ(json::compacto(f.fila),
            R"({"juego":"Cyberpunk 2077","launcher":"steam","id_tienda":"1091500","dia":"2023-11-14","minutos":60,)"
            R"("fps_media":60.2,"fps_mediana":60.0,"fps_1_bajo":41.5,"tirones":3,"gpu_uso_pct":null,"cuello":null,)"
            R"("whea":{"total":1,"procesador":0,"memoria":1,"pcie":0,"driver":0},"ram_max_pct":70,)"
            R"("virtual_max_pct":null,"vram_max_gb":null,"ram_total_gb":32,"memoria_virtual_gb":34.5,)"
            R"("generacion":false,"motor":"REDengine 4","calidad":"alta","calidad_media":null,"resolucion":null,)"
            R"("pantalla":null,"escalado":null,"escala_render":null,"limite_fps":[1,2],"vsync":null,)"
            R"("trazado_rayos":null,"monitor":null,"cpu":"AMD Ryzen 7 7840HS w/ Radeon 780M Graphics",)"
            R"("gpu":"AMD Radeon 780M","vram_gb":4.0,"gpu_w":54,"ram_gb":32,"ram_mts":5600,"pantalla_hz":120,)"
            R"("so":"Linux","sistema":"Debian GNU/Linux 12"})");
}

TEST(Envio, IdsDiasYMinutos) {
  struct Caso {
    const char* id;
    std::uint64_t fecha;
    std::uint64_t segundos;
    const char* launcher;
    const char* tienda;
    const char* dia;
    std::uint64_t minutos;
  };
  // Minutes round down: 59 s gives 0 and 119 s gives 1. The id splits at its first colon, so
  // "epic:a:b" keeps "a:b"; without a colon it is all store id, and "sinlauncher" blanks both
  // parts. Days are UTC: 86399 is the last second of 1970-01-01 and 86400 opens the next day. One
  // second past the end of 9999 gives an empty day.
  const std::vector<Caso> casos = {
      {"steam:1091500", 0, 59, "steam", "1091500", "1970-01-01", 0},
      {"sinlauncher:abc", 86'399, 60, "", "", "1970-01-01", 1},
      {"abc", 86'400, 3600, "", "abc", "1970-01-02", 60},
      {"epic:a:b", 253'402'300'799, 119, "epic", "a:b", "9999-12-31", 1},
      {"gog:", 253'402'300'800, 0, "gog", "", "", 0},
  };
  for (const auto& c : casos) {
    auto s = sesion(c.id);
    s.fecha = c.fecha;
    s.segundos = c.segundos;
    const auto f = sesiones_para_enviar(equipo(), s).fila;
    EXPECT_EQ(f["launcher"], c.launcher) << c.id;
    EXPECT_EQ(f["id_tienda"], c.tienda) << c.id;
    EXPECT_EQ(f["dia"], c.dia) << c.id;
    EXPECT_EQ(f["minutos"], c.minutos) << c.id;
  }
}

TEST(Envio, GeneracionMonitorYNumerosNoFinitos) {
  struct Caso {
    const char* nombre;
    bool detectada, desconocida;
    const char* graficos;
    const char* generacion;
  };
  // Order of precedence: a detected technique wins even when the unknown flag is also set, then a
  // technique named in the graphics gives true, then the unknown flag gives null, and only with
  // none of these is it false. The last case shows that graphics which are not an object are
  // tolerated.
  const std::vector<Caso> casos = {
      {"detectada", true, true, nullptr, "true"},
      {"en los gráficos", false, true, R"({"generacion_frames":"DLSS 3"})", "true"},
      {"en los gráficos, null", false, true, R"({"generacion_frames":null})", "null"},
      {"desconocida", false, true, nullptr, "null"},
      {"nada", false, false, R"([1])", "false"},
  };
  for (const auto& c : casos) {
    auto s = sesion("steam:1");
    s.generacion_detectada = c.detectada;
    s.generacion_desconocida = c.desconocida;
    // With nullptr the graphics stay unset, which differs from graphics without the key.
    if (c.graficos)
      s.graficos = json::parsear_estricto(c.graficos).value();
    EXPECT_EQ(json::compacto(sesiones_para_enviar(equipo(), s).fila["generacion"]), c.generacion) << c.nombre;
  }
  auto s = sesion("steam:1");
  s.monitor = "DP-1@144";
  s.fps_1_bajo = INFINITY;
  auto e = equipo();
  // With permission the monitor text passes unchanged.
  e.monitor_permitido = true;
  e.memoria_virtual_gb = NAN;
  e.gpu_w.reset();
  const auto f = sesiones_para_enviar(e, s).fila;
  EXPECT_EQ(f["monitor"], "DP-1@144");
  EXPECT_TRUE(f["fps_1_bajo"].is_null());
  EXPECT_TRUE(f["memoria_virtual_gb"].is_null());
  EXPECT_TRUE(f["gpu_w"].is_null());
}

// The names of the row: the session's own, made specific, and the machine's video memory and power only when
// the session was made on this graphics.
TEST(Envio, LosNombresDelEquipo) {
  struct Caso {
    const char* nombre;
    const char* gpu_sesion;
    const char* cpu_sesion;
    const char* gpu_equipo;
    const char* cpu_equipo;
    const char* comparacion;
    const char* sistema_sesion;
    const char* gpu, *cpu, *sistema;
    // Whether the row keeps vram_gb and gpu_w.
    bool con_vram;
  };
  // An empty session name falls back to the machine's, and a generic one counts as this graphics.
  // A different card keeps its own name but loses memory and power, unless gpu_comparacion is
  // empty and there is nothing to compare with. A machine without graphics or processor names
  // blanks both in the row, even if the session has them.
  const std::vector<Caso> casos = {
      {"la sesión con nombre genérico", "AMD Radeon Graphics", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics",
       "AMD Radeon 780M", "AMD Ryzen 7 7840HS", "AMD Radeon 780M", "", "AMD Radeon 780M",
       "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", "Debian GNU/Linux 12", true},
      {"sin nombres en la sesión", "", "", "AMD Radeon 780M", "AMD Ryzen 7 7840HS", "AMD Radeon 780M", "Fedora 40",
       "AMD Radeon 780M", "AMD Ryzen 7 7840HS", "Fedora 40", true},
      {"otra gráfica", "NVIDIA GeForce RTX 3060", "", "AMD Radeon 780M", "X", "AMD Radeon 780M", "",
       "NVIDIA GeForce RTX 3060", "X", "Debian GNU/Linux 12", false},
      {"sin nombre de comparación", "NVIDIA GeForce RTX 3060", "", "AMD Radeon 780M", "X", "", "",
       "NVIDIA GeForce RTX 3060", "X", "Debian GNU/Linux 12", true},
      {"el equipo sin gráfica ni procesador", "NVIDIA GeForce RTX 3060", "Intel Core i5-12400", "", "", "X", "", "",
       "", "Debian GNU/Linux 12", false},
  };
  for (const auto& c : casos) {
    auto s = sesion("steam:1");
    s.gpu = c.gpu_sesion;
    s.cpu = c.cpu_sesion;
    s.sistema = c.sistema_sesion;
    auto e = equipo();
    e.gpu = c.gpu_equipo;
    e.cpu = c.cpu_equipo;
    e.gpu_comparacion = c.comparacion;
    const auto f = sesiones_para_enviar(e, s).fila;
    EXPECT_EQ(f["gpu"], c.gpu) << c.nombre;
    EXPECT_EQ(f["cpu"], c.cpu) << c.nombre;
    EXPECT_EQ(f["sistema"], c.sistema) << c.nombre;
    // equipo() fills both values, so a null here can only come from the graphics comparison.
    EXPECT_EQ(!f["vram_gb"].is_null(), c.con_vram) << c.nombre;
    EXPECT_EQ(!f["gpu_w"].is_null(), c.con_vram) << c.nombre;
  }
}

}  // namespace
}  // namespace zidivur::fps
