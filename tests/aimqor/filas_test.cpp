// Which stored grid results are still to be sent, and the rows they become.
#include <gtest/gtest.h>

#include "aimqor/filas.h"
#include "nucleo/json.h"

namespace zidivur::aimqor {
namespace {

// The parse result is dereferenced unchecked, so the text has to be valid JSON.
json::Valor valor(std::string_view t) {
  return *json::parsear(t);
}

// A complete single-part run with a ticket; `parte` and `extra` are merged in.
json::Valor corrida(std::uint64_t fecha, std::string modo, std::optional<int> duracion, json::Valor parte,
                    json::Valor extra = json::Valor::object()) {
  // The mode goes in first and `parte` over it, so a case can add fields or replace the part's own
  // mode.
  json::Valor p = json::Valor{{"modo", modo}};
  p.update(parte);
  json::Valor r = json::Valor{{"modo", modo}, {"fecha", fecha}, {"partes", json::Valor::array({p})},
                              {"completa", true}, {"ticket", "t"}};
  // Without a duration the key stays, holding null, as the reaction runs need.
  r["duracion"] = duracion ? json::Valor(*duracion) : json::Valor(nullptr);
  // Merged last, so `extra` wins over the defaults: {"completa", false} turns a complete run into
  // an incomplete one.
  r.update(extra);
  return r;
}

// Reduces the rows to their dates, in the order filas_rejilla gives them, so a comparison checks
// both the choice and the order.
std::vector<std::uint64_t> fechas(const json::Valor& lista, PermisosCompartir p = {}) {
  std::vector<std::uint64_t> r;
  for (const auto& [f, _] : filas_rejilla(lista, p))
    r.push_back(f);
  return r;
}

TEST(Pendientes, CasosDeLaLista) {
  const auto puntos = [](double n) { return json::Valor{{"puntos", n}}; };
  struct Caso {
    const char* que;
    json::Valor lista;
    std::vector<std::uint64_t> esperado;
  };
  // A run counts when it beats what was already sent in its category: 6100 against a sent 6100
  // gives nothing, 6101 gives a row. The round count must be the integer 5, as 5.0 is refused. The
  // last case fixes the order of the rows: it follows the category as text, so orden 30 (date 9)
  // comes before orden 9 (date 8), and flick (10) and micro (12) come before both.
  const std::vector<Caso> casos = {
      {"la mejor de la categoría", json::Valor::array({corrida(1, "rejilla", 60, puntos(5200)), corrida(2, "rejilla", 60, puntos(6100))}), {2}},
      {"la mejor ya enviada", json::Valor::array({corrida(1, "rejilla", 60, puntos(5200)),
                                                 corrida(2, "rejilla", 60, puntos(6100), {{"enviada", true}})}), {}},
      {"empate no es mejor", json::Valor::array({corrida(2, "rejilla", 60, puntos(6100), {{"enviada", true}}),
                                                corrida(3, "rejilla", 60, puntos(6100))}), {}},
      {"una más", json::Valor::array({corrida(2, "rejilla", 60, puntos(6100), {{"enviada", true}}),
                                     corrida(3, "rejilla", 60, puntos(6101))}), {3}},
      {"orden 16", json::Valor::array({corrida(4, "orden", 16, {{"tiempo", 12.346}})}), {4}},
      {"orden 15", json::Valor::array({corrida(4, "orden", 15, {{"tiempo", 12.346}})}), {}},
      {"reacción 4 rondas", json::Valor::array({corrida(5, "reaccion", {}, {{"rondas", 4}, {"media_ms", 287.46}})}), {}},
      {"reacción 5.0 rondas", json::Valor::array({corrida(5, "reaccion", {}, valor(R"({"rondas":5.0,"media_ms":2})"))}), {}},
      {"reacción", json::Valor::array({corrida(5, "reaccion", {}, {{"rondas", 5}, {"media_ms", 287.46}})}), {5}},
      {"duración 45", json::Valor::array({corrida(6, "rejilla", 45, puntos(1))}), {}},
      {"dos partes", json::Valor::array({[&] { auto r = corrida(6, "rejilla", 60, puntos(1)); r["partes"].push_back(r["partes"][0]); return r; }()}), {}},
      {"incompleta", json::Valor::array({corrida(6, "rejilla", 60, puntos(1), {{"completa", false}})}), {}},
      {"parte incompleta", json::Valor::array({corrida(6, "rejilla", 60, {{"puntos", 1}, {"completa", false}})}), {}},
      {"sin ticket", json::Valor::array({[&] { auto r = corrida(6, "rejilla", 60, puntos(1)); r.erase("ticket"); return r; }()}), {}},
      {"calentamiento", json::Valor::array({corrida(6, "calentamiento", 60, puntos(1))}), {}},
      {"orden de claves", json::Valor::array({corrida(7, "rejilla", 30, puntos(1)), corrida(8, "orden", 9, {{"tiempo", 1}}),
                                             corrida(9, "orden", 30, {{"tiempo", 1}}), corrida(10, "flick", 30, puntos(1)),
                                             corrida(11, "reaccion", {}, {{"rondas", 5}, {"media_ms", 1}}),
                                             corrida(12, "micro", 30, puntos(1))}),
       {10, 12, 9, 8, 11, 7}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(fechas(c.lista), c.esperado) << c.que;
}

TEST(Fila, ClavesYPrecision) {
  // Midnight UTC, 1 January 2026, plus 999 ms.
  auto r = corrida(1767225600999, "rejilla", 60,
                   valor(R"({"puntos":5199.5,"segundos":60,"aciertos":50,"disparos":-1,"precision":83.3333,)"
                         R"("ms_diana":412.25,"rondas":2,"tiempos":[1.5,"x",2.4],"por_segundo":null})"),
                   {{"crudo", true}});
  // The key keeps the full milliseconds while run_at drops the 999. Scores round to whole numbers
  // (5199.5 to 5200), the percentage to two decimals, and ms_per_target to one with halves going
  // up (412.25 to 412.3). The negative shot count becomes null, and in the times the text "x" is
  // dropped while 1.5 and 2.4 both become 2.
  const auto f = construir_fila_aim(r, "  Ana  ", false);
  ASSERT_TRUE(f);
  EXPECT_EQ(json::compacto(*f),
            R"({"key":"1767225600999","run_at":"2026-01-01T00:00:00Z","mode":"rejilla","duration":60,"ticket":"t",)"
            R"("nickname":"Ana","raw_input":true,"seconds":60.0,"score":5200.0,"hits":50,"shots":null,)"
            R"("accuracy_pct":83.33,"ms_per_target":412.3,"on_target_pct":null,"seconds_on":null,"rounds":2,)"
            R"("early":null,"avg_ms":null,"best_ms":null,"times_ms":[2,2],"per_second_pct":null,"config":null})");
  EXPECT_EQ((*construir_fila_aim(corrida(1, "rejilla", 60, {{"puntos", 5200}}), " ", false))["score"], 5200.0);
  // A nickname of spaces trims to nothing and is sent as null.
  EXPECT_EQ((*construir_fila_aim(corrida(1, "rejilla", 60, {{"puntos", 5200}}), " ", false))["nickname"], nullptr);
  // In the orden mode the score is the time, kept to two decimals: 12.346 gives 12.35.
  EXPECT_EQ((*construir_fila_aim(corrida(1, "orden", 16, {{"tiempo", 12.346}}), "", false))["score"], 12.35);
  // A reaction run has no score; its mean travels in avg_ms with one decimal, 287.46 becoming
  // 287.5.
  const auto reaccion = *construir_fila_aim(corrida(1, "reaccion", {}, {{"rondas", 5}, {"media_ms", 287.46}}), "", false);
  EXPECT_EQ(reaccion["score"], nullptr);
  EXPECT_EQ(reaccion["avg_ms"], 287.5);
  // The first 700 entries alternate text and numbers, leaving 350 usable ones; 700 integers from 0
  // follow.
  json::Valor muchos = json::Valor::array();
  for (int i = 0; i < 700; ++i)
    muchos.push_back(i % 2 ? json::Valor(i + 0.4) : json::Valor("no"));
  for (int i = 0; i < 700; ++i)
    muchos.push_back(i);
  const auto largo = *construir_fila_aim(corrida(1, "rejilla", 60, {{"tiempos", muchos}}), "", false);
  // Unusable entries are dropped before the cut to 600. Index 0 is therefore 1.4 rounded to 1, and
  // index 350 is the 0 that opens the second batch; cutting first would have left 300 entries.
  ASSERT_EQ(largo["times_ms"].size(), 600u);
  EXPECT_EQ(largo["times_ms"][0], 1);
  EXPECT_EQ(largo["times_ms"][350], 0);
  // This date is 2^63, one past the largest signed 64-bit integer; the next is a float. Neither
  // gives a row.
  EXPECT_EQ(construir_fila_aim(valor(R"({"fecha":9223372036854775808})"), "", false), std::nullopt);
  EXPECT_EQ(construir_fila_aim(valor(R"({"fecha":1.0})"), "", false), std::nullopt);
}

TEST(Fila, Configuracion) {
  // Builds a row around one config text and returns just its config field; `compartir` is the last
  // argument of construir_fila_aim.
  const auto config = [](std::string c, bool compartir = true) {
    return (*construir_fila_aim(corrida(1, "rejilla", 60, {{"puntos", 1}}, {{"config", valor(c)}}), "", compartir))["config"];
  };
  // A fragment without braces, so that each case can append its own keys before closing the
  // object.
  const std::string base = R"("cm":34.56789,"dpi":800,"fov":106.26,"hz":143.9)";
  // Sensitivity and centimetres keep three decimals (1.23456 to 1.235, 34.56789 to 34.568), hz is
  // rounded to a whole number, and a vertical of 5 comes out as 1.0.
  EXPECT_EQ(json::compacto(config("{" + base + R"(,"juego":"cs2","sens":1.23456,"vertical":5})")),
            R"({"game":"cs2","sens":1.235,"cm360":34.568,"dpi":800.0,"vertical":1.0,"fov":106.26,"crosshair":null,"hz":144.0})");
  // With sharing off the row is still built, but its config is null.
  EXPECT_EQ(config("{" + base + R"(,"juego":"cs2"})", false), nullptr);
  // One bad or absent measure voids the whole config: zero centimetres, a dpi of 40000, no fov.
  for (const char* malo : {R"("cm":0,"dpi":800,"fov":90)", R"("cm":30,"dpi":40000,"fov":90)", R"("cm":30,"dpi":800)"})
    EXPECT_EQ(config(std::string("{") + malo + "}"), nullptr) << malo;
  // A name with a space or with 21 letters is refused, and the sensitivity goes with it; the
  // centimetres do not depend on the game and stay.
  for (const char* juego : {R"("cs 2")", R"("abcdefghijklmnopqrstu")"}) {
    const auto c = config("{" + base + R"(,"sens":2,"juego":)" + juego + "}");
    EXPECT_EQ(c["game"], nullptr);
    EXPECT_EQ(c["sens"], nullptr);
    EXPECT_EQ(c["cm360"], 34.568);
  }
  const auto mira = [&](std::string m) { return config("{" + base + R"(,"mirilla":)" + m + "}")["crosshair"]; };
  // Absent fields take their defaults and the unknown key is left out.
  EXPECT_EQ(json::compacto(mira(R"({"forma":"t","otra":1})")),
            R"({"forma":"t","color":"#2ee6a0","opacidad":100,"grosor":2,"largo":6,"separacion":3,"radio":8,)"
            R"("punto":false,"punto_tam":2,"contorno":1,"color_contorno":"#000000","dx":0.0,"dy":0.0})");
  // One field of the wrong kind voids the whole crosshair: a float where an integer belongs, a
  // negative width, or a bare string instead of an object.
  EXPECT_EQ(mira(R"({"grosor":2.0})"), nullptr);
  EXPECT_EQ(mira(R"({"grosor":-1})"), nullptr);
  EXPECT_EQ(mira(R"("cruz")"), nullptr);
  // The list form is read by position, and a short list leaves the remaining fields at their
  // defaults, such as radio 8.
  EXPECT_EQ(mira(R"(["punto","#ffffff",50,1,1])")["forma"], "punto");
  EXPECT_EQ(mira(R"(["punto","#ffffff",50,1,1])")["radio"], 8);
  // Fourteen values for thirteen fields: a list that is too long is refused rather than cut.
  EXPECT_EQ(mira(R"(["a","b",1,1,1,1,1,true,1,1,"c",0,0,0])"), nullptr);
}

}  // namespace
}  // namespace zidivur::aimqor
