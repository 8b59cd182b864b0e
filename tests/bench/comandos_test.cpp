// The five history and nickname commands through the command table, on real data folders.
#include "bench/comandos.h"

#include <gtest/gtest.h>

#include <thread>

#include "../comandos/invocar.h"
#include "bench/ajustes.h"
#include "carpeta.h"

namespace zidivur::bench {
namespace {
using namespace prueba_bench;
using zidivur::prueba::invocar;

// Adds the command table to the shared data folder fixture, so these tests go through the same
// lookup and argument checks as a caller of the commands.
class Comandos : public CarpetaBench {
 protected:
  // The table outlives a single test, so it is emptied before registering; each test then starts
  // with just the bench commands.
  void SetUp() override {
    comandos::olvidar_comandos();
    registrar_comandos();
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    // This override hides the base version, which removes the disk decorator, so it has to be
    // called by hand or injected failures could leak into the next test.
    CarpetaBench::TearDown();
  }
  // The assertion here returns only from this helper. A failed save is still reported, but the
  // test that called it goes on.
  void historial(std::vector<Lab> runs) const {
    std::filesystem::create_directories(datos());
    ASSERT_TRUE(guardar_historial_lab(runs));
  }
  // Keeps the order of the list, so comparing the result checks the order of the runs as well as
  // which ones are left.
  static std::vector<std::uint64_t> fechas(const json::Valor& lista) {
    std::vector<std::uint64_t> r;
    for (const auto& l : lista)
      r.push_back(l["fecha"].get<std::uint64_t>());
    return r;
  }
};

// A valid run without a total by default, which can never be marked as best; tests that care about
// the mark pass one.
Lab run(std::uint64_t fecha, std::optional<std::uint32_t> total = std::nullopt, std::string etiqueta = "") {
  Lab l{.fecha = fecha, .version = 3, .etiqueta = std::move(etiqueta), .valida = true};
  l.puntos.total = total;
  return l;
}

TEST_F(Comandos, ElHistorialSinArchivoEsUnaListaVacia) {
  const auto r = invocar("benchlab_historial");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), "[]");
  EXPECT_FALSE(std::filesystem::exists(ruta("benchlab.json")));
}

TEST_F(Comandos, ElHistorialLlegaConTodasSusClavesEnOrden) {
  copiar_dato("benchlab.json");
  const auto r = invocar("benchlab_historial");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u);
  // The page gets the records as the file holds them, compact.
  const auto archivo = json::parsear(en_disco("benchlab.json"));
  // Comparing text instead of values also catches a different key order or number spelling.
  EXPECT_EQ(json::compacto(*r), json::compacto(*archivo));
}

