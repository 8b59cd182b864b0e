/*
 * Checks the text helpers with fixed inputs and exact expected results: template filling, trade
 * mark removal, white space, case mapping, UTF-8 repair and cutting by character. Inputs mix ASCII
 * with accented Spanish, Greek, Japanese and broken bytes, so a helper that worked byte by byte
 * would fail. The tests share no state and need no order among them.
 */
#include "nucleo/texto.h"

#include <gtest/gtest.h>

namespace zidivur::texto {
namespace {

// Pairs are applied one after the other, each over the text left by the one before, so their order
// matters. A placeholder without a pair stays as written, names match case, and an empty value
// erases its placeholder.
TEST(Plantillas, RellenaCadaMarcadorEnElOrdenDeLaLista) {
  const std::string plantilla = "No se pudo conectar con {nombre}: {detalle}";
  struct Caso {
    std::string plantilla;
    Variables variables;
    std::string esperado;
  };
  const Caso casos[] = {
      {plantilla, {{"nombre", "Dropbox"}, {"detalle", "sin red"}}, "No se pudo conectar con Dropbox: sin red"},
      {plantilla, {{"nombre", "Dropbox"}}, "No se pudo conectar con Dropbox: {detalle}"},
      // A value holding a later pair's placeholder is filled by that pair, not by an earlier one.
      {plantilla, {{"nombre", "{detalle}"}, {"detalle", "x"}}, "No se pudo conectar con x: x"},
      {plantilla, {{"detalle", "x"}, {"nombre", "{detalle}"}}, "No se pudo conectar con {detalle}: x"},
      {"{a} y {a}", {{"a", "1"}}, "1 y 1"},
      {"{a}", {{"a", ""}}, ""},
      {"{a}{a}", {{"a", "{a}"}}, "{a}{a}"},  // replaced text is not scanned again
      {plantilla, {}, plantilla},
      {"{A}", {{"a", "1"}}, "{A}"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(rellenar_plantilla(c.plantilla, c.variables), c.esperado) << c.plantilla;
}

TEST(Plantillas, BuscarVariableDevuelveElPrimerParExacto) {
  // The list may repeat a name. The search stops at the first match, so "2" must not come back.
  const Variables v = {{"a", "1"}, {"a", "2"}, {"b", "3"}};
  EXPECT_EQ(buscar_variable(v, "a"), "1");
  EXPECT_EQ(buscar_variable(v, "b"), "3");
  EXPECT_EQ(buscar_variable(v, "A"), std::nullopt);
  EXPECT_EQ(buscar_variable({}, "a"), std::nullopt);
}

TEST(Texto, QuitaLasMarcasRegistradas) {
  EXPECT_EQ(reemplazar_marcas_registradas("Tom Clancy\u2122s Juego\u00AE", ""), "Tom Clancys Juego");
  EXPECT_EQ(reemplazar_marcas_registradas("Uno\u2122Dos", " "), "Uno Dos");
  EXPECT_EQ(reemplazar_marcas_registradas("sin marcas ñ", ""), "sin marcas ñ");
}

TEST(Texto, EspaciosSimples) {
  for (const auto& [entrada, esperado] : std::vector<std::pair<std::string, std::string>>{
           {"  Intel   Core\ti7 ", "Intel Core i7"},
           {"uno\u00A0dos\u2003tres", "uno dos tres"},  // Unicode white space
           {"ñandú", "ñandú"},
           {" \n\t ", ""},
           {"", ""}})
    EXPECT_EQ(espacios_simples(entrada), esperado) << entrada;
}

TEST(Unicode, MinusculasCompletas) {
  EXPECT_EQ(minusculas("ÁRBOL Ñandú"), "árbol ñandú");
  EXPECT_EQ(minusculas("ΣΊΣΥΦΟΣ"), "σίσυφος");  // final sigma
  EXPECT_EQ(minusculas("İ"), "i\u0307");           // grows from 2 to 3 bytes
  EXPECT_EQ(minusculas(""), "");
}

TEST(Unicode, PlegadoParaCompararSinCaso) {
  struct Caso {
    std::string_view a, b;
  };
  // Pairs that only case folding makes equal (lower case alone leaves "ß" and "ss" apart).
  const Caso casos[] = {{"Straße", "STRASSE"}, {"ΣΊΣΥΦΟΣ", "σίσυφος"}, {"ǅ", "ǆ"}, {"Save.SAV", "save.sav"}};
  for (const auto& c : casos)
    EXPECT_EQ(plegar(c.a), plegar(c.b)) << c.a;
  // Folding removes differences of case, not accents.
  EXPECT_NE(plegar("é"), plegar("e"));
}

TEST(Unicode, RepararUtf8CambiaSoloLoInvalido) {
  // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would be
  // read as one number. The stray 0xFF and the final 0xC3, a lead byte with nothing after it, each
  // become one U+FFFD.
  EXPECT_EQ(reparar_utf8("añ\xff" "b\xc3"), "añ\uFFFDb\uFFFD");
  EXPECT_EQ(reparar_utf8("válido"), "válido");
  EXPECT_EQ(reparar_utf8(""), "");
}

TEST(Unicode, RecortaEspaciosUnicode) {
  EXPECT_EQ(recortar("\u00A0\u3000 hola mundo\t\u2003\n"), "hola mundo");
  EXPECT_EQ(recortar("   "), "");
  EXPECT_EQ(recortar("x"), "x");
}

TEST(Unicode, ClasesDeCaracteres) {
  EXPECT_TRUE(es_letra(U'ñ'));
  EXPECT_TRUE(es_letra(U'漢'));
  EXPECT_FALSE(es_letra(U'3'));
  EXPECT_TRUE(es_digito(U'3'));
  EXPECT_TRUE(es_digito(U'٣'));  // Arabic-Indic three
  EXPECT_TRUE(es_digito(U'Ⅻ'));  // letter number
  EXPECT_FALSE(es_digito(U'x'));
  EXPECT_FALSE(es_alfanumerico(U'-'));
  EXPECT_TRUE(es_espacio(U'\u00A0'));
}

TEST(Unicode, CortaPorCaracteresNoPorBytes) {
  // The limit counts characters: "ñan" is 3 characters in 4 bytes, and "ñandú" measures 5 although
  // it takes 7 bytes.
  EXPECT_EQ(cortar("ñandú", 3), "ñan");
  EXPECT_EQ(cortar("日本語テキスト", 2), "日本");
  EXPECT_EQ(cortar("abc", 10), "abc");
  EXPECT_EQ(longitud("ñandú"), 5u);
  EXPECT_TRUE(utf8_valido("ñ"));
  EXPECT_FALSE(utf8_valido("\xc3"));
  EXPECT_FALSE(utf8_valido("\xed\xa0\x80"));  // encoded surrogate
}

}  // namespace
}  // namespace zidivur::texto
