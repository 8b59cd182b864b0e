// The full copy file: what the export writes, what the import accepts, and that a copy taken back to the
// machine that made it adds nothing.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "../comandos/invocar.h"
#include "app/comandos_shell.h"
#include "app/configuracion.h"
#include "bench/historial.h"
#include "comandos/comandos.h"
#include "paquete_prueba.h"
#include "plataforma/dialogos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using namespace prueba_paquete;

// Fixture that answers the file dialogs in place of the user. A test picks the path with `elegir`,
// runs the export or import, then looks at `peticiones` and at the files in the data folder.
class Copia : public Paquete {
 protected:
  void SetUp() override {
    // `zona` is a member, so TZ is already set when this runs; `tzset` makes the C library take it
    // up before a date is formatted.
    Paquete::SetUp();
    ::tzset();  // the proposed file name carries the local date
  }
  // The dialog answer is kept outside the fixture and captures `this`. It is cleared before the
  // fixture goes away, so a dialog opened by a later test cannot call into a destroyed object.
  void TearDown() override {
    plataforma::fijar_respuesta_dialogos({});
    Paquete::TearDown();
  }
  // The user picks `ruta` in whatever dialog opens (nothing: closes it); the requests are kept.
  void elegir(std::optional<fs::path> ruta) {
    // `ruta` is captured by value because the answer outlives this call. It stays in force until
    // replaced, so an export and an import that follow one `elegir` get the same path.
    plataforma::fijar_respuesta_dialogos([this, ruta](const plataforma::PeticionDialogo& p) {
      peticiones.push_back(p);
      return Resultado<std::optional<fs::path>>(ruta);
    });
  }
  // Grows with each dialog answered here and is not emptied by `elegir`; clear it between two
  // commands to count the dialogs of the second alone.
  std::vector<plataforma::PeticionDialogo> peticiones;
  // Second 1,700,000,000 is 2023-11-14 22:13:20 in UTC. Two hours further east the proposed file
  // name would already carry the 15th.
  prueba::Variable zona{"TZ", "UTC"};
};

TEST(LeerCopia, SoloSeTomaUnObjetoMarcadoComoCopia) {
  // With a limit of N this is N nested arrays. The accepted case strips the outer pair, leaving
  // N-1 inside the object, N levels in all; the refused case keeps the N arrays and reaches N+1.
  const std::string hondo = std::string(profundidad_copia, '[') + std::string(profundidad_copia, ']');
  struct Caso {
    const char* que;
    std::string texto;
    bool vale;
  };
  const Caso casos[] = {
      {"una copia", R"({"archivos":{},"tipo":"copia_zidivur"})", true},
      {"sin tipo", R"({"archivos":{}})", false},
      {"otro tipo", R"({"tipo":"copia"})", false},
      {"tipo que no es texto", R"({"tipo":["copia_zidivur"]})", false},
      {"una lista", R"([{"tipo":"copia_zidivur"}])", false},
      {"no es JSON", "tipo: copia_zidivur", false},
      {"vacío", "", false},
      {"anidada hasta el límite", R"({"tipo":"copia_zidivur","x":)" + hondo.substr(1, hondo.size() - 2) + "}", true},
      {"anidada más allá", R"({"tipo":"copia_zidivur","x":)" + hondo + "}", false},
  };
  for (const auto& c : casos) {
    const auto r = leer_copia_zidivur(c.texto);
    EXPECT_EQ(r.has_value(), c.vale) << c.que;
    if (!r) {
      // Whatever the reason for the refusal, the user gets the same message, so a parse error must
      // not leak through here.
      EXPECT_EQ(r.error(), "Ese archivo no es una copia de ZidiVur") << c.que;
    }
  }
}

