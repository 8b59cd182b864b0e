// The graphics snapshot of a recorded play, on a fixture home: a Steam game under Proton whose Unreal
// settings lie in its prefix, measured and recorded through the hooks the recorder has by default (the
// settings lookup of graficos_juego and the install-folder walks).
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "../comun/hogar.h"
#include "comandos/estados.h"
#include "fps/servicio.h"
#include "fps/sesiones/sesion.h"
#include "graficos_busqueda/busqueda.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "ubicaciones/aprendido.h"

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;

void poner(const fs::path& ruta, const std::string& texto = "") {
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, texto);
}

// 3600 frames of 16.675 ms from the game's own program.
ProcesoFps proceso_de(std::uint32_t pid, const fs::path& programa) {
  ProcesoFps p;
  p.pid = pid;
  p.nombre = programa.filename().string();
  p.ruta = programa.string();
  p.histograma.assign(cubos_histograma, 0);
  p.histograma[333] = 3600;
  p.frames = 3600;
  p.total_ms = 3600 * 16.675;
  return p;
}

class Instantanea : public testing::Test {
 protected:
  prueba::Hogar h;
  prueba::Variable perfil{"USERPROFILE", std::nullopt};
  prueba::Variable local{"LOCALAPPDATA", std::nullopt};
  tiendas::Biblioteca biblioteca;
  std::vector<std::string> eventos;

  void SetUp() override {
    ubicaciones::olvidar_aprendido();
    comandos::registrar_estado(biblioteca);
    EntornoFps e;
    e.emitir = [this](const json::Valor& v) { eventos.push_back(json::compacto(v)); };
    e.contribuir = [] {};
    fijar_entorno_fps(std::move(e));
  }
  void TearDown() override {
    fijar_entorno_fps({});
    comandos::olvidar_estado<tiendas::Biblioteca>();
    medicion_fps().tomar()->reset();
    juegos_medidos().tomar()->clear();
    ubicaciones::olvidar_aprendido();
  }

  // An Unreal project installed from Steam, run under Proton, with these settings in its prefix.
  tiendas::Juego unreal(std::uint32_t app, const std::string& carpeta, const std::string& ajustes) {
    auto j = h.juego_steam(app, "Proyecto " + carpeta, carpeta);
    const fs::path juego = *j.carpeta;
    poner(juego / "Engine/Binaries/Win64/x.dll");
    poner(juego / "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe");
    poner(juego / "Proyecto/Content/Paks/Proyecto.pak");
    poner(origen(app), ajustes);
    (*biblioteca.tomar())[j.id] = j;
    return j;
  }
  fs::path origen(std::uint32_t app) const {
    return h.prefijo_proton(app) / "drive_c/users/steamuser/AppData/Local/Proyecto/Saved/Config/Windows/GameUserSettings.ini";
  }
  fs::path programa(const tiendas::Juego& j) const {
    return fs::path(*j.carpeta) / "Proyecto/Binaries/Win64/Proyecto-Win64-Shipping.exe";
  }

  void medir(std::vector<ProcesoFps> procesos, std::vector<std::string> medidos) {
    MedicionFps m;
    for (auto& p : procesos)
      (*m.procesos->tomar())[p.pid] = std::move(p);
    *medicion_fps().tomar() = std::move(m);
    *juegos_medidos().tomar() = std::move(medidos);
  }
  const graficos::Sesion* de(const std::vector<graficos::Sesion>& s, const std::string& id) const {
    for (const auto& x : s)
      if (x.id == id)
        return &x;
    return nullptr;
  }
};

const char* ajustes_sin_generacion =
    "[/Script/Engine.GameUserSettings]\r\nResolutionSizeX=2560\r\nResolutionSizeY=1440\r\nsg.ShadowQuality=2\r\n"
    "sg.TextureQuality=3\r\nFrameRateLimit=60.000000\r\nbUseVSync=False\r\n";

