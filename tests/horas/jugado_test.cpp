/*
 * Checks juntar_lo_jugado, which merges an added copy of a play-data file into a base copy and
 * picks its rules by file name. The first tests state exact results: tables of JSON text go
 * through comprobar, with J parsing the inputs and C printing failures. The last one draws random
 * pairs from Azar and checks properties instead: merging the same addition again changes nothing,
 * the result still covers what both sides held, and result lists keep their order and limit. The
 * no_falta helpers define what covering means for each kind of file.
 */
#include "horas/jugado.h"

#include "horas/horas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace zidivur::horas {
namespace {

using json::Valor;

// EXPECT is used because ASSERT needs a void function. Text that does not parse fails the test and
// yields a null value, so the caller still runs.
Valor J(std::string_view texto) {
  auto v = json::parsear(texto);
  EXPECT_TRUE(v.has_value()) << texto;
  return v ? *v : Valor();
}

std::string C(const std::optional<Valor>& v) {
  return v ? json::compacto(*v) : std::string("(nada)");
}

// One row of a table: archivo picks the merge rules, and the three texts after it are JSON. The
// base wins ties, so swapping base and anadido can change the result.
struct Caso {
  const char* que;
  const char* archivo;
  const char* base;
  const char* anadido;
  const char* esperado;  // nullptr: nothing comes back
};

void comprobar(const std::vector<Caso>& casos) {
  for (const auto& c : casos) {
    const auto r = juntar_lo_jugado(c.archivo, J(c.base), J(c.anadido));
    if (c.esperado == nullptr) {
      EXPECT_FALSE(r.has_value()) << c.que << ": " << C(r);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.que;
    EXPECT_TRUE(json::iguales(*r, J(c.esperado))) << c.que << "\n  obtenido: " << C(r) << "\n  esperado: " << c.esperado;
  }
}

// A wrong shape is treated differently on the two sides: a bad addition gives no result, while a
// bad base counts as empty. horas.json and personajes.json need an object, the other known names
// here an array.
TEST(JuntarLoJugado, NombresYFormas) {
  comprobar({
      {"archivo desconocido", "general.json", "{}", "{}", nullptr},
      {"horas que es una lista", "horas.json", R"({"a":{"segundos":1}})", "[]", nullptr},
      {"personajes que es un texto", "personajes.json", "{}", R"("x")", nullptr},
      {"resultados que son un objeto", "aimqor.json", "[]", "{}", nullptr},
      {"bench nulo", "bench.json", "[]", "null", nullptr},
      {"base de otra forma cuenta como vacía", "horas.json", "[1,2]", R"({"a":{"segundos":5}})",
       R"({"a":{"segundos":5}})"},
      {"base nula de una lista", "benchlab.json", "null", R"([{"fecha":3}])", R"([{"fecha":3,"enviada":true}])"},
  });
}

// The record with more segundos supplies the members, the base on a tie; then ultima_vez, sesiones
// and the months take the larger number of the two sides. With 100 s against 200 s the addition
// wins and the base's nota is gone, but 2025-01 keeps 60 and 2025-02 takes 40 over 30. Months may
// therefore exceed segundos: 60 + 40 + 170 is 270 against 200.
TEST(JuntarLoJugado, Horas) {
  // A number that is negative, fractional or text counts as 0. The winner's exes come first, then
  // those it lacks, up to eight: seven names offered 2, 9 and 10 skip the known 2, take 9 and have
  // no room for 10. A game found only in the addition is copied unchanged, so missing counts are
  // not filled in.
  comprobar({
      {"empate: gana la base, máximos de fecha y sesiones", "horas.json",
       R"({"g":{"segundos":100,"ultima_vez":50,"sesiones":9,"nota":"base"}})",
       R"({"g":{"segundos":100,"ultima_vez":70,"sesiones":2,"nota":"otra"}})",
       R"({"g":{"segundos":100,"ultima_vez":70,"sesiones":9,"nota":"base"}})"},
      {"más segundos en lo añadido: sus miembros, con los máximos de la base", "horas.json",
       R"({"g":{"segundos":100,"ultima_vez":90,"sesiones":4,"meses":{"2025-01":60,"2025-02":40},"nota":"base"}})",
       R"({"g":{"segundos":200,"ultima_vez":80,"sesiones":5,"meses":{"2025-02":30,"2025-03":170}}})",
       R"({"g":{"segundos":200,"ultima_vez":90,"sesiones":5,"meses":{"2025-02":40,"2025-03":170,"2025-01":60}}})"},
      {"segundos que no son una cuenta valen 0", "horas.json", R"({"g":{"segundos":1.5,"sesiones":-3}})",
       R"({"g":{"segundos":1}})", R"({"g":{"segundos":1,"ultima_vez":0,"sesiones":0}})"},
      {"segundos añadidos que no son una cuenta no ganan", "horas.json", R"({"g":{"segundos":0}})",
       R"({"g":{"segundos":"999","ultima_vez":4}})", R"({"g":{"segundos":0,"ultima_vez":4,"sesiones":0}})"},
      {"registro añadido que no es un objeto se salta", "horas.json", R"({"g":{"segundos":3}})",
       R"({"g":7,"h":[1]})", R"({"g":{"segundos":3}})"},
      {"valor de la base que no es un objeto se sustituye", "horas.json", R"({"g":"roto"})",
       R"({"g":{"segundos":3,"nota":1}})", R"({"g":{"segundos":3,"nota":1}})"},
      {"meses de la base que no son un objeto", "horas.json",
       R"({"g":{"segundos":9,"ultima_vez":1,"sesiones":1,"meses":[1]}})",
       R"({"g":{"segundos":2,"meses":{"2025-05":7,"2025-06":"x"}}})",
       R"({"g":{"segundos":9,"ultima_vez":1,"sesiones":1,"meses":{"2025-05":7,"2025-06":0}}})"},
      {"8 exes no toman ninguno", "horas.json",
       R"({"g":{"segundos":9,"ultima_vez":0,"sesiones":0,"exes":["1","2","3","4","5","6","7","8"]}})",
       R"({"g":{"segundos":1,"exes":["9"]}})",
       R"({"g":{"segundos":9,"ultima_vez":0,"sesiones":0,"exes":["1","2","3","4","5","6","7","8"]}})"},
      {"7 exes toman uno nuevo como mucho", "horas.json",
       R"({"g":{"segundos":9,"ultima_vez":0,"sesiones":0,"exes":["1","2","3","4","5","6","7"]}})",
       R"({"g":{"segundos":1,"exes":["2","9","10"]}})",
       R"({"g":{"segundos":9,"ultima_vez":0,"sesiones":0,"exes":["1","2","3","4","5","6","7","9"]}})"},
      {"exes: los del ganador y detrás los que le faltan", "horas.json",
       R"({"g":{"segundos":100,"ultima_vez":0,"sesiones":0,"exes":["a.exe","b.exe"]}})",
       R"({"g":{"segundos":300,"ultima_vez":0,"sesiones":0,"exes":["c.exe","a.exe"]}})",
       R"({"g":{"segundos":300,"ultima_vez":0,"sesiones":0,"exes":["c.exe","a.exe","b.exe"]}})"},
      {"exes de la base que no son una lista", "horas.json", R"({"g":{"segundos":9,"exes":"a"}})",
       R"({"g":{"segundos":1,"exes":["b"]}})", R"({"g":{"segundos":9,"exes":["b"],"ultima_vez":0,"sesiones":0}})"},
      {"un juego solo en lo añadido llega tal cual", "horas.json", R"({"a":{"segundos":1}})",
       R"({"b":{"segundos":2,"extra":[1]}})", R"({"a":{"segundos":1},"b":{"segundos":2,"extra":[1]}})"},
  });
}

TEST(JuntarLoJugado, LosJuegosNuevosVanDetrasEnSuOrden) {
  const auto r = juntar_lo_jugado("horas.json", J(R"({"z":{"segundos":1},"a":{"segundos":1}})"),
                                  J(R"({"m":{"segundos":1},"a":{"segundos":5},"b":{"segundos":1}})"));
  ASSERT_TRUE(r);
  std::vector<std::string> orden;
  // The walk follows the object's own order: a is merged at its base position, and m and b follow
  // as the addition lists them.
  for (auto it = r->begin(); it != r->end(); ++it)
    orden.push_back(it.key());
  EXPECT_EQ(orden, (std::vector<std::string>{"z", "a", "m", "b"}));
}

// Characters are the same when name, class and server match. One without a server is folded into
// the namesake of its class that has a server and the most seconds, the last one on a tie: 500 s
// beside A and B with 300 each goes to B, which then holds 500 and stays B. Without such a
// namesake it remains on its own.
TEST(JuntarLoJugado, Personajes) {
  // A server that is missing, empty or not text counts as none, so the two Cid records join.
  // Folding also reaches games the addition does not mention, as h shows. A base value that is not
  // a list is left as it is, and an added entry that is not an object is dropped.
  comprobar({
      {"mismo nombre y clase en dos servidores: dos personajes", "personajes.json",
       R"({"g":[{"nombre":"Ana","clase":"mago","servidor":"A","segundos":10}]})",
       R"({"g":[{"nombre":"Ana","clase":"mago","servidor":"B","segundos":20}]})",
       R"({"g":[{"nombre":"Ana","clase":"mago","servidor":"A","segundos":10},
                {"nombre":"Ana","clase":"mago","servidor":"B","segundos":20}]})"},
      {"sin servidor junto a A y B con 300: se pliega en B (empate, el último)", "personajes.json",
       R"({"g":[{"nombre":"Ana","clase":"mago","servidor":"A","segundos":300,"ultima_vez":1,"sesiones":1},
                {"nombre":"Ana","clase":"mago","servidor":"B","segundos":300,"ultima_vez":1,"sesiones":1}]})",
       R"({"g":[{"nombre":"Ana","clase":"mago","segundos":500,"ultima_vez":9,"sesiones":4,"dias":{"d1":500}}]})",
       R"({"g":[{"nombre":"Ana","clase":"mago","servidor":"A","segundos":300,"ultima_vez":1,"sesiones":1},
                {"nombre":"Ana","clase":"mago","servidor":"B","segundos":500,"ultima_vez":9,"sesiones":4,
                 "dias":{"d1":500}}]})"},
      {"sin servidor en la copia, 50 y 80 aquí: va al de 80, que guarda su servidor", "personajes.json",
       R"({"g":[{"nombre":"Bo","clase":"x","servidor":"S1","segundos":50,"ultima_vez":5,"sesiones":1},
                {"nombre":"Bo","clase":"x","servidor":"S2","segundos":80,"ultima_vez":5,"sesiones":1}]})",
       R"({"g":[{"nombre":"Bo","clase":"x","servidor":"","segundos":60,"ultima_vez":7,"sesiones":3,"dias":{"d":6}}]})",
       R"({"g":[{"nombre":"Bo","clase":"x","servidor":"S1","segundos":50,"ultima_vez":5,"sesiones":1},
                {"nombre":"Bo","clase":"x","servidor":"S2","segundos":80,"ultima_vez":7,"sesiones":3,"dias":{"d":6}}]})"},
      {"sin servidor ni gemelo se queda; el mismo sin servidor se junta", "personajes.json",
       R"({"g":[{"nombre":"Cid","segundos":5,"ultima_vez":1,"sesiones":1}]})",
       R"({"g":[{"nombre":"Cid","servidor":7,"segundos":9,"ultima_vez":0,"sesiones":2}]})",
       R"({"g":[{"nombre":"Cid","servidor":7,"segundos":9,"ultima_vez":1,"sesiones":2}]})"},
      {"el plegado alcanza a los juegos que solo están en la base", "personajes.json",
       R"({"h":[{"nombre":"D","servidor":"S","segundos":1},{"nombre":"D","segundos":0,"ultima_vez":3,"sesiones":1}]})",
       R"({})", R"({"h":[{"nombre":"D","servidor":"S","segundos":1,"ultima_vez":3,"sesiones":1}]})"},
      {"lista de la base que no es una lista: se deja lo añadido", "personajes.json", R"({"g":{"x":1}})",
       R"({"g":[{"nombre":"E","segundos":1}],"h":5})", R"({"g":{"x":1}})"},
      {"un juego nuevo se añade con sus personajes", "personajes.json", R"({})",
       R"({"g":[{"nombre":"F","servidor":"S","segundos":1},3]})", R"({"g":[{"nombre":"F","servidor":"S","segundos":1}]})"},
      {"clase que falta es igual a clase que falta, no a una clase", "personajes.json",
       R"({"g":[{"nombre":"G","servidor":"S","segundos":1,"ultima_vez":0,"sesiones":0}]})",
       R"({"g":[{"nombre":"G","servidor":"S","segundos":2},{"nombre":"G","clase":"c","servidor":"S","segundos":4}]})",
       R"({"g":[{"nombre":"G","servidor":"S","segundos":2,"ultima_vez":0,"sesiones":0},
                {"nombre":"G","clase":"c","servidor":"S","segundos":4}]})"},
  });
}

