#include "tiendas/heroic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../nucleo/temporal.h"
#include "nucleo/ajenos.h"
#include "casa_tiendas.h"
#include "tiendas/epic.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using prueba::escribir_archivo;

const Juego* buscar(const std::vector<Juego>& l, std::string_view id) {
  const auto it = std::find_if(l.begin(), l.end(), [&](const Juego& j) { return j.id == id; });
  return it == l.end() ? nullptr : &*it;
}

// A home with both Heroic folders and every back end, each case of the installed and owned lists in it.
struct CasaHeroic {
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_CONFIG_HOME", std::nullopt};
  prueba::Variable datos{"ProgramData", std::nullopt};
  fs::path flatpak = prueba::heroic_flatpak(casa.ruta());
  fs::path nativo = prueba::heroic_nativo(casa.ruta());

  CasaHeroic() {
    prueba::carpeta_heroic(flatpak);
    prueba::carpeta_heroic(nativo);
    // The same Epic title in both folders, told apart by its name.
    escribir_archivo(flatpak / "legendaryConfig/legendary/installed.json",
                     json::compacto({
                         {"Hades", {{"title", "Hades (Flatpak)"}, {"install_path", "/j/hades"}, {"install_size", 7}}},
                         {"Dlc1", {{"title", "DLC"}, {"is_dlc", true}}},
                         {"DlcTexto", {{"title", "No es DLC"}, {"is_dlc", "true"}}},
                         {"SinTitulo", {{"install_size", 0}}},
                         {"A&B", {{"title", "A y B"}}},
                     }));
    escribir_archivo(nativo / "legendaryConfig/legendary/installed.json",
                     json::compacto({{"Hades", {{"title", "Hades (nativo)"}}}}));
    escribir_archivo(flatpak / "gog_store/installed.json",
                     json::compacto({{"installed",
                                      {
                                          {{"appName", "111"}, {"install_path", "/j/Celeste"}},
                                          {{"appName", "222"}, {"install_path", "/j/Carpeta Ori/"}},
                                          {{"appName", "333"}},
                                          {{"appName", "444"}, {"is_dlc", true}},
                                          {{"appName", 555}},
                                      }}}));
    prueba::store_cache(
        flatpak, "gog_library.json",
        {
            prueba::elemento_cache("111", "Celeste", true, "https://img/steamgriddb/c.jpg", "https://img/c-fondo.jpg"),
            prueba::elemento_cache("900", "  Owned  ", false, "https://img/o.jpg"),
            prueba::elemento_cache("gog-redist", "Redist", false),
            {{"app_name", "901"}, {"title", "DLC no"}, {"install", {{"is_dlc", true}}}},
            {{"app_name", "902"},
             {"title", "Cover"},
             {"art_cover", "https://img/cover.jpg"},
             {"art_square", "http://x"}},
        });
    escribir_archivo(flatpak / "nile_config/nile/installed.json",
                     json::compacto(json::Valor::array({{{"id", "amzn1"}, {"path", "/j/Nile"}}})));
    prueba::store_cache(flatpak, "nile_library.json",
                        json::Valor::array({prueba::elemento_cache("amzn2", "Amazon owned", false)}));
    // Side-loaded: recorded in other letter case than on disk, a Linux program, a missing file.
    fs::create_directories(casa / "Juegos/Mi Juego");
    escribir_archivo(casa / "Juegos/Mi Juego/Juego.EXE", "x");
    escribir_archivo(casa / "Juegos/nativo.sh", "x");
    escribir_archivo(
        flatpak / "sideload_apps/library.json",
        json::compacto({{"games",
                         {
                             {{"app_name", "sl1"},
                              {"title", "Suelto"},
                              {"install", {{"executable", (casa / "juegos/mi juego/juego.exe").string()}}}},
                             {{"app_name", "sl2"},
                              {"title", "Nativo"},
                              {"install", {{"executable", (casa / "Juegos/nativo.sh").string()}}}},
                             {{"app_name", "sl3"},
                              {"title", "Falta"},
                              {"install", {{"executable", (casa / "Juegos/no.exe").string()}}}},
                             {{"app_name", "sl4"},
                              {"title", "Desinstalado"},
                              {"is_installed", false},
                              {"install", {{"executable", (casa / "Juegos/Mi Juego/Juego.EXE").string()}}}},
                         }}}));
  }
};

