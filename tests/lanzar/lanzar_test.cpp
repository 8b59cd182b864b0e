/*
 * Starts games through the lanzar_juego command with shell scripts in place of umu-run, Proton and
 * native programs, and checks what each script saw when it ran. The fixture moves HOME,
 * XDG_DATA_HOME and PATH to a temporary folder, registers the commands over one library and
 * installs a fake Proton. A test puts a game in that library, invokes the command and calls
 * registro(), which waits for the child's record and removes it so that the next launch leaves a
 * new one. The tests outside the fixture start no process: they cover which store links may be
 * opened and how Proton builds are ordered and named.
 */
#include "lanzar/lanzar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "lanzar/comandos.h"
#include "lanzar/proton.h"
#include "lanzar/sueltos.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::lanzar {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;
using namespace std::chrono_literals;

// A program standing in for umu-run, Proton or a game: it writes its pid, arguments, working folder and
// the variables that a launch sets, one per line, and ends at once.
void programa_registrador(const fs::path& programa, const fs::path& registro) {
  fs::create_directories(programa.parent_path());
  // The record is written to a .tmp file and then renamed, so whoever waits for it never reads
  // half of it. "${v-«sin»}" replaces a variable only when it is unset; one set to nothing gives
  // an empty value, and the Proton test relies on that difference.
  prueba::escribir(programa, "#!/bin/sh\n{\n echo \"pid=$$\"\n for a in \"$@\"; do echo \"arg=$a\"; done\n"
                             " echo \"pwd=$(pwd)\"\n"
                             " for v in WINEPREFIX PROTONPATH GAMEID STEAM_COMPAT_DATA_PATH "
                             "STEAM_COMPAT_CLIENT_INSTALL_PATH; do eval \"echo $v=\\${$v-«sin»}\"; done\n"
                             "} > \"" + registro.string() + ".tmp\"\nmv \"" + registro.string() + ".tmp\" \"" +
                             registro.string() + "\"\n");
  ::chmod(programa.c_str(), 0755);
}