// juntar_personaje changes its first argument in place. With more seconds the other record
// replaces it, server included: S becomes T and x is lost, where a fold would keep the receiver's
// server. The larger numbers of the old record survive: ultima_vez 99, and 10 for day a.
TEST(JuntarLoJugado, JuntarPersonaje) {
  struct P {
    const char* que;
    const char* guardado;
    const char* otro;
    const char* esperado;
  };
  // Counts are repaired on writing: ultima_vez -1 and a day of 1.5 become 0. The winner's own
  // segundos is left alone, so the text "10" stays, although it counts as 0 and ties with -4. dias
  // is not created when neither side has it.
  const std::vector<P> casos = {
      {"el otro con más segundos lo sustituye y toma los máximos",
       R"({"nombre":"A","servidor":"S","segundos":10,"ultima_vez":99,"sesiones":1,"dias":{"a":10,"b":3},"x":1})",
       R"({"nombre":"A","servidor":"T","segundos":20,"ultima_vez":5,"sesiones":7,"dias":{"b":9,"c":2}})",
       R"({"nombre":"A","servidor":"T","segundos":20,"ultima_vez":99,"sesiones":7,"dias":{"b":9,"c":2,"a":10}})"},
      {"empate: se queda el guardado",
       R"({"segundos":10,"ultima_vez":1,"sesiones":1,"y":2})", R"({"segundos":10,"ultima_vez":4,"sesiones":0})",
       R"({"segundos":10,"ultima_vez":4,"sesiones":1,"y":2})"},
      {"valores que no son cuentas se escriben como cuentas",
       R"({"segundos":"10","ultima_vez":-1,"dias":{"a":1.5}})", R"({"segundos":-4,"dias":"no"})",
       R"({"segundos":"10","ultima_vez":0,"sesiones":0,"dias":{"a":0}})"},
      {"días que no son un objeto pasan a serlo si el otro los tiene", R"({"segundos":5,"dias":[1]})",
       R"({"segundos":1,"dias":{"d":3}})", R"({"segundos":5,"ultima_vez":0,"sesiones":0,"dias":{"d":3}})"},
      {"sin días en ninguno no aparecen", R"({"segundos":5})", R"({"segundos":1})",
       R"({"segundos":5,"ultima_vez":0,"sesiones":0})"},
  };
  for (const auto& c : casos) {
    auto g = J(c.guardado);
    juntar_personaje(g, J(c.otro));
    EXPECT_TRUE(json::iguales(g, J(c.esperado))) << c.que << "\n  obtenido: " << json::compacto(g);
  }
}

