// One frame of the native window's game list over 2,000 games (lista_potato.h) at 1180 × 760 and at
// 2360 × 1520 pixels (the same window at scale 2): the toolkit's frame, its tessellation, the meshes and our
// rasteriser, against cairo drawing the same triangles into a CAIRO_FORMAT_RGB24 surface of the same size in the same run: solid triangles as paths
// filled without anti-aliasing (consecutive triangles of one colour, such as a quad's two, in one path), each
// glyph quad as a fill with the font atlas as a nearest-filtered image pattern. Both start every frame from a
// black framebuffer. Cairo's image fills take the atlas as it is where ours multiply it by the text's colour,
// a little less work on its side. At the end the ratio ours / cairo is printed for each size; the goal is at
// most 1.5.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "lista_potato.h"
#include "pintar_cpu/pintar_cpu.h"
#include "informe.h"

namespace {

using namespace zidivur;
namespace pc = pintar_cpu;

perf::ListaPotato& lista(int escala) {
  static std::map<int, std::unique_ptr<perf::ListaPotato>> hechas;
  auto& l = hechas[escala];
  if (!l)
    l = std::make_unique<perf::ListaPotato>(static_cast<float>(escala), 2000);
  return *l;
}

const perf::Fotograma& fotograma(int escala) {
  static std::map<int, perf::Fotograma> hechos;
  auto f = hechos.find(escala);
  if (f == hechos.end())
    f = hechos.emplace(escala, lista(escala).fotograma()).first;
  return f->second;
}

// ---- ours ----

struct Nuestro {
  pc::AlmacenTexturas texturas;
  std::vector<pc::Primitiva> primitivas;
  std::vector<std::uint32_t> pixeles;
  explicit Nuestro(const perf::Fotograma& f)
      : primitivas(f.primitivas()), pixeles(static_cast<std::size_t>(f.ancho) * f.alto) {
    const pc::ActualizacionTextura atlas{f.atlas, {f.ancho_atlas, f.alto_atlas, f.pixeles_atlas}};
    pc::actualizar_texturas(texturas, {&atlas, 1});
  }
  void dibujar(const perf::Fotograma& f) {
    std::fill(pixeles.begin(), pixeles.end(), 0u);
    pc::rasterizar_mallas(texturas, primitivas, pixeles, f.ancho, f.alto, f.ppp);
  }
};

// ---- cairo ----

// The meshes turned into cairo's terms once, outside the measure: runs of triangles that one fill can draw.
struct Relleno {
  bool imagen = false;
  double r = 0, g = 0, b = 0, a = 0;  // straight, not premultiplied, as cairo takes a colour
  cairo_matrix_t a_texel{};           // pixels to texels
  std::vector<std::array<double, 6>> triangulos;
};
struct CapaCairo {
  double x0, y0, x1, y1;
  std::vector<Relleno> rellenos;
};

std::vector<CapaCairo> a_cairo(const perf::Fotograma& f) {
  std::vector<CapaCairo> capas;
  const auto aw = static_cast<float>(f.ancho_atlas), ah = static_cast<float>(f.alto_atlas);
  for (const auto& c : f.capas) {
    CapaCairo cc{std::round(c.recorte.min_x * f.ppp),
                 std::round(c.recorte.min_y * f.ppp),
                 std::round(c.recorte.max_x * f.ppp),
                 std::round(c.recorte.max_y * f.ppp),
                 {}};
    for (std::size_t i = 0; i + 3 <= c.indices.size(); i += 3) {
      const pc::Vertice* v[3] = {&c.vertices[c.indices[i]], &c.vertices[c.indices[i + 1]],
                                 &c.vertices[c.indices[i + 2]]};
      double x[3], y[3], u[3], t[3];
      for (int k = 0; k < 3; ++k)
        x[k] = v[k]->x * f.ppp, y[k] = v[k]->y * f.ppp, u[k] = v[k]->u * aw, t[k] = v[k]->v * ah;
      Relleno r;
      // Texels spread over an area make an image fill. The toolkit also samples texels along a line (its
      // textured thick lines): no affine map of cairo's can be inverted for those, so they are solid fills.
      const double dt = (u[1] - u[0]) * (t[2] - t[0]) - (u[2] - u[0]) * (t[1] - t[0]);
      r.imagen = std::abs(dt) > 1e-9;
      // A triangle without area covers nothing; as an image fill its texel map would not be invertible, and
      // one invalid matrix puts cairo into an error state that draws nothing more.
      const double d = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
      if (std::abs(d) < 1e-9)
        continue;
      if (r.imagen) {
        // The affine map taking the triangle's corners to their texels.
        const double ux = ((u[1] - u[0]) * (y[2] - y[0]) - (u[2] - u[0]) * (y[1] - y[0])) / d;
        const double uy = ((u[2] - u[0]) * (x[1] - x[0]) - (u[1] - u[0]) * (x[2] - x[0])) / d;
        const double vx = ((t[1] - t[0]) * (y[2] - y[0]) - (t[2] - t[0]) * (y[1] - y[0])) / d;
        const double vy = ((t[2] - t[0]) * (x[1] - x[0]) - (t[1] - t[0]) * (x[2] - x[0])) / d;
        cairo_matrix_init(&r.a_texel, ux, vx, uy, vy, u[0] - ux * x[0] - uy * y[0], t[0] - vx * x[0] - vy * y[0]);
      } else {
        const auto cv = v[0]->color;
        r.a = cv.a / 255.0;
        const double div = cv.a ? cv.a : 1;
        r.r = cv.r / div, r.g = cv.g / div, r.b = cv.b / div;
      }
      r.triangulos.push_back({x[0], y[0], x[1], y[1], x[2], y[2]});
      auto& previos = cc.rellenos;
      const bool junto = !previos.empty() && previos.back().imagen == r.imagen &&
                         (r.imagen ? std::memcmp(&previos.back().a_texel, &r.a_texel, sizeof r.a_texel) == 0
                                   : previos.back().r == r.r && previos.back().g == r.g && previos.back().b == r.b &&
                                         previos.back().a == r.a);
      if (junto)
        previos.back().triangulos.push_back(r.triangulos.front());
      else
        previos.push_back(std::move(r));
    }
    capas.push_back(std::move(cc));
  }
  return capas;
}

struct Cairo {
  std::vector<CapaCairo> capas;
  std::vector<std::uint32_t> atlas;  // ARGB32: premultiplied 0xAARRGGBB words
  cairo_surface_t* superficie_atlas = nullptr;
  cairo_pattern_t* patron = nullptr;
  cairo_surface_t* superficie = nullptr;
  cairo_t* cr = nullptr;

