// Choosing another copies folder on real folders and real archives: everything moves, names already taken
// are never overwritten, a folder inside the other is refused, a failure before the switch takes back what
// was placed, and progress is told at a bounded rate.
#include "rozovaz/mover_carpeta.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>

#include "copias_prueba.h"
#include "fotos.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "plataforma/dialogos.h"
#include "rozovaz/operaciones.h"
#include "zip_a_mano.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::foto;
using prueba::invocar;
using Foto = std::map<std::string, std::string>;
using Paso = std::pair<std::uint64_t, std::uint64_t>;  // (hechos, total)

class MoverCarpeta : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    empezar();
  }
  void TearDown() override {
    disco::quitar_decorador();
    plataforma::fijar_respuesta_dialogos({});
    ConCopias::TearDown();
  }
  fs::path vieja() const { return t / "vieja"; }
  fs::path nueva() const { return t / "otro disco" / "Corvalen"; }

  void copia(const fs::path& ruta, const std::string& datos) {
    fs::create_directories(ruta.parent_path());
    Indice i;
    i.juego = "Juego";
    i.id = "steam:1";
    prueba::zip_a_mano(ruta, i, {{"partida.sav", datos}});
  }
  // The old folder as the copies page knows it: two games' copies, a game's slots and journal, a folder left
  // empty; the copy "a.zip" is pinned. Every case starts here.
  void empezar() {
    fs::remove_all(vieja());
    fs::remove_all(t / "otro disco");
    olvidar_eventos();
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = vieja().string();
      a.fijadas = {{"steam:1", {"a.zip"}}};
    }));
    copia(vieja() / "Juego/a.zip", "uno");
    copia(vieja() / "Juego/b.zip", "dos");
    copia(vieja() / "Juego/Huecos/Hueco 1.zip", "hueco");
    prueba::escribir(vieja() / "Juego/Huecos/huecos.json", R"({"activo": 1})");
    copia(vieja() / "Otro Juego/c.zip", "tres");
    fs::create_directories(vieja() / "Vacio");
  }
  std::string carpeta_guardada() {
    ubicaciones::olvidar_ajustes_copias();
    return ubicaciones::leer_ajustes_copias().carpeta;
  }
  // Each "rozovaz_mover" event as (hechos, total).
  std::vector<Paso> avances() {
    std::vector<Paso> r;
    for (const auto& e : eventos())
      if (e.starts_with("rozovaz_mover ")) {
        const auto v = json::parsear(e.substr(14)).value();
        r.emplace_back(v.at("hechos").get<std::uint64_t>(), v.at("total").get<std::uint64_t>());
      }
    return r;
  }
  // Every file and folder under a folder, relative.
  static std::set<std::string> entradas(const fs::path& carpeta) {
    std::set<std::string> s;
    if (fs::exists(carpeta))
      for (const auto& e : fs::recursive_directory_iterator(carpeta))
        s.insert(e.path().lexically_relative(carpeta).string());
    return s;
  }
};

TEST_F(MoverCarpeta, TodoPasaALaNuevaYLaViejaDesaparece) {
  // The command links on one file system; the copying path is the one another disk takes.
  for (const bool por_comando : {true, false}) {
    SCOPED_TRACE(por_comando ? "comando, enlaces" : "copiando");
    empezar();
    const Foto antes = foto(vieja());
    if (por_comando) {
      plataforma::fijar_respuesta_dialogos([&](const plataforma::PeticionDialogo&) {
        return Resultado<std::optional<fs::path>>(nueva());
      });
      auto r = invocar("rozovaz_elegir_carpeta");
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, nueva().string());
    } else {
      OpcionesMover o;
      o.enlazar = false;
      auto r = mover_carpeta_copias(nueva().string(), o);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->archivos, 5u);
    }
    EXPECT_EQ(carpeta_guardada(), nueva().string());
    EXPECT_EQ(foto(nueva()), antes);
    EXPECT_TRUE(fs::is_directory(nueva() / "Vacio"));
    EXPECT_FALSE(fs::exists(vieja())) << "the old folder is emptied and removed";
    for (const auto& [ruta, datos] : antes)
      if (ruta.ends_with(".zip")) {
        EXPECT_FALSE(abrir_zip(nueva() / ruta)) << ruta;
      }
    if (por_comando) {
      const auto a = avances();
      ASSERT_GE(a.size(), 2u);
      EXPECT_EQ(a.front(), Paso(0, 5));
      EXPECT_EQ(a.back(), Paso(5, 5));
    }
  }
}

