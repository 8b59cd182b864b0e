// Achievements from Steam's statistics cache, written for each test by the binary writer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "../nucleo/temporal.h"
#include "catalogo/logros.h"
#include "../tiendas/escritor_kv.h"
#include "nucleo/tr.h"

namespace zidivur::catalogo {

void PrintTo(const ResumenLogros& r, std::ostream* o) { *o << json::Valor(r).dump(); }

namespace {
using namespace prueba;
namespace fs = std::filesystem;

void escribir_archivo(const fs::path& p, const std::string& bytes, std::int64_t mtime) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  const timespec t[2] = {{mtime, 0}, {mtime, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

class Logros : public ::testing::Test {
 protected:
  void TearDown() override { idioma::fijar_idioma("es"); }

  fs::path esquema(const std::string& app) const { return raiz() / "appcache/stats" / ("UserGameStatsSchema_" + app + ".bin"); }
  fs::path usuario(const std::string& app) const {
    return raiz() / "appcache/stats" / ("UserGameStats_77_" + app + ".bin");
  }
  const fs::path& raiz() const { return carpeta.ruta(); }

  CarpetaTemporal carpeta;
};

std::vector<LogroEsquema> diez() {
  std::vector<LogroEsquema> l;
  for (int i = 0; i < 10; ++i)
    l.push_back({std::to_string(i), "Ach " + std::to_string(i), "Logro " + std::to_string(i)});
  return l;
}

TEST_F(Logros, LosCasosDelResumen) {
  struct Caso {
    const char* que;
    std::string esquema;
    std::optional<std::string> usuario;
    std::optional<ResumenLogros> es;
  };
  using U = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::uint32_t>>>>;
  U doce{{"1", {}}, {"2", {}}};
  for (int i = 0; i < 8; ++i)
    doce[0].second.emplace_back(std::to_string(i), 1000 + i);
  for (int i = 0; i < 4; ++i)
    doce[1].second.emplace_back(std::to_string(i), 500);
  const auto esquema_diez = esquema_logros("10", {{"1", diez()}});
  const Caso casos[] = {
      {"10 defined, 12 unlocked: 10", esquema_diez, usuario_logros(doce), ResumenLogros{10, 10, "Logro 7", 1007}},
      {"same second: the first met", esquema_diez, usuario_logros({{"1", {{"3", 2000}, {"5", 2000}, {"1", 1500}}}}),
       ResumenLogros{3, 10, "Logro 3", 2000}},
      {"no user file: 0 unlocked", esquema_diez, std::nullopt, ResumenLogros{0, 10, std::nullopt, std::nullopt}},
      {"user file without cache", esquema_diez, kv_binario({objeto("otro", {})}), ResumenLogros{0, 10, {}, {}}},
      {"time 0 never the latest", esquema_diez, usuario_logros({{"1", {{"2", 0}}}}), ResumenLogros{1, 10, {}, {}}},
      {"negative time reads as 0", esquema_diez, usuario_logros({{"1", {{"2", 0xFFFFFFF0u}, {"4", 9}}}}),
       ResumenLogros{2, 10, "Logro 4", 9}},
      {"unlocked one the schema has no name for", esquema_diez, usuario_logros({{"9", {{"0", 50}}}}),
       ResumenLogros{1, 10, std::nullopt, 50}},
      {"no achievements: nothing", esquema_logros("10", {{"1", {}}}), usuario_logros(doce), std::nullopt},
      {"schema of another app: nothing", esquema_logros("11", {{"1", diez()}}), usuario_logros(doce), std::nullopt},
      {"schema cut short: fewer", esquema_diez.substr(0, esquema_diez.size() / 2), std::nullopt, std::nullopt},
  };
  for (const auto& c : casos) {
    auto r = resumen_logros(c.esquema, c.usuario, "10", false);
    if (std::string(c.que) == "schema cut short: fewer") {
      ASSERT_TRUE(r) << c.que;
      EXPECT_LT(r->total, 10u) << c.que;
      EXPECT_GT(r->total, 0u) << c.que;
      continue;
    }
    EXPECT_EQ(r, c.es) << c.que;
  }
}

// Unlock times are texts in the tree; one Steam wrote as text is read by the strict signed rule, and anything
// else counts as unlocked without ever being the latest.
TEST_F(Logros, LaHoraDeDesbloqueoComoTexto) {
  const auto esquema = esquema_logros("10", {{"1", diez()}});
  const auto con_hora = [](const std::string& t) {
    return kv_binario({objeto("cache", {objeto("1", {objeto("AchievementTimes", {cadena("3", t)})})})});
  };
  struct Caso {
    std::string hora;
    std::optional<std::uint64_t> fecha;
  };
  const Caso casos[] = {
      {"5", 5},
      {"+5", 5},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
      {"5x", std::nullopt},
      {"+-5", std::nullopt},
      {" 5", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"9223372036854775807", 9223372036854775807ull},
      {"9223372036854775808", std::nullopt},   // beyond a signed 64-bit number
      {"99999999999999999999", std::nullopt},  // beyond any 64-bit number
  };
  for (const auto& c : casos) {
    const auto r = resumen_logros(esquema, con_hora(c.hora), "10", false);
    ASSERT_TRUE(r) << c.hora;
    EXPECT_EQ(r->conseguidos, 1u) << c.hora;
    EXPECT_EQ(r->ultimo_fecha, c.fecha) << c.hora;
    EXPECT_EQ(r->ultimo, c.fecha ? std::optional<std::string>("Logro 3") : std::nullopt) << c.hora;
  }
  // Only texts are unlocks: an object among the times is not one.
  const auto con_objeto =
      kv_binario({objeto("cache", {objeto("1", {objeto("AchievementTimes", {objeto("3", {}), entero("4", 7)})})})});
  EXPECT_EQ(resumen_logros(esquema, con_objeto, "10", false), (ResumenLogros{1, 10, "Logro 4", 7}));
}

// The files are walked as a stream; each lookup still finds what the tree finds: the first entry of a key
// (letters in any case) decides, a text where an object belongs is no object, and keys deeper down or in
// objects passed over count for nothing.
TEST_F(Logros, LaPrimeraEntradaDeCadaClaveDecide) {
  const auto nombres = [](std::vector<ItemKv> n) { return objeto("display", {objeto("name", std::move(n))}); };
  const auto otra_vez = objeto("10", {objeto("stats", {objeto("5", {objeto("bits", {objeto("0", {})})})})});
  const auto esquema = kv_binario({
      cadena("1", "x"),
      objeto("10", {
          objeto("desc", {objeto("stats", {objeto("9", {objeto("bits", {objeto("0", {})})})})}),
          objeto("STATS", {
              // The first "bits" is a text: no achievements here, whatever follows.
              objeto("1", {cadena("bits", "x"), objeto("bits", {objeto("0", {}), objeto("1", {})})}),
              cadena("2", "a statistic given as text"),
              objeto("3", {objeto("Bits", {
                  // An achievement given as text counts, without a name.
                  cadena("0", "x"),
                  // The first "display" has no name; the later one is not looked at.
                  objeto("1", {objeto("display", {cadena("icon", "a.jpg")}), nombres({cadena("english", "Tarde")})}),
                  // The first "spanish" is an object: the English name, after objects passed over.
                  objeto("2", {objeto("desc", {cadena("english", "no"), objeto("x", {cadena("spanish", "no")})}),
                               nombres({objeto("spanish", {cadena("x", "y")}), cadena("spanish", "Segundo"),
                                        cadena("ENGLISH", "Second"), cadena("english", "Otro")})}),
                  objeto("3", {nombres({entero("spanish", 42)})}),
              })}),
          }),
          objeto("stats", {objeto("4", {objeto("bits", {objeto("0", {})})})}),
      }),
      otra_vez,
  });
  // The app's first node a text: no statistics, though an object of that key follows.
  EXPECT_EQ(resumen_logros(kv_binario({cadena("10", "x"), otra_vez}), std::nullopt, "10", false), std::nullopt);
  const auto hora = [](const char* stat, const char* logro) {
    return usuario_logros({{stat, {{logro, 100}}}});
  };
  struct Caso {
    const char* stat;
    const char* logro;
    std::optional<std::string> nombre;
  };
  const Caso casos[] = {{"3", "0", std::nullopt}, {"3", "1", std::nullopt}, {"3", "2", "Second"},
                        {"3", "3", "42"},         {"1", "0", std::nullopt}, {"4", "0", std::nullopt}};
  for (const auto& c : casos) {
    const auto r = resumen_logros(esquema, hora(c.stat, c.logro), "10", false);
    ASSERT_TRUE(r) << c.stat << "/" << c.logro;
    EXPECT_EQ(r->total, 4u);
    EXPECT_EQ(r->ultimo, c.nombre) << c.stat << "/" << c.logro;
    EXPECT_EQ(r->ultimo_fecha, 100u);
  }
  // The user's file alike: the first "cache" decides, and so does the first "AchievementTimes" of each
  // statistic.
  const auto usuario = kv_binario({objeto("otro", {objeto("cache", {})}),
                                   objeto("Cache", {objeto("3", {objeto("achievementtimes", {entero("2", 7)}),
                                                                 objeto("AchievementTimes", {entero("1", 9)})})}),
                                   objeto("cache", {objeto("3", {objeto("AchievementTimes", {entero("0", 8)})})})});
  EXPECT_EQ(resumen_logros(esquema, usuario, "10", false), (ResumenLogros{1, 4, "Second", 7}));
}

TEST_F(Logros, NombresSegunElIdioma) {
  // Achievement 1 has no Spanish name; 2 has only a Spanish one.
  const auto e = esquema_logros("20", {{"1", {{"0", "Dawn", "Alba"}, {"1", "Dusk", ""}, {"2", "", "Solo"}}}});
  const auto u = [](const char* logro) { return usuario_logros({{"1", {{logro, 99}}}}); };
  struct Caso {
    const char* logro;
    bool no_espanol;
    std::optional<std::string> nombre;
  };
  const Caso casos[] = {{"0", false, "Alba"}, {"0", true, "Dawn"}, {"1", false, "Dusk"},
                        {"1", true, "Dusk"},  {"2", false, "Solo"}, {"2", true, std::nullopt}};
  for (const auto& c : casos)
    EXPECT_EQ(resumen_logros(e, u(c.logro), "20", c.no_espanol)->ultimo, c.nombre) << c.logro << c.no_espanol;
}

TEST_F(Logros, SeLeeDeNuevoSoloCuandoCambiaUnaFecha) {
  escribir_archivo(esquema("30"), esquema_logros("30", {{"1", diez()}}), 1'600'000'000);
  escribir_archivo(usuario("30"), usuario_logros({{"1", {{"0", 5}}}}), 1'600'000'000);
  const auto antes = lecturas_esquema_logros();
  const auto l = [&] { return leer_estadisticas_steam(raiz(), 77, "30"); };
  EXPECT_EQ(l(), (ResumenLogros{1, 10, "Logro 0", 5}));
  EXPECT_EQ(l(), (ResumenLogros{1, 10, "Logro 0", 5}));
  EXPECT_EQ(lecturas_esquema_logros(), antes + 1);
  // The user file changes with the same time: still the cached summary.
  escribir_archivo(usuario("30"), usuario_logros({{"1", {{"0", 5}, {"1", 6}}}}), 1'600'000'000);
  EXPECT_EQ(l()->conseguidos, 1u);
  // Its time changes: read again.
  escribir_archivo(usuario("30"), usuario_logros({{"1", {{"0", 5}, {"1", 6}}}}), 1'600'000'001);
  EXPECT_EQ(l(), (ResumenLogros{2, 10, "Logro 1", 6}));
  EXPECT_EQ(lecturas_esquema_logros(), antes + 2);
  // The schema's time changes: read again.
  escribir_archivo(esquema("30"), esquema_logros("30", {{"1", {{"0", "A", "B"}, {"1", "C", "D"}}}}), 1'600'000'002);
  EXPECT_EQ(l(), (ResumenLogros{2, 2, "D", 6}));
  EXPECT_EQ(lecturas_esquema_logros(), antes + 3);
  // The user file goes: its absence is a change too.
  fs::remove(usuario("30"));
  EXPECT_EQ(l(), (ResumenLogros{0, 2, {}, {}}));
  // The language is part of the key: English reads the files once for itself.
  idioma::fijar_idioma("en");
  escribir_archivo(usuario("30"), usuario_logros({{"1", {{"1", 6}}}}), 1'600'000'003);
  EXPECT_EQ(l()->ultimo, "C");
  idioma::fijar_idioma("es");
  EXPECT_EQ(l()->ultimo, "D");
  EXPECT_EQ(lecturas_esquema_logros(), antes + 6);
  EXPECT_EQ(l()->ultimo, "D");
  EXPECT_EQ(lecturas_esquema_logros(), antes + 6);
  // The account is part of the key: another one, without a file of its own, has unlocked nothing, and the
  // first one's summary is still kept.
  EXPECT_EQ(leer_estadisticas_steam(raiz(), 78, "30"), (ResumenLogros{0, 2, {}, {}}));
  EXPECT_EQ(lecturas_esquema_logros(), antes + 7);
  EXPECT_EQ(l()->ultimo, "D");
  EXPECT_EQ(lecturas_esquema_logros(), antes + 7);
  // No schema file: nothing, and nothing kept.
  fs::remove(esquema("30"));
  EXPECT_EQ(l(), std::nullopt);
  EXPECT_EQ(leer_estadisticas_steam(raiz(), 77, "31"), std::nullopt);
  // Only an appid names a file: a path in its place reads nothing, even where it would reach a schema that
  // holds that very key.
  fs::create_directories(raiz() / "otra/appcache/stats/UserGameStatsSchema_");
  const std::string fuera = "/../../../../fuera";
  escribir_archivo(raiz() / "fuera.bin", esquema_logros(fuera, {{"1", diez()}}), 1);
  EXPECT_EQ(resumen_logros(prueba::leer(raiz() / "fuera.bin"), std::nullopt, fuera, false)->total, 10u);
  EXPECT_EQ(leer_estadisticas_steam(raiz() / "otra", 77, fuera), std::nullopt);
}

// Enough games for the shares to be looked at by several threads: each game answered with its own share, in
// the list's order (a later pair of an id replaces the earlier), those without statistics absent. Run in the
// sanitizer tree too.
TEST(LogrosSteam, MuchosJuegosCadaUnoConSuParte) {
  CarpetaTemporal casa;
  Variable home("HOME", casa.ruta().string());
  const auto steam = casa.ruta() / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  fs::create_directories(steam / "userdata/77/config");
  prueba::escribir(steam / "userdata/77/config/localconfig.vdf", "\"UserLocalConfigStore\"{}");
  std::vector<std::pair<std::string, std::string>> pares;
  std::map<std::string, double> esperado;
  for (int i = 0; i < 300; ++i) {
    const auto app = std::to_string(60'000 + i);
    const int total = 1 + i % 7, conseguidos = i % (total + 1);
    std::vector<LogroEsquema> logros;
    std::vector<std::pair<std::string, std::uint32_t>> tiempos;
    for (int k = 0; k < total; ++k) {
      logros.push_back({std::to_string(k), "Ach", "Logro"});
      if (k < conseguidos)
        tiempos.emplace_back(std::to_string(k), 1000 + k);
    }
    if (i % 50 != 49) {
      escribir_archivo(steam / "appcache/stats" / ("UserGameStatsSchema_" + app + ".bin"), esquema_logros(app, {{"1", logros}}), 1);
      escribir_archivo(steam / "appcache/stats" / ("UserGameStats_77_" + app + ".bin"), usuario_logros({{"1", tiempos}}), 1);
      esperado["g" + std::to_string(i % 250)] = static_cast<double>(conseguidos) / total;
    }
    pares.emplace_back("g" + std::to_string(i % 250), app);
  }
  EXPECT_EQ(logros_steam(pares), esperado);
}

}  // namespace
}  // namespace zidivur::catalogo