// True needs a candidate that is an object with a non-empty text server and the same name and
// class. A missing class equals a null one but not a given one; case matters, and the number 1
// differs from 1.0.
TEST(JuntarLoJugado, MismoPersonajeConServidor) {
  struct M {
    const char* personaje;
    const char* candidato;
    bool igual;
  };
  const std::vector<M> casos = {
      {R"({"nombre":"A","clase":"c"})", R"({"nombre":"A","clase":"c","servidor":"S"})", true},
      {R"({"nombre":"A"})", R"({"nombre":"A","servidor":"S"})", true},
      {R"({"nombre":"A","clase":null})", R"({"nombre":"A","servidor":"S"})", true},
      {R"({"nombre":"A","clase":"c"})", R"({"nombre":"A","servidor":"S"})", false},
      {R"({"nombre":"A","clase":"c"})", R"({"nombre":"A","clase":"c","servidor":""})", false},
      {R"({"nombre":"A","clase":"c"})", R"({"nombre":"A","clase":"c","servidor":5})", false},
      {R"({"nombre":"A","clase":"c"})", R"({"nombre":"A","clase":"c"})", false},
      {R"({"nombre":1,"clase":"c"})", R"({"nombre":1.0,"clase":"c","servidor":"S"})", false},
      {R"({"nombre":"a","clase":"c"})", R"({"nombre":"A","clase":"c","servidor":"S"})", false},
      {R"({"nombre":"A"})", R"(["A"])", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(mismo_personaje_con_servidor(J(c.personaje), J(c.candidato)), c.igual)
        << c.personaje << " / " << c.candidato;
}

// A result is known by its fecha. An added one whose date the base already has is ignored even if
// other members differ, and of two added ones with the same date the first is taken. Accepted ones
// arrive with enviada true, while base records keep their own mark.
TEST(JuntarLoJugado, Resultados) {
  // A valid date is a non-negative integer: -1, 2.0 and "7" are refused in an addition. A base
  // record without one stays and sorts as 0, so it comes first in aimqor.json, which runs from
  // oldest to newest; the two bench files run the other way.
  comprobar({
      {"una fecha ya presente se ignora aunque lo demás cambie; la nueva llega enviada", "aimqor.json",
       R"([{"fecha":10,"p":1,"enviada":false}])", R"([{"fecha":10,"p":2},{"fecha":5,"p":3,"enviada":false}])",
       R"([{"fecha":5,"p":3,"enviada":true},{"fecha":10,"p":1,"enviada":false}])"},
      {"dos añadidos de la misma fecha: solo el primero", "bench.json", R"([])",
       R"([{"fecha":4,"p":1},{"fecha":4,"p":2}])", R"([{"fecha":4,"p":1,"enviada":true}])"},
      {"lo añadido sin fecha válida no llega; lo de la base sin ella se queda como 0", "aimqor.json",
       R"([{"fecha":3},{"p":"sin fecha"}])",
       R"([{"p":1},{"fecha":-1},{"fecha":2.0},{"fecha":"7"},{"fecha":1},7])",
       R"([{"p":"sin fecha"},{"fecha":1,"enviada":true},{"fecha":3}])"},
      {"1 no es 1.0: una fecha de la base con decimales no tapa la entera", "aimqor.json",
       R"([{"fecha":5.0}])", R"([{"fecha":5}])", R"([{"fecha":5.0},{"fecha":5,"enviada":true}])"},
      {"bench: los más nuevos primero; la base conserva su marca", "benchlab.json",
       R"([{"fecha":20,"enviada":false},{"fecha":10,"enviada":false}])", R"([{"fecha":15},{"fecha":30,"enviada":false}])",
       R"([{"fecha":30,"enviada":true},{"fecha":20,"enviada":false},{"fecha":15,"enviada":true},
           {"fecha":10,"enviada":false}])"},
      {"sin archivo aquí: lo añadido filtrado, enviado y lo más nuevo primero", "bench.json", "null",
       R"([{"fecha":1},{"x":1},{"fecha":3},{"fecha":1}])",
       R"([{"fecha":3,"enviada":true},{"fecha":1,"enviada":true}])"},
  });
}

// Both ends are included, and desde above hasta gives an empty list, which the rows with
// base_hasta 0 or with equal ends rely on. enviada starts false so that the merge's own mark can
// be told apart.
Valor fechas(int desde, int hasta) {
  Valor v = Valor::array();
  for (int f = desde; f <= hasta; ++f)
    v.push_back(Valor{{"fecha", f}, {"enviada", false}});
  return v;
}

TEST(JuntarLoJugado, Limites) {
  struct L {
    const char* archivo;
    int base_hasta;   // base: dates 1…base_hasta
    int anadido_hasta;  // added: dates base_hasta+1…anadido_hasta
    int primera, ultima;  // dates of the result's first and last records
    std::size_t cuantos;
  };
  const std::vector<L> casos = {
      {"bench.json", 30, 60, 60, 11, 50},      // 60 dates: the 50 newest, newest first
      {"benchlab.json", 0, 50, 50, 1, 50},     // exactly 50: nothing is lost
      {"aimqor.json", 3000, 5001, 2, 5001, 5000},  // 5001: records 2…5001
      {"aimqor.json", 2500, 6000, 1001, 6000, 5000},
      {"aimqor.json", 5000, 5000, 1, 5000, 5000},
  };
  for (const auto& c : casos) {
    // The two ranges do not overlap, so the limit alone decides what goes. For 2500 and 6000 there
    // are 6000 dates, of which 1001 to 6000 stay.
    const auto r = juntar_lo_jugado(c.archivo, fechas(1, c.base_hasta), fechas(c.base_hasta + 1, c.anadido_hasta));
    ASSERT_TRUE(r && r->is_array()) << c.archivo;
    ASSERT_EQ(r->size(), c.cuantos) << c.archivo << " " << c.anadido_hasta;
    EXPECT_EQ(r->front()["fecha"].get<int>(), c.primera) << c.archivo << " " << c.anadido_hasta;
    EXPECT_EQ(r->back()["fecha"].get<int>(), c.ultima) << c.archivo << " " << c.anadido_hasta;
    // Base records were built with false and must still have it; added ones must have turned true.
    // In the first row that is 11 to 30 false and 31 to 60 true.
    for (const auto& x : *r)
      EXPECT_EQ(x["enviada"].get<bool>(), x["fecha"].get<int>() > c.base_hasta);
  }
}

// Results of one date (or none) in the base keep their order however often the file is joined: a file that
// changed at every join would be written and uploaded at every cycle.
TEST(JuntarLoJugado, FechasRepetidasNoCambianDeOrden) {
  for (const char* archivo : {"bench.json", "aimqor.json"}) {
    // p tells records of equal date apart. The undated ones sort as 0, level with the added date
    // 0, so a merge that reorders equal dates would show here.
    const auto base = J(R"([{"fecha":9,"p":"a"},{"fecha":9,"p":"b"},{"p":"c"},{"p":"d"}])");
    auto r = juntar_lo_jugado(archivo, base, J(R"([{"fecha":0}])"));
    ASSERT_TRUE(r);
    // Both added dates are present by now, so each round must return its input unchanged. Feeding
    // the result back in reveals an order that flips from one merge to the next.
    for (int i = 0; i < 3; ++i) {
      auto otra = juntar_lo_jugado(archivo, *r, J(R"([{"fecha":0},{"fecha":9}])"));
      ASSERT_TRUE(otra);
      EXPECT_TRUE(json::iguales(*otra, *r)) << archivo << "\n" << C(r) << "\n" << C(otra);
      r = otra;
    }
  }
}

// --- A generated corpus ------------------------------------------------------------------------------

class Azar {
 public:
  // A fixed seed repeats the same corpus with one standard library. Another may draw other
  // numbers, since the standard fixes the engine's sequence but not how uniform_int_distribution
  // uses it.
  explicit Azar(std::uint64_t semilla) : g_(semilla) {}
  int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(g_); }
  // The draw is from 1 to 100, so 0 gives false and 100 true without exception.
  bool moneda(int por_ciento) { return entre(1, 100) <= por_ciento; }
  template <class T>
  const T& uno(const std::vector<T>& v) {
    // v must not be empty, or the range would be 0 to -1. The reference points into v, so v has to
    // outlive its use.
    return v[static_cast<std::size_t>(entre(0, static_cast<int>(v.size()) - 1))];
  }

 private:
  std::mt19937_64 g_;
};