  explicit Cairo(const perf::Fotograma& f) : capas(a_cairo(f)) {
    for (const auto& p : f.pixeles_atlas)
      atlas.push_back(static_cast<std::uint32_t>(p.a) << 24 | static_cast<std::uint32_t>(p.r) << 16 |
                      static_cast<std::uint32_t>(p.g) << 8 | p.b);
    superficie_atlas = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(atlas.data()), CAIRO_FORMAT_ARGB32, static_cast<int>(f.ancho_atlas),
        static_cast<int>(f.alto_atlas), static_cast<int>(f.ancho_atlas * 4));
    patron = cairo_pattern_create_for_surface(superficie_atlas);
    cairo_pattern_set_filter(patron, CAIRO_FILTER_NEAREST);
    superficie = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(f.ancho), static_cast<int>(f.alto));
    cr = cairo_create(superficie);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  }
  ~Cairo() {
    cairo_destroy(cr);
    cairo_surface_destroy(superficie);
    cairo_pattern_destroy(patron);
    cairo_surface_destroy(superficie_atlas);
  }
  std::uint32_t* pixeles() { return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(superficie)); }

  void dibujar() {
    cairo_surface_flush(superficie);
    std::memset(pixeles(), 0,
                static_cast<std::size_t>(cairo_image_surface_get_stride(superficie)) *
                    cairo_image_surface_get_height(superficie));
    cairo_surface_mark_dirty(superficie);
    for (const auto& capa : capas) {
      cairo_save(cr);
      cairo_rectangle(cr, capa.x0, capa.y0, capa.x1 - capa.x0, capa.y1 - capa.y0);
      cairo_clip(cr);
      for (const auto& r : capa.rellenos) {
        for (const auto& t : r.triangulos) {
          cairo_move_to(cr, t[0], t[1]);
          cairo_line_to(cr, t[2], t[3]);
          cairo_line_to(cr, t[4], t[5]);
          cairo_close_path(cr);
        }
        if (r.imagen) {
          cairo_pattern_set_matrix(patron, &r.a_texel);
          cairo_set_source(cr, patron);
        } else {
          cairo_set_source_rgba(cr, r.r, r.g, r.b, r.a);
        }
        cairo_fill(cr);
      }
      cairo_restore(cr);
    }
    cairo_surface_flush(superficie);
  }
};

