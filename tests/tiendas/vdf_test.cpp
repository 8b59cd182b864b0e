#include "tiendas/vdf.h"

#include <gtest/gtest.h>

namespace zidivur::tiendas {
namespace {

// The tree written back in a compact form, to compare whole trees in one line.
std::string forma(const ValorVdf& v) {
  if (const auto* t = v.texto())
    return "\"" + *t + "\"";
  std::string r = "{";
  for (const auto& [k, x] : *v.objeto())
    r += k + "=" + forma(x) + ";";
  return r + "}";
}

TEST(Vdf, ConstruyeElArbolSegunSusReglas) {
  struct Caso {
    const char* texto;
    const char* arbol;
  };
  const Caso casos[] = {
      {"", "{}"},
      {"  // solo un comentario\n\t ", "{}"},
      {R"("AppState" { "appid" "10" "name" "Game" })", R"({AppState={appid="10";name="Game";};})"},
      {R"("a" "1" "a" "2")", R"({a="1";a="2";})"},
      {R"("p" "C:\\Juegos\\Uno" "n" "x\ny" "o" "\q")", "{p=\"C:\\Juegos\\Uno\";n=\"x\ny\";o=\"q\";}"},
      {"\"k\" \"v\" // nota\n\"k2\" \"v2\" / otra\n", R"({k="v";k2="v2";})"},
      {"clave a/b", R"({clave="a/b";})"},
      {"k v", R"({k="v";})"},
      {"k\"v\"", R"({k="v";})"},
      {"k v [$WIN32] next 1", R"({k="v";[$WIN32]="next";})"},
      {"a { b 1 c } d 2", R"({a={b="1";};})"},
      {"} a 1", "{}"},
      {"{ a 1", R"({a="1";})"},
      {"a { b 1", R"({a={b="1";};})"},
      {"a{b 1}", R"({a={b="1";};})"},
      {"\"sin cerrar", "{}"},
      {"k \"sin cerrar", R"({k="sin cerrar";})"},
      {"k \"barra\\", R"({k="barra";})"},
      {"k\u3000v", R"({k="v";})"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(forma(parsear_vdf(c.texto)), c.arbol) << c.texto;
}

TEST(Vdf, LaBusquedaIgnoraMayusculasAsciiSolamente) {
  const auto v = parsear_vdf(R"("AppState" { "appid" "10" "Ñame" "x" })");
  const auto* estado = buscar_vdf(v, "appstate");
  ASSERT_NE(estado, nullptr);
  ASSERT_NE(buscar_vdf(*estado, "APPID"), nullptr);
  EXPECT_EQ(*buscar_vdf(*estado, "APPID")->texto(), "10");
  EXPECT_EQ(buscar_vdf(*estado, "ñame"), nullptr);
  EXPECT_EQ(buscar_vdf(*buscar_vdf(*estado, "appid"), "x"), nullptr);  // text has no keys
  EXPECT_EQ(*texto_vdf(v, {"AppState", "appid"}), "10");
  EXPECT_EQ(texto_vdf(v, {"AppState"}), nullptr);  // an object where text is expected counts as absent
}

TEST(Vdf, SetentaNivelesNoRompenNada) {
  std::string t;
  for (int i = 0; i < 70; ++i)
    t += "n" + std::to_string(i) + " { ";
  t += "hoja 1 ";
  for (int i = 0; i < 70; ++i)
    t += "} ";
  const auto v = parsear_vdf(t);
  int profundidad = 0;
  const ValorVdf* x = &v;
  while (x->objeto() && !x->objeto()->empty() && !x->objeto()->front().second.es_texto()) {
    x = &x->objeto()->front().second;
    ++profundidad;
  }
  EXPECT_EQ(profundidad, 64);
  // The deepest text still lands somewhere in the tree, in an enclosing level.
  EXPECT_NE(forma(v).find("hoja=\"1\""), std::string::npos);
  // Far deeper input: stray braces where a key is expected are skipped, so one entry holds nothing.
  EXPECT_EQ(forma(parsear_vdf("a " + std::string(300000, '{'))), "{a={};}");
  // 100,000 keys that each open an object: 64 levels are built, then each key past the limit is dropped and
  // its brace skipped by the level above, which then opens the next one. Every pair of keys past the 63rd
  // gives the 63rd level one more empty object.
  std::string claves;
  for (int i = 0; i < 100000; ++i)
    claves += "k { ";
  const auto arbol = parsear_vdf(claves);
  const ValorVdf* nivel = &arbol;
  for (int i = 0; i < 63; ++i) {
    ASSERT_EQ(nivel->objeto()->size(), 1u) << i;
    nivel = &nivel->objeto()->front().second;
  }
  ASSERT_EQ(nivel->objeto()->size(), (100000u - 63u + 1u) / 2u);
  for (const auto& [clave, valor] : *nivel->objeto()) {
    ASSERT_EQ(clave, "k");
    ASSERT_TRUE(valor.objeto() && valor.objeto()->empty());
  }
}

}  // namespace
}  // namespace zidivur::tiendas