const std::vector<std::string> juegos = {"steam:1", "steam:2", "gog:3", "epic:4", "suelto:5", "steam:6"};
const std::vector<std::string> meses = {"2025-01", "2025-02", "2025-03", "2025-04", "2025-05"};
const std::vector<std::string> exes = {"a.exe", "b.exe", "bin/c.exe", "d.exe", "e.exe",
                                       "f.exe", "g.exe", "h.exe", "i.exe", "j.exe"};
const std::vector<std::string> nombres = {"Ana", "Bo", "Cid"};
const std::vector<std::string> servidores = {"", "Eu", "Na"};

Valor horas_al_azar(Azar& a) {
  Valor doc = Valor::object();
  const int n = a.entre(0, 5);
  for (int i = 0; i < n; ++i) {
    // Braced initialisers are evaluated left to right, so the draws happen in a fixed order. The
    // months are drawn separately and need not add up to segundos.
    Valor r = {{"segundos", a.entre(0, 40) * 60}, {"ultima_vez", a.entre(0, 1000)}, {"sesiones", a.entre(0, 30)}};
    if (a.moneda(80)) {
      Valor m = Valor::object();
      for (int k = a.entre(0, 4); k > 0; --k)
        m[a.uno(meses)] = a.entre(0, 40) * 60;
      r["meses"] = m;
    }
    if (a.moneda(80)) {
      Valor e = Valor::array();
      // Nine draws at most, with repeats skipped: a list has no duplicates but can hold nine
      // names, one over the limit.
      for (int k = a.entre(0, 9); k > 0; --k) {
        const auto& x = a.uno(exes);
        if (std::none_of(e.begin(), e.end(), [&](const Valor& y) { return y == x; }))
          e.push_back(x);
      }
      r["exes"] = e;
    }
    if (a.moneda(20))
      r["otro_miembro"] = a.entre(0, 3);
    // A game drawn twice replaces the earlier record, so the document may have fewer than n games.
    doc[a.uno(juegos)] = r;
  }
  return doc;
}

