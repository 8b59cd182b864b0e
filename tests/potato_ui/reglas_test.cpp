/*
 * Feeds plain values to the window's rules and compares what they return: which games are listed
 * and in what order, how many columns fit, what Enter launches, how colours, bench phases and the
 * notice come out, and whether the texts are translated. No window or toolkit context is made, and
 * the clock is an argument, so nothing waits. The list tests build their games with one helper and
 * compare just the names, which show both the filtering and the order.
 */
#include "potato_ui/reglas.h"

#include <gtest/gtest.h>

#include "nucleo/tr.h"
#include "potato_ui/vistas.h"

namespace zidivur::potato_ui {
namespace {
using namespace std::chrono_literals;

// Without `ultima` the game counts as never played. Any tag other than "steam" gets the name
// "GOG", and the colour is the same for both stores.
JuegoPotato juego(std::string id, std::string nombre, std::optional<std::uint64_t> ultima = std::nullopt,
                  std::string tienda = "steam") {
  // `tienda` is copied, not moved: braces are evaluated left to right, so the comparison that
  // picks the store's name reads it afterwards.
  return {std::move(id), std::move(nombre), tienda, tienda == "steam" ? "Steam" : "GOG", "#1b2838", ultima};
}

std::vector<std::string> nombres(const std::vector<JuegoPotato>& l) {
  std::vector<std::string> r;
  for (const auto& j : l)
    r.push_back(j.nombre);
  return r;
}

TEST(ListaPotato, LaBusquedaIgnoraMayusculasYBlancosPeroNoLosAcentos) {
  const std::vector<JuegoPotato> juegos = {juego("a", "Half-Life café"), juego("b", "Cafe Racer"),
                                           juego("c", "ÜBER Strategist")};
  struct Caso {
    std::string busqueda;
    std::vector<std::string> ven;
  };
  // "  CAFÉ\t" is trimmed and folded to "café", which "Cafe Racer" lacks, since "é" and "e" stay
  // different. A lone no-break space trims to nothing and lists every game by name. "racer x"
  // finds nothing: one matching word is not enough.
  for (const auto& c : std::vector<Caso>{{"  CAFÉ\t", {"Half-Life café"}},
                                         {"cafe", {"Cafe Racer"}},
                                         {"über", {"ÜBER Strategist"}},
                                         {"\u00a0", {"Cafe Racer", "Half-Life café", "ÜBER Strategist"}},
                                         {"racer x", {}}})
    EXPECT_EQ(nombres(lista_visible(juegos, "", c.busqueda, true)), c.ven) << c.busqueda;
}

TEST(ListaPotato, LosDosOrdenesSonEstables) {
  // 365 × 86400 is 31,536,000 seconds, so the older date is 1,734,364,000.
  const std::uint64_t ayer = 1'765'900'000, hace_un_ano = ayer - 365 * 86400;
  const std::vector<JuegoPotato> juegos = {juego("1", "zeta"), juego("2", "Viejo", hace_un_ano),
                                           juego("3", "alfa"), juego("4", "Reciente", ayer),
                                           juego("5", "Alfa"), juego("6", "Beta")};
  // Played first, newest first; never played last, by name; equal names keep their received order.
  EXPECT_EQ(nombres(lista_visible(juegos, "", "", false)),
            (std::vector<std::string>{"Reciente", "Viejo", "alfa", "Alfa", "Beta", "zeta"}));
  // By name the dates stop counting, and "Reciente" and "Viejo" fall between "Beta" and "zeta".
  // "alfa" stays before "Alfa" because they are equal once case is ignored and it was received
  // first; a bytewise sort would swap them.
  EXPECT_EQ(nombres(lista_visible(juegos, "", "", true)),
            (std::vector<std::string>{"alfa", "Alfa", "Beta", "Reciente", "Viejo", "zeta"}));
}

TEST(ListaPotato, UnaTiendaElegidaSoloMuestraLaSuyaYLosRecuentosIgnoranLaBusqueda) {
  const std::vector<JuegoPotato> juegos = {juego("s1", "Portal", 5), juego("g1", "Gwent", 4, "gog"),
                                           juego("s2", "Dota", 3), juego("g2", "Witcher", 2, "gog")};
  // Each store appears once, steam first as in the received games; sorting by tag would put gog
  // first.
  EXPECT_EQ(plataformas_potato(juegos),
            (std::vector<PlataformaPotato>{{"steam", "Steam", "#1b2838"}, {"gog", "GOG", "#1b2838"}}));
  EXPECT_EQ(nombres(lista_visible(juegos, "gog", "", false)), (std::vector<std::string>{"Gwent", "Witcher"}));
  EXPECT_TRUE(lista_visible(juegos, "GOG", "", false).empty());  // the tag is compared byte for byte
  // "portal" does match a game, but one of the other store: both filters must pass.
  EXPECT_TRUE(lista_visible(juegos, "gog", "portal", false).empty());
  EXPECT_EQ(juegos_de_tienda(juegos, "gog"), 2u);
}

TEST(ListaPotato, ColumnasYAnchoDeTarjeta) {
  // Two columns start at 586 = 2 × 290 + 6 and three at 882 = 3 × 290 + 2 × 6. One unit less drops
  // a column, and zero or negative widths still give one.
  for (const auto& [ancho, columnas] : std::vector<std::pair<float, int>>{
           {0, 1}, {289, 1}, {585, 1}, {586, 2}, {881, 2}, {882, 3}, {-50, 1}})
    EXPECT_EQ(columnas_potato(ancho), columnas) << ancho;
  // The gap comes off before dividing: (586 − 6) / 2 = 290. A single column has no gap and takes
  // the full width.
  EXPECT_FLOAT_EQ(ancho_tarjeta(586, 2), 290);
  EXPECT_FLOAT_EQ(ancho_tarjeta(300, 1), 300);
}

TEST(ListaPotato, IntroLanzaElPrimeroVisibleAunqueYaSeEsteJugando) {
  const std::vector<JuegoPotato> visibles = {juego("a", "Uno"), juego("b", "Dos")};
  const std::vector<std::string> jugando = {"a"};
  // Makes sure the first game really counts as running; otherwise the launch expected below would
  // not show that a running game can be launched again.
  ASSERT_TRUE(esta_jugando(visibles[0], jugando));
  EXPECT_FALSE(esta_jugando(visibles[1], jugando));
  EXPECT_EQ(regla_intro(true, true, visibles, std::nullopt), visibles[0]);
  // With both flags true the rule overrides the frame's own request, even when nothing is visible:
  // the request for the second game is dropped.
  EXPECT_EQ(regla_intro(true, true, {}, visibles[1]), std::nullopt);
  // Without losing the focus with Enter, the frame's request (a click on a card) stands.
  EXPECT_EQ(regla_intro(true, false, visibles, visibles[1]), visibles[1]);
  EXPECT_EQ(regla_intro(false, true, visibles, std::nullopt), std::nullopt);
}

TEST(ColoresPotato, ColorHex) {
  struct Caso {
    std::string texto;
    ColorPotato color;
  };
  // Leading "#" marks go, then each pair of bytes is read as hex, and a pair that is short,
  // missing or unreadable becomes 0x88 by itself. "#abc" gives "ab", a lone "c" and nothing: ab,
  // 88, 88. In "#fé000" the two bytes of "é" fall in different pairs and spoil both. A plus sign
  // is accepted ("+f" is 0f), a minus is not.
  for (const auto& c : std::vector<Caso>{{"#ff9000", {255, 144, 0}},
                                         {"##ff9000", {255, 144, 0}},
                                         {"ff9000", {255, 144, 0}},
                                         {"#abc", {0xab, 0x88, 0x88}},
                                         {"", {0x88, 0x88, 0x88}},
                                         {"#+f0a0b", {0x0f, 0x0a, 0x0b}},
                                         {"#zz9000", {0x88, 0x90, 0x00}},
                                         {"#é9000", {0x88, 0x90, 0x00}},    // a pair that is one character
                                         {"#fé000", {0x88, 0x88, 0x00}},    // pairs cut inside "é"
                                         {"#-19000", {0x88, 0x90, 0x00}}})
    EXPECT_EQ(color_hex(c.texto), c.color) << c.texto;
}

TEST(BenchPotato, FasesYPorcentaje) {
  EXPECT_EQ(fase_bench("cpu1").texto, "Procesador: 1 núcleo");
  EXPECT_EQ(fase_bench("lab_gpu_calculo").color, "#1de9d0");
  EXPECT_FALSE(fase_bench("ram").traducir);
  // "CPU1" falls back like an unknown phase, so phase names are matched with their case.
  for (const auto* otra : {"", "CPU1", "desconocida"}) {
    EXPECT_EQ(fase_bench(otra).texto, "Preparando…") << otra;
    EXPECT_EQ(fase_bench(otra).color, "#8a93b2") << otra;
  }
  // 0.125 is 12.5 %, and 13 shows that halves round up, not to the even number.
  for (const auto& [avance, p] : std::vector<std::pair<float, long>>{{0, 0}, {0.5f, 50}, {0.125f, 13}, {1, 100}})
    EXPECT_EQ(porcentaje_bench(avance), p) << avance;
}

TEST(AvisoPotato, DuraTresSegundosDesdeLaUltimaPeticion) {
  const std::chrono::steady_clock::time_point t0{};
  EXPECT_TRUE(aviso_vigente(t0, t0 + 2999ms));
  // The end is excluded: at exactly three seconds the notice is already gone.
  EXPECT_FALSE(aviso_vigente(t0, t0 + 3s));
  // A second request 2 s later restarts the count: still shown 4.5 s after the first.
  const auto segunda = t0 + 2s;
  EXPECT_TRUE(aviso_vigente(segunda, t0 + 4500ms));
  EXPECT_FALSE(aviso_vigente(segunda, t0 + 5s));
  // The repaint asked with the notice lands after it has expired, so it goes away without input.
  EXPECT_FALSE(aviso_vigente(t0, t0 + repintado_aviso));
}

}  // namespace
}  // namespace zidivur::potato_ui

namespace zidivur::potato_ui {
namespace {

// Every text the window shows has a translation in every table, or it would show in Spanish.
TEST(TextosPotato, CadaTextoDeLaVentanaEstaTraducido) {
  const auto& textos = textos_potato();
  // An empty or nearly empty list would let the loops below pass without checking anything.
  ASSERT_GT(textos.size(), 20u);
  // Starts at the second code, so no table is asked of the first. The texts themselves are the
  // keys looked up.
  for (std::size_t i = 1; i < idioma::codigos.size(); ++i) {
    const auto* tabla = idioma::traducciones_idioma(idioma::codigos[i]);
    // Must stop the test here, since the table is dereferenced just below.
    ASSERT_NE(tabla, nullptr) << idioma::codigos[i];
    for (const auto t : textos)
      EXPECT_TRUE(tabla->contains(t)) << idioma::codigos[i] << ": " << t;
  }
}

}  // namespace
}  // namespace zidivur::potato_ui
