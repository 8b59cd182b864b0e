// One frame of the native window's game list, made by hand in the shape the GUI toolkit's tessellator gives:
// a font atlas with a white texel for solid shapes, and per clipped window one mesh of quads (two triangles
// each) with premultiplied vertex colours. Solid quads for the panels, rows and buttons; one textured quad
// per glyph. The benchmark only needs a `Fotograma`: a frame from the toolkit itself can take this one's place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "pintar_cpu/pintar_cpu.h"

namespace zidivur::perf {

namespace pc = pintar_cpu;

struct Fotograma {
  std::uint32_t ancho = 0, alto = 0;
  float ppp = 1;
  pc::IdTextura atlas{pc::ClaseTextura::gestionada, 0};
  std::uint32_t ancho_atlas = 0, alto_atlas = 0;
  std::vector<pc::Color8> pixeles_atlas;
  // One per clipped window, in drawing order.
  struct Capa {
    pc::Recorte recorte;
    std::vector<pc::Vertice> vertices;
    std::vector<std::uint32_t> indices;
  };
  std::vector<Capa> capas;

  std::vector<pc::Primitiva> primitivas() const {
    std::vector<pc::Primitiva> p;
    for (const auto& c : capas)
      p.push_back({c.recorte, pc::Malla{atlas, c.vertices, c.indices}});
    return p;
  }
  std::size_t glifos = 0, solidos = 0;
};

namespace sintetica {

// Points of the font at 1 pixel per point.
constexpr int avance = 7, alto_glifo = 13;
constexpr int primer_caracter = 32, caracteres = 95;

inline pc::Color8 premultiplicado(int r, int g, int b, int a) {
  auto m = [a](int c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
  return {m(r), m(g), m(b), static_cast<std::uint8_t>(a)};
}

class Constructor {
 public:
  explicit Constructor(Fotograma& f) : f_(f) {
    // The atlas is laid out at the frame's scale, as the toolkit bakes its fonts: a glyph is drawn one texel
    // per pixel. A 2 × 2 white block at the top-left; glyph cells of 16 across.
    gw_ = static_cast<int>(avance * f.ppp);
    gh_ = static_cast<int>(alto_glifo * f.ppp);
    f.ancho_atlas = 16 * (gw_ + 1) + 2;
    f.alto_atlas = (caracteres / 16 + 1) * (gh_ + 1) + 2;
    f.pixeles_atlas.assign(static_cast<std::size_t>(f.ancho_atlas) * f.alto_atlas, {});
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        f.pixeles_atlas[static_cast<std::size_t>(y) * f.ancho_atlas + x] = {255, 255, 255, 255};
    // Glyphs of strokes, as a font's are: some of six bars (across at the top, middle and bottom, down at the
    // left, middle and right), each about a tenth of the glyph's height thick, with a grey pixel on each side
    // where anti-aliasing softens it.
    for (int g = 1; g < caracteres; ++g) {
      const auto [cx, cy] = celda(g);
      const std::uint32_t trazos = (static_cast<std::uint32_t>(g) * 2654435761u >> 7) | 1u << (g % 6);
      const int grueso = std::max(1, gh_ / 10);
      auto poner = [&](int x, int y, std::uint8_t a) {
        if (x < 0 || y < 0 || x >= gw_ - 1 || y >= gh_ - 1)
          return;
        auto& p = f.pixeles_atlas[static_cast<std::size_t>(cy + y) * f.ancho_atlas + cx + x];
        if (a > p.a)
          p = {a, a, a, a};
      };
      for (int b = 0; b < 3; ++b) {
        if (trazos >> b & 1) {  // across, at the top, the middle, the bottom
          const int y = 2 + b * (gh_ - 5) / 2;
          for (int x = 0; x < gw_ - 1; ++x) {
            poner(x, y - 1, 90);
            for (int k = 0; k < grueso; ++k)
              poner(x, y + k, 255);
            poner(x, y + grueso, 90);
          }
        }
        if (trazos >> (b + 3) & 1) {  // down, at the left, the middle, the right
          const int x = b * (gw_ - 2 - grueso) / 2;
          for (int y = 2; y < gh_ - 2; ++y) {
            poner(x - 1, y, 90);
            for (int k = 0; k < grueso; ++k)
              poner(x + k, y, 255);
            poner(x + grueso, y, 90);
          }
        }
      }
    }
  }

  void capa(float x0, float y0, float x1, float y1) { f_.capas.push_back({{x0, y0, x1, y1}, {}, {}}); }

  // Corners in points; solid shapes all sample the middle of the white block.
  void rectangulo(float x0, float y0, float x1, float y1, pc::Color8 c) {
    const float u = 1.0f / static_cast<float>(f_.ancho_atlas), v = 1.0f / static_cast<float>(f_.alto_atlas);
    cuadro(x0, y0, x1, y1, u, v, u, v, c);
    ++f_.solidos;
  }

  // Text from (x, y) in points, glyphs on whole pixels as the toolkit places them.
  void texto(float x, float y, const std::string& s, pc::Color8 c) {
    const float ppp = f_.ppp;
    float px = std::round(x * ppp);
    const float py = std::round(y * ppp);
    for (unsigned char ch : s) {
      const int g =
          ch >= primer_caracter && ch < primer_caracter + caracteres ? ch - primer_caracter : '?' - primer_caracter;
      if (g != 0) {
        const auto [cx, cy] = celda(g);
        const float aw = static_cast<float>(f_.ancho_atlas), ah = static_cast<float>(f_.alto_atlas);
        cuadro(px / ppp, py / ppp, (px + static_cast<float>(gw_)) / ppp, (py + static_cast<float>(gh_)) / ppp,
               static_cast<float>(cx) / aw, static_cast<float>(cy) / ah, static_cast<float>(cx + gw_) / aw,
               static_cast<float>(cy + gh_) / ah, c);
        ++f_.glifos;
      }
      px += static_cast<float>(gw_);
    }
  }

 private:
  std::pair<int, int> celda(int g) const { return {2 + (g % 16) * (gw_ + 1), 2 + (g / 16) * (gh_ + 1)}; }

  void cuadro(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, pc::Color8 c) {
    auto& capa = f_.capas.back();
    const auto base = static_cast<std::uint32_t>(capa.vertices.size());
    capa.vertices.insert(capa.vertices.end(),
                         {{x0, y0, u0, v0, c}, {x1, y0, u1, v0, c}, {x1, y1, u1, v1, c}, {x0, y1, u0, v1, c}});
    capa.indices.insert(capa.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }

  Fotograma& f_;
  int gw_, gh_;
};

}  // namespace sintetica

// The list of a 2,000-game library in a window of 1180 × 760 points, scrolled to the middle: a top bar with a
// search box and buttons, a side panel of filters, column headers, the visible rows (alternate rows shaded,
// one hovered, each with name, store, hours and a Play button) and a scroll bar.
inline Fotograma lista_de_juegos(float ppp) {
  using sintetica::premultiplicado;
  constexpr float an = 1180, al = 760;
  Fotograma f;
  f.ppp = ppp;
  f.ancho = static_cast<std::uint32_t>(an * ppp);
  f.alto = static_cast<std::uint32_t>(al * ppp);
  sintetica::Constructor c(f);
  const auto fondo = premultiplicado(24, 24, 28, 255), panel = premultiplicado(36, 36, 42, 255),
             texto = premultiplicado(230, 230, 235, 255), tenue = premultiplicado(140, 140, 150, 255),
             marco = premultiplicado(50, 52, 60, 255), boton = premultiplicado(66, 150, 250, 102),
             boton_lleno = premultiplicado(40, 110, 200, 255), fila_par = premultiplicado(255, 255, 255, 10),
             encima = premultiplicado(66, 150, 250, 80), barra = premultiplicado(80, 80, 90, 255);

  // The whole window.
  c.capa(0, 0, an, al);
  c.rectangulo(0, 0, an, al, fondo);
  c.rectangulo(0, 0, an, 40, panel);
  c.texto(12, 13, "Corvalen ZidiVur", texto);
  c.rectangulo(200, 8, 620, 32, marco);
  c.texto(208, 13, "Buscar entre 2000 juegos...", tenue);
  const char* botones[] = {"Biblioteca", "Tiendas", "Ajustes", "Salir"};
  for (int i = 0; i < 4; ++i) {
    const float x = 700 + static_cast<float>(i) * 118;
    c.rectangulo(x, 8, x + 108, 32, i == 0 ? boton_lleno : boton);
    c.texto(x + 12, 13, botones[i], texto);
  }

  // The side panel of filters.
  c.capa(0, 40, 220, al);
  c.rectangulo(0, 40, 220, al, panel);
  const char* filtros[] = {"Todos (2000)", "Instalados (312)", "Steam (1204)", "GOG (188)", "Epic (401)", "Amazon (57)",
                           "Heroic (96)",  "Favoritos",        "Recientes",    "Sin jugar", "Con copias", "Ocultos"};
  for (int i = 0; i < 12; ++i) {
    const float y = 56 + static_cast<float>(i) * 28;
    if (i == 0)
      c.rectangulo(8, y - 4, 212, y + 20, boton);
    c.texto(16, y + 1, filtros[i], i == 0 ? texto : tenue);
  }
  c.texto(16, 720, "2000 juegos, 312 instalados", tenue);

  // The list: headers, then the rows that fit, from game 1000 on.
  constexpr float x0 = 230, x1 = 1164, y0 = 48, fila = 26;
  c.capa(x0, y0, x1 + 16, al - 8);
  c.rectangulo(x0, y0, x1, y0 + 26, marco);
  c.texto(x0 + 40, y0 + 7, "Nombre", texto);
  c.texto(x0 + 520, y0 + 7, "Tienda", texto);
  c.texto(x0 + 640, y0 + 7, "Horas", texto);
  const char* tiendas[] = {"Steam", "GOG", "Epic Games", "Amazon", "Heroic"};
  const char* palabras[] = {"Hollow", "Star",  "Legend", "Night", "Iron",   "Crystal", "Shadow", "River",
                            "Quest",  "Tales", "Empire", "Drift", "Frozen", "Garden",  "Rogue",  "Signal"};
  int n = 0;
  for (float y = y0 + 30; y + fila <= al - 8; y += fila, ++n) {
    const int juego = 1000 + n;
    if (n % 2 == 0)
      c.rectangulo(x0, y, x1, y + fila, fila_par);
    if (n == 7)
      c.rectangulo(x0, y, x1, y + fila, encima);
    c.rectangulo(x0 + 6, y + 3, x0 + 26, y + 23, barra);  // the store's icon
    std::string nombre = palabras[juego % 16] + std::string(" ") + palabras[(juego / 16) % 16] + ": " +
                         palabras[(juego * 7) % 16] + " of the " + palabras[(juego * 11) % 16] + " " +
                         std::to_string(juego);
    c.texto(x0 + 40, y + 7, nombre, texto);
    c.texto(x0 + 520, y + 7, tiendas[juego % 5], tenue);
    c.texto(x0 + 640, y + 7, std::to_string(juego % 97) + "," + std::to_string(juego % 10) + " h", tenue);
    c.rectangulo(x1 - 190, y + 3, x1 - 110, y + 23, boton);
    c.texto(x1 - 176, y + 7, "Jugar", texto);
    c.rectangulo(x1 - 100, y + 3, x1 - 10, y + 23, boton);
    c.texto(x1 - 92, y + 7, "Carpeta", texto);
  }
  // The scroll bar, scrolled halfway down 2,000 rows.
  c.rectangulo(x1 + 2, y0, x1 + 14, al - 8, panel);
  c.rectangulo(x1 + 3, 380, x1 + 13, 388, barra);
  return f;
}

}  // namespace zidivur::perf
