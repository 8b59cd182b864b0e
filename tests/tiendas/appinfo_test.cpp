/*
 * Checks the reading of Steam's appinfo.vdf, first as bytes and then as a cached file. The format
 * tests build files with EscritorAppinfo, parse them with datos_de_appinfo and compare the map
 * with expected values or with the short text of forma; cut and altered files go through
 * parsear_justo. The later tests lay out a Steam folder and read it through datos_app_steam,
 * leer_appinfo_vdf and arte_local_steam. The parse is kept for the whole process by Steam root and
 * modification time, so the tests set file times by hand and use temporary roots of their own.
 */
#include "tiendas/appinfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <ostream>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "escritor_appinfo.h"
#include "tiendas/steam.h"

namespace zidivur::tiendas {

// Readable failures instead of byte dumps.
void PrintTo(const ArteSteam& a, std::ostream* os) {
  *os << "{" << a.portada << " | " << a.fondo << "}";
}

namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;
using prueba::cadena;
using prueba::crudo;
using prueba::entero;
using prueba::EscritorAppinfo;
using prueba::le32;
using prueba::le64;
using prueba::objeto;

// The first byte of the file sets the version. Below, records of 0x29 name their keys by index
// into a string table, while 0x27 and 0x28 carry the key text in place.
constexpr std::uint8_t versiones[] = {0x27, 0x28, 0x29};

// The parse of bytes held in a heap block of exactly their size, so that AddressSanitizer reports a read
// of even one byte past the end (a std::string keeps a terminator there and would hide it).
std::optional<MapaAppinfo> parsear_justo(std::string_view bytes) {
  auto bloque = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), bloque.get());
  // The block is gone once this returns, so the map may hold nothing that points into the bytes.
  return datos_de_appinfo(std::string_view(bloque.get(), bytes.size()));
}

// A record written back in one line, naming only what it holds, so that expectations stay short.
std::string forma(const DatosApp& d) {
  std::string r;
  // Adds name=value, with a space before it unless it is the first; a missing value adds nothing,
  // so an app without data comes out as an empty string.
  const auto campo = [&](const char* nombre, const std::optional<std::string>& valor) {
    if (valor)
      r += (r.empty() ? "" : " ") + std::string(nombre) + "=" + *valor;
  };
  // Plain strings count as missing when empty. capsula and heroe are optional already, so one that
  // is present but empty would still show as capsula= and be noticed.
  const auto si_hay = [](const std::string& v) { return v.empty() ? std::nullopt : std::optional(v); };
  std::string exes, reglas;
  for (const auto& e : d.exes)
    exes += (exes.empty() ? "" : ",") + e;
  for (const auto& g : d.reglas)
    reglas += "(" + g.raiz + "|" + g.ruta + "|" + (g.windows ? "windows" : "otra") + ")";
  campo("fecha", d.fecha ? std::optional(std::to_string(*d.fecha)) : std::nullopt);
  campo("tipo", si_hay(d.tipo));
  campo("nombre", si_hay(d.nombre));
  campo("carpeta", si_hay(d.carpeta));
  campo("capsula", d.capsula);
  campo("heroe", d.heroe);
  campo("exes", si_hay(exes));
  campo("reglas", si_hay(reglas));
  return r;
}

// The whole map in the same form, by app id.
std::string forma(const MapaAppinfo& apps) {
  // Sorting by id makes the text independent of the order in which the map is walked.
  std::map<std::uint32_t, const DatosApp*> ordenadas;
  for (const auto& [id, d] : apps)
    ordenadas[id] = &d;
  std::string r;
  for (const auto& [id, d] : ordenadas)
    r += std::to_string(id) + "{" + forma(*d) + "}";
  return r;
}