// Waits for a condition that a child process brings about (bounded, so a broken launch fails the test).
bool esperar(const std::function<bool()>& listo) {
  // A thousand turns of 10 ms give the child about ten seconds, and a last look after the final
  // sleep decides the result.
  for (int i = 0; i < 1000; ++i) {
    if (listo())
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return listo();
}

// Returns what follows the first "clave=" up to the end of its line. For "pwd=/x" at the start, i
// is 0 and fin 6, so it takes 6 - 0 - 3 - 1 = 2 characters from position 4. A key that is not in
// the record gives «falta», distinct from the «sin» that the script writes for an unset variable.
std::string linea(const std::string& registro, const std::string& clave) {
  const auto i = registro.find(clave + "=");
  if (i == std::string::npos)
    return "«falta»";
  const auto fin = registro.find('\n', i);
  return registro.substr(i + clave.size() + 1, fin - i - clave.size() - 1);
}

// One entry per "arg=" line, in the order received. Since the script prints each argument on its
// own line, "dos palabras" stays whole if the launch passed it as one argument and shows up as two
// if it was split.
std::vector<std::string> argumentos(const std::string& registro) {
  std::vector<std::string> r;
  for (std::size_t i = 0; (i = registro.find("arg=", i)) != std::string::npos;) {
    const auto fin = registro.find('\n', i);
    r.push_back(registro.substr(i + 4, fin - i - 4));
    i = fin;
  }
  return r;
}

// The child is reaped: no process of that pid is left, not even a zombie.
bool sin_rastro(const std::string& pid) {
  // A finished child keeps its /proc entry until its parent waits for it, so the entry going away
  // is the proof.
  return esperar([&] { return !fs::exists("/proc/" + pid); });
}

// Gives each test a home of its own with nothing but one Proton build in it. The commands work on
// b, so a game added with poner() is visible to lanzar_juego at once.
class Lanzar : public testing::Test {
 protected:
  void SetUp() override {
    comandos::registrar_estado(b);
    registrar_comandos();
    tiendas::registrar_comandos();
    fs::create_directories(casa / "bin");
    instalar_proton("GE-Proton9-20");
  }
  void TearDown() override {
    // The commands and the registered library outlive a test, while b is a member that is
    // destroyed right after this. Both have to be forgotten first.
    comandos::olvidar_comandos();
    comandos::olvidar_estado<tiendas::Biblioteca>();
  }

  void instalar_proton(const std::string& nombre) {
    const auto carpeta = casa / ".local/share/Steam/compatibilitytools.d" / nombre;
    programa_registrador(carpeta / "proton", casa / "registro");
    prueba::escribir(carpeta / "version", "1700000000 " + nombre + "\n");
  }
  void poner(tiendas::Juego j) {
    // The guard g holds the library's lock until the function returns. A game with the same id is
    // replaced.
    auto g = b.bloquear();
    (**g)[j.id] = std::move(j);
  }
  tiendas::Juego juego_windows(const std::string& nombre) {
    // The executable has to exist on disk, because a launch whose file is missing is refused. Its
    // contents do not matter here, as the scripts never open it.
    const auto exe = casa / "Juegos" / nombre / "juego.exe";
    fs::create_directories(exe.parent_path());
    prueba::escribir(exe, "MZ");
    auto j = tiendas::juego_sin_launcher(tiendas::id_sin_launcher(exe.string()), nombre, exe);
    // The second argument contains a space on purpose, to catch a launch that joins the arguments
    // and splits them again.
    std::get<tiendas::Ejecutable>(j.lanzador).argumentos = {"-windowed", "dos palabras"};
    return j;
  }
  std::string registro() {
    // EXPECT and not ASSERT, since gtest's ASSERT macros cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(esperar([&] { return fs::exists(casa / "registro"); }));
    auto r = prueba::leer(casa / "registro");
    // Removed once read. Otherwise a second launch in the same test would find the old record and
    // pass without having started anything.
    fs::remove(casa / "registro");
    return r;
  }

  // Must stay ahead of the three variables, whose values are built from its path.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  // The test's bin goes first so that its umu-run is found, and the system folders remain because
  // the scripts need mv.
  prueba::Variable path{"PATH", (casa / "bin").string() + ":/usr/bin:/bin"};
  tiendas::Biblioteca b;
};

// The saved library is a file anyone can edit: a program that only it names starts once this run's scan has
// found the game itself.
TEST_F(Lanzar, UnProgramaQueSoloNombraLaBibliotecaGuardadaEsperaAlEscaneo) {
  programa_registrador(casa / "bin/otro", casa / "registro");
  tiendas::Juego j;
  j.id = "sinlauncher:falso";
  j.nombre = "Falso";
  j.instalado = true;
  j.lanzador = tiendas::Ejecutable{(casa / "bin/otro").string(), casa.ruta().string(), {}};
  tiendas::guardar_biblioteca(*archivos::carpeta_datos(), {j});
  // Reads the saved list into the library. From here the id is known, yet only through the file,
  // which is the state the refusal below depends on.
  ASSERT_NE(tiendas::listar_juegos_guardados(b), nullptr);
  EXPECT_EQ(invocar("lanzar_juego", {{"id", j.id}}).error(),
            "Todavía se está leyendo tu biblioteca: prueba a abrirlo en un momento");
  // A launch that should not have happened would need a moment to write its record, so the test
  // waits before checking that there is none.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(casa / "registro"));
  poner(j);  // as a scan puts it
  ASSERT_TRUE(invocar("lanzar_juego", {{"id", j.id}}));
  EXPECT_NE(registro().find("pwd=" + casa.ruta().string()), std::string::npos);
}

TEST_F(Lanzar, UnJuegoDeWindowsArrancaPorUmuRunConSuEntorno) {
  programa_registrador(casa / "bin/umu-run", casa / "registro");
  const auto j = juego_windows("Hollow Knight");
  poner(j);
  ASSERT_TRUE(invocar("lanzar_juego", {{"id", j.id}}));
  const auto r = registro();
  const auto exe = casa / "Juegos/Hollow Knight/juego.exe";
  // umu-run receives the game's executable first and then its own arguments, each one intact.
  EXPECT_EQ(argumentos(r), (std::vector<std::string>{exe.string(), "-windowed", "dos palabras"}));
  EXPECT_EQ(linea(r, "pwd"), (casa / "Juegos/Hollow Knight").string());
  EXPECT_EQ(linea(r, "WINEPREFIX"), (casa / "Games/umu/Hollow Knight").string());
  // The fixture's only build is found under Steam's folder and passed by its full path.
  EXPECT_EQ(linea(r, "PROTONPATH"), (casa / ".local/share/Steam/compatibilitytools.d/GE-Proton9-20").string());
  EXPECT_EQ(linea(r, "GAMEID"), "umu-default");
  // This variable belongs to the direct launch through Proton's script and has to be unset when
  // umu-run is used.
  EXPECT_EQ(linea(r, "STEAM_COMPAT_DATA_PATH"), "«sin»");
  EXPECT_TRUE(fs::is_directory(casa / "Games/umu/Hollow Knight"));
  EXPECT_FALSE(fs::exists(casa / "Games/umu/Hollow Knight/pfx"));  // umu keeps its prefix itself
  EXPECT_TRUE(sin_rastro(linea(r, "pid")));
}

// A game's name comes from outside and ends up as a folder name, so whatever it contains the
// prefix has to be a single folder directly inside Games/umu.
TEST_F(Lanzar, ElPrefijoNuncaSaleDeGamesUmu) {
  programa_registrador(casa / "bin/umu-run", casa / "registro");
  struct Caso {
    std::string nombre;
    std::string id;
    std::string prefijo;
  };
  // In the first row the slashes become underscores and the leading dots go, which turns
  // "../../fuera" into "_.._fuera". In the second the id takes the name's place, with its colon
  // replaced as well.
  const Caso casos[] = {
      {"../../fuera", "sinlauncher:1", "_.._fuera"},
      {" ..", "sinlauncher:2", "sinlauncher_2"},        // nothing left of the name: the id
      {"Juego\ttab", "sinlauncher:3", "Juego_tab"},  // control characters too
  };
  for (const auto& c : casos) {
    // The same executable in all the rows: only the id and the name change, so the prefix can
    // depend on nothing else.
    auto j = juego_windows("X");
    j.id = c.id;
    j.nombre = c.nombre;
    poner(j);
    ASSERT_TRUE(invocar("lanzar_juego", {{"id", c.id}})) << c.nombre;
    EXPECT_EQ(linea(registro(), "WINEPREFIX"), (casa / "Games/umu" / c.prefijo).string()) << c.nombre;
  }
}

TEST_F(Lanzar, SinUmuRunArrancaConElScriptDeProtonYSuEnlacePfx) {
  instalar_proton("Proton 8.0");  // older than the GE build: not chosen
  const auto j = juego_windows("Celeste");
  poner(j);
  // The second round finds the prefix and its link already made. Creating them again must not fail
  // or alter them.
  for (int vez = 0; vez < 2; ++vez) {
    ASSERT_TRUE(invocar("lanzar_juego", {{"id", j.id}}));
    const auto r = registro();
    // Proton's script takes a verb before the program, hence the leading "run" that umu-run does
    // not get.
    EXPECT_EQ(argumentos(r), (std::vector<std::string>{"run", (casa / "Juegos/Celeste/juego.exe").string(),
                                                       "-windowed", "dos palabras"}));
    EXPECT_EQ(linea(r, "STEAM_COMPAT_DATA_PATH"), (casa / "Games/umu/Celeste").string());
    EXPECT_EQ(linea(r, "STEAM_COMPAT_CLIENT_INSTALL_PATH"), "");  // no Steam here: empty, still started
    EXPECT_EQ(linea(r, "WINEPREFIX"), "«sin»");
    // Proton keeps its prefix in a pfx folder inside the data path. With the link to "." that
    // folder is Games/umu/Celeste itself, the same place umu-run uses, so both ways of starting a
    // game share one prefix.
    EXPECT_EQ(fs::read_symlink(casa / "Games/umu/Celeste/pfx"), ".");
    EXPECT_TRUE(sin_rastro(linea(r, "pid")));
  }
}

TEST_F(Lanzar, LosFallosDeUnJuegoDeWindowsSeExplicanSinTocarNada) {
  auto j = juego_windows("Borrado");
  // The helper has just created the file. Removing it leaves a library entry whose game is gone
  // from the disk.
  fs::remove(casa / "Juegos/Borrado/juego.exe");
  poner(j);
  const auto ruta = (casa / "Juegos/Borrado/juego.exe").string();
  EXPECT_EQ(invocar("lanzar_juego", {{"id", j.id}}).error(),
            texto::rellenar_plantilla(tr("No se encuentra el juego en {ruta}: ¿lo has movido o borrado?"), {{"ruta", ruta}}));
  // The missing executable is detected before the prefix is made, so a failed launch leaves no
  // empty folders behind.
  EXPECT_FALSE(fs::exists(casa / "Games"));

  const auto k = juego_windows("Sin Proton");
  poner(k);
  // With no build left and no umu-run in the test's bin there is nothing to run the game with. The
  // error is the bare code "sin_proton", not a sentence.
  fs::remove_all(casa / ".local/share/Steam/compatibilitytools.d");
  EXPECT_EQ(invocar("lanzar_juego", {{"id", k.id}}).error(), "sin_proton");
  EXPECT_EQ(invocar("lanzar_juego", {{"id", "steam:1"}}).error(), "No se encuentra el juego steam:1");
}

TEST_F(Lanzar, UnProgramaNativoArrancaDirectamente) {
  programa_registrador(casa / "Juegos/nativo/juego.sh", casa / "registro");
  tiendas::Juego j;
  j.id = "itch:1";
  j.nombre = "Nativo";
  // The same Ejecutable type as a Windows game, but the file is a script and not an .exe, so it is
  // run as it is, with its own arguments and folder.
  j.lanzador = tiendas::Ejecutable{(casa / "Juegos/nativo/juego.sh").string(), (casa / "Juegos/nativo").string(), {"--x"}};
  poner(j);
  ASSERT_TRUE(invocar("lanzar_juego", {{"id", "itch:1"}}));
  const auto r = registro();
  EXPECT_EQ(argumentos(r), std::vector<std::string>{"--x"});
  EXPECT_EQ(linea(r, "pwd"), (casa / "Juegos/nativo").string());
  EXPECT_FALSE(fs::exists(casa / "Games"));  // no prefix for a native program
  EXPECT_TRUE(sin_rastro(linea(r, "pid")));
}

// A link is accepted only if the whole text has one of the forms that the library writes. A known
// scheme is not enough: the verb has to match in its exact case, and nothing may follow the id,
// not even a line break.
TEST(EnlacesDeTiendas, SoloSeAbrenLosQueEscribeLaBiblioteca) {
  struct Caso {
    std::string_view uri;
    bool abre;
  };
  const Caso casos[] = {
      {"steam://rungameid/570", true},
      {"steam://install/570", true},
      {"heroic://launch?appName=Fortnite&runner=legendary", true},
      {"heroic://ping", true},
      {"lutris:rungameid/12", true},
      {"com.epicgames.launcher://apps/ns%3Aitem%3AFortnite?action=launch&silent=true", true},
      {"goggalaxy://openGameView/1207658924", true},
      {"amazon-games://play/amzn1.adg.product.1", true},
      {"file:///usr/bin/xterm", false},
      {"FILE:///home/x/juego.desktop", false},
      {"/usr/bin/xterm", false},
      {"https://example.com/", false},
      {"smb://servidor/juego.exe", false},
      {"steam://run/570//-console", false},        // another Steam verb, with arguments
      {"steam://rungameid/570//+exec x", false},    // arguments after the id
      {"steam://rungameid/", false},
      {"STEAM://rungameid/570", false},
      {"heroic://ping/../x", false},
      {"lutris:rungameid/12\n", false},
      {"", false},
      {"steam", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(uri_de_tienda(c.uri), c.abre) << c.uri;
}

TEST(EnlacesDeTiendas, UnEnlaceRechazadoNoLlegaAlEscritorio) {
  std::vector<std::string> abiertos;
  // Both callbacks add to the same list, so the comparison at the end shows what reached the
  // desktop and in which order.
  Abridor a{[&](const std::string& u) -> Resultado<void> {
              abiertos.push_back(u);
              return {};
            },
            [&](const fs::path& c) -> Resultado<void> {
              abiertos.push_back(c.string());
              return {};
            }};
  tiendas::Juego j;
  j.lanzador = tiendas::Enlace{"file:///usr/bin/xterm"};
  EXPECT_EQ(lanzar(j, a).error(), tr("Este enlace no es de ninguna tienda de la biblioteca: no se abre"));
  j.lanzador = tiendas::Enlace{"steam://rungameid/570"};
  EXPECT_TRUE(lanzar(j, a));
  // A game without a folder is refused before the callback is called, which is why the final list
  // has a single folder.
  EXPECT_EQ(abrir_carpeta_de(j, a).error(), tr("Este juego no tiene carpeta conocida"));
  j.carpeta = "/juegos/dota";
  EXPECT_TRUE(abrir_carpeta_de(j, a));
  EXPECT_EQ(abiertos, (std::vector<std::string>{"steam://rungameid/570", "/juegos/dota"}));
}

TEST(Proton, ElMasNuevoPrimero) {
  // The numbers compare as numbers: 10-34 goes before 10-4 and both before 9-20, where a
  // comparison of text would put the 9 ahead. GE builds come before the rest, Experimental before
  // the numbered official ones, and a name without a number goes last.
  std::vector<std::string> nombres = {"proton-8.0-5", "GE-Proton9-20", "Proton Experimental", "GE-Proton10-4",
                                      "proton-9.0-4", "GE-Proton10-34", "Proton sin número"};
  std::stable_sort(nombres.begin(), nombres.end(),
                   [](const auto& a, const auto& b) { return comparar_versiones(a, b) < 0; });
  EXPECT_EQ(nombres, (std::vector<std::string>{"GE-Proton10-34", "GE-Proton10-4", "GE-Proton9-20",
                                               "Proton Experimental", "proton-9.0-4", "proton-8.0-5",
                                               "Proton sin número"}));
}

// The name is the second word of the version file, after the number. When that word is missing the
// folder's own name is used, and without a "proton" file the folder is not taken as a build at
// all.
TEST(Proton, UnaCarpetaConProtonSeNombraPorSuVersion) {
  prueba::CarpetaTemporal t;
  fs::create_directories(t / "a");
  fs::create_directories(t / "b");
  fs::create_directories(t / "c");
  prueba::escribir(t / "a/proton", "");
  prueba::escribir(t / "a/version", "1700000000 GE-Proton9-1\n");
  prueba::escribir(t / "b/proton", "");
  prueba::escribir(t / "b/version", "una");  // one word: the folder's name
  prueba::escribir(t / "c/version", "1 x");  // no "proton" file: not a build
  EXPECT_EQ(carpeta_proton(t / "a"), (Proton{"GE-Proton9-1", t / "a"}));
  EXPECT_EQ(carpeta_proton(t / "b"), (Proton{"b", t / "b"}));
  EXPECT_EQ(carpeta_proton(t / "c"), std::nullopt);
}

TEST_F(Lanzar, LosJuegosSueltosLleganAListarJuegos) {
  // The cache of loose games outlives a test, so it is emptied here and again at the end, for the
  // sake of the tests that run before and after.
  tiendas::sueltos_olvidar_cache();
  const auto exe = casa / "Juegos/Celeste/Celeste.exe";
  fs::create_directories(exe.parent_path());
  prueba::escribir(exe, "MZ");
  fs::create_directories(casa / "Carpeta/Hollow Knight");
  prueba::escribir(casa / "Carpeta/Hollow Knight/hollow_knight.exe", "MZ");
  // The dialog answers as the user would: the program, then the folder; then a cancel and a wrong folder.
  std::vector<plataforma::PeticionDialogo> peticiones;
  // One answer for each of the four commands below, taken from the front, so the order of the
  // calls has to match this list.
  std::vector<std::optional<fs::path>> respuestas = {exe, casa / "Carpeta", std::nullopt, fs::path("/no/existe")};
  plataforma::fijar_respuesta_dialogos([&](const plataforma::PeticionDialogo& p) -> Resultado<std::optional<fs::path>> {
    peticiones.push_back(p);
    auto r = respuestas.front();
    respuestas.erase(respuestas.begin());
    return r;
  });
  // True means that something was added. Cancelling gives false and no error, whereas a folder
  // that does not exist is an error.
  EXPECT_EQ(invocar("sueltos_anadir_juego"), json::Valor(true));
  EXPECT_EQ(invocar("sueltos_anadir_carpeta"), json::Valor(true));
  EXPECT_EQ(invocar("sueltos_anadir_juego"), json::Valor(false));  // cancelled
  EXPECT_EQ(invocar("sueltos_anadir_carpeta").error(), tr("Esa carpeta no existe"));
  // The function set above refers to variables of this test, so it has to be taken away before
  // they are gone.
  plataforma::fijar_respuesta_dialogos({});
  ASSERT_EQ(peticiones.size(), 4u);
  EXPECT_EQ(peticiones[0].titulo, tr("Elige el ejecutable (.exe) del juego"));
  EXPECT_FALSE(peticiones[0].carpeta);
  ASSERT_EQ(peticiones[0].filtros.size(), 1u);
  EXPECT_EQ(peticiones[0].filtros[0].extensiones, std::vector<std::string>{"exe"});
  EXPECT_TRUE(peticiones[1].carpeta);

  const auto r = invocar("listar_juegos");
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> nombres;
  for (const auto& j : *r)
    nombres.push_back(j["nombre"]);
  // Just the first two answers left a game: neither the cancelled dialog nor the wrong folder
  // added anything.
  EXPECT_EQ(nombres, (std::vector<std::string>{"Celeste", "Hollow Knight"}));
  EXPECT_EQ((*r)[0]["id"], tiendas::id_sin_launcher(exe.string()));
  EXPECT_EQ((*r)[0]["tienda"], "sinlauncher");
  // And the listed game starts from the library.
  programa_registrador(casa / "bin/umu-run", casa / "registro");
  // No poner() here: listar_juegos itself has placed the game in the library, and as it was added
  // without arguments, umu-run gets the executable alone.
  ASSERT_TRUE(invocar("lanzar_juego", {{"id", (*r)[0]["id"]}}));
  EXPECT_EQ(argumentos(registro()), std::vector<std::string>{exe.string()});
  tiendas::sueltos_olvidar_cache();
}

}  // namespace
}  // namespace zidivur::lanzar