Valor personajes_al_azar(Azar& a) {
  Valor doc = Valor::object();
  for (int i = a.entre(0, 4); i > 0; --i) {
    Valor lista = Valor::array();
    for (int k = a.entre(0, 5); k > 0; --k) {
      Valor p = {{"nombre", a.uno(nombres)}};
      if (a.moneda(70))
        p["clase"] = a.moneda(50) ? "mago" : "guerrero";
      const auto& s = a.uno(servidores);
      // The lack of a server appears in two forms: an empty text is written about half of the
      // time, and otherwise the member is left out. The merge has to treat them alike.
      if (!s.empty() || a.moneda(50))
        p["servidor"] = s;
      p["segundos"] = a.entre(0, 10) * 30;
      p["ultima_vez"] = a.entre(0, 100);
      p["sesiones"] = a.entre(0, 9);
      Valor dias = Valor::object();
      for (int d = a.entre(0, 3); d > 0; --d)
        dias["2025-06-0" + std::to_string(a.entre(1, 5))] = a.entre(0, 10) * 30;
      p["dias"] = dias;
      lista.push_back(p);
    }
    doc[a.uno(juegos)] = lista;
  }
  return doc;
}

// fechas_distintas is the highest date, and dates start at 0. Dates can repeat inside a list and
// between two lists, and about 3 in 100 records have none.
Valor resultados_al_azar(Azar& a, int maximo, int fechas_distintas) {
  Valor doc = Valor::array();
  for (int i = a.entre(0, maximo); i > 0; --i) {
    Valor r = {{"puntos", a.entre(0, 999)}, {"enviada", a.moneda(50)}};
    if (!a.moneda(3))
      r["fecha"] = a.entre(0, fechas_distintas);
    doc.push_back(r);
  }
  return doc;
}