// An app with something in every place the reader looks, and traps around them: skipped items whose
// payloads hold end bytes, so a wrong width for any type shifts everything after it.
prueba::ItemKv app_completa(const std::string& nombre) {
  // The trap payloads are four bytes for 0x03, 0x04 and 0x06, eight for 0x07 and 0x0A, and for
  // 0x05 a text of eight bytes with its closing zero. Taking four bytes of 0x07, for instance,
  // would leave four 0x08 to be read as end bytes; common would close early and the name after
  // them would be lost.
  return objeto("appinfo",
                {
                    entero("appid", 10),
                    objeto("common",
                           {
                               crudo(0x03, "f3", "\x08\x08\x08\x08"),
                               crudo(0x04, "f4", "\x08\x08\x08\x08"),
                               crudo(0x05, "f5", std::string("\x08 ancho\0", 8)),
                               crudo(0x06, "f6", "\x08\x08\x08\x08"),
                               crudo(0x07, "f7", std::string(8, '\x08')),
                               crudo(0x0A, "fa", std::string(8, '\x08')),
                               cadena("name", nombre),
                               cadena("type", "Game"),
                               cadena("steam_release_date", "1600000000"),
                               entero("original_release_date", 1500000000),
                               objeto("library_assets_full",
                                      {
                                          objeto("library_capsule", {objeto("image", {cadena("english", "cap.jpg")}),
                                                                     objeto("image2x", {cadena("english", "cap2x.jpg")})}),
                                          objeto("library_hero", {objeto("image", {cadena("english", "hero.jpg")})}),
                                      }),
                           }),
                    objeto("config",
                           {
                               cadena("installdir", "Juego"),
                               objeto("launch",
                                      {
                                          objeto("0", {cadena("executable", "bin\\Juego.EXE"), cadena("type", "default")}),
                                          objeto("1", {cadena("executable", "tools/launcher.sh")}),
                                      }),
                           }),
                    objeto("ufs",
                           {objeto("savefiles",
                                   {
                                       objeto("0", {cadena("root", "WinMyDocuments"), cadena("path", "Juego/Saves"),
                                                    objeto("platforms", {cadena("1", "Windows")})}),
                                       objeto("1", {cadena("root", "LinuxHome"), cadena("path", ".juego"),
                                                    objeto("platforms", {cadena("1", "Linux")})}),
                                       objeto("2", {cadena("path", "sin base")}),
                                       objeto("3", {cadena("root", "gameinstall")}),
                                   })}),
                });
}

// What app_completa has to give. The original release date wins over Steam's, the double-size
// cover over the plain one, and launcher.sh is no .exe. The rule without a root is dropped;
// gameinstall has neither path nor platforms, so its path is empty and it applies to Windows.
DatosApp datos_completos(const std::string& nombre) {
  return {
      .fecha = 1500000000,
      .tipo = "Game",
      .nombre = nombre,
      .carpeta = "Juego",
      .capsula = "cap2x.jpg",
      .heroe = "hero.jpg",
      .exes = {"juego.exe"},
      .reglas = {{"WinMyDocuments", "Juego/Saves", true}, {"LinuxHome", ".juego", false}, {"gameinstall", "", true}},
  };
}

TEST(AppinfoFormato, LasTresVersionesYLosDosFinesDanLosMismosDatos) {
  struct Caso {
    std::uint8_t version;
    std::uint8_t fin;
  };
  const Caso casos[] = {{0x27, 0x08}, {0x28, 0x08}, {0x29, 0x08}, {0x27, 0x0B}, {0x29, 0x0B}};
  for (const auto& c : casos) {
    const auto bytes = EscritorAppinfo(c.version).fin_de_objeto(c.fin).app(10, app_completa("Juego")).bytes();
    const auto apps = datos_de_appinfo(bytes);
    ASSERT_TRUE(apps) << int(c.version);
    EXPECT_EQ(*apps, (MapaAppinfo{{10, datos_completos("Juego")}})) << int(c.version) << " " << int(c.fin);
  }
}

