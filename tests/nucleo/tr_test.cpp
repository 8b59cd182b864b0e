/*
 * Checks the interface language: how a code is chosen, how a Spanish text finds its translation,
 * and whether the translation tables cover the program. Spanish text is itself the lookup key, so
 * Spanish has no table and tr answers the key. The current language is one state shared by the
 * whole process, so tests that change it put it back to "es". The table tests read the sources and
 * the JSON tables from folders fixed at build time.
 */
#include "../comun/arbol.h"
#include "nucleo/tr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "nucleo/json.h"

namespace zidivur::idioma {
namespace {

class Idioma : public testing::Test {
 protected:
  // Runs after each TEST_F, even when an ASSERT ends it early, so the language a test chose does
  // not reach the next one.
  ~Idioma() override { fijar_idioma("es"); }
};

TEST_F(Idioma, FijarIdiomaAceptaSoloLosOchoCodigosExactos) {
  struct Caso {
    const char* pedido;
    const char* actual;
  };
  // The order of the cases matters: "pt" comes right after "de" and must give "en", which shows
  // that an unknown code falls to English and does not keep the previous language.
  const Caso casos[] = {{"de", "de"}, {"pt", "en"}, {"EN", "en"}, {"", "en"}, {"zh-CN", "zh-CN"}, {"es", "es"}};
  for (const auto& c : casos) {
    fijar_idioma(c.pedido);
    EXPECT_EQ(idioma_actual(), c.actual) << c.pedido;
  }
}

TEST_F(Idioma, LaBusquedaCaeAlInglesYLuegoAlEspanol) {
  const Tabla aleman = {{"Solo alemán", "Nur Deutsch"}, {"Vacío", ""}};
  const Tabla ingles = {{"Solo alemán", "German only"}, {"Solo inglés", "English only"}};
  EXPECT_EQ(buscar(&aleman, &ingles, "Solo alemán"), "Nur Deutsch");
  EXPECT_EQ(buscar(&aleman, &ingles, "Solo inglés"), "English only");
  EXPECT_EQ(buscar(&aleman, &ingles, "Ninguna"), "Ninguna");
  EXPECT_EQ(buscar(&aleman, &ingles, "Vacío"), "");  // an empty translation is still a translation
  const Tabla vacia;
  EXPECT_EQ(buscar(&vacia, nullptr, "Solo inglés"), "Solo inglés");
}

TEST_F(Idioma, ElEspanolDevuelveElTextoTalCual) {
  const auto* en = traducciones_idioma("en");
  // Needed before begin() is dereferenced: the table must exist and hold an entry.
  ASSERT_TRUE(en && !en->empty());
  const auto& [clave, traduccion] = *en->begin();
  fijar_idioma("es");
  EXPECT_EQ(tr(clave), clave);
  fijar_idioma("en");
  EXPECT_EQ(tr(clave), traduccion);
  EXPECT_EQ(traducciones_idioma("es"), nullptr);
  EXPECT_EQ(traducciones_idioma("EN"), nullptr);
}

// A text translated differently in all eight languages: each switch must change what tr answers, so a tr
// that kept one language, or answered English for every table language, fails here.
TEST_F(Idioma, CadaIdiomaDaSuPropiaTraduccion) {
  constexpr std::string_view texto = "Enlace no permitido";
  std::set<std::string_view> vistas;
  // "es" comes first and last, so going back from a table language to Spanish is tried too. The
  // repeat adds nothing to the set, which ends with eight different texts after nine steps.
  for (const auto codigo : {"es", "en", "de", "fr", "it", "pt-BR", "ru", "zh-CN", "es"}) {
    fijar_idioma(codigo);
    const auto* tabla = traducciones_idioma(codigo);
    const std::string_view esperada = tabla ? std::string_view(tabla->at(std::string(texto))) : texto;
    EXPECT_EQ(tr(texto), esperada) << codigo;
    vistas.insert(tr(texto));
  }
  EXPECT_EQ(vistas.size(), codigos.size());
}

TEST(EleccionDeIdioma, SigueAlEscritorioYLuegoALaEleccionGuardada) {
  using Vars = std::map<std::string, std::string>;
  struct Caso {
    Vars entorno;
    std::optional<std::string> guardado;
    const char* esperado;
  };
  // LANGUAGE wins over LANG and its first entry counts, empty variables are passed over, and
  // region or modifier is ignored where one variant is offered: pt_PT gives pt-BR. A saved choice
  // beats the desktop, and an unknown one such as "xx" gives English, not the desktop's French.
  const Caso casos[] = {
      {{{"LANG", "pt_PT.UTF-8"}}, {}, "pt-BR"},
      {{{"LANG", "zh_TW.UTF-8"}}, {}, "zh-CN"},
      {{{"LANG", "C.UTF-8"}}, {}, "en"},
      {{}, {}, "en"},
      {{{"LANGUAGE", "fr:de"}, {"LANG", "ru_RU.UTF-8"}}, {}, "fr"},
      {{{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "es_MX.UTF-8"}}, {}, "es"},
      {{{"LC_MESSAGES", "de_DE@euro"}}, {}, "de"},
      {{{"LANG", "ja_JP.UTF-8"}}, {}, "en"},
      {{{"LANG", "fr_FR.UTF-8"}}, "it", "it"},
      {{{"LANG", "fr_FR.UTF-8"}}, "xx", "en"},
  };
  for (const auto& c : casos) {
    // The environment is handed in as a function, so the real one is left alone. An unset name
    // gives nullopt and a set but blank one gives "", two cases the table tells apart.
    elegir_idioma_inicial(c.guardado, [&](const char* n) -> std::optional<std::string> {
      const auto it = c.entorno.find(n);
      return it == c.entorno.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(idioma_actual(), c.esperado) << (c.entorno.empty() ? "" : c.entorno.begin()->second);
  }
  // This test does not use the fixture, so it restores Spanish itself.
  fijar_idioma("es");
}

// Every Spanish literal handed to tr in the program has its seven translations, and each translation keeps
// the placeholders of its key.
std::set<std::string> marcadores(const std::string& s) {
  // A set, so a translation may reorder or repeat placeholders but may not lose, add or rename
  // one.
  std::set<std::string> r;
  static const std::regex re(R"(\{[A-Za-z_0-9]+\})");
  for (auto it = std::sregex_iterator(s.begin(), s.end(), re); it != std::sregex_iterator(); ++it)
    r.insert(it->str());
  return r;
}

std::string desescapar(const std::string& literal) {
  std::string r;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    // A backslash at the very end is copied as it is, since there is no next character to read.
    if (literal[i] != '\\' || i + 1 == literal.size()) {
      r += literal[i];
      continue;
    }
    const char c = literal[++i];
    r += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  return r;
}

TEST(Tablas, CadaTextoDelProgramaTieneSusSieteTraducciones) {
  std::set<std::string> textos;
  // Matches tr called with one literal and nothing else. The raw string needs its own delimiter
  // because the pattern contains a parenthesis followed by a quote.
  static const std::regex llamada(R"re(\btr\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");
  for (const auto& e : std::filesystem::recursive_directory_iterator(ZIDIVUR_FUENTES)) {
    const auto ext = e.path().extension();
    if (ext != ".cpp" && ext != ".h")
      continue;
    std::ifstream f(e.path());
    std::stringstream s;
    s << f.rdbuf();
    const auto fuente = s.str();
    for (auto it = std::sregex_iterator(fuente.begin(), fuente.end(), llamada); it != std::sregex_iterator(); ++it)
      textos.insert(desescapar((*it)[1].str()));
  }
  // Without this, a wrong folder or a pattern that matched nothing would let the checks below pass
  // over an empty set.
  EXPECT_FALSE(textos.empty());
  // Starts at 1 because the first code is Spanish, which has no table.
  for (std::size_t i = 1; i < codigos.size(); ++i) {
    const auto* tabla = traducciones_idioma(codigos[i]);
    ASSERT_TRUE(tabla) << codigos[i];
    for (const auto& t : textos)
      EXPECT_TRUE(tabla->contains(t)) << codigos[i] << " no traduce «" << t << "»";
    // Goes the other way, over the table's own entries, so those not found in the sources are
    // checked too.
    for (const auto& [clave, valor] : *tabla) {
      EXPECT_EQ(marcadores(clave), marcadores(valor)) << codigos[i] << ": «" << clave << "»";
      EXPECT_FALSE(valor.empty()) << codigos[i] << ": «" << clave << "»";
    }
  }
}

TEST(Tablas, LasTablasIncrustadasSonLasDeLaPagina) {
  for (std::size_t i = 1; i < codigos.size(); ++i) {
    std::ifstream f(std::filesystem::path(ZIDIVUR_TABLAS) / (std::string(codigos[i]) + ".json"));
    std::stringstream s;
    s << f.rdbuf();
    auto valor = json::parsear_estricto(s.str());
    ASSERT_TRUE(valor) << codigos[i] << ": " << valor.error();
    EXPECT_EQ(valor->size(), traducciones_idioma(codigos[i])->size()) << codigos[i];
  }
}

}  // namespace
}  // namespace zidivur::idioma
