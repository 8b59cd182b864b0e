// What the overlay tests need of the headless sway that tests/con_sway starts: screenshots through grim (PPM,
// read here), swaymsg commands, and a bounded wait for a condition.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hud/lienzo.h"

namespace zidivur::prueba {

struct Captura {
  int ancho = 0, alto = 0;
  std::vector<std::uint8_t> rgb;
  std::uint32_t en(int x, int y) const {
    const auto* p = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(ancho) + static_cast<std::size_t>(x)) * 3];
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
  }
};

inline constexpr std::uint32_t fondo_sway = 0x204060;

inline std::string salida_de(const std::string& orden) {
  std::string r;
  if (FILE* f = ::popen(orden.c_str(), "r")) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
      r.append(buf, n);
    ::pclose(f);
  }
  return r;
}

// The whole screen as grim sees it, at the output's scale; `archivo`, when given, keeps a PNG copy too.
inline Captura capturar(const std::string& archivo = "") {
  if (!archivo.empty())
    (void)std::system(("grim '" + archivo + "'").c_str());
  const auto ppm = salida_de("grim -t ppm -");
  Captura c;
  // "P6\n<w> <h>\n255\n" then the bytes.
  std::size_t pos = 0;
  auto numero = [&] {
    while (pos < ppm.size() && (ppm[pos] < '0' || ppm[pos] > '9'))
      ++pos;
    int v = 0;
    while (pos < ppm.size() && ppm[pos] >= '0' && ppm[pos] <= '9')
      v = v * 10 + (ppm[pos++] - '0');
    return v;
  };
  if (ppm.rfind("P6", 0) != 0)
    return c;
  pos = 2;
  c.ancho = numero();
  c.alto = numero();
  numero();
  ++pos;
  c.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(pos), ppm.end());
  if (c.rgb.size() != static_cast<std::size_t>(c.ancho) * static_cast<std::size_t>(c.alto) * 3)
    c = {};
  return c;
}

inline bool swaymsg(const std::string& orden) {
  return std::system(("swaymsg -q '" + orden + "'").c_str()) == 0;
}

// Polls up to 10 s (a bound for a broken case, not a measured time).
inline bool esperar_que(const std::function<bool()>& condicion) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < fin) {
    if (condicion())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condicion();
}

// A premultiplied pixel over the opaque background, as the compositor blends it.
inline std::uint32_t sobre_fondo(std::uint32_t argb, std::uint32_t fondo = fondo_sway) {
  const std::uint32_t a = argb >> 24;
  std::uint32_t r = 0;
  for (int d = 16; d >= 0; d -= 8) {
    const std::uint32_t c = (argb >> d) & 0xff, f = (fondo >> d) & 0xff;
    r |= std::min<std::uint32_t>(255, c + (f * (255 - a) + 127) / 255) << d;
  }
  return r;
}

inline hud::Lienzo lleno(int ancho, int alto, std::uint32_t argb) {
  return {ancho, alto, std::vector<std::uint32_t>(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto), argb)};
}

}  // namespace zidivur::prueba
