// The sync index's text form: what reads, what is damaged, the exact bytes written back, the copies left after
// a deletion and the clock offset taken from an answer's "Date".
#include "nube/proveedores/indice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zidivur::nube {
namespace {

Indice con_todo() {
  Indice i;
  i.version = 3;
  i.equipos["e1"] = {"Sobremesa", 1'700'000'000};
  i.juegos["g1"] = {"2024-01-01 10-00-00.zip", "Juego Uno", 1'700'000'100, "e1", "Sobremesa", 12'345};
  i.huecos["g1"] = {"Juego Uno",
                    {{2, "Antes del jefe", 1'690'000'000, 777, "e1", "Sobremesa"}},
                    {{5, 1'680'000'000}, {7, 1'681'000'000}}};
  i.fijadas["g1"] = {"a.zip", "b.zip"};
  return i;
}

// Every member of every record, as the writer lays it out.
constexpr std::string_view texto_con_todo = R"({
  "version": 3,
  "equipos": {
    "e1": {
      "nombre": "Sobremesa",
      "visto": 1700000000
    }
  },
  "juegos": {
    "g1": {
      "archivo": "2024-01-01 10-00-00.zip",
      "carpeta": "Juego Uno",
      "fecha": 1700000100,
      "equipo": "e1",
      "equipo_nombre": "Sobremesa",
      "tamano": 12345
    }
  },
  "huecos": {
    "g1": {
      "carpeta": "Juego Uno",
      "lista": [
        {
          "n": 2,
          "nombre": "Antes del jefe",
          "fecha": 1690000000,
          "tamano": 777,
          "equipo": "e1",
          "equipo_nombre": "Sobremesa"
        }
      ],
      "borrados": [
        [
          5,
          1680000000
        ],
        [
          7,
          1681000000
        ]
      ]
    }
  },
  "fijadas": {
    "g1": [
      "a.zip",
      "b.zip"
    ]
  }
})";

TEST(IndiceNube, SeEscribeConSangriaDeDosEspaciosYMiembrosEnOrden) {
  EXPECT_EQ(serializar_indice_nube(con_todo()), texto_con_todo);
  const auto leido = interpretar_indice(texto_con_todo);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(*leido, con_todo());
}

// "{}" is an index of version 0, and writing it back keeps that 0; a new index is version 1.
TEST(IndiceNube, ObjetoVacioEsVersionCero) {
  const auto vacio = interpretar_indice("{}");
  ASSERT_TRUE(vacio) << vacio.error();
  EXPECT_EQ(*vacio, Indice{});
  EXPECT_EQ(serializar_indice_nube(*vacio),
            "{\n  \"version\": 0,\n  \"equipos\": {},\n  \"juegos\": {},\n  \"huecos\": {},\n  \"fijadas\": {}\n}");
  EXPECT_EQ(indice_nuevo().version, 1u);
  EXPECT_TRUE(serializar_indice_nube(indice_nuevo()).starts_with("{\n  \"version\": 1,\n"));
}

// Keys of identities and game ids go out in ascending byte order whatever the file's order: digits before
// capitals before small letters before any byte above 0x7F.
TEST(IndiceNube, ClavesEnOrdenDeBytes) {
  const auto leido = interpretar_indice(R"({"equipos": {"é": {}, "b": {}, "Z": {}, "a": {}, "9": {}, "10": {}},
    "fijadas": {"zz": [], "ñ": [], "A": []}})");
  ASSERT_TRUE(leido) << leido.error();
  const auto texto = serializar_indice_nube(*leido);
  std::vector<std::size_t> donde;
  for (const auto* clave : {"\"10\"", "\"9\"", "\"Z\"", "\"a\"", "\"b\"", "\"é\"", "\"A\"", "\"zz\"", "\"ñ\""})
    donde.push_back(texto.find(clave));
  for (std::size_t k = 0; k < donde.size(); ++k)
    EXPECT_NE(donde[k], std::string::npos) << k;
  EXPECT_TRUE(std::is_sorted(donde.begin(), donde.end())) << texto;
}

// A computer's name comes from the system and may not be UTF-8: the writer must not throw, and what it writes
// must read back (each bad byte becomes U+FFFD); keys and texts outside ASCII stay as they are.
TEST(IndiceNube, TextoQueNoEsUtf8SeEscribeIgual) {
  Indice i;
  i.equipos["e\xff"] = {"PC de \xc3\xb1o\xc3", 1};
  i.equipos["ñ"] = {"Portátil", 2};
  const auto texto = serializar_indice_nube(i);
  const auto leido = interpretar_indice(texto);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(leido->equipos.at("e\xef\xbf\xbd").nombre, "PC de \xc3\xb1o\xef\xbf\xbd");
  EXPECT_EQ(leido->equipos.at("ñ").nombre, "Portátil");
}

// A member not listed reads normally at any level and is gone once the index is written back.
TEST(IndiceNube, MiembroDesconocidoSeLeeYSePierdeAlEscribir) {
  const auto leido = interpretar_indice(R"({"version": 2, "nuevo": {"x": [1, 2, {"y": null}]},
    "equipos": {"e": {"nombre": "N", "visto": 5, "sistema": "linux"}},
    "huecos": {"g": {"carpeta": "G", "lista": [{"n": 1, "color": "rojo"}], "mas": true}}})");
  ASSERT_TRUE(leido) << leido.error();
  Indice esperado;
  esperado.version = 2;
  esperado.equipos["e"] = {"N", 5};
  esperado.huecos["g"].carpeta = "G";
  esperado.huecos["g"].lista.emplace_back().n = 1;
  EXPECT_EQ(*leido, esperado);
  const auto escrito = serializar_indice_nube(*leido);
  for (const auto* perdido : {"nuevo", "sistema", "color", "mas"})
    EXPECT_EQ(escrito.find(perdido), std::string::npos) << perdido;
}

