// A game's folder in the copies folder follows a change of the game's name, on real copy archives.
#include "rozovaz/carpeta_juego.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "copias_prueba.h"
#include "nucleo/disco.h"
#include "rozovaz/copias.h"
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CarpetaDelJuego : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    copias = t / "copias";
    prueba::escribir_con_carpetas(t / "partida/slot1.sav", "datos");
    ASSERT_TRUE(
        ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.carpeta = copias.string(); }));
    j.id = "steam:7";
    j.nombre = "Juego Nuevo";
  }
  // A real copy of the save folder whose index names `id`.
  void copia(const fs::path& archivo, const std::string& id) {
    fs::create_directories(archivo.parent_path());
    ASSERT_TRUE(escribir_indice_copia(archivo, "Juego", id, {(t / "partida").string()}, Motivo::manual, Modo::normal));
  }
  void nombre_registrado(const std::string& nombre) {
    ASSERT_TRUE(
        ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.nombres[j.id] = nombre; }));
  }
  fs::path carpeta(std::string_view nombre) const { return carpeta_del_juego(copias, nombre); }
  std::vector<std::string> contenido(const fs::path& c) const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(c))
      r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  fs::path copias;
  tiendas::Juego j;
};

TEST_F(CarpetaDelJuego, SinNombreRegistradoSoloRegistraSiLaCarpetaExisteYSeLePide) {
  mantener_carpeta_del_juego(j, Registrar::si);
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().nombres.contains(j.id)) << "no folder yet";
  fs::create_directories(carpeta(j.nombre));
  mantener_carpeta_del_juego(j, Registrar::no);
  EXPECT_FALSE(ubicaciones::leer_ajustes_copias().nombres.contains(j.id));
  mantener_carpeta_del_juego(j, Registrar::si);
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().nombres.at(j.id), j.nombre);
}

TEST_F(CarpetaDelJuego, UnNombreNuevoRenombraLaCarpeta) {
  copia(carpeta("Juego Viejo") / "a.zip", j.id);
  nombre_registrado("Juego Viejo");
  mantener_carpeta_del_juego(j, Registrar::no);
  EXPECT_FALSE(fs::exists(carpeta("Juego Viejo")));
  EXPECT_EQ(contenido(carpeta(j.nombre)), std::vector<std::string>{"a.zip"});
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().nombres.at(j.id), j.nombre);
}

TEST_F(CarpetaDelJuego, UnRenombradoFallidoNoRegistraNadaYSeReintenta) {
  copia(carpeta("Juego Viejo") / "a.zip", j.id);
  nombre_registrado("Juego Viejo");
  disco::instalar_decorador({.averias = {{disco::Llamada::renombrar, 1, EACCES}}});
  testing::internal::CaptureStderr();
  mantener_carpeta_del_juego(j, Registrar::si);
  (void)testing::internal::GetCapturedStderr();
  disco::quitar_decorador();
  EXPECT_TRUE(fs::exists(carpeta("Juego Viejo") / "a.zip"));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().nombres.at(j.id), "Juego Viejo");
  mantener_carpeta_del_juego(j, Registrar::si);
  EXPECT_TRUE(fs::exists(carpeta(j.nombre) / "a.zip"));
}

// Both folders exist: the game's copies move over with a free number, another game's copy and files that
// are no copies stay, and the slots move only when the new folder has none.
TEST_F(CarpetaDelJuego, ConLasDosCarpetasSeUnenLasCopiasDelJuego) {
  for (const bool huecos_en_la_nueva : {false, true}) {
    fs::remove_all(copias);
    const auto viejo = carpeta("Juego Viejo"), nuevo = carpeta(j.nombre);
    copia(viejo / "a.zip", j.id);
    copia(viejo / "b.zip", j.id);
    copia(viejo / "otro.zip", "steam:8");
    prueba::escribir_con_carpetas(viejo / "notas.txt", "x");
    prueba::escribir_con_carpetas(viejo / "Huecos/huecos.json", "viejo");
    copia(nuevo / "a.zip", j.id);
    copia(nuevo / "a (2).zip", j.id);
    if (huecos_en_la_nueva)
      prueba::escribir_con_carpetas(nuevo / "Huecos/huecos.json", "nuevo");
    nombre_registrado("Juego Viejo");

    mantener_carpeta_del_juego(j, Registrar::no);
    EXPECT_EQ(contenido(nuevo), (std::vector<std::string>{"Huecos", "a (2).zip", "a (3).zip", "a.zip", "b.zip"}));
    EXPECT_EQ(prueba::leer(nuevo / "Huecos/huecos.json"), huecos_en_la_nueva ? "nuevo" : "viejo");
    std::vector<std::string> quedan = {"notas.txt", "otro.zip"};
    if (huecos_en_la_nueva)
      quedan.insert(quedan.begin(), "Huecos");
    EXPECT_EQ(contenido(viejo), quedan);
    EXPECT_EQ(ubicaciones::leer_ajustes_copias().nombres.at(j.id), j.nombre) << "recorded although some files stayed";
    EXPECT_TRUE(es_de_otro_juego(viejo / "otro.zip", j.id));
    EXPECT_FALSE(es_de_otro_juego(viejo / "notas.txt", j.id)) << "not an archive";
  }
  // When everything moved, the old folder goes too.
  fs::remove_all(copias);
  copia(carpeta("Juego Viejo") / "a.zip", j.id);
  copia(carpeta(j.nombre) / "b.zip", j.id);
  nombre_registrado("Juego Viejo");
  mantener_carpeta_del_juego(j, Registrar::no);
  EXPECT_FALSE(fs::exists(carpeta("Juego Viejo")));
  EXPECT_EQ(contenido(carpeta(j.nombre)), (std::vector<std::string>{"a.zip", "b.zip"}));
}

// A move waits for the operation under way (a copy being written) and decides again once it may.
TEST_F(CarpetaDelJuego, MoverEsperaAlBloqueoDeOperaciones) {
  copia(carpeta("Juego Viejo") / "a.zip", j.id);
  nombre_registrado("Juego Viejo");
  std::unique_lock bloqueo(bloqueo_operaciones());
  auto hecho = std::async(std::launch::async, [this] { mantener_carpeta_del_juego(j, Registrar::si); });
  EXPECT_EQ(hecho.wait_for(200ms), std::future_status::timeout);
  EXPECT_TRUE(fs::exists(carpeta("Juego Viejo") / "a.zip"));
  // The copy maker holds the lock and says so: no deadlock, and the move happens at once.
  tiendas::Juego otro = j;
  otro.id = "steam:9";
  mantener_carpeta_del_juego(otro, Registrar::si, Bloqueo::ya_tomado);
  bloqueo.unlock();
  hecho.get();
  EXPECT_TRUE(fs::exists(carpeta(j.nombre) / "a.zip"));
}

}  // namespace
}  // namespace zidivur::rozovaz