TEST(Heroic, LasCarpetasVanFlatpakPrimeroYXdgTalCual) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_CONFIG_HOME", (casa / "otra").string());
  prueba::carpeta_heroic(casa / "otra/heroic");
  prueba::carpeta_heroic(prueba::heroic_flatpak(casa.ruta()));
  prueba::carpeta_heroic(prueba::heroic_nativo(casa.ruta()));  // not looked at: XDG_CONFIG_HOME is set
  EXPECT_EQ(carpeta_config_heroic(),
            (std::vector<fs::path>{prueba::heroic_flatpak(casa.ruta()), casa / "otra/heroic"}));
  prueba::Variable sin_home("HOME", std::nullopt);
  EXPECT_TRUE(carpeta_config_heroic().empty());
}

TEST(Heroic, CadaCasoDeLosInstalados) {
  CasaHeroic c;
  const auto l = leer_juegos_heroic();
  struct Caso {
    const char* id;
    std::optional<std::string> nombre;  // nothing: not listed
  };
  const Caso casos[] = {
      {"epic:Hades", "Hades (Flatpak)"},  // the Flatpak folder wins
      {"epic:Dlc1", std::nullopt},        // is_dlc true
      {"epic:DlcTexto", "No es DLC"},     // is_dlc "true" is a text, not a DLC mark
      {"epic:SinTitulo", "SinTitulo"},    // named by its key
      {"gog:111", "Celeste"},             // from the store cache
      {"gog:222", "Carpeta Ori"},         // the install folder's name
      {"gog:333", "333"},                 // the app name
      {"gog:444", std::nullopt},          // DLC
      {"amazon:amzn1", "Nile"},           // folder name, no cache title
      {"sinlauncher:sl1", "Suelto"},      // found in other letter case
      {"sinlauncher:sl2", std::nullopt},  // not an .exe
      {"sinlauncher:sl3", std::nullopt},  // missing
      {"sinlauncher:sl4", std::nullopt},  // is_installed false
  };
  for (const auto& caso : casos) {
    const auto* j = buscar(l, caso.id);
    ASSERT_EQ(j != nullptr, caso.nombre.has_value()) << caso.id;
    if (j) {
      EXPECT_EQ(j->nombre, *caso.nombre) << caso.id;
    }
  }
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const Juego& j) { return j.id == "epic:Hades"; }), 1);
  const auto* hades = buscar(l, "epic:Hades");
  EXPECT_EQ(hades->tamano, 7u);
  EXPECT_EQ(hades->carpeta, "/j/hades");
  EXPECT_EQ(std::get<Enlace>(hades->lanzador).uri, "heroic://launch?appName=Hades&runner=legendary");
  EXPECT_FALSE(buscar(l, "epic:SinTitulo")->tamano);
  const auto* celeste = buscar(l, "gog:111");
  EXPECT_FALSE(celeste->portada);                        // a SteamGridDB cover is dropped
  EXPECT_EQ(celeste->fondo, "https://img/c-fondo.jpg");  // its background stays
  const auto* suelto = buscar(l, "sinlauncher:sl1");
  const auto exe = (c.casa / "Juegos/Mi Juego/Juego.EXE").string();
  EXPECT_EQ(suelto->lanzador, (Lanzador{Ejecutable{exe, (c.casa / "Juegos/Mi Juego").string(), {}}}));
  EXPECT_EQ(suelto->carpeta, (c.casa / "Juegos/Mi Juego").string());
}

