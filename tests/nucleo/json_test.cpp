#include "nucleo/json.h"

#include <gtest/gtest.h>

namespace zidivur::json {
namespace {

TEST(Json, ElLectorEstrictoRechazaMiembrosRepetidosEnCualquierNivel) {
  const char* repetidos[] = {
      R"({"a":1,"a":2})",
      R"({"x":{"b":true,"b":false}})",
      R"([{"c":1},{"d":1,"d":1}])",
  };
  for (auto* t : repetidos) {
    EXPECT_FALSE(parsear_estricto(t)) << t;
    EXPECT_TRUE(parsear(t)) << t;  // the plain reader accepts them
  }
  // The same key in sibling or nested objects is not a repetition.
  EXPECT_TRUE(parsear_estricto(R"({"a":{"a":1},"b":[{"a":1},{"a":2}]})"));
}

TEST(Json, ElLectorNormalConservaElPrimerPuestoYElUltimoValor) {
  auto v = parsear(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(compacto(*v), R"({"a":3,"b":2})");
}

TEST(Json, RechazaTextoDetrasDelValor) {
  EXPECT_FALSE(parsear(R"({} {})"));
  EXPECT_TRUE(parsear(" {}\n "));
}

TEST(Json, LaIgualdadIgnoraElOrdenPeroDistingueEnterosDeDecimales) {
  struct Caso {
    const char* a;
    const char* b;
    bool iguales;
  };
  const Caso casos[] = {
      {"1", "1.0", false},
      {"1", "1", true},
      {"-1", "-1", true},
      {"18446744073709551615", "-1", false},
      {"1.5", "1.5", true},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {R"({"a":[1,[2,{"x":1,"y":2}]]})", R"({"a":[1,[2,{"y":2,"x":1}]]})", true},
      {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
      {R"({"a":[1]})", R"({"a":[1.0]})", false},
      {R"("1")", "1", false},
      {"null", "false", false},
  };
  for (const auto& c : casos) {
    auto a = parsear(c.a), b = parsear(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(iguales(*a, *b), c.iguales) << c.a << " vs " << c.b;
    EXPECT_EQ(iguales(*b, *a), c.iguales) << c.b << " vs " << c.a;
  }
  // An integer built in code (signed) equals the same integer read from text (unsigned).
  EXPECT_TRUE(iguales(Valor(5), *parsear("5")));
}

TEST(Json, LasFormasEscritasSonExactas) {
  auto v = parsear(R"({"nombre":"Celeste","horas":[1,2],"vacio":{},"lista":[],"n":null,"t":"a\"b\n\u0001"})");
  ASSERT_TRUE(v);
  EXPECT_EQ(compacto(*v), R"({"nombre":"Celeste","horas":[1,2],"vacio":{},"lista":[],"n":null,"t":"a\"b\n\u0001"})");
  EXPECT_EQ(bonito(*v),
            "{\n"
            "  \"nombre\": \"Celeste\",\n"
            "  \"horas\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"vacio\": {},\n"
            "  \"lista\": [],\n"
            "  \"n\": null,\n"
            "  \"t\": \"a\\\"b\\n\\u0001\"\n"
            "}");
  // Non-ASCII text is written as it is, and a broken sequence never stops a write.
  EXPECT_EQ(compacto(Valor("año ñ")), "\"año ñ\"");
  EXPECT_NO_THROW(compacto(Valor(std::string("a\xff"))));
}

TEST(Json, LosFlotantesDe32BitsSeEscribenEnSuFormaMasCorta) {
  struct Caso {
    float f;
    const char* escrito;
  };
  const Caso casos[] = {{15.6f, "15.6"}, {0.1f, "0.1"}, {1.0f, "1.0"}, {-2.5f, "-2.5"}, {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& c : casos) {
    Valor v = c.f;
    EXPECT_EQ(compacto(v), c.escrito);
    EXPECT_EQ(v.get<float>(), c.f);
  }
  // The same holds inside containers and records.
  EXPECT_EQ(compacto(Valor(std::vector<float>{15.6f, 0.3f})), "[15.6,0.3]");
}

TEST(Json, QuitarUnMiembroPoneElUltimoEnSuLugar) {
  struct Caso {
    const char* antes;
    const char* clave;
    const char* despues;
    bool quitado;
  };
  const Caso casos[] = {
      {R"({"a":1,"b":2,"c":3,"d":4})", "b", R"({"a":1,"d":4,"c":3})", true},
      {R"({"a":1,"b":2,"c":3})", "c", R"({"a":1,"b":2})", true},
      {R"({"a":1})", "a", R"({})", true},
      {R"({"a":1})", "z", R"({"a":1})", false},
      {R"([1,2])", "a", R"([1,2])", false},
  };
  for (const auto& c : casos) {
    auto v = *parsear(c.antes);
    EXPECT_EQ(quitar_miembro(v, c.clave), c.quitado) << c.antes;
    EXPECT_EQ(compacto(v), c.despues) << c.antes;
  }
}

struct Hueco {
  std::string id;
  std::int64_t creado = 7;
  std::optional<std::string> nota;
  float escala = 1.5f;
  std::vector<std::uint32_t> partes;
  bool activo = true;
};
ZIDIVUR_REGISTRO(Hueco, id, creado, nota, escala, partes, activo)

TEST(Registros, SeEscribenEnElOrdenDeSusCampos) {
  Hueco h{"x", 3, std::nullopt, 15.6f, {1, 2}, false};
  EXPECT_EQ(compacto(Valor(h)), R"({"id":"x","creado":3,"nota":null,"escala":15.6,"partes":[1,2],"activo":false})");
}

TEST(Registros, LasClavesAusentesTomanElValorPorDefectoYLasDesconocidasSeIgnoran) {
  auto h = leer_registro<Hueco>(R"({"id":"a","otra":[1,2,3],"nota":"hola"})");
  ASSERT_TRUE(h) << h.error();
  EXPECT_EQ(h->id, "a");
  EXPECT_EQ(h->creado, 7);
  EXPECT_EQ(h->nota, "hola");
  EXPECT_FLOAT_EQ(h->escala, 1.5f);
  EXPECT_TRUE(h->activo);
  auto vacio = leer_registro<Hueco>(R"({"nota":null})");
  ASSERT_TRUE(vacio);
  EXPECT_FALSE(vacio->nota);
}

TEST(Registros, UnTipoEquivocadoEsUnErrorDeLectura) {
  const char* malos[] = {
      R"({"id":5})",
      R"({"creado":"5"})",
      R"({"creado":1.5})",
      R"({"partes":[-1]})",
      R"({"partes":[4294967296]})",
      R"({"activo":1})",
      R"({"escala":"1"})",
      R"({"nota":3})",
      R"([])",
      R"({"id":"a","id":"b"})",
      R"({)",
  };
  for (auto* t : malos)
    EXPECT_FALSE(leer_registro<Hueco>(t)) << t;
  auto e = leer_registro<Hueco>(R"({"creado":"5"})");
  EXPECT_NE(e.error().find("creado"), std::string::npos) << e.error();
}

}  // namespace
}  // namespace zidivur::json