// A missing member reads as 0, so the comparisons below ask nothing of numbers a record does not
// have. contains() comes first because [] on a const object requires the key to exist.
std::uint64_t de(const Valor& objeto, const std::string& clave) {
  return objeto.is_object() && objeto.contains(clave) ? objeto[clave].get<std::uint64_t>() : 0;
}

const Valor& o_nada(const Valor& objeto, const char* clave) {
  // Static, so that the reference is still good after the return. It is null: is_object() is
  // false, size() is 0 and a loop over it does nothing.
  static const Valor nada;
  return objeto.is_object() && objeto.contains(clave) ? objeto[clave] : nada;
}

// The merged record holds at least every number of `r`.
void no_falta_de_horas(const Valor& res, const std::string& id, const Valor& r, const std::string& caso) {
  ASSERT_TRUE(res.contains(id) && res[id].is_object()) << caso << " " << id;
  const Valor& m = res[id];
  for (const char* k : {"segundos", "ultima_vez", "sesiones"})
    EXPECT_GE(de(m, k), de(r, k)) << caso << " " << id << " " << k;
  const Valor& meses_r = o_nada(r, "meses");
  for (auto it = meses_r.begin(); meses_r.is_object() && it != meses_r.end(); ++it)
    EXPECT_GE(de(o_nada(m, "meses"), it.key()), it.value().get<std::uint64_t>()) << caso << " " << it.key();
  const Valor& exes_m = o_nada(m, "exes");
  // A name may be missing only when the merged list is full, since the limit may then have dropped
  // it.
  for (const auto& e : o_nada(r, "exes"))
    EXPECT_TRUE(exes_m.size() >= max_exes ||
                std::any_of(exes_m.begin(), exes_m.end(), [&](const Valor& x) { return x == e; }))
        << caso << " " << e;
}