TEST(AppinfoFormato, CadaValorSeTomaSoloDeSuSitio) {
  // These four helpers put their items in the one place a kind of value is read from, with nothing
  // else in the app, so anything in the expected text comes from there.
  const auto imagenes = [](std::vector<prueba::ItemKv> capsula) {
    return objeto("appinfo", {objeto("common", {objeto("library_assets_full",
                                                        {objeto("library_capsule", std::move(capsula))})})});
  };
  const auto lanzar = [](std::vector<prueba::ItemKv> entradas) {
    return objeto("appinfo", {objeto("config", {objeto("launch", std::move(entradas))})});
  };
  const auto comun = [](std::vector<prueba::ItemKv> items) {
    return objeto("appinfo", {objeto("common", std::move(items))});
  };
  // Holds a single save rule. Its platforms decide whether it is for Windows, and a rule that
  // lists none is.
  const auto nube = [](std::vector<prueba::ItemKv> regla) {
    return objeto("appinfo", {objeto("ufs", {objeto("savefiles", {objeto("0", std::move(regla))})})});
  };
  struct Caso {
    const char* que;
    prueba::ItemKv app;
    const char* esperado;
  };
  // In the executables case the keys sort as text, 10 before 2, so run.exe comes first. Key 2
  // gives game.exe from a backslash path, key 3 repeats it, and start.sh and game.exe.bak do not
  // end in .exe. Among the dates, 18446744073709551616 is 2 to the 64th, one more than 64 bits
  // hold.
  const Caso casos[] = {
      {"English wins wherever it comes",
       imagenes({objeto("image", {cadena("french", "fr.jpg"), cadena("english", "en.jpg"), cadena("german", "de.jpg")})}),
       "capsula=en.jpg"},
      {"without English the first language stays",
       imagenes({objeto("image", {cadena("french", "fr.jpg"), cadena("german", "de.jpg")})}),
       "capsula=fr.jpg"},
      {"the plain cover serves when there is no double-size one",
       imagenes({objeto("image", {cadena("english", "1x.jpg")})}),
       "capsula=1x.jpg"},
      {"the double-size background serves when there is no plain one",
       objeto("appinfo", {objeto("common", {objeto("library_assets_full",
                                                   {objeto("library_hero", {objeto("image2x", {cadena("english", "h2.jpg")})})})})}),
       "heroe=h2.jpg"},
      {"other image sizes are not covers",
       imagenes({objeto("image3x", {cadena("english", "3x.jpg")})}),
       ""},
      {"executables: file name only, lower case, trimmed, by key in byte order, repeats once",
       lanzar({
           objeto("2", {cadena("executable", "C:\\Games\\Sub\\GAME.EXE")}),
           objeto("10", {cadena("executable", "x/ Run.Exe ")}),
           objeto("3", {cadena("executable", "game.exe")}),
           objeto("4", {cadena("executable", "start.sh")}),
           objeto("5", {cadena("executable", "game.exe.bak")}),
       }),
       "exes=run.exe,game.exe"},
      {"a common key shaped like a launch entry is only a date's key, never an executable",
       comun({cadena("exe:zrelease_date", "NOT AN EXE"), entero("exe:arelease_date", 3)}),
       ""},
      {"a launch entry's key shaped like a date is only an executable",
       lanzar({objeto("steam_release_date", {cadena("executable", "9.exe")})}),
       "exes=9.exe"},
      {"an install folder that leaves steamapps/common is no folder",
       objeto("appinfo", {objeto("config", {cadena("installdir", "../../.ssh")})}),
       ""},
      {"an absolute install folder is no folder",
       objeto("appinfo", {objeto("config", {cadena("installdir", "/etc")})}),
       ""},
      {"a release date as an integer counts like one as text",
       comun({entero("original_release_date", 5)}),
       "fecha=5"},
      {"a zero original date gives way to Steam's",
       comun({cadena("original_release_date", "0"), cadena("steam_release_date", "7")}),
       "fecha=7"},
      {"a plus sign is allowed",
       comun({cadena("steam_release_date", "+9")}),
       "fecha=9"},
      {"dates that are not plain numbers are no date",
       comun({cadena("original_release_date", "12a"), cadena("steam_release_date", "-3")}),
       ""},
      {"a date past 64 bits is no date",
       comun({cadena("steam_release_date", "18446744073709551616")}),
       ""},
      {"keys are exact, and only their own level counts",
       objeto("appinfo", {cadena("name", "arriba"), objeto("Common", {cadena("name", "mayúscula")}),
                          objeto("common", {cadena("Name", "x"), cadena("installdir", "no"), objeto("hondo", {cadena("name", "abajo")})})}),
       ""},
      {"the top object's key is whatever Steam wrote",
       objeto("otra", {objeto("common", {cadena("name", "N"), cadena("type", "demo")}), objeto("config", {cadena("installdir", "C")})}),
       "tipo=demo nombre=N carpeta=C"},
      {"a rule for another platform does not apply to Windows",
       nube({cadena("root", "r"), objeto("platforms", {cadena("1", "MacOS")})}),
       "reglas=(r||otra)"},
      {"a rule for all platforms applies to Windows",
       nube({cadena("root", "r"), cadena("path", "p"), objeto("platforms", {cadena("1", "Linux"), cadena("2", "ALL")})}),
       "reglas=(r|p|windows)"},
      {"a rule without a root is dropped, and so is an empty one",
       objeto("appinfo", {objeto("ufs", {objeto("savefiles", {objeto("0", {cadena("path", "p")}), objeto("1", {}),
                                                               objeto("2", {cadena("root", "r2")})})})}),
       "reglas=(r2||windows)"},
      {"a plain platforms string counts like the list",
       nube({cadena("root", "r"), cadena("platforms", "MacOS")}),
       "reglas=(r||otra)"},
      {"values deeper than the platform list keep their own key",
       nube({objeto("a", {objeto("b", {cadena("root", "hondo")})})}),
       "reglas=(hondo||windows)"},
  };
  for (const auto& c : casos) {
    const auto apps = datos_de_appinfo(EscritorAppinfo(0x29).app(1, c.app).bytes());
    ASSERT_TRUE(apps) << c.que;
    // The app stays in the map even when nothing in it was of use: the expected text is then 1{}.
    EXPECT_EQ(forma(*apps), "1{" + std::string(c.esperado) + "}") << c.que;
  }
}

