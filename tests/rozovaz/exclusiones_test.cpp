// Exclusion sets and the measuring of a location, on small real trees.
#include "rozovaz/exclusiones.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../ubicaciones/arbol.h"
#include "bd_publica/reglas.h"
#include "ubicaciones/comodin.h"
#include "ubicaciones/filtro.h"
#include "rozovaz/partidas.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;

// The public database's list is process-wide: each test that fills it leaves it empty.
struct ListaBd {
  // Replaces the whole list, and the destructor empties it instead of restoring what was there, so
  // two of these must not be alive at once. Being a destructor, it also runs when a test leaves
  // early.
  explicit ListaBd(std::vector<bd_publica::Exclusion> l) { bd_publica::exclusiones_bd().cambiar(std::move(l)); }
  ~ListaBd() { bd_publica::exclusiones_bd().cambiar({}); }
};

// The pattern picks the folder; the name, which may hold wildcards such as "*.viejo", picks what
// to leave out there.
bd_publica::Exclusion omitir(std::string_view patron, std::string nombre) {
  return {ubicaciones::a_caracteres(patron), bd_publica::Omitir{std::move(nombre)}};
}
// Extensions are given without the dot, as in "sav".
bd_publica::Exclusion solo(std::string_view patron, std::vector<std::string> ext) {
  return {ubicaciones::a_caracteres(patron), bd_publica::SoloExtensiones{std::move(ext)}};
}

// What a walk of the folder keeps, one level: names, folders with a trailing "/".
std::vector<std::string> tomadas(const fs::path& carpeta) {
  // The rules are gathered once for the folder, then asked about each entry.
  const auto e = exclusiones_de_carpeta(carpeta);
  std::vector<std::string> r;
  for (const auto& x : fs::directory_iterator(carpeta)) {
    // Follows links, so a link to a folder counts as a folder here.
    const bool es_carpeta = x.is_directory();
    const auto nombre = x.path().filename().string();
    if (!esta_excluido(e, nombre, es_carpeta))
      r.push_back(nombre + (es_carpeta ? "/" : ""));
  }
  // Directory order is unspecified. Sorting goes by byte value, so "B.XML" comes before "a.xml".
  std::sort(r.begin(), r.end());
  return r;
}

TEST(Exclusiones, LaCarpetaDeEseJuegoSoloDaSusXml) {
  prueba::CarpetaTemporal t;
  for (const char* nombre : {"thecrewmotorfest", "TheCrewMotorfest"}) {
    const auto c = t / nombre;
    // The near misses are a file named just "xml", a folder, and a name whose last extension is
    // "bak".
    prueba::arbol(c, {"a.xml", "B.XML", "c.sav", "xml", "sub/", "d.xml.bak"});
    EXPECT_EQ(tomadas(c), (std::vector<std::string>{"B.XML", "a.xml"})) << nombre;
    fs::remove_all(c);
  }
}

TEST(Exclusiones, LasReglasDeLaBaseSeAplicanDondeSuPatronDice) {
  prueba::CarpetaTemporal t;
  // Patterns must start from the root in its comparable form to match the folders made below it.
  const auto raiz = forma_comparable(t.ruta().string());
  ListaBd lista({omitir(raiz + "/juego", "*.viejo"), solo(raiz + "/solo", {"sav", "dat"}),
                 omitir(raiz + "/otro/*/x", "nada")});
  prueba::arbol(t.ruta(), {"juego/a.viejo", "juego/a.sav", "juego/sub/b.viejo", "juego/sub/b.sav", "solo/a.sav",
                           "solo/b.dat", "solo/c.txt", "solo/sub/d.sav", "juegos/a.viejo"});
  EXPECT_EQ(tomadas(t / "juego"), (std::vector<std::string>{"a.sav", "sub/"}));
  EXPECT_EQ(tomadas(t / "juego/sub"), std::vector<std::string>{"b.sav"}) << "below a matching folder too";
  // Unlike the omit rule above, this one drops "sub/" too: only names with a listed extension
  // stay.
  EXPECT_EQ(tomadas(t / "solo"), (std::vector<std::string>{"a.sav", "b.dat"}));
  EXPECT_EQ(tomadas(t / "solo/sub"), std::vector<std::string>{"d.sav"}) << "only the matching folder itself";
  EXPECT_EQ(tomadas(t / "juegos"), std::vector<std::string>{"a.viejo"}) << "a longer name is another folder";
}

TEST(Exclusiones, SinBaseSoloCuentanElRuidoYLaReglaPropia) {
  prueba::CarpetaTemporal t;
  ubicaciones::fijar_exclusiones_activas({"*.bak"});
  prueba::arbol(t / "j", {"a.sav", "a.bak", "b.log"});
  const auto r = tomadas(t / "j");
  // The active exclusions outlive the test, so they are cleared once the walk has used them.
  ubicaciones::fijar_exclusiones_activas({});
  EXPECT_EQ(std::count(r.begin(), r.end(), "a.bak"), 0);
  EXPECT_EQ(std::count(r.begin(), r.end(), "a.sav"), 1);
}

TEST(Medir, CadaClaseDeUbicacionCuentaLoSuyo) {
  prueba::CarpetaTemporal t;
  // The text after "=" is the file's content, so its length is the size expected below: "12345"
  // gives 5.
  prueba::arbol(t.ruta(), {"j/a.sav=12345", "j/sub/b.sav=12", "j/registro.log=xxxxxxxx", "fuera/f.sav=123456789"});
  fs::create_symlink(t / "fuera", t / "j/enlace_carpeta");
  fs::create_symlink(t / "fuera/f.sav", t / "j/enlace_archivo");
  fs::create_symlink(t / "no-existe", t / "j/roto");
  // A missing pipe would also measure {0, 0}, so its case proves something only if creating it
  // worked.
  ASSERT_EQ(::mkfifo((t / "j/tuberia").c_str(), 0600), 0);
  EXPECT_TRUE(enlace_a_carpeta(t / "j/enlace_carpeta"));
  EXPECT_FALSE(enlace_a_carpeta(t / "j/enlace_archivo"));
  EXPECT_FALSE(enlace_a_carpeta(t / "fuera"));

  ListaBd lista({omitir(forma_comparable((t / "j").string()), "*.log")});
  // Each measure is bytes, then files. A link to a file counts its target's 9 bytes.
  const std::pair<std::string, Medida> casos[] = {
      {"HKCU\\Software\\Juego", {0, 0}},
      {(t / "j/a.sav").string(), {5, 1}},
      {(t / "j/enlace_archivo").string(), {9, 1}},
      {(t / "no-existe").string(), {0, 0}},
      {(t / "j/tuberia").string(), {0, 0}},
      // a.sav, sub/b.sav and the linked file; not the log, the linked folder, the broken link or the pipe.
      {(t / "j").string(), {5 + 2 + 9, 3}},
  };
  for (const auto& [ruta, medida] : casos)
    EXPECT_EQ(medir_ubicacion(ruta), medida) << ruta;
}

}  // namespace
}  // namespace zidivur::rozovaz
