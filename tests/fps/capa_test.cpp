// Installing the frame-time layer on real temporary folders: where its copies go, what a second install
// leaves alone, what it repairs, the removal, the system's error text, and installs racing each other while a
// game opens the library.
#include "fps/capa.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/json.h"

namespace zidivur::fps {
namespace {
namespace fs = std::filesystem;

// A home with its own data home: HOME, XDG_DATA_HOME and the program's data folder inside a temporary folder.
class Capa : public testing::Test {
 protected:
  // Members are built in the order they are declared: the paths come from this folder and the
  // variables from those paths, so it has to stay first. It is also destroyed last.
  prueba::CarpetaTemporal t;
  fs::path casa = t.ruta() / "casa";
  fs::path compartido = t.ruta() / "compartido";
  prueba::Variable home{"HOME", casa.string()};
  prueba::Variable xdg{"XDG_DATA_HOME", compartido.string()};
  // Has to sit inside the folder XDG_DATA_HOME names: leer_fps_ajustes() takes no path, and the
  // settings test expects it to find what was written here.
  fs::path datos = compartido / "com.corvalen.zidivur";

  fs::path biblioteca() const { return datos / "capa_fps" / nombre_biblioteca; }
  // The manifest lives beside the program's data folder, not in it, so deleting `datos` takes the
  // library and leaves a manifest that points at nothing.
  fs::path manifiesto() const { return compartido / "vulkan/implicit_layer.d" / nombre_manifiesto; }
  // An empty folder under .var/app is enough for a launcher to count as installed.
  void flatpak(const char* id) const { fs::create_directories(casa / ".var/app" / id); }
};

// Built from pointer and length, as the library holds zero bytes that would cut a C string short.
std::string bytes() {
  const auto b = bytes_capa();
  return {b.data(), b.size()};
}

// EXPECT and not ASSERT, which cannot be used in a function that returns a value; if stat fails,
// the zeroed struct gives a time of 0.
struct timespec mtime(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mtim;
}
// The nanoseconds count too: a rewrite within the same second would otherwise pass for an
// untouched file.
bool misma_hora(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

TEST_F(Capa, LosDestinos) {
  struct Caso {
    const char* nombre;
    // For both variables nullopt means unset, which is a different case from set but empty.
    std::optional<std::string> home;
    std::optional<std::string> xdg;
    std::vector<const char*> flatpaks;
    // Each pair is the data home that receives the manifest, then the folder that receives the
    // library.
    std::vector<std::pair<std::string, std::string>> esperado;  // relative to the temporary folder
  };
  // The program's own library folder is the same in each case, as it follows the argument of
  // destinos_capa_fps; only the manifest's place moves with the environment.
  const std::string app = "compartido/com.corvalen.zidivur/capa_fps";
  const std::vector<Caso> casos = {
      {"XDG_DATA_HOME absoluto", "casa", "compartido", {}, {{"compartido", app}}},
      {"XDG_DATA_HOME relativo: el de HOME", "casa", "relativo/share", {}, {{"casa/.local/share", app}}},
      {"XDG_DATA_HOME vacío: el de HOME", "casa", "", {}, {{"casa/.local/share", app}}},
      {"XDG_DATA_HOME sin poner", "casa", std::nullopt, {}, {{"casa/.local/share", app}}},
      {"sin HOME ni Flatpak", std::nullopt, "compartido", {"com.valvesoftware.Steam"}, {{"compartido", app}}},
      {"sin HOME ni XDG_DATA_HOME", std::nullopt, std::nullopt, {}, {}},
      {"solo el Steam de Flatpak",
       "casa",
       std::nullopt,
       {"com.valvesoftware.Steam"},
       {{"casa/.local/share", app},
        {"casa/.var/app/com.valvesoftware.Steam/data", "casa/.var/app/com.valvesoftware.Steam/data/corvalen"}}},
      {"los cuatro, en su orden",
       "casa",
       "compartido",
       {"com.usebottles.bottles", "net.lutris.Lutris", "com.valvesoftware.Steam", "com.heroicgameslauncher.hgl"},
       {{"compartido", app},
        {"casa/.var/app/com.heroicgameslauncher.hgl/data", "casa/.var/app/com.heroicgameslauncher.hgl/data/corvalen"},
        {"casa/.var/app/com.valvesoftware.Steam/data", "casa/.var/app/com.valvesoftware.Steam/data/corvalen"},
        {"casa/.var/app/net.lutris.Lutris/data", "casa/.var/app/net.lutris.Lutris/data/corvalen"},
        {"casa/.var/app/com.usebottles.bottles/data", "casa/.var/app/com.usebottles.bottles/data/corvalen"}}},
  };
  for (const auto& c : casos) {
    prueba::CarpetaTemporal raiz;
    prueba::Variable h("HOME", c.home ? std::optional((raiz.ruta() / *c.home).string()) : std::nullopt);
    // Only the absolute case gets the temporary folder in front: "compartido" becomes a full path,
    // while "relativo/share", the empty value and the unset one reach the code as they are.
    const auto x = c.xdg && !c.xdg->empty() && !c.xdg->starts_with("relativo") ? (raiz.ruta() / *c.xdg).string()
                                                                              : c.xdg;
    prueba::Variable v("XDG_DATA_HOME", x);
    for (const char* id : c.flatpaks)
      fs::create_directories(raiz.ruta() / "casa/.var/app" / id);
    // A file where a launcher's folder would be is no launcher.
    fs::create_directories(raiz.ruta() / "casa/.var/app");
    prueba::escribir(raiz.ruta() / "casa/.var/app/net.lutris.Lutris", "");
    std::vector<DestinoCapa> esperado;
    for (const auto& [m, b] : c.esperado)
      esperado.push_back({raiz.ruta() / m, raiz.ruta() / b});
    // Comparing vectors checks the order as well: the last case creates Bottles first and Heroic
    // last, yet expects Heroic first and Bottles last.
    EXPECT_EQ(destinos_capa_fps(raiz.ruta() / "compartido/com.corvalen.zidivur"), esperado) << c.nombre;
  }
}

TEST_F(Capa, ElManifiestoEsUnaLinea) {
  // The whole text is pinned, key order included. The description's piece needs the R"x( delimiter
  // because "(no dibuja nada)" is followed by a quote, which would end a plain raw string.
  EXPECT_EQ(manifiesto_capa("/d/capa_fps/libcorvalen_fps.so"),
            R"({"file_format_version":"1.2.0","layer":{"name":"VK_LAYER_CORVALEN_fps","type":"GLOBAL",)"
            R"("library_path":"/d/capa_fps/libcorvalen_fps.so","library_arch":"64","api_version":"1.3.0",)"
            R"x("implementation_version":"1","description":"Corvalen ZidiVur: cuenta los FPS (no dibuja nada)",)x"
            R"("functions":{"vkNegotiateLoaderLayerInterfaceVersion":"corvalen_fps_negociar"},)"
            R"("disable_environment":{"DISABLE_CORVALEN_FPS":"1"}}})");
  // A path that needs escaping stays a valid string.
  const auto m = json::parsear_estricto(manifiesto_capa("/d/\"raro\"\\/libcorvalen_fps.so"));
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)["layer"]["library_path"], "/d/\"raro\"\\/libcorvalen_fps.so");
}

TEST_F(Capa, InstalarEscribeLoQueFaltaYNadaMas) {
  flatpak("com.valvesoftware.Steam");
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  EXPECT_EQ(prueba::leer(biblioteca()), bytes());
  EXPECT_EQ(prueba::leer(manifiesto()), manifiesto_capa(biblioteca()));
  const auto steam = casa / ".var/app/com.valvesoftware.Steam/data";
  EXPECT_EQ(prueba::leer(steam / "corvalen" / nombre_biblioteca), bytes());
  // Each target's manifest names the copy of its own target, not the program's.
  EXPECT_EQ(prueba::leer(steam / "vulkan/implicit_layer.d" / nombre_manifiesto),
            manifiesto_capa(steam / "corvalen" / nombre_biblioteca));
  // The library is written under this name and then renamed into place, so a finished install
  // leaves none behind.
  EXPECT_FALSE(fs::exists(biblioteca().string() + ".nuevo"));

  // A second install with nothing changed touches no file.
  const auto hora_b = mtime(biblioteca());
  // Both times are taken before a pause of 20 ms, so that a rewrite would show a later time even
  // where file times advance in coarse steps.
  const auto hora_m = mtime(manifiesto());
  ::usleep(20'000);
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  EXPECT_TRUE(misma_hora(mtime(biblioteca()), hora_b));
  EXPECT_TRUE(misma_hora(mtime(manifiesto()), hora_m));
  EXPECT_TRUE(capa_descargada());
}

TEST_F(Capa, UnaCopiaQueDifiereSeRepara) {
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  struct Caso {
    const char* nombre;
    std::function<void()> estropear;
  };
  const std::vector<Caso> casos = {
      {"un byte distinto, mismo largo",
       [&] {
         auto b = bytes();
         // Flips one bit in the middle and keeps the length, so comparing sizes alone would miss
         // it.
         b[b.size() / 2] ^= 1;
         prueba::escribir(biblioteca(), b);
       }},
      {"la biblioteca cortada", [&] { prueba::escribir(biblioteca(), bytes().substr(0, 4096)); }},
      {"la biblioteca borrada", [&] { fs::remove(biblioteca()); }},
      {"el manifiesto con espacios", [&] { prueba::escribir(manifiesto(), manifiesto_capa(biblioteca()) + "\n"); }},
      {"el manifiesto borrado", [&] { fs::remove(manifiesto()); }},
      {"la carpeta de datos borrada", [&] { fs::remove_all(datos); }},
  };
  // The cases share one home: each damages what the previous install repaired, hence the ASSERT
  // that stops at the first failed install.
  for (const auto& c : casos) {
    c.estropear();
    ASSERT_TRUE(instalar_capa_vulkan(datos)) << c.nombre;
    EXPECT_EQ(prueba::leer(biblioteca()), bytes()) << c.nombre;
    EXPECT_EQ(prueba::leer(manifiesto()), manifiesto_capa(biblioteca())) << c.nombre;
    EXPECT_FALSE(fs::exists(biblioteca().string() + ".nuevo")) << c.nombre;
  }
}

TEST_F(Capa, UnPasoQueFallaDaElTextoDelSistema) {
  flatpak("com.valvesoftware.Steam");
  // The Flatpak target's library folder cannot be made: a file holds its place.
  prueba::escribir(casa / ".var/app/com.valvesoftware.Steam/data", "");
  const auto r = instalar_capa_vulkan(datos);
  ASSERT_FALSE(r);
  // 20 is ENOTDIR on Linux, what the system answers when a path goes through a regular file.
  EXPECT_EQ(r.error(), "Not a directory (os error 20)");
  // The targets before it stay installed.
  EXPECT_EQ(prueba::leer(biblioteca()), bytes());
  EXPECT_EQ(prueba::leer(manifiesto()), manifiesto_capa(biblioteca()));

  // The own manifest's folder taken by a file: the first target fails and nothing after it is visited.
  fs::remove(casa / ".var/app/com.valvesoftware.Steam/data");
  fs::remove_all(compartido / "vulkan");
  prueba::escribir(compartido / "vulkan", "");
  const auto r2 = instalar_capa_vulkan(datos);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r2.error(), "Not a directory (os error 20)");
  // With the blocking file gone, Steam's target could be installed now; its absence shows that the
  // first failure ended the install.
  EXPECT_FALSE(fs::exists(casa / ".var/app/com.valvesoftware.Steam/data/corvalen"));
  // The library from the first install does not suffice for a yes: its manifest is gone.
  EXPECT_FALSE(capa_descargada());
}

TEST_F(Capa, SinHogarInstalarNoHaceNada) {
  prueba::Variable h("HOME", std::nullopt);
  prueba::Variable x("XDG_DATA_HOME", std::nullopt);
  // No variable gives no target, as in the table of LosDestinos, so the install succeeds with
  // nothing to do.
  EXPECT_TRUE(instalar_capa_vulkan(t.ruta() / "datos"));
  // The fixture only computes its paths, so even "casa" would show up here if something had
  // created it.
  EXPECT_EQ(prueba::nombres_en(t.ruta()), std::vector<std::string>{});
  EXPECT_FALSE(capa_descargada());
}

TEST_F(Capa, QuitarBorraCadaCopiaYLaCarpetaVacia) {
  flatpak("com.valvesoftware.Steam");
  flatpak("net.lutris.Lutris");
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  // Something of the user's in Lutris' library folder keeps that folder.
  const auto lutris = casa / ".var/app/net.lutris.Lutris/data/corvalen";
  prueba::escribir(lutris / "notas.txt", "mío");
  quitar_capa_vulkan(datos);
  EXPECT_FALSE(fs::exists(biblioteca()));
  EXPECT_FALSE(fs::exists(datos / "capa_fps"));
  EXPECT_FALSE(fs::exists(manifiesto()));
  EXPECT_FALSE(fs::exists(casa / ".var/app/com.valvesoftware.Steam/data/corvalen"));
  // The exact list also proves that the library's copy went while the user's file stayed.
  EXPECT_EQ(prueba::nombres_en(lutris), std::vector<std::string>{"notas.txt"});
  EXPECT_FALSE(capa_descargada());
  quitar_capa_vulkan(datos);  // nothing left to remove: no failure
}

// Three installers at once (the watcher's start, fps_activar, a session's start) while a game maps the
// library: every copy the game opens is one whole library, the old or the new. Between installs each
// installer puts back a stale copy (whole, through its own rename), so every install rewrites through the
// shared temporary file.
TEST_F(Capa, TresInstalacionesALaVezNoDejanUnaBibliotecaRota) {
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  auto vieja = bytes();
  // One bit apart from the current library, so install sees a difference and has to rewrite; an
  // identical copy would be left alone and nothing would race.
  vieja[100] ^= 1;
  std::atomic<bool> fin = false;
  std::atomic<int> rotas = 0, vistas = 0;
  std::thread juego([&] {
    while (!fin) {
      const auto b = prueba::leer(biblioteca());
      if (b.empty())
        continue;  // between a removal and the rename nothing is there to open
      ++vistas;
      // Anything that is neither of the two whole libraries, such as a cut file or a mix of both,
      // counts as broken.
      if (b != bytes() && b != vieja)
        ++rotas;
    }
  });
  std::vector<std::thread> instaladores;
  std::atomic<int> fallos = 0;
  for (int i = 0; i < 3; ++i)
    instaladores.emplace_back([&, i] {
      // One name per thread, so the installers never write over each other's stale file, and in
      // the library's own folder, so the rename stays within one file system and replaces the
      // library in a single step.
      const auto propia = datos / "capa_fps" / ("vieja." + std::to_string(i));
      for (int n = 0; n < 200; ++n) {
        prueba::escribir(propia, vieja);
        fs::rename(propia, biblioteca());
        // Counted here and checked after the joins, as an ASSERT in a thread would only leave the
        // lambda.
        if (!instalar_capa_vulkan(datos))
          ++fallos;
      }
    });
  for (auto& h : instaladores)
    h.join();
  // Set once the installers have ended, so the reader runs through all 600 installs; its join then
  // makes the counters final.
  fin = true;
  juego.join();
  EXPECT_EQ(rotas, 0) << "de " << vistas << " lecturas";
  EXPECT_EQ(fallos, 0);
  // One last install without rivals, after which the files have to be exact.
  ASSERT_TRUE(instalar_capa_vulkan(datos));
  EXPECT_EQ(prueba::leer(biblioteca()), bytes());
  EXPECT_EQ(prueba::leer(manifiesto()), manifiesto_capa(biblioteca()));
}

TEST_F(Capa, LosAjustes) {
  struct Caso {
    const char* nombre;
    std::optional<std::string> archivo;
    AjustesFps esperado;
    // Whether the file is expected to be set aside under the ".dañado" name.
    bool apartado;
  };
  // An unknown key is ignored, but a repeated key, broken JSON or a wrong type rejects the whole
  // file: {"activado":true,"activado":false} gives the defaults, not the last value.
  const std::vector<Caso> casos = {
      {"sin archivo", std::nullopt, {}, false},
      {"los dos", R"({"activado":true,"permiso_pedido":true})", {true, true}, false},
      {"una clave y otra desconocida", R"({"activado":true,"otra":3})", {true, false}, false},
      {"clave repetida", R"({"activado":true,"activado":false})", {}, true},
      {"no es JSON", "{activado", {}, true},
      {"tipo equivocado", R"({"activado":"si"})", {}, true},
  };
  for (const auto& c : casos) {
    // Clears the ".dañado" copy of the case before, which would otherwise answer for this one.
    fs::remove_all(datos);
    if (c.archivo)
      prueba::escribir_creando(datos / "fps_ajustes.json", *c.archivo);
    const auto a = leer_fps_ajustes();
    EXPECT_EQ(a.activado, c.esperado.activado) << c.nombre;
    EXPECT_EQ(a.permiso_pedido, c.esperado.permiso_pedido) << c.nombre;
    EXPECT_EQ(fs::exists(datos / "fps_ajustes.json.dañado"), c.apartado) << c.nombre;
    if (c.apartado)
      EXPECT_EQ(prueba::leer(datos / "fps_ajustes.json.dañado"), *c.archivo) << c.nombre;
  }
  ASSERT_TRUE(guardar_fps_ajustes(true, false));
  EXPECT_EQ(prueba::leer(datos / "fps_ajustes.json"), R"({"activado":true,"permiso_pedido":false})");
}

}  // namespace
}  // namespace zidivur::fps