TEST(Heroic, LaUriCodificaNombreYRunner) {
  CasaHeroic c;
  const auto l = leer_juegos_heroic();
  EXPECT_EQ(std::get<Enlace>(buscar(l, "epic:A&B")->lanzador).uri, "heroic://launch?appName=A%26B&runner=legendary");
  struct Caso {
    std::string_view entrada, salida;
  };
  for (const auto& [entrada, salida] : {Caso{"Celeste_1.0-x~", "Celeste_1.0-x~"}, Caso{"a b#c?d", "a%20b%23c%3Fd"},
                                        Caso{"ñ/", "%C3%B1%2F"}, Caso{"", ""}})
    EXPECT_EQ(codificar_uri(entrada), salida) << entrada;
}

TEST(Heroic, LosNoInstaladosSalenDeLasCachesDeGogYAmazon) {
  CasaHeroic c;
  const auto l = juegos_no_instalados_heroic();
  std::vector<std::string> ids;
  for (const auto& j : l)
    ids.push_back(j.id);
  // Never "gog-redist", never a DLC, never an installed one.
  EXPECT_EQ(ids, (std::vector<std::string>{"gog:900", "gog:902", "amazon:amzn2"}));
  const auto* owned = buscar(l, "gog:900");
  EXPECT_EQ(owned->nombre, "Owned");
  EXPECT_FALSE(owned->instalado);
  EXPECT_EQ(owned->portada, "https://img/o.jpg");
  EXPECT_EQ(std::get<Enlace>(owned->lanzador).uri, "heroic://ping");
  EXPECT_EQ(buscar(l, "gog:902")->fondo, "https://img/cover.jpg");
  EXPECT_FALSE(buscar(l, "gog:902")->portada);  // not https
}

TEST(Heroic, LegendarySueltoSeLeeCuandoHeroicNoTieneElSuyo) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home("HOME", casa.ruta().string());
  prueba::Variable xdg("XDG_CONFIG_HOME", std::nullopt);
  prueba::carpeta_heroic(prueba::heroic_nativo(casa.ruta()));
  prueba::carpeta_heroic(prueba::heroic_flatpak(casa.ruta()));
  // A Heroic list that is not an object does not hide the stand-alone one.
  escribir_archivo(prueba::heroic_flatpak(casa.ruta()) / "legendaryConfig/legendary/installed.json", "[]");
  escribir_archivo(casa / ".config/legendary/installed.json", R"({"Fortnite": {"title": "Fortnite"}})");
  // Read for each Heroic folder, listed once.
  const auto l = leer_juegos_heroic();
  ASSERT_EQ(l.size(), 1u);
  EXPECT_EQ(l[0].id, "epic:Fortnite");
}

TEST(Heroic, CadaCacheSeAnalizaUnaVezPorEscaneo) {
  CasaHeroic c;
  // Two cache files, both in the Flatpak folder (GOG, Nile); each serves the installed and the owned lists.
  LecturaHeroic lectura;
  const auto antes = analisis_store_cache();
  (void)lectura.instalados();
  (void)lectura.no_instalados();
  EXPECT_EQ(analisis_store_cache() - antes, 2u);
}

