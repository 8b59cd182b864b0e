#include "tiendas/steam.h"

#include <gtest/gtest.h>

#include <thread>

#include "../nucleo/temporal.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;

// A fake home with a native Steam root, a second library and one account.
class Steam : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(raiz / "steamapps");
    fs::create_directories(otra / "steamapps");
    prueba::escribir(raiz / "steamapps" / "libraryfolders.vdf",
                     "\"libraryfolders\"\n{\n \"0\" { \"path\" \"" + raiz.string() + "/\" }\n"
                     " \"1\" { \"path\" \"" + otra.string() + "\" }\n"
                     " \"2\" { \"path\" \"" + otra.string() + "\" }\n}\n");
    manifiesto(raiz, "570", "Dota 2", "4", "dota 2 beta", "+1024", "1700000000");
    manifiesto(otra, "620", "Portal 2", "1026", "Portal 2", "0", "0");  // updating: bit 2 set
    manifiesto(otra, "730", "Counter-Strike 2", "1024", "csgo", "5", "5");  // neither installed nor updating
    manifiesto(raiz, "228980", "Steamworks Common Redistributables", "4", "x", "1", "1");
    manifiesto(raiz, "1493710", "Proton Experimental", "4", "x", "1", "1");
    prueba::escribir(raiz / "steamapps" / "appmanifest_570.acf.bak", "x");
    prueba::escribir(raiz / "steamapps" / "appmanifest_", "x");
    fs::create_directories(raiz / "userdata" / "1234" / "config");
    prueba::escribir(raiz / "userdata" / "1234" / "config" / "localconfig.vdf",
                     R"("UserLocalConfigStore" { "Software" { "Valve" { "Steam" { "Apps" {
                         "570" { "Playtime" "4321" } "620" { "Playtime" "0" } "730" { "Playtime2wks" "3" } } } } } })");
  }

  static void manifiesto(const fs::path& biblioteca, const std::string& app, const std::string& nombre,
                         const std::string& banderas, const std::string& dir, const std::string& tam,
                         const std::string& ultima) {
    prueba::escribir(biblioteca / "steamapps" / ("appmanifest_" + app + ".acf"),
                     "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"" + nombre + "\" \"StateFlags\" \"" +
                         banderas + "\" \"installdir\" \"" + dir + "\" \"SizeOnDisk\" \"" + tam +
                         "\" \"LastPlayed\" \"" + ultima + "\" }");
  }

  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  fs::path raiz = casa / ".local/share/Steam";
  fs::path otra = casa / "Juegos/SteamLibrary";
};

TEST_F(Steam, LaRaizNativaGanaALaDeFlatpak) {
  fs::create_directories(casa / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps");
  EXPECT_EQ(ruta_steam(), raiz);
  fs::remove_all(raiz);
  EXPECT_EQ(ruta_steam(), casa / ".var/app/com.valvesoftware.Steam/.local/share/Steam");
  prueba::Variable sin("HOME", std::nullopt);
  EXPECT_EQ(ruta_steam(), std::nullopt);
  EXPECT_TRUE(leer_appmanifests_steam().empty());
}

TEST_F(Steam, LasBibliotecasNoSeRepiten) {
  const auto b = leer_bibliotecas_steam(raiz);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0], raiz);
  EXPECT_EQ(b[1], otra);
  prueba::escribir(raiz / "steamapps" / "libraryfolders.vdf",
                   R"("libraryfolders" { "0" { "path" "C:\\Steam" } "1" { "path" "c:/steam/" } "x" "y" })");
  EXPECT_EQ(leer_bibliotecas_steam(raiz).size(), 2u);
  fs::remove(raiz / "steamapps" / "libraryfolders.vdf");
  EXPECT_EQ(leer_bibliotecas_steam(raiz).size(), 1u);
}

