/*
 * Checks how Epic games are read from two sources: the manifests of installed games and the
 * catalogue of owned ones, which is either the launcher's catcache.bin or the
 * legendary_library.json of Heroic. The first tests feed single records to the parsers; the later
 * ones lay out folders, point HOME and ProgramData at them and go through the public calls. Both
 * sources are cached between calls for the whole process, so these tests compare differences of
 * the read counters and set the clock or the file times themselves.
 */
#include "tiendas/epic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"
#include "casa_tiendas.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::escribir_archivo;

// Three bytes become four letters, and "=" fills the places with no byte behind them. For "a",
// 0x61, v is 0x610000: its first two groups of six bits are 24 and 16, which gives "YQ==".
std::string base64(std::string_view s) {
  static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string r;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    // Through unsigned char, because a byte of an accented letter may be negative as a char and
    // would set the upper bits of v.
    std::uint32_t v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size())
      v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size())
      v |= static_cast<unsigned char>(s[i + 2]);
    r += a[(v >> 18) & 63];
    r += a[(v >> 12) & 63];
    r += i + 1 < s.size() ? a[(v >> 6) & 63] : '=';
    r += i + 2 < s.size() ? a[v & 63] : '=';
  }
  return r;
}

// Ends each piece with CR LF, the last one included. ancho must be above 0, or the loop would not
// advance.
std::string en_lineas(const std::string& s, std::size_t ancho) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); i += ancho)
    r += s.substr(i, ancho) + "\r\n";
  return r;
}

// An item that passes the catalogue's filters as it is; a test spoils one field to see it dropped.
// The two images are on different hosts, since the host decides whether the URL gets a size.
json::Valor item(const std::string& app, const std::string& titulo) {
  return {{"title", titulo},
          {"id", "id-" + app},
          {"namespace", "ns-" + app},
          {"categories", {{{"path", "games"}}, {{"path", "applications"}}}},
          {"releaseInfo", {{{"appId", app}, {"platform", {"Windows", "Mac"}}}}},
          {"keyImages",
           {{{"type", "DieselGameBoxTall"}, {"url", "https://cdn1.epicgames.com/alto.jpg"}},
            {{"type", "DieselGameBox"}, {"url", "https://otro.example/ancho.jpg"}}}},
          {"customAttributes", {{"CloudSaveFolder", {{"value", "{AppData}/X"}}}}}};
}

TEST(EpicManifiestos, LosFiltrosDeCadaManifiesto) {
  struct Caso {
    const char* que;
    json::Valor cambio;
    bool listado;
  };
  // A null in cambio means that the member is removed, not set to null. That tells a missing
  // AppCategories, which is accepted, from an empty one, which is not.
  const Caso casos[] = {
      {"tal cual", json::Valor::object(), true},
      {"incompleto", {{"bIsIncompleteInstall", true}}, false},
      {"add-on de otro juego", {{"MainGameAppName", "Otro"}}, false},
      {"MainGameAppName igual", {{"MainGameAppName", "Fn"}}, true},
      {"MainGameAppName vacío", {{"MainGameAppName", ""}}, true},
      {"sin AppCategories", {{"AppCategories", nullptr}}, true},
      {"AppCategories vacío", {{"AppCategories", json::Valor::array()}}, false},
      {"AppCategories sin games", {{"AppCategories", {"applications"}}}, false},
      {"sin AppName", {{"AppName", ""}}, false},
      {"AppName no texto", {{"AppName", 5}}, false},
  };
  for (const auto& c : casos) {
    // Built anew in each turn, so a change does not carry over to the next case.
    auto m = prueba::manifiesto_epic("Fn", "Fortnite", "/j/fn");
    for (const auto& [k, v] : c.cambio.items()) {
      if (v.is_null())
        json::quitar_miembro(m, k);
      else
        m[k] = v;
    }
    EXPECT_EQ(juego_de_manifiesto(m).has_value(), c.listado) << c.que;
  }
}

