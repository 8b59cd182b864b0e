/*
 * Checks how played hours are stored: sessions are divided between months by local time, changes
 * are read back from horas.json, and records move from one id to another. The fixture points the
 * store at a temporary folder before a test body runs. Tests that depend on month limits build a
 * Zona first, because local() reads the time zone of the process.
 */
#include "horas/horas.h"

#include <gtest/gtest.h>

#include <ctime>

#include "../nucleo/temporal.h"

namespace zidivur::horas {
namespace {
namespace fs = std::filesystem;

// A local time zone for the duration of a test (POSIX rules, so no zone files are needed).
class Zona {
 public:
  // The member is initialised before the body runs, so tzset() reads the new TZ.
  explicit Zona(const char* tz) : v_("TZ", tz) { tzset(); }
  ~Zona() { tzset(); }

 private:
  prueba::Variable v_;
};

// mktime reads the fields in the zone in force, so a Zona must be alive; tm_isdst = -1 leaves it
// to the library to decide whether summer time applies.
std::uint64_t local(int anio, int mes, int dia, int hora, int min) {
  std::tm t{};
  t.tm_year = anio - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = hora;
  t.tm_min = min;
  t.tm_isdst = -1;
  return static_cast<std::uint64_t>(std::mktime(&t));
}

class HorasPrueba : public testing::Test {
 protected:
  void SetUp() override {
    (void)h.con([&](DatosHoras& d) { d.archivo = t / "horas.json"; });
  }
  Registro registro(const std::string& id) {
    return *h.con([&](DatosHoras& d) { return d.juegos.at(id); });
  }
  prueba::CarpetaTemporal t;
  Horas h;
};

TEST_F(HorasPrueba, UnaSesionQueCruzaElMesSeReparte) {
  Zona z("CET-1CEST,M3.5.0,M10.5.0/3");
  // The session runs from 23:00 on 28 February to 00:30: 3600 s fall before midnight and 1800 s
  // after.
  const auto fin = local(2025, 3, 1, 0, 30);
  registrar_sesion_horas(h, "steam:570", 5400, fin);
  const auto r = registro("steam:570");
  EXPECT_EQ(r.segundos, 5400u);
  EXPECT_EQ(r.sesiones, 1u);
  EXPECT_EQ(r.ultima_vez, fin);
  EXPECT_EQ(r.meses, (std::map<std::string, std::uint64_t>{{"2025-02", 3600}, {"2025-03", 1800}}));
}

// Only the start and end months get time. The session starts on 29 January at 12:00; March takes
// 9.5 days (820800 s) and January the other 30.5, so February gets no entry.
TEST_F(HorasPrueba, UnaSesionLargaDaElHuecoAlMesDeInicio) {
  Zona z("UTC0");
  const auto fin = local(2025, 3, 10, 12, 0);
  registrar_sesion_horas(h, "a", 40 * 86400, fin);
  const auto r = registro("a");
  const auto marzo = fin - local(2025, 3, 1, 0, 0);
  EXPECT_EQ(r.meses, (std::map<std::string, std::uint64_t>{{"2025-01", 40 * 86400 - marzo}, {"2025-03", marzo}}));
  registrar_sesion_horas(h, "a", 60, fin);  // inside one month
  EXPECT_EQ(registro("a").meses.at("2025-03"), marzo + 60);
  EXPECT_EQ(registro("a").sesiones, 2u);
}

TEST_F(HorasPrueba, SinMedianocheDelDiaUnoTodoVaAlMesDeInicio) {
  // Clocks jump from 00:00 to 01:00 on 1 March: that midnight never happens.
  Zona z("XST3XDT,J60/0,J300/2");
  // 02:00 is one hour after the jump, so four hours back is 21:00 on 28 February. March still gets
  // an entry, with 0.
  const auto fin = local(2025, 3, 1, 2, 0);
  registrar_sesion_horas(h, "a", 4 * 3600, fin);
  EXPECT_EQ(registro("a").meses, (std::map<std::string, std::uint64_t>{{"2025-02", 4 * 3600}, {"2025-03", 0}}));
}

TEST_F(HorasPrueba, ElArchivoSeEscribeYSeLeeComoDebe) {
  Zona z("UTC0");
  EXPECT_EQ(json::bonito(a_json({})), "{}");
  registrar_sesion_horas(h, "steam:570", 120, 1700000000);
  anotar_exe(h, "sinlauncher:abc", "bin/juego.exe");
  EXPECT_EQ(prueba::leer(t / "horas.json").find("\"meses\""), prueba::leer(t / "horas.json").rfind("\"meses\""));
  const auto leido = cargar_horas(t / "horas.json");
  ASSERT_EQ(leido.size(), 2u);
  EXPECT_EQ(leido.at("steam:570").segundos, 120u);
  EXPECT_TRUE(leido.at("sinlauncher:abc").meses.empty());
  EXPECT_EQ(json::compacto(a_json({{"x", leido.at("sinlauncher:abc")}})),
            R"({"x":{"segundos":0,"ultima_vez":0,"sesiones":0,"exes":["bin/juego.exe"]}})");
}

TEST_F(HorasPrueba, LosEjecutablesNoSeRepitenNiPasanDeOcho) {
  // Names run e0 to e9, then e0 and e1 again: the first eight stay, and e8 and e9 are dropped
  // rather than pushing out older ones.
  for (int i = 0; i < 12; ++i)
    anotar_exe(h, "g", "e" + std::to_string(i % 10) + ".exe");
  const auto exes = registro("g").exes;
  ASSERT_EQ(exes.size(), 8u);
  EXPECT_EQ(exes.front(), "e0.exe");
  EXPECT_EQ(exes.back(), "e7.exe");
}

TEST_F(HorasPrueba, UnArchivoSinCamposObligatoriosSeAparta) {
  // A missing member, a repeated member and a root that is not an object each make the load give
  // an empty map.
  for (const auto* texto : {R"({"a":{"segundos":1,"ultima_vez":2}})", R"({"a":{"segundos":1,"ultima_vez":2,"sesiones":1,"sesiones":2}})", "[]"}) {
    prueba::escribir(t / "horas.json", texto);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(cargar_horas(t / "horas.json").empty()) << texto;
    EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("[datos] "));
    EXPECT_TRUE(fs::exists(t / "horas.json.dañado"));
  }
  prueba::escribir(t / "horas.json", R"({"a":{"segundos":1,"ultima_vez":2,"sesiones":3,"otra":true}})");
  const auto r = cargar_horas(t / "horas.json");
  EXPECT_TRUE(r.at("a").exes.empty() && r.at("a").meses.empty());
}

TEST_F(HorasPrueba, MoverSoloCuandoElDestinoNoTieneRegistro) {
  anotar_exe(h, "sinlauncher:1", "a.exe");
  anotar_exe(h, "sinlauncher:2", "b.exe");
  anotar_exe(h, "steam:2", "c.exe");
  // steam:1 is free, so the record moves; steam:2 has one, so both stay; an unknown source id is
  // passed over.
  mover_registros(h, {{"sinlauncher:1", "steam:1"}, {"sinlauncher:2", "steam:2"}, {"nada", "steam:3"}});
  EXPECT_EQ(registro("steam:1").exes, std::vector<std::string>{"a.exe"});
  EXPECT_EQ(registro("steam:2").exes, std::vector<std::string>{"c.exe"});
  EXPECT_EQ(registro("sinlauncher:2").exes, std::vector<std::string>{"b.exe"});
  EXPECT_TRUE(cargar_horas(t / "horas.json").contains("steam:1"));
}

TEST_F(HorasPrueba, ElComandoFallaConElCandadoEnvenenado) {
  EXPECT_EQ(json::compacto(*horas_jugadas(h)), "{}");
  // The exception leaves con() and reaches the caller, and the lock stays poisoned for later
  // calls.
  try {
    (void)h.con([](DatosHoras&) -> int { throw 1; });
  } catch (int) {
  }
  EXPECT_EQ(horas_jugadas(h).error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zidivur::horas