TEST_F(Copia, UnaCopiaExportadaEImportadaEnElMismoEquipoNoAnadeNadaYTerminaLaBienvenida) {
  // `bienvenida` starts as false and travels as false in the copy, so the true expected at the end
  // can come only from the import itself.
  poner("general.json", R"({"bandeja":false,"bienvenida":false})");
  poner("chat.json", R"({"abrir":true})");
  poner("interfaz.json", R"({"tema":"oscuro"})");
  poner("horas.json", R"({"steam:1":{"segundos":600,"ultima_vez":100,"sesiones":2,"exes":["a.exe"]}})");
  poner("aimqor.json", R"([{"fecha":1,"puntos":3,"enviada":false}])");
  poner("bench.json", R"([{"fecha":9}])");
  // `invocar` finds commands by name, so they must be registered before the first call.
  registrar_comandos_de_la_shell();
  const auto destino = t / "llevar" / "mi copia.json";

  elegir(destino);
  const auto exportada = prueba::invocar("configuracion_exportar");
  ASSERT_TRUE(exportada) << exportada.error();
  EXPECT_EQ(*exportada, destino.string());
  ASSERT_EQ(peticiones.size(), 1u);
  EXPECT_TRUE(peticiones[0].guardar);
  EXPECT_EQ(peticiones[0].titulo, "Guardar la copia de ZidiVur");
  EXPECT_EQ(peticiones[0].nombre_propuesto, "Copia de ZidiVur 2023-11-14.json");  // the fake clock's day
  ASSERT_EQ(peticiones[0].filtros.size(), 1u);
  EXPECT_EQ(peticiones[0].filtros[0].nombre, "JSON");
  EXPECT_EQ(peticiones[0].filtros[0].extensiones, std::vector<std::string>{"json"});

  const auto texto = prueba::leer(destino);
  EXPECT_EQ(texto.find('\n'), std::string::npos);  // compact
  const auto copia = J(texto);
  // The comparison covers order as well as names. The expected order is not alphabetical, so it
  // holds only while the parsed JSON keeps the members as they stand in the file.
  std::vector<std::string> miembros;
  for (const auto& [clave, valor] : copia.items())
    miembros.push_back(clave);
  EXPECT_EQ(miembros, (std::vector<std::string>{"version", "zidivur", "equipo", "sistema", "fecha", "archivos",
                                                "con_windows", "interfaz", "historial", "tipo"}));
  EXPECT_EQ(copia["tipo"], "copia_zidivur");
  // The history travels under its file name with `enviada` still false: exporting does not mark a
  // result as sent.
  EXPECT_EQ(C(copia["historial"]["aimqor.json"]), R"([{"fecha":1,"puntos":3,"enviada":false}])");

  // Taken after the export, so a difference found later is the work of the import.
  const auto horas_antes = prueba::leer(datos() / "horas.json");
  const auto aim_antes = prueba::leer(datos() / "aimqor.json");
  const auto bench_antes = prueba::leer(datos() / "bench.json");
  // The answer set by `elegir` still points at the exported file; emptying the list lets the next
  // size check count the import's dialog alone.
  peticiones.clear();
  const auto importada = prueba::invocar("configuracion_importar");
  ASSERT_TRUE(importada) << importada.error();
  EXPECT_EQ((*importada)["interfaz"], J(R"({"tema":"oscuro"})"));
  EXPECT_EQ((*importada)["fecha"], 1'700'000'000);
  ASSERT_EQ(peticiones.size(), 1u);
  EXPECT_FALSE(peticiones[0].guardar);
  EXPECT_EQ(peticiones[0].titulo, "Elige la copia de ZidiVur");
  // Every result and every game was already here: the history files are not even rewritten.
  EXPECT_EQ(prueba::leer(datos() / "horas.json"), horas_antes);
  EXPECT_EQ(prueba::leer(datos() / "aimqor.json"), aim_antes);
  EXPECT_EQ(prueba::leer(datos() / "bench.json"), bench_antes);
  EXPECT_EQ(C(*en_disco("chat.json")), R"({"abrir":true})");
  // Checked through the settings reader and again on disk, so a flag changed in just one of the
  // two places would be noticed.
  const auto g = general_leer();
  EXPECT_TRUE(g.bienvenida);
  EXPECT_FALSE(g.bandeja);
  EXPECT_EQ((*en_disco("general.json"))["bienvenida"], true);
  comandos::olvidar_comandos();
}

TEST_F(Copia, LoQueSoloTraeLaCopiaLlegaComoYaEnviado) {
  poner("aimqor.json", R"([{"fecha":1,"enviada":false}])");
  const auto archivo = t / "copia.json";
  prueba::escribir(archivo, R"({"tipo":"copia_zidivur","historial":{
      "aimqor.json":[{"fecha":1,"enviada":true},{"fecha":2,"puntos":5}],
      "benchlab.json":[{"fecha":7,"enviada":false}]}})");
  elegir(archivo);
  ASSERT_TRUE(configuracion_importar());
  // Date 1 is in both places, and the local entry wins with its `enviada` false. Date 2 comes from
  // the copy without the mark and gets `enviada` true, so it does not look like a result still to
  // be sent.
  EXPECT_EQ(C(*en_disco("aimqor.json")), R"([{"fecha":1,"enviada":false},{"fecha":2,"puntos":5,"enviada":true}])");
  // Written by its owner in its own form.
  bench::Lab llegado;
  // There is no local benchlab.json in this test, so the entry arrives whole and its false becomes
  // true. The expected text comes from the history's own serializer, which keeps this test valid
  // if the layout changes.
  llegado.fecha = 7;
  llegado.enviada = true;
  EXPECT_EQ(prueba::leer(datos() / "benchlab.json"), bench::texto_historial_lab({llegado}));
}

TEST_F(Copia, UnaCopiaSinHistorialTraeSoloLosAjustes) {
  poner("horas.json", R"({"steam:1":{"segundos":600,"ultima_vez":100,"sesiones":2}})");
  const auto horas_antes = prueba::leer(datos() / "horas.json");
  const auto archivo = t / "copia.json";
  prueba::escribir(archivo, R"({"tipo":"copia_zidivur","historial":null,"archivos":{"chat.json":{"abrir":false}},
      "equipo":"Portátil"})");
  elegir(archivo);
  const auto r = configuracion_importar();
  // Two levels: `r` says the import did not fail, `*r` that a file was chosen and not a closed
  // dialog.
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->equipo, "Portátil");
  EXPECT_EQ(C(*en_disco("chat.json")), R"({"abrir":false})");
  // A null `historial` means the copy brings no history; it must not be taken as an empty one that
  // clears the hours.
  EXPECT_EQ(prueba::leer(datos() / "horas.json"), horas_antes);
}