TEST(EpicManifiestos, ElJuegoYSuUriExacta) {
  prueba::Variable datos("ProgramData", std::nullopt);
  prueba::Variable home("HOME", std::nullopt);
  auto m = prueba::manifiesto_epic("Fn", "Fortnite", "");
  m["InstallSize"] = 0;
  const auto j = juego_de_manifiesto(m);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->id, "epic:Fn");
  EXPECT_EQ(j->nombre, "Fortnite");
  EXPECT_FALSE(j->carpeta);  // empty InstallLocation
  EXPECT_FALSE(j->tamano);   // InstallSize 0
  EXPECT_TRUE(j->instalado);
  // The link joins namespace, item and app name with colons, which are escaped as %3A.
  EXPECT_EQ(std::get<Enlace>(j->lanzador).uri,
            "com.epicgames.launcher://apps/nsFn%3AitemFn%3AFn?action=launch&silent=true");
  // Without the item its place stays empty but both colons remain, so the app name is still the
  // third part.
  json::quitar_miembro(m, "CatalogItemId");
  EXPECT_EQ(std::get<Enlace>(juego_de_manifiesto(m)->lanzador).uri,
            "com.epicgames.launcher://apps/nsFn%3A%3AFn?action=launch&silent=true");
  // A manifest's fields are text, not part of the link: they cannot pick the launcher's action.
  m["AppName"] = m["MainGameAppName"] = "X?action=uninstall#";
  m["CatalogNamespace"] = "a/b";
  m["CatalogItemId"] = "c d";
  const auto raro = juego_de_manifiesto(m);
  ASSERT_TRUE(raro);
  EXPECT_EQ(std::get<Enlace>(raro->lanzador).uri,
            "com.epicgames.launcher://apps/a%2Fb%3Ac%20d%3AX%3Faction%3Duninstall%23?action=launch&silent=true");
}

TEST(EpicManifiestos, SeLeenDeLaCarpetaDeProgramDataConSuNombreLiteral) {
  prueba::CarpetaTemporal t;
  prueba::Variable home("HOME", std::nullopt);
  prueba::Variable datos("ProgramData", t.ruta().string());
  const auto carpeta = prueba::carpeta_manifiestos(t.ruta());
  escribir_archivo(carpeta / "a.item", json::compacto(prueba::manifiesto_epic("A", "Alfa", "/j/a")));
  // The extension is compared with its case, so b.ITEM is passed over; the broken c.item is
  // skipped without losing a.item.
  escribir_archivo(carpeta / "b.ITEM", json::compacto(prueba::manifiesto_epic("B", "Beta", "/j/b")));
  escribir_archivo(carpeta / "c.item", "{roto");
  const auto l = leer_manifiestos_epic();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, "epic:A");
  prueba::Variable sin("ProgramData", std::nullopt);
  EXPECT_TRUE(leer_manifiestos_epic().empty());
}

// A manifest unchanged since the last scan is not read again; a rewritten or replaced one is.
TEST(EpicManifiestos, UnManifiestoSinCambiosNoSeLeeOtraVez) {
  prueba::CarpetaTemporal t;
  prueba::Variable home("HOME", std::nullopt);
  prueba::Variable datos("ProgramData", t.ruta().string());
  const auto carpeta = prueba::carpeta_manifiestos(t.ruta());
  escribir_archivo(carpeta / "a.item", json::compacto(prueba::manifiesto_epic("A", "Alfa", "/j/a")));
  escribir_archivo(carpeta / "b.item", json::compacto(prueba::manifiesto_epic("B", "Beta", "/j/b")));
  // Sorted, since the order in which the folder is listed is not fixed.
  const auto nombres = [] {
    std::vector<std::string> r;
    for (const auto& j : leer_manifiestos_epic())
      r.push_back(j.nombre);
    std::ranges::sort(r);
    return r;
  };
  // Seen from ten seconds later, the files have settled.
  reloj::RelojFalso reloj(reloj::Sistema(std::chrono::system_clock::now()) + std::chrono::seconds(10));
  // The counter belongs to the process and other tests move it too, so only the difference is
  // compared.
  const auto antes = lecturas_manifiestos_epic();
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Alfa", "Beta"}));
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Alfa", "Beta"}));
  // Two files and two calls, but two reads: the second call took both games from the cache.
  EXPECT_EQ(lecturas_manifiestos_epic() - antes, 2u);
  escribir_archivo(carpeta / "a.item", json::compacto(prueba::manifiesto_epic("A", "Alfa 2", "/j/a")));
  // The old b.item is moved out rather than deleted. While it exists, the new file cannot be given
  // its identity on disk, so it is a different file even with the same name and content.
  fs::rename(carpeta / "b.item", t / "viejo");
  escribir_archivo(carpeta / "b.item", json::compacto(prueba::manifiesto_epic("B", "Beta", "/j/b")));
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Alfa 2", "Beta"}));
  // One read more for the rewritten a.item and one for the replaced b.item.
  EXPECT_EQ(lecturas_manifiestos_epic() - antes, 4u);
  fs::remove(carpeta / "a.item");
  EXPECT_EQ(nombres(), (std::vector<std::string>{"Beta"}));
  // A deleted manifest leaves the list without any file being read.
  EXPECT_EQ(lecturas_manifiestos_epic() - antes, 4u);
}