TEST(AppinfoFormato, UnaAppDanadaSeQuedaFueraSinArrastrarALasDemas) {
  for (const auto v : versiones) {
    // Far deeper than any real app; written by hand because the writer itself recurses. Index 0 is a key
    // of the table that the other apps fill.
    const std::string clave = v > 0x28 ? le32(0) : "n"s + '\0';
    std::string hondo;
    // Opens an object inside another 100000 times, each as a type byte 0 and a key.
    for (int i = 0; i < 100000; ++i)
      hondo += '\0' + clave;
    // One end byte for each open object and one more for the record itself, so the record is
    // balanced and its depth is the reason to refuse it.
    hondo += std::string(100001, '\x08');
    // App 1 holds an item of type 0x09, which the reader cannot step over, so the name after it is
    // lost with the app. App 3 is refused for its depth, yet reading goes on at app 4, since each
    // record declares its size. App 2 comes twice and the later one stays.
    const auto bytes = EscritorAppinfo(v)
                           .app(1, objeto("appinfo", {crudo(0x09, "raro", "\x01\x02"), objeto("common", {cadena("name", "uno")})}))
                           .app(2, objeto("appinfo", {objeto("common", {cadena("name", "primera")})}))
                           .app_crudo(3, hondo)
                           .app(4, objeto("appinfo", {objeto("common", {cadena("name", "cuatro")})}))
                           .app(2, objeto("appinfo", {objeto("common", {cadena("name", "segunda")})}))
                           .bytes();
    const auto apps = datos_de_appinfo(bytes);
    ASSERT_TRUE(apps) << int(v);
    EXPECT_EQ(forma(*apps), "2{nombre=segunda}4{nombre=cuatro}") << int(v);
  }
}

// Index 3 is the first past the table's three keys, and 0xFFFFFFFF is the largest an index can be.
// App 4 uses the valid index 0 for an empty object, so it is kept without data; apps 2 and 3 drop
// out and leave app 1 as it was.
TEST(AppinfoFormato, UnIndiceFueraDeLaTablaDejaFueraSoloASuApp) {
  // The writer's table holds "appinfo", "common" and "name" (indexes 0 to 2) from the app written in full.
  const auto apps = datos_de_appinfo(EscritorAppinfo(0x29)
                                         .app(1, objeto("appinfo", {objeto("common", {cadena("name", "bien")})}))
                                         .app_crudo(2, std::string("\x00", 1) + le32(0) + "\x01" + le32(3) + "x\0\x08\x08"s)
                                         .app_crudo(3, std::string("\x00", 1) + le32(0xFFFFFFFF) + "\x08\x08")
                                         .app_crudo(4, std::string("\x00", 1) + le32(0) + "\x08\x08")
                                         .bytes());
  ASSERT_TRUE(apps);
  EXPECT_EQ(forma(*apps), "1{nombre=bien}4{}");
}

TEST(AppinfoFormato, LosArchivosQueNoSirvenEnterosNoDanNada) {
  const std::string cabecera29 = std::string("\x29\x44\x56\x07", 4) + le32(1);
  const std::string sin_apps27 = std::string("\x27\x44\x56\x07", 4) + le32(1) + le32(0);
  // The apps end at byte 20: 8 of header, 8 of offset and 4 of closing id 0. An offset of 20 thus
  // points right at the table. With 22 and a table part of 5 bytes the file is 25 long, which
  // leaves 3 for a count of 4.
  const auto con_tabla = [&](std::uint64_t desplazamiento, const std::string& tabla) {
    return cabecera29 + le64(desplazamiento) + le32(0) + tabla;
  };
  // No value in apps means the file is refused as a whole, whereas 0 means it was read and holds
  // no usable app.
  struct Caso {
    const char* que;
    std::string bytes;
    std::optional<std::size_t> apps;  // how many, when the file is usable
  };
  // The offset that wraps is 2 to the 64th less 2: adding the 4 bytes of the count gives 2, which
  // a check by plain addition would accept. Declared sizes, such as 0xFFFFFFFF strings in 4 bytes
  // of text or a record of 0xFFFFFFFF bytes, have to be held against what is left of the file. A
  // record of 3 bytes is too small but can be skipped by its size, so that file stays usable.
  const Caso casos[] = {
      {"empty", "", std::nullopt},
      {"shorter than the header", sin_apps27.substr(0, 7), std::nullopt},
      {"header only", sin_apps27.substr(0, 8), std::nullopt},
      {"no apps, closed", sin_apps27, 0},
      {"a table offset without room for it", cabecera29 + le32(0), std::nullopt},
      {"an empty table right after the apps", con_tabla(20, le32(0)), 0},
      {"a table offset past the end", con_tabla(1000, le32(0)), std::nullopt},
      {"a table offset that wraps around", con_tabla(~std::uint64_t{0} - 1, le32(0)), std::nullopt},
      {"a table offset with no room for its count", con_tabla(22, le32(0) + "a"), std::nullopt},
      {"a table string without its end", con_tabla(20, le32(1) + "abc"), std::nullopt},
      {"four billion table strings declared", con_tabla(20, le32(0xFFFFFFFF) + "a\0b\0"s), std::nullopt},
      {"complete records without the closing id", EscritorAppinfo(0x28).app(1, app_completa("x")).bytes(false), std::nullopt},
      {"a record declaring four gigabytes", sin_apps27.substr(0, 8) + le32(5) + le32(0xFFFFFFFF) + std::string(80, '\x08'), std::nullopt},
      {"a record smaller than its header is left out",
       sin_apps27.substr(0, 8) + le32(5) + le32(3) + "\x08\x08\x08" + le32(0), 0},
      {"half an app id at the end", sin_apps27.substr(0, 8) + "\x01\x00", std::nullopt},
  };
  for (const auto& c : casos) {
    const auto apps = parsear_justo(c.bytes);
    EXPECT_EQ(apps.has_value(), c.apps.has_value()) << c.que;
    if (apps && c.apps) {
      EXPECT_EQ(apps->size(), *c.apps) << c.que;
    }
  }
}

