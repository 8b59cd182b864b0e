// Which pixels a triangle covers: the exact test at a pixel centre and the run of one row found from the edge
// equations. Inside the module (and its tests) only.
#pragma once

#include <cstdint>
#include <optional>

#include "pintar_cpu/pintar_cpu.h"

namespace zidivur::pintar_cpu::detalle {

// Every float-to-integer conversion saturates; NaN gives 0.
inline std::int64_t entero(double v) {
  if (!(v == v))
    return 0;
  if (v >= 9.2e18)
    return INT64_MAX;
  if (v <= -9.2e18)
    return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// Edge k lies opposite vertex k, from the next vertex n to the previous one p (indices modulo 3).
struct Triangulo {
  // Vertices in pixels.
  double x[3], y[3];
  // The doubled signed area; 1 / d scales every weight, so both windings give the same weights.
  double d;
  // The sign of d, 1 or -1.
  double s;
  // Per edge: xp − xn and yp − yn, whether a centre exactly on it counts, and its weight along a row,
  // w(x, py) = a x + b py + c.
  double dx[3], dy[3];
  bool arriba_izquierda[3];
  double a[3], b[3], c[3];

  // −1 / a: the column where a weight crosses 0 along a row is (b py + c) times this.
  double menos_inversa_a[3];

  // The edge function's sign carries the weight's sign times d's: it is worked out as a difference of products
  // of differences, in that order, so that two triangles sharing an edge get exactly opposite values (or both
  // 0) at every centre, and a centre on a shared edge goes to exactly one of them.
  double arista(int k, double px, double py) const { return fila_de_arista(k, py) - dy[k] * (px - x[(k + 1) % 3]); }
  // The product of the edge function that depends on the row only.
  double fila_de_arista(int k, double py) const { return dx[k] * (py - y[(k + 1) % 3]); }
  bool dentro(int k, double e) const {
    // The sign of d turns e into the weight's sign (s e is exact, s being 1 or -1).
    const double se = s * e;
    return (se > 0) | ((se == 0) & arriba_izquierda[k]);
  }
  bool dentro_de_arista(int k, double px, double py) const { return dentro(k, arista(k, px, py)); }
  // Pixel (column i, row j), decided at its centre.
  bool cubre(std::int64_t i, std::int64_t j) const {
    const double px = static_cast<double>(i) + 0.5, py = static_cast<double>(j) + 0.5;
    return dentro_de_arista(0, px, py) && dentro_de_arista(1, px, py) && dentro_de_arista(2, px, py);
  }

  // The same test along one row, with the row's part of each edge function worked out once: the same
  // operations in the same order, so the same answers as cubre.
  struct Fila {
    const Triangulo& t;
    double r[3];
    Fila(const Triangulo& tri, std::int64_t j) : t(tri) {
      const double py = static_cast<double>(j) + 0.5;
      for (int k = 0; k < 3; ++k)
        r[k] = t.fila_de_arista(k, py);
    }
    bool cubre(std::int64_t i) const {
      const double px = static_cast<double>(i) + 0.5;
      return t.dentro(0, r[0] - t.dy[0] * (px - t.x[1])) && t.dentro(1, r[1] - t.dy[1] * (px - t.x[2])) &&
             t.dentro(2, r[2] - t.dy[2] * (px - t.x[0]));
    }
  };
};

// Positions in points times the pixels per point; none for a degenerate triangle (|d| < 1e-6).
std::optional<Triangulo> preparar_triangulo(const Vertice& v0, const Vertice& v1, const Vertice& v2, float ppp);

// Columns desde to hasta − 1.
struct Tramo {
  std::int64_t desde = 0, hasta = 0;
  bool vacio() const { return desde >= hasta; }
};

// The covered pixels of row j among columns bx0 to bx1 − 1: one run, as a triangle is convex.
Tramo tramo_de_fila(const Triangulo& t, std::int64_t j, std::int64_t bx0, std::int64_t bx1);

}  // namespace zidivur::pintar_cpu::detalle
