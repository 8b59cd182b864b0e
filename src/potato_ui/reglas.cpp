/*
 * Stateless rules: each answer depends only on the arguments, so the views can ask again every
 * frame. lista_visible joins the list rules: it prepares the search key once, lets pasa_filtro
 * choose the games, and returns sorted copies whose first entry regla_intro may launch. The others
 * turn raw numbers and texts into something drawable, with a fallback for input they cannot use.
 */
#include "potato_ui/reglas.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "nucleo/texto.h"

namespace zidivur::potato_ui {

// The first game of a store supplies its label and colour; later games with the same tag do not
// change them.
std::vector<PlataformaPotato> plataformas_potato(const std::vector<JuegoPotato>& juegos) {
  std::vector<PlataformaPotato> r;
  for (const auto& j : juegos)
    if (std::none_of(r.begin(), r.end(), [&](const auto& p) { return p.tienda == j.tienda; }))
      r.push_back({j.tienda, j.tienda_nombre, j.color});
  return r;
}

std::string clave_busqueda(std::string_view busqueda) {
  return texto::minusculas(texto::recortar(busqueda));
}

// `clave` must already come from clave_busqueda: only the name is lowered here, so a key with
// capitals would not match.
bool pasa_filtro(const JuegoPotato& juego, std::string_view plataforma, std::string_view clave) {
  if (!plataforma.empty() && juego.tienda != plataforma)
    return false;
  return clave.empty() || texto::minusculas(juego.nombre).find(clave) != std::string::npos;
}

std::vector<JuegoPotato> lista_visible(const std::vector<JuegoPotato>& juegos, std::string_view plataforma,
                                       std::string_view busqueda, bool orden_nombre) {
  const auto clave = clave_busqueda(busqueda);
  // Each name is lowered once per frame, not once per comparison.
  std::vector<std::pair<std::string, const JuegoPotato*>> pasan;
  for (const auto& j : juegos)
    if (pasa_filtro(j, plataforma, clave))
      pasan.emplace_back(texto::minusculas(j.nombre), &j);
  // Games equal in both time and name keep their received order, so the list does not shuffle
  // between frames. By last play, times 100, absent and 300 come out as 300, 100, absent.
  std::stable_sort(pasan.begin(), pasan.end(), [orden_nombre](const auto& a, const auto& b) {
    if (!orden_nombre) {
      const auto ta = a.second->ultima_vez.value_or(0), tb = b.second->ultima_vez.value_or(0);
      if (ta != tb)
        return ta > tb;
    }
    return a.first < b.first;
  });
  std::vector<JuegoPotato> r;
  r.reserve(pasan.size());
  for (const auto& [_, j] : pasan)
    r.push_back(*j);
  return r;
}

std::size_t juegos_de_tienda(const std::vector<JuegoPotato>& juegos, std::string_view tienda) {
  return static_cast<std::size_t>(
      std::count_if(juegos.begin(), juegos.end(), [&](const auto& j) { return j.tienda == tienda; }));
}

int columnas_potato(float ancho) {
  // The last card has no gap after it, hence the 6 added to the width: 882 gives 888 / 296 = 3
  // columns, 881 gives 2.
  const float c = std::floor((ancho + 6.0f) / 296.0f);
  // NaN fails every comparison and needs its own test. The cap comes before the cast because
  // converting a float too large for int is undefined.
  return c < 1.0f || std::isnan(c) ? 1 : static_cast<int>(std::min(c, 4096.0f));
}

// Needs at least one column, as columnas_potato gives: 882 points in 3 columns leave (882 - 12) /
// 3 = 290 each.
float ancho_tarjeta(float ancho, int columnas) {
  return (ancho - static_cast<float>(columnas - 1) * 6.0f) / static_cast<float>(columnas);
}

std::optional<JuegoPotato> regla_intro(bool perdio_foco, bool intro, const std::vector<JuegoPotato>& visibles,
                                       std::optional<JuegoPotato> pedido) {
  if (!perdio_foco || !intro)
    return pedido;
  // Enter replaces the frame's earlier request even when the list is empty.
  if (visibles.empty())
    return std::nullopt;
  return visibles.front();
}

bool esta_jugando(const JuegoPotato& juego, const std::vector<std::string>& jugando) {
  return std::find(jugando.begin(), jugando.end(), juego.id) != jugando.end();
}

namespace {

int valor_hex(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool continuacion(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// A pair at `i`: two hexadecimal digits, or "+" and one.
std::uint8_t par(std::string_view t, std::size_t i) {
  // The length test comes first so that no index passes the end. A continuation byte at the start,
  // or just after the pair, means the pair cuts a character.
  if (i + 2 > t.size() || continuacion(t[i]) || (i + 2 < t.size() && continuacion(t[i + 2])))
    return 0x88;
  const char a = t[i], b = t[i + 1];
  // "+f" gives 15.
  if (a == '+') {
    const int v = valor_hex(b);
    return v < 0 ? 0x88 : static_cast<std::uint8_t>(v);
  }
  const int alto = valor_hex(a), bajo = valor_hex(b);
  return alto < 0 || bajo < 0 ? 0x88 : static_cast<std::uint8_t>(alto * 16 + bajo);
}

struct Fila {
  std::string_view fase, texto, color;
};
constexpr std::array<Fila, 12> fases = {{
    {"cpu1", "Procesador: 1 núcleo", "#ff9000"},
    {"cpun", "Procesador: todos los núcleos", "#ff3b3b"},
    {"ram", "RAM", "#3d9bff"},
    {"gpu", "Gráfica (en su propia ventana)", "#2ee6a0"},
    {"fin", "Terminando…", "#2ee6a0"},
    {"lab_cpu", "Procesador: pruebas con 1 y con todos los hilos", "#ff9000"},
    {"lab_ram", "RAM: ancho de banda y latencias", "#3d9bff"},
    {"lab_gpu", "Gráfica: 1080p, 1440p y 4K (en su propia ventana)", "#2ee6a0"},
    {"lab_escala", "Procesador: escalado por hilos", "#ff3b3b"},
    {"lab_nucleos", "Procesador: cada núcleo", "#ffd23f"},
    {"lab_latencia", "Procesador: latencia entre núcleos", "#ff5fb8"},
    {"lab_gpu_calculo", "Gráfica: memoria, cálculo y PCIe", "#1de9d0"},
}};

}  // namespace

// "#ff9000" gives 255, 144, 0; an empty text gives 0x88 three times.
ColorPotato color_hex(std::string_view texto) {
  while (!texto.empty() && texto.front() == '#')
    texto.remove_prefix(1);
  return {par(texto, 0), par(texto, 2), par(texto, 4)};
}

FaseBench fase_bench(std::string_view fase) {
  // Only "ram" is marked as not to be translated.
  for (const auto& f : fases)
    if (f.fase == fase)
      return {f.texto, f.color, f.fase != "ram"};
  return {"Preparando…", "#8a93b2", true};
}

long porcentaje_bench(float avance) {
  const float p = avance * 100.0f;
  // Tested after the multiplication, so an overflow there also gives 0, as NaN does. 0.125 gives
  // 12.5 and rounds to 13.
  return std::isfinite(p) ? std::lround(p) : 0;
}

bool aviso_vigente(std::chrono::steady_clock::time_point desde, std::chrono::steady_clock::time_point ahora) {
  // The cast truncates: 2999 ms count as 2 seconds and keep the notice, 3000 ms end it.
  // `repintado_aviso`, at 3100 ms, falls just after that end.
  return std::chrono::duration_cast<std::chrono::seconds>(ahora - desde).count() < 3;
}

}  // namespace zidivur::potato_ui