TEST_F(Steam, LeeLosJuegosInstaladosSegunSusBanderas) {
  auto juegos = leer_appmanifests_steam();
  ASSERT_EQ(juegos.size(), 2u);
  const auto& dota = juegos[0];
  EXPECT_EQ(dota.id, "steam:570");
  EXPECT_EQ(dota.carpeta, (raiz / "steamapps/common/dota 2 beta").string());
  EXPECT_EQ(dota.tamano, 1024u);
  EXPECT_EQ(dota.ultima_vez, 1700000000u);
  EXPECT_EQ(dota.minutos_tienda, 4321u);
  EXPECT_TRUE(dota.instalado);
  EXPECT_EQ(std::get<Enlace>(dota.lanzador).uri, "steam://rungameid/570");
  const auto& portal = juegos[1];
  EXPECT_EQ(portal.id, "steam:620");
  EXPECT_FALSE(portal.tamano);
  EXPECT_FALSE(portal.ultima_vez);
  EXPECT_FALSE(portal.minutos_tienda);  // 0 minutes is no figure
}

TEST_F(Steam, SoloCuentanLosBitsDeInstaladoYActualizando) {
  struct Caso {
    const char* banderas;
    bool leido;
  };
  const Caso casos[] = {{"4", true}, {"2", true}, {"1026", true}, {"6", true}, {"1024", false},
                        {"0", false}, {"4a", false}, {"-4", false}, {"", false}};
  for (const auto& c : casos) {
    manifiesto(raiz, "900", "Prueba", c.banderas, "p", "1", "1");
    const auto juegos = leer_appmanifests_steam();
    const bool hallado = std::any_of(juegos.begin(), juegos.end(), [](const Juego& j) { return j.id == "steam:900"; });
    EXPECT_EQ(hallado, c.leido) << c.banderas;
  }
}

TEST(SteamDecimales, SonEstrictos) {
  struct Caso {
    const char* t;
    std::optional<std::uint64_t> v;
  };
  const Caso casos[] = {{"0", 0},       {"+1024", 1024}, {"", std::nullopt},  {"+", std::nullopt},
                        {"-1", std::nullopt}, {"12a", std::nullopt}, {"18446744073709551615", 18446744073709551615u},
                        {"18446744073709551616", std::nullopt}};
  for (const auto& c : casos)
    EXPECT_EQ(decimal_u64(c.t), c.v) << c.t;
  EXPECT_EQ(decimal_u32("4294967296"), std::nullopt);
}

TEST(SteamHerramientas, SeReconocenPorSuNombre) {
  struct Caso {
    const char* nombre;
    bool herramienta;
  };
  const Caso casos[] = {{"Proton 8.0", true},          {"PROTON EXPERIMENTAL", true}, {"Protonaut", false},
                        {"Steam Linux Runtime 3.0", true}, {"Steamworks Shared", true}, {"SteamVR", true},
                        {"Foo Dedicated Server", true}, {"Game Public Test", true},    {"Half-Life", false},
                        {"Servidor dedicado", false}};
  for (const auto& c : casos)
    EXPECT_EQ(es_herramienta_steam(c.nombre), c.herramienta) << c.nombre;
}

TEST_F(Steam, GanaLaCuentaConElArchivoMasReciente) {
  fs::create_directories(raiz / "userdata" / "99" / "config");
  fs::create_directories(raiz / "userdata" / "anonymous" / "config");
  fs::create_directories(raiz / "userdata" / "5");  // no settings file: never chosen
  prueba::escribir(raiz / "userdata" / "99" / "config" / "localconfig.vdf", "");
  fs::last_write_time(raiz / "userdata" / "99" / "config" / "localconfig.vdf",
                      fs::last_write_time(raiz / "userdata" / "1234" / "config" / "localconfig.vdf") +
                          std::chrono::seconds(10));
  EXPECT_EQ(usuarios_steam(raiz), 99u);
  EXPECT_EQ(leer_localconfig_steam(raiz, 99).size(), 0u);
  const auto m = leer_localconfig_steam(raiz, 1234);
  EXPECT_EQ(m.at("570"), 4321u);
  EXPECT_EQ(m.at("620"), 0u);
  EXPECT_FALSE(m.contains("730"));
}

TEST_F(Steam, ElPrefijoDeProtonNecesitaDriveC) {
  fs::create_directories(otra / "steamapps/compatdata/620/pfx");
  EXPECT_EQ(buscar_prefijo_proton(std::nullopt, "620"), std::nullopt);
  fs::create_directories(otra / "steamapps/compatdata/620/pfx/drive_c");
  EXPECT_EQ(buscar_prefijo_proton(std::nullopt, "620"), otra / "steamapps/compatdata/620/pfx");
}

}  // namespace
}  // namespace zidivur::tiendas