void no_falta_personaje(const Valor& res, const std::string& id, const Valor& p, const std::string& caso) {
  ASSERT_TRUE(res.contains(id) && res[id].is_array()) << caso << " " << id;
  const auto servidor = p.value("servidor", std::string());
  // One single record must cover p in full; numbers spread over two records do not count.
  const bool esta = std::any_of(res[id].begin(), res[id].end(), [&](const Valor& q) {
    const auto suyo = q.value("servidor", std::string());
    if (!json::iguales(q.value("nombre", Valor()), p.value("nombre", Valor())) ||
        !json::iguales(q.value("clase", Valor()), p.value("clase", Valor())))
      return false;
    // If p has no server it may have been folded into a record that has one. The reverse is
    // refused: a character from Eu must not turn up under Na or without a server.
    if (suyo != servidor && !(servidor.empty() && !suyo.empty()))
      return false;
    for (const char* k : {"segundos", "ultima_vez", "sesiones"})
      if (de(q, k) < de(p, k))
        return false;
    const Valor& dias = o_nada(p, "dias");
    for (auto it = dias.begin(); dias.is_object() && it != dias.end(); ++it)
      if (de(o_nada(q, "dias"), it.key()) < it.value().get<std::uint64_t>())
        return false;
    return true;
  });
  EXPECT_TRUE(esta) << caso << " " << id << " " << json::compacto(p) << "\n  en " << json::compacto(res[id]);
}

// Asks more of base records than of added ones. The base's must reappear with the same text, mark
// included; for an added one its date is enough, because another record of that date may have come
// first. Added records without a date are not checked, as the merge drops them. The caller builds
// textos and fechas_res once from res, which avoids a walk through res for each record.
void no_falta_resultado(const Valor& res, const std::unordered_set<std::string>& textos,
                        const std::unordered_set<std::uint64_t>& fechas_res, std::uint64_t mas_antigua, const Valor& r,
                        bool de_la_base, std::size_t maximo, const std::string& caso) {
  const bool lleno = res.size() >= maximo;
  const auto f = r.value("fecha", Valor());
  const std::uint64_t cuenta = f.is_number_unsigned() ? f.get<std::uint64_t>() : 0;
  // Equal dates are excused too, as the cut can fall between records of the same date.
  if (lleno && cuenta <= mas_antigua)
    return;  // older than what the limit keeps
  if (de_la_base) {
    EXPECT_TRUE(textos.contains(json::compacto(r))) << caso << " " << json::compacto(r);
  } else if (f.is_number_unsigned()) {
    EXPECT_TRUE(fechas_res.contains(cuenta)) << caso << " " << json::compacto(r);
  }
}