// Both runs dated 20 go, not just the first. With the 1000 gone, 900 beats 800, so the mark moves
// to the run dated 30. The answer is the whole remaining list, equal to what was stored.
TEST_F(Comandos, BorrarQuitaCadaPruebaDeEsaFechaYRecalculaLaMejor) {
  historial({run(30, 900), run(20, 1000), run(20, 50), run(10, 800)});
  const auto r = invocar("benchlab_borrar", {{"fecha", 20}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(fechas(*r), (std::vector<std::uint64_t>{30, 10}));
  EXPECT_TRUE((*r)[0]["mejor"].get<bool>());  // the deleted run was the best
  EXPECT_EQ(json::compacto(*json::parsear(en_disco("benchlab.json"))), json::compacto(*r));
  // A date no run has: the history is written as it was and answered.
  const auto antes = en_disco("benchlab.json");
  const auto s = invocar("benchlab_borrar", {{"fecha", 999}});
  ASSERT_TRUE(s);
  EXPECT_EQ(fechas(*s), (std::vector<std::uint64_t>{30, 10}));
  EXPECT_EQ(en_disco("benchlab.json"), antes);
}

TEST_F(Comandos, LaEtiquetaVaALaPrimeraPruebaDeEsaFechaRecortadaA40) {
  historial({run(20), run(20), run(10)});
  struct Caso {
    std::string etiqueta;
    std::string guardada;
  };
  // Blanks are trimmed before the cut, so 41 letters between blanks keep 40. In the last row 39
  // letters plus two accented ones are 41 characters: the cut keeps the first accented letter
  // whole, where a 40-byte limit would split it.
  const Caso casos[] = {
      {"  Con el ventilador nuevo \t", "Con el ventilador nuevo"},
      {"   ", ""},
      {" " + std::string(41, 'a') + " ", std::string(40, 'a')},
      {std::string(39, 'n') + "ñó", std::string(39, 'n') + "ñ"},  // characters, not bytes
  };
  for (const auto& c : casos) {
    const auto r = invocar("benchlab_etiqueta", {{"fecha", 20}, {"etiqueta", c.etiqueta}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ((*r)[0]["etiqueta"], c.guardada);
    // The second run has the same date and must stay unlabelled; only the first match is changed.
    EXPECT_EQ((*r)[1]["etiqueta"], "");
    EXPECT_EQ(leer_historial_lab()[0].etiqueta, c.guardada);
  }
  // No run of that date: written all the same, answered whole.
  const auto r = invocar("benchlab_etiqueta", {{"fecha", 5}, {"etiqueta", "x"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), 3u);
}

// The error texts are compared whole because the caller receives them as they are. A null date
// counts as a missing one, and a negative number, a fraction and a quoted number each get their
// own wording.
TEST_F(Comandos, UnaFechaQueFaltaONoEsUnEnteroSinSignoSeRechazaSinTocarNada) {
  struct Caso {
    json::Valor args;
    std::string mensaje;
  };
  const std::string prefijo = "invalid args `fecha` for command `benchlab_borrar`: ";
  const Caso casos[] = {
      {json::Valor::object(), prefijo + "command benchlab_borrar missing required key fecha"},
      {{{"fecha", nullptr}}, prefijo + "command benchlab_borrar missing required key fecha"},
      {{{"fecha", -1}}, prefijo + "invalid value: integer `-1`, expected u64"},
      {{{"fecha", 1.5}}, prefijo + "invalid type: floating point `1.5`, expected u64"},
      {{{"fecha", "20"}}, prefijo + "invalid type: string \"20\", expected u64"},
  };
  historial({run(20)});
  const auto antes = en_disco("benchlab.json");
  for (const auto& c : casos) {
    const auto r = invocar("benchlab_borrar", c.args);
    ASSERT_FALSE(r) << json::compacto(c.args);
    EXPECT_EQ(r.error(), c.mensaje);
    // Adds a valid label to a copy, so the date is the only thing wrong and must be what the error
    // names.
    auto args = c.args;
    args["etiqueta"] = "x";
    const auto e = invocar("benchlab_etiqueta", args);
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().find("`fecha` for command `benchlab_etiqueta`"), std::string::npos) << e.error();
  }
  EXPECT_EQ(en_disco("benchlab.json"), antes);
  // Now the date is right and the label is a number: a bad second argument must also be refused
  // before anything is written.
  const auto e = invocar("benchlab_etiqueta", {{"fecha", 20}, {"etiqueta", 3}});
  ASSERT_FALSE(e);
  EXPECT_EQ(en_disco("benchlab.json"), antes);
  const auto a = invocar("bench_apodo_cambiar", {{"apodo", false}});
  ASSERT_FALSE(a);
  EXPECT_FALSE(std::filesystem::exists(ruta("bench_ajustes.json")));
}

TEST_F(Comandos, ElApodoSeLimpiaComoSeGuarda) {
  struct Caso {
    std::string apodo;
    std::string limpio;
  };
  // Dropping characters comes before joining blanks: without its emoji, "gg 😀 wp" has two blanks
  // in a row, which become one. Trimming is also needed after the cut: 19 letters, a blank and
  // "zzzz" cut at 20 would end in that blank. The literal with the invalid byte is split so that
  // the b is not read as part of the hex escape.
  const Caso casos[] = {
      {"  Ana   Lopez!!  ", "Ana Lopez"},
      {"</Zed>", "Zed"},
      {"<b>x/y</b>", "bxyb"},
      {std::string(25, 'q'), std::string(20, 'q')},
      {std::string(19, 'q') + " zzzz", std::string(19, 'q')},  // the cut leaves no blank at the end
      {"!!!@@@###", ""},
      {"x²", "x²"},                       // a superscript digit is a number (No)
      {"a\tb", "ab"},                     // other white space is dropped, not a blank
      {"a\u00A0b", "ab"},
      {"José-María_2.0", "José-María_2.0"},
      {"日本語のゲーマー", "日本語のゲーマー"},
      {"Ⅻ legión", "Ⅻ legión"},          // a letter number (Nl)
      {"gg 😀 wp", "gg wp"},
      {"a\xff" "b", "ab"},                // an invalid byte is no letter
  };
  for (const auto& c : casos)
    EXPECT_EQ(limpiar_apodo(c.apodo), c.limpio) << c.apodo;

  poner("bench_ajustes.json", R"({"apodo":"viejo","enviado":"viejo"})");
  const auto r = invocar("bench_apodo_cambiar", {{"apodo", "  Ana   Lopez!!  "}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "Ana Lopez");
  // Only the nickname changes; "enviado" keeps the old one, so the two can differ after a change.
  EXPECT_EQ(en_disco("bench_ajustes.json"), "{\n  \"apodo\": \"Ana Lopez\",\n  \"enviado\": \"viejo\"\n}");
  EXPECT_EQ(*invocar("bench_apodo"), "Ana Lopez");
}

TEST_F(Comandos, SinArchivoElApodoEstaVacio) {
  EXPECT_EQ(*invocar("bench_apodo"), "");
  EXPECT_FALSE(std::filesystem::exists(datos()));
}

TEST_F(Comandos, UnaEscrituraQueFallaHaceFallarLaOrdenYDejaElArchivo) {
  historial({run(20, 5), run(10)});
  poner("bench_ajustes.json", R"({"apodo":"viejo","enviado":null})");
  const auto lab = en_disco("benchlab.json");
  const auto apodo = en_disco("bench_ajustes.json");
  struct Caso {
    const char* comando;
    json::Valor args;
  };
  const Caso casos[] = {
      {"benchlab_borrar", {{"fecha", 20}}},
      {"benchlab_etiqueta", {{"fecha", 20}, {"etiqueta", "nueva"}}},
      {"bench_apodo_cambiar", {{"apodo", "nuevo"}}},
  };
  // Nine combinations: three commands, each failing at the write, the rename or the sync.
  // Whichever step fails, the old file must keep its bytes, so the new content cannot be written
  // straight over it.
  for (const auto llamada : {disco::Llamada::escribir, disco::Llamada::renombrar, disco::Llamada::sincronizar}) {
    for (const auto& c : casos) {
      // Installed again for each command with the first three calls failing, so a few repeated
      // attempts would not get through either.
      disco::instalar_decorador({.averias = {{llamada, 1, ENOSPC}, {llamada, 2, ENOSPC}, {llamada, 3, ENOSPC}}});
      const auto r = invocar(c.comando, c.args);
      disco::quitar_decorador();
      ASSERT_FALSE(r) << c.comando;
      EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.") << c.comando;
      EXPECT_EQ(en_disco("benchlab.json"), lab) << c.comando;
      EXPECT_EQ(en_disco("bench_ajustes.json"), apodo) << c.comando;
    }
  }
  // Only the two original files are left: a failed save must clean up its temporary file and set
  // nothing aside.
  EXPECT_EQ(zidivur::prueba::nombres_en(datos()), (std::vector<std::string>{"bench_ajustes.json", "benchlab.json"}));
}

// The lab run's storing step and a delete, at the same time: each holds the lock from its read to its
// write, so neither writes back a list without the other's change.
TEST_F(Comandos, GuardarMientrasSeBorraNoPierdeNada) {
  // Three old runs plus 40 new ones stay under the limit of 50, so a run that is absent at the end
  // was lost in the race and not cut off.
  historial({run(1), run(2), run(3)});
  constexpr int nuevas = 40;
  std::thread guardando([] {
    for (int i = 0; i < nuevas; ++i)
      ASSERT_TRUE(guardar_lab_nuevo(run(100 + static_cast<std::uint64_t>(i))));
  });
  // Each date is deleted five times. The repeats find nothing but still read and rewrite the list,
  // which gives more chances to clash with the saving thread.
  for (std::uint64_t f : {1u, 2u, 3u})
    for (int k = 0; k < 5; ++k)
      ASSERT_TRUE(invocar("benchlab_borrar", {{"fecha", f}}));
  guardando.join();
  const auto runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(nuevas));
  // Newest first: index 0 holds 139 and index 39 holds 100. A lost save would shift the dates and
  // a lost delete would change the size.
  for (int i = 0; i < nuevas; ++i)
    EXPECT_EQ(runs[static_cast<std::size_t>(i)].fecha, 100u + static_cast<std::uint64_t>(nuevas - 1 - i));
}

// The delete works on the empty list that a damaged file reads as, so it succeeds and writes "[]".
// That is acceptable only because the broken bytes were moved to the ".dañado" copy before the
// write.
TEST_F(Comandos, UnHistorialDanadoSeApartaYElBorradoEscribeUnoVacio) {
  poner("benchlab.json", "{roto");
  testing::internal::CaptureStderr();
  const auto r = invocar("benchlab_borrar", {{"fecha", 1}});
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), "[]");
  EXPECT_EQ(en_disco("benchlab.json"), "[]");
  EXPECT_EQ(en_disco("benchlab.json.dañado"), "{roto");
}

}  // namespace
}  // namespace zidivur::bench
