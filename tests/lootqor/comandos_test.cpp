// The view's commands through the command table, as the page calls them.
#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "bd_publica/reglas.h"
#include "hw/hw.h"
#include "lootqor/comandos.h"
#include "lootqor/ofertas.h"
#include "lootqor/refresco.h"
#include "nucleo/archivos.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::lootqor {
namespace {
namespace fs = std::filesystem;

// Drives commands by name against a temporary data and config folder, then checks the JSON that
// comes back and the files left behind. The fixture registers the command table before a test and
// forgets it after, and holds the library that the commands get as their state. A test first puts
// a lista.json or a stored sheet in the offers folder, then invokes and compares. The hardware
// slot and the community figures outlive the fixture, so the estimate test resets them itself.
class Comandos : public ::testing::Test {
 protected:
  void SetUp() override {
    archivos::olvidar_apartados();
    comandos::olvidar_comandos();
    registrar_comandos();
    comandos::registrar_estado(biblioteca);
    // No refresh from the list here: one is marked as just begun.
    auto& u = ultima_actualizacion_ofertas();
    // The start time is written under its own mutex, which stays held until SetUp returns.
    std::lock_guard l(u.m);
    // The refresh tests put the gap at 900 seconds, so a start of now keeps a refresh from being
    // due while a test runs.
    u.inicio = reloj::monotono();
  }
  void TearDown() override { comandos::olvidar_comandos(); }
  // Takes the array as raw text. The folder is created here because asking for its path does not
  // create it.
  void lista(const std::string& ofertas) {
    fs::create_directories(gratis);
    prueba::escribir(gratis / "lista.json", R"({"ofertas":)" + ofertas + "}");
  }
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable xdg_c{"XDG_CONFIG_HOME", (casa / "config").string()};
  tiendas::Biblioteca biblioteca;
  // Must stay below the variables: members are initialised in the order they are declared, and the
  // path depends on XDG_DATA_HOME.
  fs::path gratis = *carpeta_ofertas();
};

TEST_F(Comandos, DetalleAbrirYMarcar) {
  lista(R"([{"id":"steam:1","nombre":"Uno","tienda":"Steam","enlace":"http://store.steampowered.com/app/1"},)"
        R"({"id":"gog:x","nombre":"Equis","tienda":"GOG","enlace":"https://www.gog.com/x"}])");
  // No sheet is stored yet, so the answer is null, not an error, even for the key of a listed
  // offer.
  EXPECT_EQ(*prueba::invocar("lootqor_detalle", {{"carpeta", "Steam-1"}}), nullptr);
  EXPECT_EQ(*prueba::invocar("lootqor_detalle", {{"carpeta", "steam-1"}}), nullptr);
  Ficha f;
  f.oferta.nombre = "Uno";
  // Only the memory is set, so the other fields of the minimum come out as null below.
  f.minimo.emplace();
  f.minimo->ram_gb = 8.0f;
  ASSERT_TRUE(guardar_ficha_oferta(gratis / "steam-1", f));
  EXPECT_EQ(json::compacto(*prueba::invocar("lootqor_detalle", {{"carpeta", "steam-1"}})),
            R"({"minimo":{"ram_gb":8.0,"gpu":null,"cpu":null,"vram_gb":null,"gpu_texto":null,"cpu_texto":null},)"
            R"("recomendado":null,"nivel":"sin_datos","estimacion":null})");
  // Plain http is never opened; with recordar nothing is stored either.
  EXPECT_EQ(prueba::invocar("lootqor_abrir", {{"carpeta", "steam-1"}, {"enApp", false}, {"recordar", true}}).error(),
            "Enlace no permitido");
  EXPECT_FALSE(fs::exists(gratis / "ajustes.json"));
  // The key gog-y matches no offer in the list; opening and marking refuse it with the same text.
  EXPECT_EQ(prueba::invocar("lootqor_abrir", {{"carpeta", "gog-y"}, {"enApp", false}, {"recordar", false}}).error(),
            "Esta oferta ya no está");
  EXPECT_EQ(prueba::invocar("lootqor_marcar", {{"carpeta", "gog-y"}, {"obtenido", true}}).error(),
            "Esta oferta ya no está");
  ASSERT_TRUE(prueba::invocar("lootqor_marcar", {{"carpeta", "gog-x"}, {"obtenido", true}}));
  const auto items = *prueba::invocar("lootqor_lista");
  ASSERT_EQ(items.size(), 2u);
  // An obtained offer goes after the others: by title alone, Equis would come before Uno.
  EXPECT_EQ(items[1]["carpeta"], "gog-x");
  EXPECT_EQ(items[1]["obtenido"], true);
  // The mark sets obtenido, while detectado tells what the library shows, and this library has no
  // games.
  EXPECT_EQ(items[1]["detectado"], false);
  EXPECT_EQ(items[0]["nivel"], "sin_datos");
}

// The sheet's estimate over the stored inventory: from the requirements, or from community figures found by
// the offer's title alone (an offer has no library key).
TEST_F(Comandos, DetalleConEstimacion) {
  hw::Hw h;
  h.gpu_modelo = "NVIDIA GeForce GTX 1060";
  h.cpu_modelo = "Intel Core i5-8400";
  h.pantalla = "1920x1080";
  h.ram_gb = 16;
  h.gpu_vram_gb = 6;
  (void)hw::slot_hw().con([](std::optional<hw::Hw>& x) { x.reset(); });
  // The slot was emptied just before, so hardware left by another test cannot feed the estimate.
  ASSERT_TRUE(hw::escribir_hw_json(h));
  bd_publica::GrupoFps g;
  g.gpu = h.gpu_modelo;
  g.resolution = "1920x1080";
  g.quality = "alto";
  g.installations = 3;
  g.fps_avg = 100;
  g.fps_1low = 70;
  bd_publica::JuegoComunidad juego;
  juego.nombre = "Half-Life 2";
  // The offer in the third case has no Steam id to match steam:220. Its title, Half-Life 2, loses
  // case and punctuation and becomes halflife2, which finds the second id.
  juego.ids = {"steam:220", "nombre:halflife2"};
  juego.grupos_fps = {g};
  bd_publica::comunidad_bd().cambiar(std::vector<bd_publica::JuegoComunidad>{juego});
  requisitos::Req como_esta;  // the scores of this PC's parts
  como_esta.gpu = 10000;
  como_esta.cpu = 1;
  struct Caso {
    const char* carpeta;
    const char* nombre;
    std::optional<requisitos::Req> recomendado;
    const char* fuente;  // nullptr: no estimate
  };
  // One case for each outcome: neither source, requirements only, community figures only.
  const std::vector<Caso> casos = {
      {"gog-a", "Sin nada", std::nullopt, nullptr},
      {"gog-b", "Con requisitos", como_esta, "requisitos"},
      {"epic-half-life-2", "Half-Life 2", std::nullopt, "comunidad"},
  };
  for (const auto& c : casos) {
    Ficha f;
    f.oferta.nombre = c.nombre;
    f.recomendado = c.recomendado;
    ASSERT_TRUE(guardar_ficha_oferta(gratis / c.carpeta, f));
    const auto r = *prueba::invocar("lootqor_detalle", {{"carpeta", c.carpeta}});
    if (!c.fuente) {
      EXPECT_EQ(r["estimacion"], nullptr) << c.carpeta;
      continue;
    }
    // Asserted first because the next lines read inside the object.
    ASSERT_TRUE(r["estimacion"].is_object()) << c.carpeta;
    EXPECT_EQ(r["estimacion"]["fuente"], c.fuente) << c.carpeta;
    EXPECT_GT(r["estimacion"]["fps"].get<int>(), 0) << c.carpeta;
  }
  // These figures are shared by the process and would reach later tests.
  bd_publica::comunidad_bd().cambiar(std::nullopt);
  (void)hw::slot_hw().con([](std::optional<hw::Hw>& x) { x.reset(); });
}

TEST_F(Comandos, AjustesYNuevas) {
  EXPECT_EQ(json::compacto(*prueba::invocar("lootqor_ajustes")), R"({"avisos":false,"abrir_en":"","ocultas":[]})");
  // With no list stored, the count is zero and not an error.
  EXPECT_EQ(*prueba::invocar("lootqor_nuevos"), 0);
  lista(R"([{"id":"epic:a","nombre":"A","tienda":"Epic Games"},{"id":"gog:b","nombre":"B","tienda":"GOG"}])");
  EXPECT_EQ(*prueba::invocar("lootqor_nuevos"), 2);
  // The number is dropped and the repeated store kept once. The notices setting is not sent, so it
  // keeps its value.
  ASSERT_TRUE(prueba::invocar("lootqor_cambiar", {{"ocultas", json::Valor::array({"epic", 5, "epic"})}, {"abrirEn", "web"}}));
  EXPECT_EQ(json::compacto(*prueba::invocar("lootqor_ajustes")), R"({"avisos":false,"abrir_en":"web","ocultas":["epic"]})");
  // Of the two unseen offers, the Epic one is now hidden and no longer counts.
  EXPECT_EQ(*prueba::invocar("lootqor_nuevos"), 1);
  ASSERT_TRUE(prueba::invocar("lootqor_visto"));
  EXPECT_EQ(*prueba::invocar("lootqor_nuevos"), 0);
  // The offer is in the list but the library is empty, so the check finds nothing.
  EXPECT_EQ(*prueba::invocar("lootqor_comprobar", {{"carpeta", "gog-b"}}), false);
}

}  // namespace
}  // namespace zidivur::lootqor