// For each kind of file, una joins x into b, and dos joins x into una, which must change nothing.
// Then the records of b and x are looked up in una. The draws share one generator, so adding or
// removing one shifts the data of later rounds.
TEST(JuntarLoJugado, CorpusGenerado) {
  Azar a(20261218);
  for (int caso = 0; caso < 300; ++caso) {
    const std::string n = "par " + std::to_string(caso);

    {
      const Valor b = horas_al_azar(a), x = horas_al_azar(a);
      const auto una = juntar_lo_jugado("horas.json", b, x);
      ASSERT_TRUE(una);
      const auto dos = juntar_lo_jugado("horas.json", *una, x);
      EXPECT_TRUE(json::iguales(*una, *dos)) << n << "\n" << C(una) << "\n" << C(dos);
      for (const Valor* lado : {&b, &x})
        for (auto it = lado->begin(); it != lado->end(); ++it)
          no_falta_de_horas(*una, it.key(), it.value(), n);
    }

    {
      const Valor b = personajes_al_azar(a), x = personajes_al_azar(a);
      const auto una = juntar_lo_jugado("personajes.json", b, x);
      ASSERT_TRUE(una);
      const auto dos = juntar_lo_jugado("personajes.json", *una, x);
      EXPECT_TRUE(json::iguales(*una, *dos)) << n << "\n" << C(una) << "\n" << C(dos);
      for (const Valor* lado : {&b, &x})
        for (auto it = lado->begin(); it != lado->end(); ++it)
          for (const auto& p : it.value())
            no_falta_personaje(*una, it.key(), p, n);
    }

    // Every tenth pair of aim files is large enough to reach the limit.
    const bool grande = caso % 10 == 0;
    for (const char* archivo : {"bench.json", "benchlab.json", "aimqor.json"}) {
      const bool aim = std::string_view(archivo) == "aimqor.json";
      const int cuantos = aim ? (grande ? 4000 : 300) : 40;
      // Dates run to one and a half times the largest record count, so the lists can overlap in
      // part. Two lists of up to 4000 can pass the limit of 5000; pairs of up to 300 hold 600 at
      // most and cannot, while 40 and 40 can pass the 50 of the bench files.
      const Valor b = resultados_al_azar(a, cuantos, cuantos * 3 / 2), x = resultados_al_azar(a, cuantos, cuantos * 3 / 2);
      const auto una = juntar_lo_jugado(archivo, b, x);
      ASSERT_TRUE(una);
      // A date the limit cut is offered again here and must be cut again.
      const auto dos = juntar_lo_jugado(archivo, *una, x);
      EXPECT_TRUE(json::iguales(*una, *dos)) << n << " " << archivo;
      const std::size_t maximo = aim ? max_resultados_aim : max_resultados_bench;
      ASSERT_LE(una->size(), maximo);
      std::unordered_set<std::string> textos;
      std::unordered_set<std::uint64_t> fechas_res;
      // The starting values let the first record pass the order check: no date lies below 0 for
      // the rising aim list, and none above the maximum for the falling bench lists.
      std::uint64_t mas_antigua = UINT64_MAX, anterior = aim ? 0 : UINT64_MAX;
      for (const auto& r : *una) {
        textos.insert(json::compacto(r));
        const auto f = r.value("fecha", Valor());
        const std::uint64_t c = f.is_number_unsigned() ? f.get<std::uint64_t>() : 0;
        if (f.is_number_unsigned())
          fechas_res.insert(c);
        mas_antigua = std::min(mas_antigua, c);
        EXPECT_TRUE(aim ? c >= anterior : c <= anterior) << n << " " << archivo << ": fuera de orden";
        anterior = c;
      }
      // These loops need the finished sets and the oldest date, so they come after the pass over
      // una.
      for (const auto& r : b)
        no_falta_resultado(*una, textos, fechas_res, mas_antigua, r, true, maximo, n + " " + archivo);
      for (const auto& r : x)
        no_falta_resultado(*una, textos, fechas_res, mas_antigua, r, false, maximo, n + " " + archivo);
    }
  }
}

}  // namespace
}  // namespace zidivur::horas