// Each scan reads the files again; a store cache whose bytes did not change is not parsed again, and any
// change of its bytes is seen even when its size and times stay as they were.
TEST(Heroic, UnaCacheSinCambiosNoSeAnalizaOtraVezYCualquierCambioSeVe) {
  CasaHeroic c;
  const auto nombres = [] {
    LecturaHeroic l;
    std::vector<std::string> r;
    for (const auto& j : l.instalados())
      r.push_back(j.id + "=" + j.nombre);
    for (const auto& j : l.no_instalados())
      r.push_back(j.id + "=" + j.nombre);
    return r;
  };
  const auto primera = nombres();
  const auto antes = analisis_store_cache();
  EXPECT_EQ(nombres(), primera);
  EXPECT_EQ(analisis_store_cache(), antes);
  // The same size and modification time, one title changed in place.
  const auto archivo = c.flatpak / "store_cache/nile_library.json";
  const auto hora = fs::last_write_time(archivo);
  auto texto = *ajenos::leer_texto(archivo);
  const auto pos = texto.find("Amazon owned");
  ASSERT_NE(pos, std::string::npos);
  texto.replace(pos, 12, "Amazon otro!");
  escribir_archivo(archivo, texto);
  fs::last_write_time(archivo, hora);
  const auto segunda = nombres();
  EXPECT_EQ(analisis_store_cache(), antes + 1);
  EXPECT_NE(std::find(segunda.begin(), segunda.end(), "amazon:amzn2=Amazon otro!"), segunda.end());
  // A file that went away gives nothing, as before.
  fs::remove(archivo);
  const auto tercera = nombres();
  EXPECT_EQ(std::find_if(tercera.begin(), tercera.end(), [](const std::string& n) { return n.starts_with("amazon:amzn2"); }),
            tercera.end());
}

TEST(Heroic, EsJuegoHeroicPorSuEnlaceOPorqueHeroicLoLista) {
  CasaHeroic c;
  const auto antes = analisis_store_cache();
  Juego enlace;
  enlace.id = "gog:nada";
  enlace.lanzador = Enlace{"heroic://ping"};
  EXPECT_TRUE(es_juego_heroic(enlace));
  Juego suelto;
  suelto.id = "sinlauncher:sl1";
  suelto.lanzador = Ejecutable{"/x.exe", "/", {}};
  EXPECT_TRUE(es_juego_heroic(suelto));
  suelto.id = "sinlauncher:otro";
  EXPECT_FALSE(es_juego_heroic(suelto));
  // An id from each list, whatever its launcher (the entry another store's reader made), and what no list has.
  const std::pair<const char*, bool> ids[] = {
      {"epic:Hades", true}, {"epic:Dlc1", false},   {"gog:111", true},     {"gog:444", false},
      {"amazon:amzn1", true}, {"amazon:amzn2", false}, {"sinlauncher:sl3", false}, {"steam:111", false},
      {"111", false},
  };
  for (const auto& [id, heroic] : ids) {
    Juego j;
    j.id = id;
    j.lanzador = Ejecutable{"/x.exe", "/", {}};
    EXPECT_EQ(es_juego_heroic(j), heroic) << id;
  }
  // The question reads the one installed list its id names, not the libraries a listing needs.
  EXPECT_EQ(analisis_store_cache(), antes);
}

TEST(Heroic, NombreDeCarpeta) {
  struct Caso {
    std::optional<std::string> ruta, nombre;
  };
  const Caso casos[] = {{"/j/Hades", "Hades"},
                        {"/j/Hades/", "Hades"},
                        {"/", std::nullopt},
                        {"/j/..", std::nullopt},
                        {std::nullopt, std::nullopt}};
  for (const auto& c : casos)
    EXPECT_EQ(nombre_de_carpeta(c.ruta), c.nombre) << c.ruta.value_or("(nada)");
}

TEST(Heroic, RutaSinMayusculas) {
  prueba::CarpetaTemporal t;
  escribir_archivo(t / "Uno/Dos/Tres.exe", "x");
  EXPECT_EQ(resolver_ruta_sin_mayusculas((t / "uno/DOS/tres.EXE").string()), t / "Uno/Dos/Tres.exe");
  EXPECT_EQ(resolver_ruta_sin_mayusculas((t / "Uno/Dos/Tres.exe").string()), t / "Uno/Dos/Tres.exe");
  // No match: the path comes back as given.
  EXPECT_EQ(resolver_ruta_sin_mayusculas((t / "uno/cuatro").string()), t / "uno/cuatro");
}

}  // namespace
}  // namespace zidivur::tiendas