TEST_F(Copia, LaImportacionRechazaLoQueNoEsUnaCopiaYNoCambiaNada) {
  const auto demasiado = t / "grande.json";
  {
    // One byte over the limit, starting like a copy; the rest is a hole, so nothing big is written.
    std::ofstream f(demasiado, std::ios::binary);
    f << R"({"tipo":"copia_zidivur","relleno":")";
    // The bytes before this position number exactly `limite_copia`, so the closing brace makes the
    // size `limite_copia + 1`.
    f.seekp(static_cast<std::streamoff>(limite_copia));
    f << '}';
  }
  ASSERT_EQ(fs::file_size(demasiado), limite_copia + 1);
  const auto sin_tipo = t / "sin_tipo.json";
  prueba::escribir(sin_tipo, R"({"archivos":{"chat.json":{"a":1}}})");
  const auto carpeta = t / "una carpeta.json";
  // A folder exists under the chosen name but cannot be read as a file, so it belongs with the
  // missing file and not with the wrong contents.
  fs::create_directories(carpeta);
  struct Caso {
    std::optional<fs::path> elegido;
    const char* error;
  };
  const Caso casos[] = {
      {demasiado, "Ese archivo no es una copia de ZidiVur"},
      {sin_tipo, "Ese archivo no es una copia de ZidiVur"},
      {t / "no existe.json", "No se pudo leer el archivo"},
      {carpeta, "No se pudo leer el archivo"},
  };
  for (const auto& c : casos) {
    elegir(c.elegido);
    const auto r = configuracion_importar();
    ASSERT_FALSE(r) << c.elegido->string();
    EXPECT_EQ(r.error(), c.error) << c.elegido->string();
  }
  // No refused file got as far as writing: neither the settings it carried nor the `bienvenida`
  // flag that a good import sets.
  EXPECT_FALSE(fs::exists(datos() / "chat.json"));
  EXPECT_FALSE(fs::exists(datos() / "general.json"));

  // Closing the dialog is a success with an empty value, which callers must tell apart from an
  // error. A dialog that fails passes its own message through unchanged, for import and export
  // alike.
  elegir(std::nullopt);
  const auto cerrado = configuracion_importar();
  ASSERT_TRUE(cerrado);
  EXPECT_FALSE(*cerrado);
  plataforma::fijar_respuesta_dialogos(
      [](const plataforma::PeticionDialogo&) -> Resultado<std::optional<fs::path>> { return fallo("no es local"); });
  EXPECT_EQ(configuracion_importar().error(), "no es local");
  EXPECT_EQ(configuracion_exportar().error(), "no es local");
}

TEST_F(Copia, UnaCarpetaEnLugarDeUnArchivoHaceFallarLaImportacionYLoDemasSeGuarda) {
  carpeta_en_lugar_de("mirilla.json");
  const auto archivo = t / "copia.json";
  prueba::escribir(archivo, R"({"tipo":"copia_zidivur","archivos":{"mirilla.json":{"color":"rojo"},
      "chat.json":{"abrir":false}}})");
  elegir(archivo);
  testing::internal::CaptureStderr();
  const auto r = configuracion_importar();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar estos archivos: mirilla.json");
  // The failure on mirilla.json, listed first in the copy, does not stop the import: chat.json is
  // saved, and the error names just the file that failed.
  EXPECT_EQ(C(*en_disco("chat.json")), R"({"abrir":false})");
  EXPECT_EQ(prueba::leer(datos() / "mirilla.json" / "dentro"), "lo que había");
}

TEST_F(Copia, LaExportacionCerradaNoEscribeYUnDestinoImposibleFalla) {
  elegir(std::nullopt);
  const auto cerrada = configuracion_exportar();
  ASSERT_TRUE(cerrada);
  EXPECT_FALSE(*cerrada);

  const auto ocupado = t / "ocupado.json";
  // A folder with something inside cannot be replaced by a file, not even by root, so the export
  // fails whoever runs the test.
  fs::create_directories(ocupado / "dentro");
  elegir(ocupado);
  const auto r = configuracion_exportar();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudo guardar la copia de ZidiVur");

  // An existing file is replaced.
  const auto existente = t / "vieja.json";
  // This text is not a valid copy, so reading the file back successfully proves that the export
  // replaced it whole.
  prueba::escribir(existente, "vieja");
  elegir(existente);
  ASSERT_TRUE(configuracion_exportar());
  EXPECT_TRUE(leer_copia_zidivur(prueba::leer(existente)));
}

}  // namespace
}  // namespace zidivur::app
