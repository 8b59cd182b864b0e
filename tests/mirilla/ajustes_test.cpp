/*
 * Checks how the crosshair's settings are stored: their defaults, the two JSON forms accepted, the
 * exact text written, and what happens to a file that cannot be used. A fixture points the data
 * folder at a temporary one, so the store's functions work on a real file that each test places or
 * lets them create. Reading falls back to the defaults and sets a damaged file aside under another
 * name. Changes go through a read, modify and write step that has to hold against other threads.
 */
#include "mirilla/ajustes/ajustes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"

namespace zidivur::mirilla {
namespace {
namespace fs = std::filesystem;

class AjustesDeMirilla : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  // Declared after the temporary folder because its initialiser uses that folder's path; members
  // are built in order of declaration and destroyed in reverse.
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
  fs::path carpeta() const { return t.ruta() / "com.corvalen.zidivur"; }
  fs::path archivo() const { return carpeta() / "mirilla.json"; }
  void poner(const std::string& texto) {
    // The data folder starts out without this subfolder, and a file cannot be written into a
    // folder that does not exist.
    fs::create_directories(carpeta());
    prueba::escribir(archivo(), texto);
  }
};

TEST_F(AjustesDeMirilla, SinArchivoDaLaMirillaPorDefectoApagada) {
  const auto a = almacen_mirilla();
  EXPECT_FALSE(a.activa);
  EXPECT_FALSE(a.juegos);
  EXPECT_TRUE(a.guardadas.empty());
  EXPECT_TRUE(a.anteriores.empty());
  const Mirilla esperada{"cruz", "#2ee6a0", 100, 2, 6, 3, 8, false, 2, 1, "#000000", 0.0f, 0.0f};
  EXPECT_EQ(a.mirilla, esperada);
}

TEST_F(AjustesDeMirilla, LasDosFormasSeLeenConLoQueFaltaPorDefecto) {
  struct Caso {
    const char* texto;
    bool activa;
    Mirilla mirilla;
  };
  auto con = [](auto f) {
    Mirilla m;
    f(m);
    return m;
  };
  // The object form goes by key and skips unknown ones. The array form goes by position, so a
  // short list sets only the first fields: three values reach forma, color and opacidad, and the
  // rest keep their defaults.
  const Caso casos[] = {
      {R"({"activa":true})", true, {}},
      {R"({"activa":true,"otra":[1,2]})", true, {}},
      {R"([false,["t","#ff0000",50]])", false, con([](Mirilla& m) {
         m.forma = "t";
         m.color = "#ff0000";
         m.opacidad = 50;
       })},
      {R"({"mirilla":{"dx":1e9,"dy":-0.25}})", false, con([](Mirilla& m) {
         m.dx = 1e9f;
         m.dy = -0.25f;
       })},
      // Beyond the float's range: its largest value, which writes back as a number.
      {R"({"mirilla":{"dx":1e300,"dy":-1e300}})", false, con([](Mirilla& m) {
         m.dx = FLT_MAX;
         m.dy = -FLT_MAX;
       })},
  };
  for (const auto& c : casos) {
    poner(c.texto);
    const auto a = almacen_mirilla();
    EXPECT_EQ(a.activa, c.activa) << c.texto;
    EXPECT_EQ(a.mirilla, c.mirilla) << c.texto;
    EXPECT_EQ(leer_mirilla(texto_mirilla(a)), a) << c.texto;
  }
}

TEST_F(AjustesDeMirilla, UnArchivoDanadoSeApartaConSuNombreMasDanado) {
  const char* casos[] = {
      R"({"mirilla":{"opacidad":300}})",
      R"({"mirilla":{"grosor":-1}})",
      R"({"mirilla":{"grosor":2.5}})",
      R"({"guardadas":[{"nombre":"a","mirilla":{}}]})",  // without fecha
      R"({"guardadas":[["a",{}]]})",                     // the array form needs all three too
      R"({"activa":true,"activa":true})",
      R"({"mirilla":["cruz","#fff",1,1,1,1,1,true,1,1,"#000",0,0,0]})",  // fourteen values
      R"({"mirilla":{"dx":"1"}})",
      "  x",
  };
  for (const char* texto : casos) {
    poner(texto);
    // The name of the set-aside copy is the same for every case, so the previous one is removed
    // first; otherwise the check below could read an old copy.
    fs::remove(archivo().string() + ".dañado");
    testing::internal::CaptureStderr();
    EXPECT_EQ(almacen_mirilla(), AjustesMirilla{}) << texto;
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(prueba::leer(archivo().string() + ".dañado"), texto);
    EXPECT_FALSE(fs::exists(archivo()));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // message begins with the text.
    EXPECT_EQ(err.rfind("[datos] " + archivo().string() + " dañado: ", 0), 0u) << err;
  }
}

TEST_F(AjustesDeMirilla, SeEscribeSangradoConLosDesplazamientosComoFlotantes) {
  AjustesMirilla a;
  a.mirilla.dy = 1.5f;
  a.guardadas = {{"x", {}, 3}};
  ASSERT_TRUE(guardar_mirilla(a));
  const auto texto = prueba::leer(archivo());
  EXPECT_EQ(texto.substr(0, 2), "{\n");
  EXPECT_EQ(texto.substr(2, 11), "  \"activa\":");
  EXPECT_NE(texto.find("\n    \"dx\": 0.0,\n    \"dy\": 1.5\n  },\n  \"juegos\": null,\n"), std::string::npos);
  // The text ends at the closing brace, without a final line break.
  EXPECT_NE(texto.find("\"anteriores\": []\n}"), std::string::npos);
  EXPECT_EQ(texto.back(), '}');
  EXPECT_EQ(leer_mirilla(texto), a);
}

TEST_F(AjustesDeMirilla, LasEscriturasBajoElCerrojoNoSePierden) {
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([] {
      // Each call has to read, change and write under one lock. If two threads read the same list
      // before either wrote, the later write would drop the other's entry and the total would fall
      // short of 4 × 5 = 20.
      for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(modificar_mirilla([](AjustesMirilla& a) { a.guardadas.push_back({"", {}, 0}); }));
    });
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(almacen_mirilla().guardadas.size(), 20u);
}

// As root every file can be read: this case runs as nobody too (mirilla_sin_permiso).
TEST_F(AjustesDeMirilla, UnArchivoIlegibleSeApartaAntesDeQueUnGuardadoLoPierda) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "como root todo archivo se puede leer";
  reloj::RelojFalso falso;
  AjustesMirilla suyo;
  suyo.guardadas = {{"la buena", {}, 9}};
  poner(texto_mirilla(suyo));
  ::chmod(archivo().c_str(), 0);
  testing::internal::CaptureStderr();
  // The change starts from the defaults because the old content cannot be read, so the old file
  // has to be moved away before the new one is written in its place.
  ASSERT_TRUE(modificar_mirilla([](AjustesMirilla& a) { a.activa = true; }));
  testing::internal::GetCapturedStderr();
  // Moving a file keeps its mode, so the copy is still unreadable and needs its permissions back
  // before it can be compared.
  const auto apartado = archivo().string() + ".dañado";
  ::chmod(apartado.c_str(), 0600);
  EXPECT_EQ(leer_mirilla(prueba::leer(apartado)), suyo);
  EXPECT_TRUE(almacen_mirilla().activa);
}

}  // namespace
}  // namespace zidivur::mirilla