TEST(AppinfoTruncado, CadaPrefijoNoDaNadaYSoloElArchivoEnteroDaSusApps) {
  for (const auto v : versiones) {
    const auto bytes = EscritorAppinfo(v).app(10, app_completa("Juego")).app(20, app_completa("Otro")).bytes();
    // Lengths run from 0 to one byte short of the whole. A cut right after the first record leaves
    // that record complete, but the closing id is missing, so app 10 must not be handed out on its
    // own.
    for (std::size_t n = 0; n < bytes.size(); ++n)
      ASSERT_FALSE(parsear_justo(std::string_view(bytes).substr(0, n))) << int(v) << " cut at " << n;
    const auto apps = parsear_justo(bytes);
    ASSERT_TRUE(apps) << int(v);
    EXPECT_EQ(*apps, (MapaAppinfo{{10, datos_completos("Juego")}, {20, datos_completos("Otro")}})) << int(v);
  }
}

TEST(AppinfoHostil, CualquierByteAlteradoSeLeeSinSalirseYDaTextoValido) {
  const auto validos = [](const DatosApp& d) {
    bool ok = texto::utf8_valido(d.tipo) && texto::utf8_valido(d.nombre) && texto::utf8_valido(d.carpeta) &&
              texto::utf8_valido(d.capsula.value_or("")) && texto::utf8_valido(d.heroe.value_or(""));
    for (const auto& e : d.exes)
      ok = ok && texto::utf8_valido(e);
    for (const auto& r : d.reglas)
      ok = ok && texto::utf8_valido(r.raiz) && texto::utf8_valido(r.ruta);
    return ok;
  };
  for (const auto v : versiones) {
    const auto original = EscritorAppinfo(v).app(10, app_completa("Juego")).bytes();
    for (std::size_t i = 0; i < original.size(); ++i) {
      // 0x00 ends a string or opens an object, 0x08 closes one, and 0xFF never occurs in valid
      // UTF-8 and can swell a length or offset it lands in.
      for (const char b : {'\x00', '\x08', '\xFF'}) {
        auto bytes = original;
        bytes[i] = b;
        const auto apps = parsear_justo(bytes);
        // Refusing the whole file is a valid outcome; the text check is for what gets accepted.
        if (!apps)
          continue;
        for (const auto& [id, d] : *apps)
          EXPECT_TRUE(validos(d)) << int(v) << " byte " << i << " = " << int(static_cast<std::uint8_t>(b));
      }
    }
  }
}

// --- The process-wide cache and its readers -----------------------------------------------------------------

struct Steam {
  prueba::CarpetaTemporal t;
  // Both paths are built from t, so t has to stay declared first.
  fs::path raiz = t / "Steam";
  fs::path archivo = raiz / "appcache" / "appinfo.vdf";

  Steam() { fs::create_directories(raiz / "appcache" / "librarycache"); }

  // Writes the file and gives it the modification time `hora`, whatever the clock says.
  void escribir(const std::string& bytes, fs::file_time_type hora) const {
    prueba::escribir(archivo, bytes);
    // The time is set last, since writing moves it.
    fs::last_write_time(archivo, hora);
  }

  void imagen(const std::string& relativa) const {
    // Parent folders are made as needed, so 20/es/library_hero.jpg works as well as a file
    // directly in the library cache.
    fs::create_directories((raiz / "appcache" / "librarycache" / relativa).parent_path());
    prueba::escribir(raiz / "appcache" / "librarycache" / relativa, "jpeg");
  }
};

// A file whose app 7 has nothing but a name. Names of equal length, such as uno and dos, give
// files of equal size, so just the modification time can show the change.
std::string con_nombre(const std::string& nombre) {
  return EscritorAppinfo(0x29).app(7, objeto("appinfo", {objeto("common", {cadena("name", nombre)})})).bytes();
}