TEST_F(MoverCarpeta, UnaCopiaEnCursoTerminaAntesYSeMueveConLasDemas) {
  std::unique_lock copiando(bloqueo_operaciones());
  auto movida = std::async(std::launch::async, [&] { return mover_carpeta_copias(nueva().string()); });
  EXPECT_EQ(movida.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(fs::exists(nueva())) << "nothing moves while a copy is being written";
  copia(vieja() / "Juego/d.zip", "hecha mientras tanto");
  copiando.unlock();
  auto r = movida.get();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->archivos, 6u);
  EXPECT_FALSE(abrir_zip(nueva() / "Juego/d.zip"));
  EXPECT_FALSE(fs::exists(vieja()));
}

TEST_F(MoverCarpeta, UnNombreOcupadoNuncaSePisa) {
  copia(nueva() / "Juego/a.zip", "otra a");
  copia(nueva() / "Juego/a (2).zip", "otra a (2)");
  // Another game's copy of the same name, which takes another number.
  copia(vieja() / "Otro Juego/a.zip", "a del otro juego");
  copia(nueva() / "Otro Juego/a.zip", "otra a del otro juego");
  fs::copy_file(vieja() / "Juego/b.zip", nueva() / "Juego/b.zip");
  prueba::escribir_con_carpetas(nueva() / "Juego/Huecos/huecos.json", R"({"activo": 3})");
  const Foto vieja_antes = foto(vieja()), nueva_antes = foto(nueva());

  plataforma::fijar_respuesta_dialogos([&](const plataforma::PeticionDialogo&) {
    return Resultado<std::optional<fs::path>>(nueva());
  });
  auto r = invocar("rozovaz_elegir_carpeta");
  ASSERT_TRUE(r) << r.error();
  // What stays behind is answered, with where.
  const std::vector<std::string> dejadas{"Juego/Huecos/Hueco 1.zip", "Juego/Huecos/huecos.json"};
  EXPECT_EQ(*r, (json::Valor{{"carpeta", nueva().string()}, {"dejadas", dejadas}, {"en", vieja().string()}}));
  EXPECT_EQ(carpeta_guardada(), nueva().string());

  Foto esperada = nueva_antes;
  esperada["Juego/a (3).zip"] = vieja_antes.at("Juego/a.zip");
  esperada["Otro Juego/a (2).zip"] = vieja_antes.at("Otro Juego/a.zip");
  esperada["Otro Juego/c.zip"] = vieja_antes.at("Otro Juego/c.zip");
  EXPECT_EQ(foto(nueva()), esperada) << "the same bytes are not placed twice";
  // The new folder holds other slots of the game: its slots stay whole, the list beside its archives.
  EXPECT_EQ(foto(vieja()), (Foto{{"Juego/Huecos/Hueco 1.zip", vieja_antes.at("Juego/Huecos/Hueco 1.zip")},
                                 {"Juego/Huecos/huecos.json", R"({"activo": 1})"}}));
  const auto fijadas = ubicaciones::leer_ajustes_copias().fijadas.at("steam:1");
  // The pin follows its copy; the other game's new name is pinned too, since a pin names no folder.
  EXPECT_EQ(fijadas, (std::vector<std::string>{"a.zip", "a (3).zip", "a (2).zip"}));
}