// Each play keeps the settings it ran on, as graficos_juego reads them, and the frame-generation rule that
// applies: no summary; a summary that does not tell, with a frame-generation DLL in the game's folder (also in
// an asset folder, where it does not count) or an add-on's ".ini" beside the settings file.
TEST_F(Instantanea, CadaPartidaGuardaLosAjustesConLosQueCorrio) {
  const auto con_dll = unreal(2100, "ConDll", ajustes_sin_generacion);
  poner(fs::path(*con_dll.carpeta) / "Proyecto/Binaries/Win64/nvngx_dlssg.dll");
  const auto con_ini = unreal(2101, "ConIni", ajustes_sin_generacion);
  poner(origen(2101).parent_path() / "DLSSG_to_FSR3.ini");
  const auto nada = unreal(2102, "Nada", ajustes_sin_generacion);
  poner(fs::path(*nada.carpeta) / "Proyecto/Content/nvngx_dlssg.dll");
  auto sin_ajustes = h.juego_steam(2103, "Sin ajustes", "SinAjustes");
  (*biblioteca.tomar())[sin_ajustes.id] = sin_ajustes;
  poner(fs::path(*sin_ajustes.carpeta) / "bin/juego.exe");

  const auto esperado = graficos::ruta_ajustes_juego(con_dll);
  ASSERT_TRUE(esperado);
  EXPECT_EQ(esperado->resolucion, "2560x1440");
  EXPECT_FALSE(esperado->generacion_leida);

  medir({proceso_de(10, programa(con_dll)), proceso_de(11, programa(con_ini)), proceso_de(12, programa(nada)),
         proceso_de(13, fs::path(*sin_ajustes.carpeta) / "bin/juego.exe")},
        {});
  registrar_sesion_fps();
  EXPECT_EQ(eventos, std::vector<std::string>{R"({"midiendo":false,"guardado":true})"});
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 4u);

  const auto* a = de(s, con_dll.id);
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->graficos);
  EXPECT_EQ(*a->graficos, graficos::a_json(*esperado));
  EXPECT_EQ((*a->graficos)["origen"], origen(2100).string());
  EXPECT_EQ((*a->graficos)["limite_fps"], 60);
  struct Caso {
    const tiendas::Juego& juego;
    bool con_resumen, desconocida;
  };
  for (const Caso& c : {Caso{con_dll, true, true}, Caso{con_ini, true, true}, Caso{nada, true, false},
                        Caso{sin_ajustes, false, false}}) {
    const auto* x = de(s, c.juego.id);
    ASSERT_TRUE(x) << c.juego.nombre;
    EXPECT_EQ(x->graficos.has_value(), c.con_resumen) << c.juego.nombre;
    EXPECT_FALSE(x->generacion_detectada) << c.juego.nombre;
    EXPECT_EQ(x->generacion_desconocida, c.desconocida) << c.juego.nombre;
  }

  // The file changed after the play: the stored session keeps what the game ran on.
  prueba::escribir(origen(2100), std::string(ajustes_sin_generacion) + "ResolutionSizeX=1280\r\n");
  EXPECT_EQ(*de(graficos::leer_sesiones_fps(), con_dll.id)->graficos, graficos::a_json(*esperado));
}

// Settings that tell (a Marvel project's own keys): the technique that is on is detected, and settings
// that say none leave it neither detected nor unknown, a frame-generation DLL in the folder notwithstanding.
TEST_F(Instantanea, LosAjustesQueDicenLaGeneracion) {
  const std::string marvel =
      "[/Script/Marvel.MarvelGameUserSettings]\r\nResolutionSizeX=1920\r\nResolutionSizeY=1080\r\n";
  const auto con = unreal(2110, "ConFG", marvel + "bDlssFrameGeneration=True\r\n");
  const auto sin = unreal(2111, "SinFG", marvel + "bDlssFrameGeneration=False\r\n");
  for (const auto& j : {con, sin})
    poner(fs::path(*j.carpeta) / "Proyecto/Binaries/Win64/nvngx_dlssg.dll");
  medir({proceso_de(20, programa(con)), proceso_de(21, programa(sin))}, {});
  registrar_sesion_fps();
  const auto s = graficos::leer_sesiones_fps();
  ASSERT_EQ(s.size(), 2u);
  const auto* a = de(s, con.id);
  const auto* b = de(s, sin.id);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->graficos && b->graficos);
  EXPECT_EQ((*a->graficos)["generacion_frames"], "DLSS");
  EXPECT_TRUE(a->generacion_detectada);
  EXPECT_FALSE(a->generacion_desconocida);
  EXPECT_EQ((*b->graficos)["generacion_leida"], true);
  EXPECT_FALSE(b->generacion_detectada);
  EXPECT_FALSE(b->generacion_desconocida);
}

// The game's files are read with none of the recorder's locks held: the measurement's, the slot's, the
// measured games', the library's and "fps.json"'s can all be taken meanwhile from another thread.
TEST_F(Instantanea, LosArchivosDelJuegoSeLeenSinCerrojos) {
  const auto j = unreal(2120, "Libre", ajustes_sin_generacion);
  const auto reales = entorno_fps();
  std::vector<std::future<void>> pruebas;
  int libres = 0, llamadas = 0;
  const auto libres_todos = [&] {
    ++llamadas;
    auto f = std::async(std::launch::async, [this] {
      { std::lock_guard a(cerrojo_medicion()); }
      (void)medicion_fps().tomar();
      (void)juegos_medidos().tomar();
      (void)biblioteca.tomar();
      { std::lock_guard b(graficos::bloqueo_fps_json()); }
    });
    if (f.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
      ++libres;
    pruebas.push_back(std::move(f));
  };
  EntornoFps e;
  e.emitir = [](const json::Valor&) {};
  e.contribuir = [] {};
  e.resumen_graficos = [&](const tiendas::Juego& juego) {
    libres_todos();
    return reales.resumen_graficos(juego);
  };
  e.generacion_en_carpetas = [&](const tiendas::Juego& juego, const std::optional<json::Valor>& resumen) {
    libres_todos();
    return reales.generacion_en_carpetas(juego, resumen);
  };
  fijar_entorno_fps(std::move(e));
  medir({proceso_de(30, programa(j))}, {});
  registrar_sesion_fps();
  for (auto& f : pruebas)
    f.wait();
  EXPECT_EQ(llamadas, 2);
  EXPECT_EQ(libres, llamadas);
  ASSERT_EQ(graficos::leer_sesiones_fps().size(), 1u);
}

}  // namespace
}  // namespace zidivur::fps
