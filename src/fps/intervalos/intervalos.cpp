// The datagrams' check and the per-process statistics of a session.
#include "fps/intervalos/intervalos.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "capa-fps/protocolo.h"
#include "graficos/texto_ajustes.h"
#include "nucleo/texto.h"

namespace zidivur::fps {
namespace {

std::uint32_t le32(const unsigned char* p) {
  // Built byte by byte, so the host's byte order does not matter. The top byte is widened to
  // unsigned first, because shifting 128 or more by 24 would not fit an int.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// A decimal number, whole text: an optional sign, digits, a point, an exponent. Only finite values.
std::optional<double> numero(std::string_view t) {
  t = texto::recortar(t);
  // from_chars does not accept a leading plus sign.
  if (t.starts_with('+'))
    t.remove_prefix(1);
  double v = 0;
  const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  // The whole text must be consumed, so "60fps" is refused. from_chars does read "inf" and "nan",
  // hence the finite test.
  if (t.empty() || error != std::errc() || fin != t.data() + t.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

void contar(ProcesoFps& p, double x) {
  if (p.histograma.empty())
    p.histograma.assign(cubos_histograma, 0);
  // An interval of 16.68 ms gives 333.6 and lands in bin 333. Exactly 250 ms gives 5000, one past
  // the end, and is held to the last bin.
  const auto cubo = std::min<std::size_t>(static_cast<std::size_t>(x / ancho_cubo_ms), cubos_histograma - 1);
  ++p.histograma[cubo];
  ++p.frames;
  p.total_ms += x;
  if (x > 50)
    ++p.tirones;
}

// A second of frames held at one of the game's menu caps: its mean within 3 % of the cap and nine in ten of
// its frames within 15 %.
bool en_un_tope(const std::vector<double>& lote, double suma, const std::vector<double>& topes) {
  // The batch has at least one frame, since its caller waits for a sum of 1000 ms. Caps here are
  // frame times: for 16.67 ms the mean must lie within about 0.5 ms and, of 60 frames, at least 54
  // within 2.5 ms.
  const double k = static_cast<double>(lote.size());
  const double media = suma / k;
  for (const double q : topes) {
    const auto cerca = std::count_if(lote.begin(), lote.end(), [q](double x) { return std::abs(x - q) <= 0.15 * q; });
    if (std::abs(media - q) <= 0.03 * q && 10 * static_cast<double>(cerca) >= 9 * k)
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::uint32_t> intervalos_de(std::span<const unsigned char> d) {
  // The length test comes first, so neither the comparison nor the count's four bytes read past
  // the end.
  if (d.size() < 8 || std::memcmp(d.data(), capa_fps::magia, 4) != 0)
    return std::nullopt;
  const std::uint32_t n = le32(d.data() + 4);
  // A 20-byte datagram has room for (20 - 8) / 4 = 3 intervals, so a count of 4 is refused.
  if (std::uint64_t{n} > (std::uint64_t{d.size()} - 8) / 4)
    return std::nullopt;
  return n;
}

bool leer_intervalos(std::span<const unsigned char> d, std::vector<float>& muestras) {
  const auto n = intervalos_de(d);
  if (!n)
    return false;
  muestras.resize(*n);
  for (std::uint32_t i = 0; i < *n; ++i) {
    const std::uint32_t bits = le32(d.data() + 8 + 4 * std::size_t{i});
    // The bits are copied as they are, so the result may be infinite or not a number;
    // anotar_intervalos drops those.
    std::memcpy(&muestras[i], &bits, 4);
  }
  return true;
}

void anotar_intervalos(ProcesoFps& p, std::span<const float> intervalos, reloj::Monotono ahora) {
  for (const float f : intervalos) {
    const double x = f;
    // Not a time at all: it would poison every sum after it.
    if (!std::isfinite(x))
      continue;
    p.tiempo_total += x;
    if (x > 0 && x < 1000) {
      p.ventana.push_back(x);
      p.suma_ventana += x;
      // With 995 ms in the window, a 16 ms frame makes 1011 and the oldest frames leave until the
      // sum is at most 1000. The newest one stays, so the window is not emptied here.
      while (p.suma_ventana > 1000 && p.ventana.size() > 1) {
        p.suma_ventana -= p.ventana.front();
        p.ventana.pop_front();
      }
      p.ultima = ahora;
    }
    // During the first 60,000 ms frames feed only the live window. Later, one of 400 ms still
    // enters the window but not the histogram.
    if (p.tiempo_total < 60'000 || x < 0.5 || x > 250)
      continue;
    if (p.topes.empty()) {
      contar(p, x);
      continue;
    }
    // Games with menu caps are judged a second at a time, so their frames wait here; a batch short
    // of 1000 ms stays uncounted until more frames arrive.
    p.pendientes.push_back(x);
    p.suma_pendiente += x;
    if (p.suma_pendiente < 1000)
      continue;
    auto lote = std::move(p.pendientes);
    const double suma = p.suma_pendiente;
    // A moved-from vector has no guaranteed content, so it is cleared before the next batch.
    p.pendientes.clear();
    p.suma_pendiente = 0;
    // A second spent at a menu cap is discarded whole, so menu time does not alter the play
    // statistics.
    if (!en_un_tope(lote, suma, p.topes))
      for (const double y : lote)
        contar(p, y);
  }
}

std::optional<double> valor_convar(std::string_view texto, std::string_view clave) {
  // The outer optional records that a matching line was found, the inner one whether its value was
  // a number. That way a bad first match still blocks later lines.
  std::optional<std::optional<double>> hallado;
  graficos::cada_linea(texto, [&](std::string_view linea) {
    if (hallado)
      return;
    // In «"fps_max" "120"» the pieces between quotes alternate with the text around them: the key
    // is piece 1 and the value piece 3.
    const auto piezas = graficos::partir_en_comillas(linea);
    if (piezas.size() < 4)
      return;
    auto k = texto::recortar(piezas[1]);
    k = k.substr(0, k.find('$'));
    if (k.size() == clave.size() && graficos::igual_sin_caso(k, clave))
      hallado = numero(piezas[3]);
  });
  return hallado ? *hallado : std::nullopt;
}

std::optional<double> valor_ini(std::string_view texto, std::string_view clave) {
  std::optional<std::optional<double>> hallado;
  graficos::cada_linea(texto, [&](std::string_view linea) {
    if (hallado)
      return;
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos)
      return;
    const auto k = texto::recortar(linea.substr(0, igual));
    // Equal length is required, so "FrameRateLimit" does not match the line of
    // "FrameRateLimitLobby".
    if (k.size() == clave.size() && graficos::igual_sin_caso(k, clave))
      hallado = numero(linea.substr(igual + 1));
  });
  return hallado ? *hallado : std::nullopt;
}

std::vector<double> topes_cs2_de(std::string_view convars) {
  const auto ui = valor_convar(convars, "fps_max_ui");
  if (!ui || *ui <= 0)
    return {};
  // With the same cap in menus and in play the two cannot be told apart, and real play would be
  // discarded. A menu cap of 60 against 120 gives {60}; 60 against 60 gives none.
  if (valor_convar(convars, "fps_max").value_or(0) == *ui)
    return {};
  return {*ui};
}

std::vector<double> topes_marvel_de(std::string_view ini) {
  const double limite = valor_ini(ini, "FrameRateLimit").value_or(0);
  std::vector<double> r;
  // A cap equal to the general limit is left out for the same reason: limit 120, lobby 60 and
  // background 120 give {60}. A missing general limit reads as 0, which no positive cap equals.
  for (const char* clave : {"FrameRateLimitLobby", "FrameRateLimitBackground"})
    if (const auto v = valor_ini(ini, clave); v && *v > 0 && *v != limite)
      r.push_back(*v);
  return r;
}

}  // namespace zidivur::fps