// Asks through the process-wide cache. No value means that no record for app 7 was found, be it
// for a missing file or for one that was refused.
std::optional<std::string> nombre_de_7(const fs::path& raiz) {
  const auto d = datos_app_steam(raiz, 7);
  return d ? std::optional(d->nombre) : std::nullopt;
}

// One fixed time for the tests, a day back. As they share it, the temporary root is what keeps
// their cache entries apart.
const auto hora = fs::file_time_type::clock::now() - std::chrono::hours(24);

TEST(AppinfoCache, SeReleeSoloCuandoCambiaLaHoraAunqueSeaEnUnNanosegundo) {
  Steam s;
  s.escribir(con_nombre("uno"), hora);
  EXPECT_EQ(nombre_de_7(s.raiz), "uno");
  s.escribir(con_nombre("dos"), hora);
  EXPECT_EQ(nombre_de_7(s.raiz), "uno");  // same time: the cached parse answers
  // Comparing times in whole seconds would miss this step and still answer uno.
  fs::last_write_time(s.archivo, hora + std::chrono::nanoseconds(1));
  EXPECT_EQ(nombre_de_7(s.raiz), "dos");
  // Touched without any change of content: read again, and still right.
  fs::last_write_time(s.archivo, hora + std::chrono::seconds(1));
  EXPECT_EQ(nombre_de_7(s.raiz), "dos");
}

TEST(AppinfoCache, SinArchivoNoSeEncuentraNadaYLaCacheQuedaComoEstaba) {
  Steam s;
  s.escribir(con_nombre("uno"), hora);
  EXPECT_EQ(nombre_de_7(s.raiz), "uno");
  fs::remove(s.archivo);
  EXPECT_EQ(nombre_de_7(s.raiz), std::nullopt);
  EXPECT_EQ(fecha_salida_steam(s.raiz, 7), std::nullopt);
  // Back with other content but the old time: the old parse was kept, not thrown away.
  s.escribir(con_nombre("dos"), hora);
  EXPECT_EQ(nombre_de_7(s.raiz), "uno");
}

TEST(AppinfoCache, UnArchivoRotoNoSeVuelveALeerHastaQueCambie) {
  Steam s;
  const auto bien = con_nombre("uno");
  // Without its last byte the file is refused as a whole. The refusal is cached under that time
  // like a good parse, so the complete content goes unseen until the time moves.
  s.escribir(bien.substr(0, bien.size() - 1), hora);
  EXPECT_EQ(nombre_de_7(s.raiz), std::nullopt);
  s.escribir(bien, hora);
  EXPECT_EQ(nombre_de_7(s.raiz), std::nullopt);
  fs::last_write_time(s.archivo, hora + std::chrono::seconds(1));
  EXPECT_EQ(nombre_de_7(s.raiz), "uno");
}

TEST(AppinfoCache, CadaRaizTieneSuArchivoAunqueCoincidaLaHora) {
  Steam a, b;
  a.escribir(con_nombre("de a"), hora);
  b.escribir(con_nombre("de b"), hora);
  EXPECT_EQ(nombre_de_7(a.raiz), "de a");
  EXPECT_EQ(nombre_de_7(b.raiz), "de b");
}

TEST(AppinfoBiblioteca, DaLosJuegosConNombreDeLaCacheDeBiblioteca) {
  Steam s;
  const auto app = [](const std::string& tipo, const std::string& nombre) {
    return objeto("appinfo", {objeto("common", {cadena("type", tipo), cadena("name", nombre)})});
  };
  // Names are trimmed and the type is compared without regard to case, so Portal and Dos count.
  // App 30 is a tool, the name of 40 is blank once the wide space U+3000 is trimmed as well, and
  // 70 has no folder in the library cache.
  s.escribir(EscritorAppinfo(0x29)
                 .app(10, app("Game", "  Portal \t"))
                 .app(20, app("game", "Dos"))
                 .app(30, app("Tool", "Herramienta"))
                 .app(40, app("GAME", " \u3000 "))
                 .app(60, app("gAmE", "Sesenta"))
                 .app(70, app("game", "Sin carpeta"))
                 .bytes(),
             hora);
  // Folder names are parsed as 32-bit numbers and a plus sign is allowed, so app 60 comes in
  // through +60. 4294967296 is one more than 32 bits hold, abc is no number, and 50 has no record.
  for (const auto* carpeta : {"10", "20", "30", "40", "50", "+60", "abc", "4294967296"})
    fs::create_directories(s.raiz / "appcache" / "librarycache" / carpeta);
  s.imagen("header_20.jpg");  // an image lying in the folder itself
  auto juegos = leer_appinfo_vdf(s.raiz);
  std::ranges::sort(juegos);  // the folder's own order is whatever the file system gives
  EXPECT_EQ(juegos, (std::vector<std::pair<std::uint32_t, std::string>>{{10, "Portal"}, {20, "Dos"}, {60, "Sesenta"}}));
}

