/*
 * Checks two lookups: from a process to the host path of the program Wine runs in it, and from a
 * path to the root folder that holds it. The first reads a /proc tree built in a temporary folder,
 * which ZIDIVUR_RAIZ_PROC points at. The second asks raiz_de_ruta and IndiceRaices for each path,
 * and both must give the same answer.
 */
#include "horas/wine.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"

namespace zidivur::horas {
namespace {
namespace fs = std::filesystem;

// A /proc of one process: its command line and, when given, its environment (NUL-separated bytes).
class ProcFalso : public testing::Test {
 protected:
  void proceso(const std::string& cmdline, std::optional<std::string> entorno) {
    fs::create_directories(t / "proc" / "4242");
    prueba::escribir(t / "proc" / "4242" / "cmdline", cmdline);
    // Without an environment the file is not created at all, which differs from an empty one.
    if (entorno)
      prueba::escribir(t / "proc" / "4242" / "environ", *entorno);
  }
  // A Wine prefix whose drive c: is a link to its drive_c folder, as Wine keeps it.
  fs::path prefijo() {
    const auto p = t / "pfx";
    fs::create_directories(p / "drive_c" / "Games");
    fs::create_directories(p / "dosdevices");
    // The target is relative to dosdevices, so it resolves to drive_c beside it.
    fs::create_symlink("../drive_c", p / "dosdevices" / "c:");
    return p;
  }
  prueba::CarpetaTemporal t;
  // Built from t, so t has to be declared first.
  prueba::Variable proc{"ZIDIVUR_RAIZ_PROC", (t / "proc").string()};
};

TEST_F(ProcFalso, LaRutaDelProgramaSeVeATravesDeWine) {
  using namespace std::string_literals;
  const auto pfx = prefijo();
  // The temporary folder may itself sit behind a link, so the expected path starts from the
  // resolved one.
  const auto drive_c = fs::canonical(pfx / "drive_c").string();
  struct Caso {
    const char* que;
    std::string exe;
    std::string cmdline;
    std::optional<std::string> entorno;
    std::string esperado;
  };
  // The s suffix keeps the NULs inside a literal, where a plain one would end at the first. C:
  // goes through the prefix's link and keeps its letter case, while Z: is the host's root and
  // needs no prefix. Whatever cannot be resolved gives back the executable.
  const Caso casos[] = {
      {"nativo", "/juegos/Celeste/Celeste", "/juegos/Celeste/Celeste\0-x"s, std::nullopt, "/juegos/Celeste/Celeste"},
      {"unidad C: con prefijo", "/usr/bin/wine64-preloader", "C:\\Games\\Hades\\Hades.EXE\0-fast\0"s,
       "HOME=/x\0WINEPREFIX="s + pfx.string() + "\0OTRO=1\0"s, drive_c + "/Games/Hades/Hades.EXE"},
      {"unidad C: sin prefijo", "/usr/bin/wine", "C:\\Games\\Hades\\Hades.exe\0"s, "HOME=/x\0"s,
       "/usr/bin/wine"},
      {"unidad Z: sin prefijo", "/usr/bin/wine64", "Z:\\home\\ana\\Juego\\juego.exe\0"s, std::nullopt,
       "/home/ana/Juego/juego.exe"},
      {"sin ruta de unidad", "/usr/bin/wine", "juego.exe\0"s, std::nullopt, "/usr/bin/wine"},
      {"demasiado corta", "/usr/bin/wine", "C:\\"s, std::nullopt, "/usr/bin/wine"},
      {"enlace de unidad roto", "/usr/bin/wine", "D:/x/y.exe\0"s, "WINEPREFIX="s + pfx.string() + "\0"s,
       "/usr/bin/wine"},
      {"nombre que no empieza por wine", "/opt/Wine/bin/Wine64", "C:\\a\\b.exe\0"s,
       "WINEPREFIX="s + pfx.string() + "\0"s, "/opt/Wine/bin/Wine64"},
  };
  for (const auto& c : casos) {
    // Otherwise a case with no environment would find the previous case's environ file.
    fs::remove_all(t / "proc");
    proceso(c.cmdline, c.entorno);
    EXPECT_EQ(ruta_host_de_proceso(4242, c.exe), c.esperado) << c.que;
  }
  // A process that has gone (no folder any more) is its executable.
  fs::remove_all(t / "proc");
  EXPECT_EQ(ruta_host_de_proceso(4242, "/usr/bin/wine"), "/usr/bin/wine");
}

TEST(Raices, GanaLaRaizMasLargaYEntreIgualesLaUltima) {
  const std::vector<Raiz> raices = {
      {"/juegos/saga/", "saga"},
      {"/juegos/saga/expansion/", "expansion"},
      {"/juegos/doble/", "primero"},
      {"/juegos/doble/", "segundo"},
      {"/juegos/énfasis/", "acento"},
  };
  struct Caso {
    std::string ruta;
    std::optional<std::pair<std::string, std::string>> esperado;
  };
  // /juegos/saga/expansion/bin/exp.exe lies under two roots and the longer one wins, leaving
  // bin/exp.exe. /juegos/sagas/x fails because a root ends in its slash.
  const Caso casos[] = {
      {"/juegos/saga/bin/saga.exe", std::pair{"saga", "bin/saga.exe"}},
      {"/juegos/saga/expansion/bin/exp.exe", std::pair{"expansion", "bin/exp.exe"}},
      {"/juegos/doble/x", std::pair{"segundo", "x"}},
      {"\\JUEGOS\\Saga\\Bin\\Saga.EXE", std::pair{"saga", "bin/saga.exe"}},
      // Lower case is Unicode's, on the path as on the root.
      {"/juegos/ÉNFASIS/Juego", std::pair{"acento", "juego"}},
      {"/juegos/sagas/x", std::nullopt},
      {"/juegos/saga", std::nullopt},  // the folder itself holds no program
      {"", std::nullopt},
  };
  const IndiceRaices indice(raices);
  for (const auto& c : casos) {
    const auto r = raiz_de_ruta(c.ruta, raices);
    // The index expects a path already normalized, while raiz_de_ruta takes it raw.
    const auto i = indice.buscar_normalizada(normalizar_ruta(c.ruta));
    ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.ruta;
    ASSERT_EQ(i.has_value(), c.esperado.has_value()) << c.ruta;
    if (!r)
      continue;
    EXPECT_EQ(std::pair(std::string(r->etiqueta), r->resto), *c.esperado) << c.ruta;
    EXPECT_EQ(std::pair(std::string(i->etiqueta), i->resto), *c.esperado) << c.ruta;
  }
  EXPECT_FALSE(raiz_de_ruta("/juegos/saga/x", {}));
  EXPECT_FALSE(IndiceRaices(std::vector<Raiz>{}).buscar_normalizada("/juegos/saga/x"));
}

}  // namespace
}  // namespace zidivur::horas
