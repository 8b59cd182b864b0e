/*
 * Checks the map of downloads that estados_actualizacion builds from what Steam, Epic and Ankama
 * leave on disk, and how abrir_descargas opens a store's page. Most tests lay out a false home
 * through Casa, write the stores' own records in it and compare the whole JSON object, so an entry
 * too many fails like a missing one. Epic speeds and pauses come from samples kept between calls,
 * so that test needs its fake clock in place before the first call and its steps in the order
 * given.
 */
#include "tiendas/descargas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "../nucleo/temporal.h"
#include "casa_tiendas.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"

namespace zidivur::tiendas {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The value expected for one key: state, percentage, bytes per second and seconds left, in that
// order. Whatever is not given stays null, so the array has four places either way.
json::Valor estado(const char* e, json::Valor porcentaje = nullptr, json::Valor velocidad = nullptr,
                   json::Valor segundos = nullptr) {
  return json::Valor::array({e, porcentaje, velocidad, segundos});
}

// t must stay the first member: the variables take their values from its path, and members are
// built in the order they are declared. HOME leads to the Steam folder, ProgramData to Epic's
// records and XDG_CONFIG_HOME to Ankama's.
struct Casa {
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", t.ruta().string()};
  prueba::Variable xdg{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable datos{"ProgramData", (t / "ProgramData").string()};
  fs::path steamapps() const { return t / ".local/share/Steam/steamapps"; }
  fs::path pendientes() const { return prueba::carpeta_manifiestos(t / "ProgramData") / "Pending"; }
  // The id goes into both the file name and appid. The closing brace follows valores directly, so
  // the lines given in it must bring their own newlines.
  void manifiesto(const std::string& app, const std::string& valores) const {
    prueba::escribir_archivo(steamapps() / ("appmanifest_" + app + ".acf"),
                             "\"AppState\"\n{\n\t\"appid\"\t\t\"" + app + "\"\n" + valores + "}\n");
  }
  // An Epic record pending, and the bytes its download folder holds.
  fs::path epic(const std::string& app, json::Valor registro) const {
    const auto lugar = t / "epic" / app;
    // Set after the caller's fields, so these two win. The folder returned is not created here;
    // llenar makes it when it puts the first file there.
    registro["AppName"] = app;
    registro["InstallLocation"] = lugar.string();
    prueba::escribir_archivo(pendientes() / (app + ".item"), json::compacto(registro));
    return lugar / ".egstore/bps";
  }
};

// A file of `bytes` bytes that takes no room on disk.
void llenar(const fs::path& archivo, std::uintmax_t bytes) {
  fs::create_directories(archivo.parent_path());
  // Append mode creates a missing file and leaves an existing one as it is; resize_file needs the
  // file to be there.
  std::ofstream(archivo, std::ios::binary | std::ios::app).flush();
  fs::resize_file(archivo, bytes);
}

TEST(Descargas, ManifiestosDeSteam) {
  Casa c;
  // The four byte counters of a manifest. Staging is 0 of 0 unless the case gives it.
  const auto bytes = [](const char* a, const char* b, const char* c2 = "0", const char* d = "0") {
    return std::string("\t\"BytesToDownload\"\t\t\"") + a + "\"\n\t\"BytesDownloaded\"\t\t\"" + b +
           "\"\n\t\"BytesToStage\"\t\t\"" + c2 + "\"\n\t\"BytesStaged\"\t\t\"" + d + "\"\n";
  };
  // 250 of 1000 bytes is 25 %. Apps 10 and 20 differ in one bit of StateFlags, 1538 = 1026 + 512,
  // and that bit alone turns "actualizando" into "pausa".
  c.manifiesto("10", "\t\"StateFlags\"\t\t\"1026\"\n" + bytes("1000", "250"));
  c.manifiesto("20", "\t\"StateFlags\"\t\t\"1538\"\n" + bytes("1000", "250"));
  // 6 has the bit 2 that 4 lacks, and that is enough for "pendiente". With 0 bytes to download the
  // percentage is null rather than a division by 0. App 40, with 4 alone, gets no entry.
  c.manifiesto("30", "\t\"StateFlags\"\t\t\"6\"\n" + bytes("0", "0"));
  c.manifiesto("40", "\t\"StateFlags\"\t\t\"4\"\n" + bytes("0", "0"));
  // In these three the download (1000 of 1000) and the staging (50 of 50) are finished, so
  // UpdateResult decides. With 0, app 50 is still updating. With 6, app 60 becomes pending, as its
  // flags also hold 2, and app 70, with 1024 alone, disappears.
  c.manifiesto("50", "\t\"StateFlags\"\t\t\"1024\"\n\t\"UpdateResult\"\t\t\"0\"\n" + bytes("1000", "1000", "50", "50"));
  c.manifiesto("60", "\t\"StateFlags\"\t\t\"1026\"\n\t\"UpdateResult\"\t\t\"6\"\n" + bytes("1000", "1000", "50", "50"));
  c.manifiesto("70", "\t\"StateFlags\"\t\t\"1024\"\n\t\"UpdateResult\"\t\t\"6\"\n" + bytes("1000", "1000", "50", "50"));
  // Staging not finished: the failed result does not count yet.
  c.manifiesto("80", "\t\"StateFlags\"\t\t\"1024\"\n\t\"UpdateResult\"\t\t\"6\"\n" + bytes("1000", "1000", "50", "10"));
  // More downloaded than announced is 100; a pending update shows its percentage only above 0.
  c.manifiesto("90", "\t\"StateFlags\"\t\t\"2\"\n" + bytes("1000", "4000"));
  c.manifiesto("100", "\t\"StateFlags\"\t\t\"2\"\n" + bytes("1000", "0"));
  // Unparsable values count 0; an UpdateResult given as an object does not count.
  c.manifiesto("110", "\t\"StateFlags\"\t\t\"muchas\"\n" + bytes("1000", "250"));
  // Numbers written with an exponent or a sign are still read, so 100 % is expected; the "x" to
  // stage counts 0.
  c.manifiesto("120", "\t\"StateFlags\"\t\t\"1024\"\n\t\"UpdateResult\"\n\t{\n\t}\n" + bytes("1e3", "+1000", "x", "0"));
  // None of these three gives an entry: the first has an object as its appid, the second does not
  // end in .acf, and the third has a StateFlags byte that is not valid UTF-8.
  prueba::escribir_archivo(c.steamapps() / "appmanifest_130.acf", "\"AppState\" { \"appid\" { } \"StateFlags\" \"1024\" }");
  prueba::escribir_archivo(c.steamapps() / "appmanifest_140.vdf", "\"AppState\" { \"appid\" \"140\" \"StateFlags\" \"1024\" }");
  prueba::escribir_archivo(c.steamapps() / "appmanifest_150.acf", "\"AppState\" { \"appid\" \"150\" \"StateFlags\" \"\xff\" }");
  // The key is the library's id, the number the appid reads as; an appid that is no number gives none.
  prueba::escribir_archivo(c.steamapps() / "appmanifest_900.acf", "\"AppState\" { \"appid\" \"+900\" \"StateFlags\" \"6\" }");
  prueba::escribir_archivo(c.steamapps() / "appmanifest_160.acf", "\"AppState\" { \"appid\" \"x160\" \"StateFlags\" \"6\" }");

  const auto r = estados_actualizacion();
  // Apps 40, 70, 110, 130, 140, 150 and 160 are left out on purpose: they must have no key at all,
  // not a key with an empty state.
  const json::Valor esperado = {{"steam:10", estado("actualizando", 25.0f)},
                                {"steam:20", estado("pausa", 25.0f)},
                                {"steam:30", estado("pendiente")},
                                {"steam:50", estado("actualizando", 100.0f)},
                                {"steam:60", estado("pendiente", 100.0f)},
                                {"steam:80", estado("actualizando", 100.0f)},
                                {"steam:90", estado("pendiente", 100.0f)},
                                {"steam:100", estado("pendiente")},
                                {"steam:120", estado("actualizando", 100.0f)},
                                {"steam:900", estado("pendiente")}};
  EXPECT_TRUE(json::iguales(r, esperado)) << json::bonito(r);
  // The written form is checked too: 25.0 keeps its decimal, and unknown speed and time stay as
  // nulls so that no position shifts.
  EXPECT_EQ(json::compacto(r["steam:10"]), "[\"actualizando\",25.0,null,null]");
}

TEST(Descargas, VelocidadYPausaDeEpic) {
  Casa c;
  // The samples are dated by this clock, so 3 s or 15 s pass without waiting and the speed comes
  // out exact.
  reloj::RelojFalso reloj;
  const auto bps = c.epic("Fortnite", {{"bIsIncompleteInstall", true}, {"InstallSize", 1'000'000'000}});
  // The 60 MB in a subfolder and the 40 MB beside it are added up: 100 of 1000 MB is 10 %.
  llenar(bps / "a/chunk1", 60'000'000);
  llenar(bps / "chunk2", 40'000'000);
  // The first call has one sample: neither speed nor time left.
  EXPECT_TRUE(json::iguales(estados_actualizacion()["epic:Fortnite"], estado("instalando", 10.0f)));
  reloj.avanzar(3s);
  // 130 of 1000 MB is 13 %. The 30 MB gained in 3 s make 10,000,000 bytes per second, and the 870
  // MB left take 87 s at that speed.
  llenar(bps / "chunk3", 30'000'000);
  EXPECT_TRUE(
      json::iguales(estados_actualizacion()["epic:Fortnite"], estado("instalando", 13.0f, 10'000'000.0, 87)));
  // No growth of a mebibyte for 15 s: paused, with its percentage only.
  reloj.avanzar(15s);
  EXPECT_TRUE(json::iguales(estados_actualizacion()["epic:Fortnite"], estado("pausa", 13.0f)));
  reloj.avanzar(1s);
  // 2 MiB is more than the mebibyte of growth that counts as progress, so one call is enough to
  // leave the pause.
  llenar(bps / "chunk4", 2 * 1048576);
  const auto r = estados_actualizacion()["epic:Fortnite"];
  EXPECT_EQ(r[0], "instalando");
  EXPECT_EQ(apps_con_muestras_epic(), 1u);
  // A finished install leaves the pending folder: its samples are forgotten.
  fs::remove(c.pendientes() / "Fortnite.item");
  // This call is what drops the samples, so it must come before the count is checked.
  EXPECT_FALSE(estados_actualizacion().contains("epic:Fortnite"));
  EXPECT_EQ(apps_con_muestras_epic(), 0u);
}

TEST(Descargas, RegistrosDeEpicYReleasesDeAnkama) {
  Casa c;
  reloj::RelojFalso reloj;
  // A pending record without bIsIncompleteInstall, or with it false, reads as "actualizando"; with
  // true it is "instalando".
  c.epic("SinMarca", json::Valor::object());
  c.epic("Completa", {{"bIsIncompleteInstall", false}, {"InstallSize", 1000}});
  // A size given as text is no size, so the percentage is null. Relativo below has a numeric size
  // and no bytes counted, which gives 0.0 instead.
  c.epic("TamanoTexto", {{"bIsIncompleteInstall", true}, {"InstallSize", "1000"}});
  // A record without InstallLocation, one with another extension and one of broken JSON give no
  // entry, and none of them stops the others from being read.
  prueba::escribir_archivo(c.pendientes() / "sin_lugar.item", json::compacto({{"AppName", "SinLugar"}}));
  prueba::escribir_archivo(c.pendientes() / "otro.json", json::compacto({{"AppName", "Otro"}, {"InstallLocation", "/x"}}));
  prueba::escribir_archivo(c.pendientes() / "roto.item", "{");
  // A relative place is nobody's download folder, whatever lies below the working folder.
  prueba::escribir_archivo(c.pendientes() / "relativo.item",
                           json::compacto({{"AppName", "Relativo"}, {"InstallLocation", ""},
                                           {"bIsIncompleteInstall", true}, {"InstallSize", 10}}));
  const auto zaap = c.t / "config/zaap/repositories/production";
  // gameUid and name form the key, as in "ankama:dofus-main", and location names a folder that
  // really exists. Both are set over whatever r brings.
  const auto release = [&](const std::string& juego, const std::string& nombre, json::Valor r) {
    fs::create_directories(c.t / "j" / juego / nombre);
    r["gameUid"] = juego;
    r["name"] = nombre;
    r["location"] = (c.t / "j" / juego / nombre).string();
    prueba::escribir_archivo(zaap / juego / nombre / "release.json", json::compacto(r));
  };
  // isUpdating marks an update under way, version 1 against repositoryVersion 2 a pending one, and
  // equal versions, as in wakfu, give no entry.
  release("dofus", "main", {{"isUpdating", true}});
  release("dofus", "beta", {{"version", "1"}, {"repositoryVersion", "2"}});
  release("wakfu", "main", {{"version", "2"}, {"repositoryVersion", "2"}});

  const auto r = estados_actualizacion();
  const json::Valor esperado = {{"epic:SinMarca", estado("actualizando")},
                                {"epic:Completa", estado("actualizando")},
                                {"epic:TamanoTexto", estado("instalando")},
                                {"epic:Relativo", estado("instalando", 0.0f)},
                                {"ankama:dofus-main", estado("actualizando")},
                                {"ankama:dofus-beta", estado("pendiente")}};
  EXPECT_TRUE(json::iguales(r, esperado)) << json::bonito(r);
}

TEST(Descargas, SinTiendasNoHayEstados) {
  prueba::CarpetaTemporal t;
  prueba::Variable home("HOME", t.ruta().string());
  prueba::Variable xdg("XDG_CONFIG_HOME", std::nullopt);
  prueba::Variable datos("ProgramData", std::nullopt);
  EXPECT_EQ(estados_actualizacion(), json::Valor::object());
}

TEST(Descargas, AbrirLaPaginaDeCadaTienda) {
  Casa c;
  // Casa does not touch this variable; with it unset, a value from the machine running the tests
  // cannot change the result.
  prueba::Variable datos("XDG_DATA_HOME", std::nullopt);
  std::vector<std::string> abiertas;
  // Takes the place of the system's opener. It notes the URI before answering, so a failed opening
  // is counted too, and its failure for Epic must come back from abrir_descargas unchanged.
  const auto abridor = [&](const std::string& uri) -> Resultado<void> {
    abiertas.push_back(uri);
    if (uri.starts_with("com.epicgames"))
      return fallo("sin manejador");
    return {};
  };
  EXPECT_TRUE(abrir_descargas("steam", abridor));
  EXPECT_EQ(abrir_descargas("epic", abridor), fallo("sin manejador"));
  EXPECT_EQ(abiertas, (std::vector<std::string>{"steam://open/downloads", "com.epicgames.launcher://library"}));
  // Store names are compared exactly, so "Steam" is refused like an unknown one. Neither the
  // refusals nor Ankama reach the opener, which keeps the count at 2.
  EXPECT_EQ(abrir_descargas("gog", abridor), fallo(std::string(tr("Enlace no permitido"))));
  EXPECT_EQ(abrir_descargas("Steam", abridor), fallo(std::string(tr("Enlace no permitido"))));
  // This must run before the AppImage is written below, while there is no launcher to find.
  EXPECT_EQ(abrir_descargas("ankama", abridor), fallo(std::string(tr("No se encuentra el Ankama Launcher"))));
  EXPECT_EQ(abiertas.size(), 2u);

  // The launcher found is started as a child of its own, without arguments.
  const auto hecho = c.t / "arrancado";
  const auto programa = c.t / "Applications/Ankama-Launcher.AppImage";
  // The script writes its number of arguments to a .tmp file and then renames it, so the loop
  // below cannot find the file before its content is complete.
  prueba::escribir_archivo(programa, "#!/bin/sh\necho \"$#\" > '" + hecho.string() + ".tmp'\nmv '" + hecho.string() +
                                         ".tmp' '" + hecho.string() + "'\n");
  fs::permissions(programa, fs::perms::owner_all);
  ASSERT_TRUE(abrir_descargas("ankama", abridor));
  // The child runs at its own pace, so its file is waited for, at most 500 turns of 10 ms, or 5 s.
  for (int i = 0; i < 500 && !fs::exists(hecho); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(prueba::leer(hecho), "0\n");
}

}  // namespace
}  // namespace zidivur::tiendas