// The whole frame as the window makes it: the toolkit's frame and tessellation, then the rasteriser.
void BM_Nuestro(benchmark::State& st) {
  auto& l = lista(static_cast<int>(st.range(0)));
  const auto& f = fotograma(static_cast<int>(st.range(0)));
  Nuestro n(f);
  for (auto _ : st) {
    const auto& mallas = l.teselar();
    std::fill(n.pixeles.begin(), n.pixeles.end(), 0u);
    pc::rasterizar_mallas(n.texturas, mallas.primitivas, n.pixeles, f.ancho, f.alto, f.ppp);
    benchmark::DoNotOptimize(n.pixeles.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Nuestro)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// The toolkit's part alone: the view over 2,000 games, tessellated and turned into meshes.
void BM_Teselar(benchmark::State& st) {
  auto& l = lista(static_cast<int>(st.range(0)));
  for (auto _ : st)
    benchmark::DoNotOptimize(l.teselar().primitivas.data());
}
BENCHMARK(BM_Teselar)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Cairo(benchmark::State& st) {
  const auto& f = fotograma(static_cast<int>(st.range(0)));
  Cairo c(f);
  for (auto _ : st) {
    c.dibujar();
    benchmark::DoNotOptimize(c.pixeles());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Cairo)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// How alike the two frames are: the share of pixels within 2 and within 40 per channel (the glyphs differ by
// the text's colour).
void comparar(int escala) {
  const auto& f = fotograma(escala);
  Nuestro n(f);
  Cairo c(f);
  n.dibujar(f);
  c.dibujar();
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(c.superficie) / 4);
  std::size_t iguales = 0, cerca = 0;
  for (std::size_t y = 0; y < f.alto; ++y)
    for (std::size_t x = 0; x < f.ancho; ++x) {
      const std::uint32_t a = n.pixeles[y * f.ancho + x], b = c.pixeles()[y * stride + x];
      int dif = 0;
      for (int s = 0; s < 24; s += 8)
        dif = std::max(dif, std::abs(static_cast<int>(a >> s & 0xFF) - static_cast<int>(b >> s & 0xFF)));
      iguales += dif <= 2;
      cerca += dif <= 40;
    }
  const double total = static_cast<double>(f.ancho) * f.alto;
  const auto tinta =
      std::count_if(f.pixeles_atlas.begin(), f.pixeles_atlas.end(), [](pc::Color8 p) { return p.a > 0; });
  std::printf(
      "%u x %u: %zu mallas, %zu triángulos (tinta en el %.0f %% del atlas); píxeles iguales a los de "
      "cairo %.1f %%, a 40 o menos %.1f %%\n",
      f.ancho, f.alto, f.capas.size(), f.triangulos(),
      100.0 * static_cast<double>(tinta) / static_cast<double>(f.pixeles_atlas.size()),
      100 * iguales / total, 100 * cerca / total);
}

class Informe : public zidivur::perf::ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
        const auto nombre = r.run_name.function_name + "/" + r.run_name.args;
        suma[nombre] += r.GetAdjustedRealTime(), ++veces[nombre];
        ms[nombre] = suma[nombre] / veces[nombre];
      }
  }
  // The mean over the repetitions.
  std::map<std::string, double> suma, ms;
  std::map<std::string, int> veces;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  comparar(1);
  comparar(2);
  Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  for (const char* escala : {"1", "2"}) {
    const auto a = informe.ms.find(std::string("BM_Nuestro/") + escala),
               b = informe.ms.find(std::string("BM_Cairo/") + escala);
    if (a != informe.ms.end() && b != informe.ms.end() && b->second > 0)
      std::printf("escala %s: nuestro %8.3f ms / cairo %8.3f ms = %.2f (meta <= 1.5)\n", escala, a->second, b->second,
                  a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
