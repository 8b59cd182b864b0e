/*
 * Checks reading, writing, comparing and editing JSON values, and turning them into structs and
 * back. The tests on written forms compare exact text, so member order and number format count as
 * well as content. Edits are replayed on a simple list of pairs that serves as the reference, and
 * a generated file near the size limit covers reading at scale. The struct tests share one sample
 * type whose defaults show which fields a text left untouched.
 */
#include "nucleo/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "nucleo/ajenos.h"
#include "temporal.h"

namespace zidivur::json {
namespace {

// The repeated pair sits at the top, in a nested object and in the second element of an array, so
// a check of the outermost object alone would miss two of the three.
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

// The second "a" overwrites the value in the slot the first one took: a=1, b=2, then a=3 gives a
// before b, with 3.
TEST(Json, ElLectorNormalConservaElPrimerPuestoYElUltimoValor) {
  auto v = parsear(R"({"a":1,"b":2,"a":3})");
  ASSERT_TRUE(v);
  EXPECT_EQ(compacto(*v), R"({"a":3,"b":2})");
}

TEST(Json, RechazaTextoDetrasDelValor) {
  EXPECT_FALSE(parsear(R"({} {})"));
  EXPECT_TRUE(parsear(" {}\n "));
}

// 18446744073709551615 is 2^64-1, which has the same 64 bits as a signed -1. A comparison that
// merely cast one side to the other's type would call them equal. Array order still counts; only
// member order is ignored.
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
    // Asked both ways round, since the two sides may hold different number types or member counts
    // and the answer must not depend on which comes first.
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
  // The byte 0xff appears in no valid UTF-8 text. Only the absence of an exception is checked
  // here, not what is written in its place.
  EXPECT_NO_THROW(compacto(Valor(std::string("a\xff"))));
}

TEST(Json, LosFlotantesDe32BitsSeEscribenEnSuFormaMasCorta) {
  struct Caso {
    float f;
    const char* escrito;
  };
  // Widened to double, 15.6f is about 15.6000003815, and writing that would show the extra digits.
  // The last case is the largest finite float.
  const Caso casos[] = {{15.6f, "15.6"}, {0.1f, "0.1"}, {1.0f, "1.0"}, {-2.5f, "-2.5"}, {3.4028235e38f, "3.4028235e+38"}};
  for (const auto& c : casos) {
    Valor v = c.f;
    EXPECT_EQ(compacto(v), c.escrito);
    EXPECT_EQ(v.get<float>(), c.f);
  }
  // The same holds inside containers and records.
  EXPECT_EQ(compacto(Valor(std::vector<float>{15.6f, 0.3f})), "[15.6,0.3]");
}

// Removal costs no shifting but changes the order: taking "b" out of a, b, c, d moves d into its
// place and gives a, d, c. Removing the last member just drops it. A missing key or a value that
// is not an object returns false and changes nothing.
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

// Objects past a handful of members find keys through an index; every way of changing members must keep it
// in step. A random run of changes is checked against a plain list of pairs after each step.
TEST(Json, LosCambiosDeMiembrosSeComportanComoUnaListaOrdenada) {
  // The fixed seed gives the same run each time, so the step number printed by a failure is enough
  // to reach it again.
  std::mt19937 azar(7);
  Valor v = Valor::object();
  std::vector<std::pair<std::string, int>> modelo;
  const auto en_modelo = [&](const std::string& k) {
    return std::find_if(modelo.begin(), modelo.end(), [&](const auto& p) { return p.first == k; });
  };
  for (int paso = 0; paso < 6000; ++paso) {
    // The key space and the mix of changes let objects grow past the index threshold and shrink below it.
    const std::string k = "k" + std::to_string(azar() % 48);
    switch (azar() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
        // The step number is the value, so a stale value left by an earlier write does not match
        // the list.
        v[k] = paso;
        if (auto it = en_modelo(k); it != modelo.end())
          it->second = paso;
        else
          modelo.emplace_back(k, paso);
        break;
      case 4:
        // `erase` closes the gap and keeps the order of the rest, unlike `quitar_miembro` in the
        // next case; the list copies each behaviour.
        v.erase(k);
        if (auto it = en_modelo(k); it != modelo.end())
          modelo.erase(it);
        break;
      case 5:
        quitar_miembro(v, k);
        if (auto it = en_modelo(k); it != modelo.end()) {
          *it = modelo.back();
          modelo.pop_back();
        }
        break;
      case 6:
        // Guards the remainder below, which is undefined for a size of zero. One position serves
        // both containers because the previous step proved them equal in size and order.
        if (!modelo.empty()) {
          const auto i = azar() % modelo.size();
          v.erase(std::next(v.begin(), static_cast<std::ptrdiff_t>(i)));
          modelo.erase(modelo.begin() + static_cast<std::ptrdiff_t>(i));
        }
        break;
      case 7: {
        // A copy keeps working on its own, and replaces the original.
        Valor copia = v;
        // "extra" lies outside the "k0" to "k47" key space, so adding and erasing it leaves the
        // list valid as it stands.
        copia["extra"] = -1;
        copia.erase("extra");
        v = std::move(copia);
        break;
      }
      case 8:
        // Reached about once in 400 steps, some 15 times in the run, so objects have time to grow
        // between one emptying and the next.
        if (azar() % 40 == 0) {
          v.clear();
          modelo.clear();
        }
        break;
      case 9: {
        // The two keys may turn out equal. The list is updated from what `otro` really holds, so
        // that case needs no special handling. Known keys keep their place and new ones go to the
        // end.
        Valor otro = {{k, -paso}, {"k" + std::to_string(azar() % 48), -paso}};
        v.update(otro);
        for (const auto& [clave, valor] : otro.items())
          if (auto it = en_modelo(clave); it != modelo.end())
            it->second = valor.get<int>();
          else
            modelo.emplace_back(clave, valor.get<int>());
        break;
      }
    }
    ASSERT_EQ(v.size(), modelo.size()) << paso;
    std::size_t i = 0;
    for (const auto& [clave, valor] : v.items()) {
      ASSERT_EQ(clave, modelo[i].first) << paso;
      ASSERT_EQ(valor.get<int>(), modelo[i].second) << paso;
      ++i;
    }
    // The walk above does not look anything up by key, so it could pass with an index out of step.
    // Asking for all 48 possible keys also catches removed ones that are still found.
    for (int j = 0; j < 48; ++j) {
      const std::string c = "k" + std::to_string(j);
      const auto it = en_modelo(c);
      ASSERT_EQ(v.contains(c), it != modelo.end()) << paso << " " << c;
      if (it != modelo.end()) {
        ASSERT_EQ(v.at(c).get<int>(), it->second) << paso << " " << c;
      }
    }
  }
}

// Another program's file at our size limit: one object of 300,000 members. Inserting each member after a walk
// over the earlier ones would take minutes here; it must read in about the time of its bytes.
TEST(Json, UnArchivoAjenoDe64MiBConUnObjetoEnormeSeLee) {
  prueba::CarpetaTemporal carpeta;
  const auto ruta = carpeta / "release.json";
  std::size_t miembros = 0;
  {
    std::string t = "{";
    const std::string relleno(200, 'x');
    // A member takes at most 220 bytes while its counter has up to six digits, so stopping 240
    // short leaves room for it and the closing brace.
    while (t.size() + 240 < ajenos::limite_texto) {
      // The remainder scatters the keys so they do not arrive sorted: "0-0", "7919-1", and at
      // member 127 it wraps to "5710-127". The counter after the dash keeps every key unique.
      t += (miembros ? ",\"" : "\"") + std::to_string(miembros * 7919 % 1000003) + "-" + std::to_string(miembros) +
           "\":\"" + relleno + "\"";
      ++miembros;
    }
    t += "}";
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before it is read back.
    std::ofstream(ruta, std::ios::binary) << t;
  }
  const auto texto = ajenos::leer_texto(ruta);
  ASSERT_TRUE(texto);
  const auto v = parsear(*texto);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->size(), miembros);
  EXPECT_EQ(v->begin().key(), "0-0");
  // The last key written must be findable, which shows that the end of the text was read too.
  EXPECT_TRUE(v->contains(std::to_string((miembros - 1) * 7919 % 1000003) + "-" + std::to_string(miembros - 1)));
}

// The defaults are not zero or false where a test relies on them, so a field left at its default
// can be told from one that was merely cleared.
struct Hueco {
  std::string id;
  std::int64_t creado = 7;
  std::optional<std::string> nota;
  float escala = 1.5f;
  std::vector<std::uint32_t> partes;
  bool activo = true;
};
// The order of this list is the order in which the members are written.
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
  // An explicit null is accepted for an optional field and leaves it empty; no other field has to
  // be present.
  auto vacio = leer_registro<Hueco>(R"({"nota":null})");
  ASSERT_TRUE(vacio);
  EXPECT_FALSE(vacio->nota);
}

// Values are not converted to fit: 1.5 is not cut to an integer, 1 is not a bool, and 4294967296
// is one more than a 32-bit unsigned holds. The repeated "id" shows that structs are read with the
// strict rule on duplicates.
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
  // The message must name the field at fault, so whoever reads it can find the bad value.
  EXPECT_NE(e.error().find("creado"), std::string::npos) << e.error();
}

}  // namespace
}  // namespace zidivur::json