TEST(EpicCatalogo, CatcacheConSaltosDeLineaSeLeeIgual) {
  // App1 comes twice, and the first one stays.
  json::Valor items = {item("App1", "Juego  Uno? "), item("App1", "Repetido"), item("App2", "Dos")};
  items[2]["mainGameItem"] = {{"id", ""}};  // an empty main game id is not an add-on
  json::Valor addon = item("App3", "Add-on");
  addon["mainGameItem"] = {{"id", "padre"}};
  json::Valor mac = item("App4", "Mac");
  // App4 does offer Windows, but in its second release; the first one is for Mac only, and the
  // item is dropped.
  mac["releaseInfo"] = {{{"appId", "App4"}, {"platform", {"Mac"}}}, {{"appId", "App4"}, {"platform", {"Windows"}}}};
  json::Valor sin_juego = item("App5", "Herramienta");
  sin_juego["categories"] = {{{"path", "applications"}}};
  items.push_back(addon);
  items.push_back(mac);
  items.push_back(sin_juego);
  // Six items go in and two come out: the repeated App1, the add-on, the Mac release and the tool
  // without the games category are left out.
  const auto texto = base64(json::compacto(items));
  const auto l = leer_catalogo_epic(texto);
  EXPECT_EQ(leer_catalogo_epic(en_lineas(texto, 76)), l);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].app_name, "App1");
  EXPECT_EQ(l[0].titulo, "Juego Uno");
  EXPECT_EQ(l[0].namespace_, "ns-App1");
  EXPECT_EQ(l[0].id_catalogo, "id-App1");
  EXPECT_EQ(l[0].carpeta_nube, "{AppData}/X");
  // The tall image, on cdn1, is asked for at 360 by 480. The wide one is on another host and keeps
  // its URL.
  EXPECT_EQ(l[0].portada, "https://cdn1.epicgames.com/alto.jpg?h=480&quality=high&resize=1&w=360");
  EXPECT_EQ(l[0].fondo, "https://otro.example/ancho.jpg");
  EXPECT_EQ(l[1].app_name, "App2");
  EXPECT_TRUE(leer_catalogo_epic("no es base64!").empty());
}

TEST(EpicCatalogo, BibliotecaDeHeroic) {
  // " Fn " is trimmed before names are compared, so the next "Fn" is a duplicate. The DLC is
  // dropped, and so is SinTitulo, because " ? " is empty once normalised.
  const auto l = leer_biblioteca_heroic(
      json::compacto({{"library",
                       {
                           {{"app_name", " Fn "},
                            {"title", "Fortnite"},
                            {"namespace", "fn"},
                            {"art_square", "https://cdn1.epicgames.com/a.jpg"},
                            {"art_cover", "http://inseguro/c.jpg"},
                            {"save_folder", "  "}},
                           {{"app_name", "Fn"}, {"title", "Otra vez"}},
                           {{"app_name", "Dlc"}, {"title", "DLC"}, {"install", {{"is_dlc", true}}}},
                           {{"app_name", "SinTitulo"}, {"title", " ? "}},
                       }}}));
  ASSERT_EQ(l.size(), 1u);
  // Heroic gives no catalogue id, so that field is empty. The cover served over http and the blank
  // save folder end up with no value.
  EXPECT_EQ(l[0], (EntradaEpic{"fn", "", "Fn", "Fortnite",
                               "https://cdn1.epicgames.com/a.jpg?h=480&quality=high&resize=1&w=360", std::nullopt,
                               std::nullopt}));
}