// Missing members take the zero value of their type, in every record.
TEST(IndiceNube, MiembrosQueFaltanSonCeroOVacio) {
  const auto leido = interpretar_indice(R"({"juegos": {"g": {}}, "huecos": {"g": {"lista": [{}]}},
    "fijadas": {"g": []}})");
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(leido->version, 0u);
  EXPECT_EQ(leido->juegos.at("g"), Remota{});
  HuecosRemotos un_hueco_vacio;
  un_hueco_vacio.lista.emplace_back();
  EXPECT_EQ(leido->huecos.at("g"), un_hueco_vacio);
  EXPECT_TRUE(leido->fijadas.at("g").empty());
}

TEST(IndiceNube, Limites) {
  const auto maximos = interpretar_indice(
      R"({"version": 4294967295, "juegos": {"g": {"tamano": 18446744073709551615}},
          "huecos": {"g": {"borrados": [[4294967295, 18446744073709551615]]}}})");
  ASSERT_TRUE(maximos) << maximos.error();
  EXPECT_EQ(maximos->version, 4294967295u);
  EXPECT_EQ(maximos->juegos.at("g").tamano, 18446744073709551615u);
  EXPECT_EQ(maximos->huecos.at("g").borrados, (std::vector<HuecoBorrado>{{4294967295u, 18446744073709551615u}}));

  // A later version may nest a little deeper in a member of its own; no index nests hundreds of levels.
  EXPECT_TRUE(interpretar_indice(R"({"nuevo": [[[[[[[[[[1]]]]]]]]]]})"));
  EXPECT_FALSE(interpretar_indice("{\"nuevo\": " + std::string(200, '[') + std::string(200, ']') + "}"));
  std::string largo = "{\"equipos\": {\"e\": {\"nombre\": \"" + std::string(tamano_maximo_indice, 'x') + "\"}}}";
  EXPECT_FALSE(interpretar_indice(largo));
}