TEST(AppinfoBiblioteca, SinCarpetaOSinArchivoNoHayJuegos) {
  Steam sin_archivo;
  fs::create_directories(sin_archivo.raiz / "appcache" / "librarycache" / "7");
  EXPECT_TRUE(leer_appinfo_vdf(sin_archivo.raiz).empty());

  Steam sin_carpeta;
  sin_carpeta.escribir(con_nombre("juego"), hora);
  fs::remove_all(sin_carpeta.raiz / "appcache" / "librarycache");
  EXPECT_TRUE(leer_appinfo_vdf(sin_carpeta.raiz).empty());
}

TEST(AppinfoArte, LasImagenesDelRegistroGananYLasDemasSalenDeLaCacheODelServidor) {
  Steam s;
  const auto imagenes = [](std::vector<prueba::ItemKv> assets) {
    return objeto("appinfo", {objeto("common", {objeto("library_assets_full", std::move(assets))})});
  };
  s.escribir(EscritorAppinfo(0x29)
                 .app(10, imagenes({objeto("library_capsule", {objeto("image", {cadena("english", "cap.jpg")})}),
                                    objeto("library_hero", {objeto("image", {cadena("english", "hero.jpg")})})}))
                 .app(20, imagenes({objeto("library_capsule", {objeto("image", {cadena("english", "c20.jpg")})})}))
                 .bytes(),
             hora);
  // App 10 has local images of both kinds, 20 just the background and 30 just a cover in a
  // subfolder; abc is no number, so no record can answer for it.
  s.imagen("10/library_600x900.jpg");
  s.imagen("10/library_hero.jpg");
  s.imagen("20/library_hero.jpg");
  s.imagen("30/es/library_600x900.jpg");
  s.imagen("abc/library_600x900.jpg");
  s.imagen("abc/library_hero.jpg");

  const std::string activos = "https://shared.akamai.steamstatic.com/store_item_assets/steam/apps/";
  const std::string aplicaciones = "https://cdn.akamai.steamstatic.com/steam/apps/";
  struct Caso {
    const char* app;
    ArteSteam esperado;
  };
  // The choice is made for each image by itself: the record's file, else a local one, else the
  // fixed name on the server. App 20 takes its cover from the record and its background from the
  // local cache, and 30 a local cover and the server's background. +10 is read as 10, also in the
  // address.
  const Caso casos[] = {
      // The record's images win even over local files.
      {"10", {activos + "10/cap.jpg", activos + "10/hero.jpg"}},
      {"+10", {activos + "10/cap.jpg", activos + "10/hero.jpg"}},
      {"20", {activos + "20/c20.jpg", "steamcache://localhost/20/library_hero.jpg"}},
      // No record: a cover found in a subfolder is still addressed by app and file only.
      {"30", {"steamcache://localhost/30/library_600x900.jpg", aplicaciones + "30/library_hero.jpg"}},
      {"abc", {"steamcache://localhost/abc/library_600x900.jpg", "steamcache://localhost/abc/library_hero.jpg"}},
  };
  std::vector<std::string> apps;
  std::vector<ArteSteam> esperados;
  for (const auto& c : casos) {
    EXPECT_EQ(arte_local_steam(s.raiz, c.app), c.esperado) << c.app;
    apps.push_back(c.app);
    esperados.push_back(c.esperado);
  }
  // The whole list at once gives the same images, in the list's order.
  EXPECT_EQ(arte_local_steam(s.raiz, apps), esperados);
  // With the order turned round, an answer that depended on position or on an earlier app would
  // show.
  std::ranges::reverse(apps);
  std::ranges::reverse(esperados);
  EXPECT_EQ(arte_local_steam(s.raiz, apps), esperados);

  // The parse of this file is cached, yet without the file its images no longer count and the
  // local ones take over.
  fs::remove(s.archivo);
  EXPECT_EQ(arte_local_steam(s.raiz, "10"), (ArteSteam{"steamcache://localhost/10/library_600x900.jpg",
                                                       "steamcache://localhost/10/library_hero.jpg"}));
}