TEST(EpicCatalogo, TitulosYUrlsDeImagen) {
  // Question marks go, runs of spaces become one and the ends are trimmed, but the opening "¿"
  // stays.
  EXPECT_EQ(normalizar_titulo_epic("  ¿Qué?  es   esto? "), "¿Qué es esto");
  EXPECT_EQ(normalizar_titulo_epic("???"), "");
  struct Caso {
    std::string_view url, esperada;
  };
  // Size parameters are added to a cdn1 URL that has a path and no query. One that already has a
  // query, another host and a bare host come back unchanged.
  const Caso casos[] = {
      {"https://cdn1.epicgames.com/x.jpg", "https://cdn1.epicgames.com/x.jpg?h=900&quality=high&resize=1&w=1600"},
      {"https://cdn1.epicgames.com/x.jpg?w=1", "https://cdn1.epicgames.com/x.jpg?w=1"},
      {"https://cdn2.epicgames.com/x.jpg", "https://cdn2.epicgames.com/x.jpg"},
      {"https://cdn1.epicgames.com", "https://cdn1.epicgames.com"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(url_imagen_epic(c.url, 1600, 900), c.esperada) << c.url;
}

// Two Heroic folders with a legendary_library.json each, with modification times set by the test.
struct CasaCatalogo {
  // Declared first, because the variables and both paths below are built from it.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_CONFIG_HOME", std::nullopt};
  prueba::Variable datos{"ProgramData", std::nullopt};
  fs::path flatpak = prueba::heroic_flatpak(casa.ruta()) / "store_cache/legendary_library.json";
  fs::path nativo = prueba::heroic_nativo(casa.ruta()) / "store_cache/legendary_library.json";

  CasaCatalogo() {
    prueba::carpeta_heroic(prueba::heroic_flatpak(casa.ruta()));
    prueba::carpeta_heroic(prueba::heroic_nativo(casa.ruta()));
  }
  static void escribir(const fs::path& p, const std::string& titulo, fs::file_time_type cuando) {
    escribir_archivo(p, json::compacto({{"library", {{{"app_name", "Fn"}, {"title", titulo}}}}}));
    // Set after the write, which would otherwise leave the current time on the file.
    fs::last_write_time(p, cuando);
  }
};

fs::file_time_type momento(int segundos) {
  // Far from any time another test's files may carry: the catalogue is keyed by the time alone.
  static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
  // base is static, so the same number of seconds gives exactly the same time in each call.
  // Because the cache goes by that time, a new test needs seconds that no other test here uses.
  return base + std::chrono::seconds(segundos);
}

TEST(EpicCatalogo, ElMasNuevoGanaYConTiemposIgualesElNativo) {
  CasaCatalogo c;
  CasaCatalogo::escribir(c.flatpak, "Flatpak", momento(10));
  CasaCatalogo::escribir(c.nativo, "Nativo", momento(5));
  EXPECT_EQ(ruta_catalogo_epic(), c.flatpak);
  EXPECT_EQ(juegos_epic().at(0).nombre, "Flatpak");
  // With both files at second 10 the native one is chosen; before this it was five seconds older
  // and lost.
  fs::last_write_time(c.nativo, momento(10));
  EXPECT_EQ(ruta_catalogo_epic(), c.nativo);
}

TEST(EpicCatalogo, UnAnalisisPorCambioDelArchivoYElMismoMomentoSigueEnCache) {
  CasaCatalogo c;
  CasaCatalogo::escribir(c.nativo, "Primero", momento(20));
  // Taken before the first call, so the analysis of "Primero" is included in the difference.
  const auto antes = analisis_catalogo_epic();
  EXPECT_EQ(juegos_epic().at(0).nombre, "Primero");
  EXPECT_TRUE(arte_epic("Fn"));
  EXPECT_FALSE(arte_epic("Otro"));
  (void)juegos_epic();
  // Two calls to juegos_epic and two to arte_epic share a single analysis.
  EXPECT_EQ(analisis_catalogo_epic() - antes, 1u);
  // Replaced by a file of the same modification time: the cached catalogue stays.
  CasaCatalogo::escribir(c.nativo, "Reemplazo", momento(20));
  EXPECT_EQ(juegos_epic().at(0).nombre, "Primero");
  EXPECT_EQ(analisis_catalogo_epic() - antes, 1u);
  // Moving the time by one second is enough for the new title to be read; the content was already
  // there.
  fs::last_write_time(c.nativo, momento(21));
  EXPECT_EQ(juegos_epic().at(0).nombre, "Reemplazo");
  EXPECT_EQ(analisis_catalogo_epic() - antes, 2u);
}

TEST(EpicCatalogo, SinHeroicNiProgramDataNoHayNada) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable datos("ProgramData", std::nullopt);
  EXPECT_FALSE(ruta_catalogo_epic());
  EXPECT_FALSE(arte_epic("Fn"));
  EXPECT_TRUE(juegos_epic().empty());
}

TEST(EpicCatalogo, CatcacheDeProgramData) {
  prueba::CarpetaTemporal t;
  prueba::Variable home("HOME", std::nullopt);
  prueba::Variable datos("ProgramData", t.ruta().string());
  // The backslashes are part of one long name directly inside ProgramData's folder, not separators
  // between folders.
  const auto ruta = t / "Epic\\EpicGamesLauncher\\Data\\Catalog\\catcache.bin";
  EXPECT_EQ(ruta_catalogo_epic(), ruta);  // named even while it does not exist
  escribir_archivo(ruta, en_lineas(base64(json::compacto(json::Valor::array({item("Cc", "Catcache")}))), 76));
  // A time of its own keeps the catalogue cached by an earlier test from being returned here.
  fs::last_write_time(ruta, momento(40));
  const auto l = juegos_epic();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, "epic:Cc");
  // The catalogue says what is owned, not what is installed: with no manifest the game is listed
  // as not installed and its link is Heroic's instead of the Epic launcher's.
  EXPECT_FALSE(l[0].instalado);
  EXPECT_EQ(std::get<Enlace>(l[0].lanzador).uri, "heroic://ping");
}

}  // namespace
}  // namespace zidivur::tiendas