// What makes the whole file damaged: not JSON, not an object at the root, a wrong JSON type anywhere
// (null included), a number outside its type or not a whole number, a deleted slot that is not a pair.
TEST(IndiceNube, Danados) {
  const std::vector<std::string> casos = {
      "",
      "nul",
      "null",
      "\"sincronizacion\"",
      "[]",
      "17",
      R"({"version": 1, "equipos": {"e1": {"nombre": "Sobre)",
      R"({"version": 1,)",
      R"({"version": 1} basura)",
      R"({"version": "1"})",
      R"({"version": null})",
      R"({"version": -1})",
      R"({"version": 1.0})",
      R"({"version": 4294967296})",
      R"({"equipos": []})",
      R"({"equipos": {"e": null}})",
      R"({"equipos": {"e": "Sobremesa"}})",
      R"({"equipos": {"e": {"nombre": 5}}})",
      R"({"equipos": {"e": {"visto": -1}}})",
      R"({"equipos": {"e": {"visto": true}}})",
      R"({"juegos": {"g": {"tamano": 18446744073709551616}}})",
      R"({"juegos": {"g": {"archivo": ["a.zip"]}}})",
      R"({"huecos": {"g": {"lista": {}}}})",
      R"({"huecos": {"g": {"lista": [{"n": 4294967296}]}}})",
      R"({"huecos": {"g": {"lista": [{"n": -2}]}}})",
      R"({"huecos": {"g": {"lista": [null]}}})",
      R"({"huecos": {"g": {"borrados": [[1]]}}})",
      R"({"huecos": {"g": {"borrados": [[1, 2, 3]]}}})",
      R"({"huecos": {"g": {"borrados": [{"n": 1, "fecha": 2}]}}})",
      R"({"huecos": {"g": {"borrados": [[4294967296, 1]]}}})",
      R"({"huecos": {"g": {"borrados": [[1, -1]]}}})",
      R"({"huecos": {"g": {"borrados": [["1", 2]]}}})",
      R"({"fijadas": {"g": "a.zip"}})",
      R"({"fijadas": {"g": [1]}})",
      R"({"fijadas": {"g": [null]}})",
      "{\"equipos\": {\"e\": {\"nombre\": \"\xff\"}}}",  // not UTF-8
  };
  for (const auto& texto : casos) {
    const auto r = interpretar_indice(texto);
    EXPECT_FALSE(r) << "«" << texto << "» se leyó";
    EXPECT_FALSE(!r && r.error().empty()) << texto;
  }
}

TEST(IndiceNube, CopiasRestantes) {
  const std::vector<ArchivoRemoto> listado = {
      {"2024-01-01 10-00-00.zip", 10}, {"Huecos", 0},  {"2024-01-02 10-00-00.zip", 20},
      {"notas.txt", 3},               {"vieja.ZIP", 4}, {"zip", 1},
      {".zip", 2},                    {"2024-01-03 10-00-00.zip", 30},
  };
  struct Caso {
    std::string_view borrada;
    std::vector<ArchivoRemoto> quedan;
  };
  const std::vector<Caso> casos = {
      {"2024-01-02 10-00-00.zip", {{"2024-01-01 10-00-00.zip", 10}, {".zip", 2}, {"2024-01-03 10-00-00.zip", 30}}},
      {"no-esta.zip",
       {{"2024-01-01 10-00-00.zip", 10},
        {"2024-01-02 10-00-00.zip", 20},
        {".zip", 2},
        {"2024-01-03 10-00-00.zip", 30}}},
      {"", {{"2024-01-01 10-00-00.zip", 10}, {"2024-01-02 10-00-00.zip", 20}, {".zip", 2},
            {"2024-01-03 10-00-00.zip", 30}}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(copias_restantes(listado, c.borrada), c.quedan) << c.borrada;
  EXPECT_TRUE(copias_restantes({}, "a.zip").empty());
  EXPECT_TRUE(copias_restantes({{"a.zip", 1}}, "a.zip").empty());
}

// The provider's clock minus ours, from the first "Date" header (the client keeps names in lower case, a
// server may not); a header that is no HTTP date, or none, gives nothing and leaves the offset alone.
TEST(IndiceNube, DesfaseDeLaFecha) {
  constexpr std::int64_t ahora = 1'797'577'200;  // Fri, 18 Dec 2026 07:00:00 GMT
  struct Caso {
    http::Cabeceras cabeceras;
    std::optional<std::int64_t> desfase;
  };
  const std::vector<Caso> casos = {
      {{{"date", "Fri, 18 Dec 2026 07:00:10 GMT"}}, 10},
      {{{"content-type", "application/json"}, {"date", "Fri, 18 Dec 2026 06:59:55 GMT"}}, -5},
      {{{"Date", "Fri, 18 Dec 2026 07:00:00 GMT"}}, 0},
      {{{"DATE", "Friday, 18-Dec-26 08:00:00 GMT"}}, 3600},
      {{{"date", "Fri Dec 18 06:00:00 2026"}}, -3600},
      {{}, std::nullopt},
      {{{"last-modified", "Fri, 18 Dec 2026 07:00:10 GMT"}}, std::nullopt},
      {{{"date", "2026-12-18T07:00:10Z"}}, std::nullopt},
      {{{"date", ""}}, std::nullopt},
      {{{"dates", "Fri, 18 Dec 2026 07:00:10 GMT"}}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(desfase_de_cabeceras(c.cabeceras, ahora), c.desfase)
        << (c.cabeceras.empty() ? "(nada)" : c.cabeceras.back().second);
}

}  // namespace
}  // namespace zidivur::nube