TEST(AppinfoArte, LaCacheDeBibliotecaPrefiereElArchivoDirectoAlDeUnaSubcarpeta) {
  Steam s;
  s.imagen("10/library_600x900.jpg");
  s.imagen("10/es/library_600x900.jpg");
  EXPECT_EQ(carpeta_librarycache(s.raiz, "10", "library_600x900.jpg"),
            s.raiz / "appcache/librarycache/10/library_600x900.jpg");
  // The list's lookup follows the same rule: the direct file, else a subfolder's, else Steam's servers; a
  // folder or a link named like the image is no image.
  s.imagen("20/es/library_hero.jpg");
  fs::create_directories(s.raiz / "appcache/librarycache/30/library_600x900.jpg");
  fs::create_directories(s.raiz / "appcache/librarycache/40/x");
  fs::create_symlink(s.raiz / "appcache/librarycache/20/es/library_hero.jpg",
                     s.raiz / "appcache/librarycache/40/x/library_hero.jpg");
  // This link leads nowhere, so app 40 gets its cover from the server; the link in 40/x leads to a
  // real file and gives it a local background.
  fs::create_symlink(s.raiz / "no-existe.jpg", s.raiz / "appcache/librarycache/40/library_600x900.jpg");
  const auto arte = arte_local_steam(s.raiz, std::vector<std::string>{"10", "20", "30", "40", "50"});
  ASSERT_EQ(arte.size(), 5u);
  const std::string local = "steamcache://localhost/";
  const std::string aplicaciones = "https://cdn.akamai.steamstatic.com/steam/apps/";
  EXPECT_EQ(arte[0].portada, local + "10/library_600x900.jpg");
  EXPECT_EQ(arte[1].fondo, local + "20/library_hero.jpg");
  EXPECT_EQ(arte[2].portada, aplicaciones + "30/library_600x900.jpg");
  EXPECT_EQ(arte[3], (ArteSteam{aplicaciones + "40/library_600x900.jpg", local + "40/library_hero.jpg"}));
  EXPECT_EQ(arte[4], (ArteSteam{aplicaciones + "50/library_600x900.jpg", aplicaciones + "50/library_hero.jpg"}));
  for (std::size_t i = 0; i < arte.size(); ++i)
    EXPECT_EQ(arte[i], arte_local_steam(s.raiz, std::to_string(10 * (i + 1)))) << i;
}

// A scan takes what an earlier one found in the library cache only while the folders it looked into are the
// same: each answer is checked against the plain lookup as folders change between scans.
TEST(AppinfoArte, LoEncontradoAntesSeTomaMientrasLasCarpetasNoCambian) {
  Steam s;
  const auto cache = s.raiz / "appcache/librarycache";
  s.imagen("10/library_600x900.jpg");
  s.imagen("10/library_hero.jpg");
  s.imagen("20/es/library_600x900.jpg");
  fs::create_directories(cache / "40/library_600x900.jpg");
  s.imagen("60/a/otra.jpg");
  s.imagen("60/b/library_hero.jpg");
  const std::vector<std::string> apps = {"10", "20", "30", "40", "50", "60"};
  // Each scan makes a new CacheBibliotecaSteam, so whatever saves work between scans has to
  // outlive the object. carpeta_librarycache gives the answer each lookup has to match.
  const auto escanear = [&] {
    CacheBibliotecaSteam c(s.raiz);
    for (const auto& app : apps)
      for (const auto* archivo : {"library_600x900.jpg", "library_hero.jpg"})
        EXPECT_EQ(c.hay(app, archivo), carpeta_librarycache(s.raiz, app, archivo).has_value()) << app << archivo;
  };
  // Written moments ago: seen from ten seconds later, the folders have settled.
  reloj::RelojFalso reloj(reloj::Sistema(std::chrono::system_clock::now()) + std::chrono::seconds(10));
  escanear();
  // The count of folder listings has to stand still over the next scan, which shows that it took
  // what this one found.
  const auto listados = listados_librarycache();
  escanear();
  EXPECT_EQ(listados_librarycache(), listados);

  // The changes differ in kind: an image added to a folder or removed from it, a folder giving way
  // to a file of the same name, the image turning up in a second subfolder, and a link.
  s.imagen("20/es/library_hero.jpg");
  fs::remove(cache / "10/library_hero.jpg");
  fs::remove(cache / "40/library_600x900.jpg");
  s.imagen("40/library_600x900.jpg");
  s.imagen("60/a/library_hero.jpg");
  s.imagen("30/x/destino.jpg");
  fs::create_symlink(cache / "30/x/destino.jpg", cache / "30/x/library_hero.jpg");
  escanear();
  EXPECT_EQ(listados_librarycache(), listados + 6);  // 10, 20, 40, 60 and twice 30: a link is never kept
  // The link itself stays, but with its target gone app 30 has no background any more, and the
  // scan must not answer from before.
  fs::remove(cache / "30/x/destino.jpg");
  escanear();

  // Folders changed less than two seconds before the scan (here all of them) are looked at again every time.
  reloj.avanzar(-std::chrono::seconds(9));
  // The clock now stands one second ahead instead of ten, so folders written during this test look
  // younger than two seconds.
  fs::remove(cache / "20/es/library_600x900.jpg");
  escanear();
  const auto despues = listados_librarycache();
  escanear();
  // Five app folders exist, 10, 20, 30, 40 and 60, and each is listed at least once more; 50 has
  // none.
  EXPECT_GE(listados_librarycache(), despues + 5);
}

}  // namespace
}  // namespace zidivur::tiendas