// A game's slots go whole or not at all: into a new folder without slots of that game, or holding only what a
// move cut short placed there, all of them move; beside any other file there, none does.
TEST_F(MoverCarpeta, LosHuecosDeUnJuegoSeMuevenEnterosONoSeMueven) {
  struct Caso {
    const char* nombre;
    std::function<void()> en_la_nueva;
    bool se_mueven;
  };
  const Caso casos[] = {
      {"un archivo igual",
       [&] { prueba::escribir_con_carpetas(nueva() / "Juego/Huecos/huecos.json", R"({"activo": 1})"); }, true},
      {"una carpeta vacía", [&] { fs::create_directories(nueva() / "Juego/Huecos"); }, true},
      {"un hueco que la vieja no tiene", [&] { copia(nueva() / "Juego/Huecos/Hueco 2.zip", "otro hueco"); }, false},
      {"un archivo con su nombre",
       [&] {
         fs::create_directories(nueva() / "Juego");
         prueba::escribir(nueva() / "Juego/Huecos", "x");
       },
       false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    empezar();
    c.en_la_nueva();
    const Foto huecos{{"Juego/Huecos/Hueco 1.zip", foto(vieja()).at("Juego/Huecos/Hueco 1.zip")},
                      {"Juego/Huecos/huecos.json", R"({"activo": 1})"}};
    auto r = mover_carpeta_copias(nueva().string());
    ASSERT_TRUE(r) << r.error();
    const auto en_la_vieja = foto(vieja());
    const auto en_la_nueva = foto(nueva());
    for (const auto& [ruta, datos] : huecos) {
      EXPECT_EQ(en_la_nueva.contains(ruta), c.se_mueven) << ruta;
      EXPECT_EQ(en_la_vieja.contains(ruta), !c.se_mueven) << ruta;
    }
    EXPECT_EQ(r->dejadas.size(), c.se_mueven ? 0u : 2u);
    EXPECT_TRUE(en_la_nueva.contains("Juego/a.zip"));
  }
}

TEST_F(MoverCarpeta, UnaCarpetaDentroDeLaOtraSeRechaza) {
  const Foto antes = foto(vieja());
  for (const fs::path& elegida : {vieja() / "Juego" / "Corvalen", t.ruta(), vieja() / ".." / "vieja" / "x"}) {
    SCOPED_TRACE(elegida.string());
    auto r = mover_carpeta_copias(elegida.string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "La carpeta nueva no puede estar dentro de la actual ni contenerla: las copias se moverían dentro de "
              "sí mismas. Elige otra carpeta.");
    EXPECT_EQ(carpeta_guardada(), vieja().string());
    EXPECT_EQ(foto(vieja()), antes);
  }
  EXPECT_FALSE(fs::exists(vieja() / "Juego" / "Corvalen"));
}

TEST_F(MoverCarpeta, UnFalloAntesDelCambioDejaTodoComoEstaba) {
  struct Caso {
    const char* que;
    bool enlazar;
    disco::Averia averia;
  };
  const Caso casos[] = {
      {"disco lleno en la segunda copia", false, {disco::Llamada::escribir, 2, ENOSPC}},
      {"una copia que no se puede leer", false, {disco::Llamada::abrir, 1, EACCES, "Otro Juego/c.zip"}},
      {"una carpeta que no se puede crear", true, {disco::Llamada::crear_carpeta, 3, EACCES}},
      {"la carpeta nueva no se asegura en disco", true, {disco::Llamada::sincronizar, 1, EIO}},
      {"el ajuste no se puede guardar", true, {disco::Llamada::sincronizar, 1, EIO, ".tmp"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    empezar();
    copia(nueva() / "Juego/propia.zip", "ya estaba");
    const Foto vieja_antes = foto(vieja());
    const auto nueva_antes = entradas(nueva());
    disco::Decorador d;
    d.averias = {c.averia};
    disco::instalar_decorador(std::move(d));
    OpcionesMover o;
    o.enlazar = c.enlazar;
    auto r = mover_carpeta_copias(nueva().string(), o);
    disco::quitar_decorador();
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("No se han podido mover las copias: ")) << r.error();
    EXPECT_EQ(carpeta_guardada(), vieja().string());
    EXPECT_EQ(foto(vieja()), vieja_antes);
    EXPECT_EQ(entradas(nueva()), nueva_antes) << "nothing of this move stays in the new folder";
    EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas.at("steam:1"), std::vector<std::string>{"a.zip"});
  }
}

TEST_F(MoverCarpeta, ElAvanceSeCuentaComoMuchoDiezVecesPorSegundo) {
  for (int i = 0; i < 30; ++i)
    prueba::escribir_con_carpetas(vieja() / "Muchos" / ("m" + std::to_string(i) + ".zip"), std::to_string(i));
  constexpr std::uint64_t total = 35;
  // How long each file takes (the fake clock moves as each one is put in place), and the events told besides
  // the first and the last: none, one every fourth file (120 ms), one for each file.
  const std::pair<int, std::size_t> casos[] = {{0, 2}, {30, 2 + total / 4}, {250, 2 + total}};
  for (const auto& [ms, esperados] : casos) {
    SCOPED_TRACE(std::to_string(ms) + " ms por archivo");
    fs::remove_all(t / "otro disco");
    ASSERT_TRUE(
        ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.carpeta = vieja().string(); }));
    fs::copy(vieja(), t / "guardada", fs::copy_options::recursive);
    std::vector<Paso> a;
    {
      reloj::RelojFalso reloj;
      disco::Decorador d;
      d.observar = [&reloj, ms](disco::Llamada l, const std::string&) {
        if (l == disco::Llamada::renombrar)
          reloj.avanzar(std::chrono::milliseconds(ms));
      };
      disco::instalar_decorador(std::move(d));
      OpcionesMover o;
      o.enlazar = false;
      o.avance = [&](std::uint64_t h, std::uint64_t n) { a.emplace_back(h, n); };
      auto r = mover_carpeta_copias(nueva().string(), o);
      disco::quitar_decorador();
      ASSERT_TRUE(r) << r.error();
    }
    EXPECT_EQ(a.size(), esperados);
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a.front().first, 0u);
    EXPECT_EQ(a.back().first, total);
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].second, total);
      if (i > 0) {
        EXPECT_LE(a[i - 1].first, a[i].first);
      }
    }
    fs::rename(t / "guardada", vieja());
  }
}

}  // namespace
}  // namespace zidivur::rozovaz
