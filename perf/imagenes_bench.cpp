// Images, against plain tools on the same files in the same run:
//  - 500 minis (960 × 450) made through the image scheme from cached 1920 × 900 JPEG full copies, against
//    ImageMagick's mogrify with the same filter, size and quality on one thread (goal: at most 1.0×);
//  - a preloading pass over 2,000 covers served by a local TLS stand-in under Steam's host name, with no
//    pause, against one curl process fetching the same addresses over one kept-alive connection (goal: at
//    most 1.5×); the share of the pass spent in durable (flushed and renamed) writes is printed beside it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "../tests/imagenes/imagenes_prueba.h"
#include "../tests/imagenes/tienda_tls.h"
#include "imagenes/precarga.h"
#include "imagenes/remotas.h"
#include "mediana.h"
#include "nucleo/archivos.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using Reloj = std::chrono::steady_clock;

constexpr int minis = 500;
constexpr int portadas = 2000;
const std::string host = "cdn.akamai.steamstatic.com";

// Samples in seconds by short name, one added per iteration. main works out its ratios from the
// medians of these and not from the library's report.
std::map<std::string, std::vector<double>> tiempos;

double segundos(Reloj::time_point a) { return std::chrono::duration<double>(Reloj::now() - a).count(); }

// Puts one and the same JPEG in two places: in the image cache under the name of its URL, for the
// scheme, and as a numbered file in sueltas, for mogrify. Both sides therefore decode identical
// bytes.
struct Minis {
  prueba::CarpetaTemporal datos, sueltas, salida;
  std::vector<std::string> rutas;
  Minis() {
    const auto jpeg = prueba::jpeg(1920, 900);
    fs::create_directories(datos / "imagenes");
    for (int i = 0; i < minis; ++i) {
      // ruta starts with a slash, so "https:/" + ruta gives a normal URL with two slashes, and
      // "/_mini" + ruta gives the path asked of the scheme.
      const auto ruta = "/" + host + "/m/" + std::to_string(i) + ".jpg";
      std::ofstream(datos / "imagenes" / imagenes::nombre_cache("https:/" + ruta), std::ios::binary) << jpeg;
      std::ofstream(sueltas / (std::to_string(i) + ".jpg"), std::ios::binary) << jpeg;
      rutas.push_back("/_mini" + ruta);
    }
  }
};
Minis& datos_minis() {
  static Minis m;
  return m;
}

void BM_MinisPorElEsquema(benchmark::State& st) {
  auto& m = datos_minis();
  for (auto _ : st) {
    for (const auto& r : m.rutas) {
      // "/_mini/" is seven characters long, so this restores the URL used in the constructor. The
      // old minis are removed before the clock starts, otherwise a repetition could find those of
      // the one before.
      const auto url = "https://" + r.substr(7);
      fs::remove(m.datos / "imagenes" / imagenes::nombre_cache_mini(url));
    }
    const auto t = Reloj::now();
    for (const auto& r : m.rutas)
      if (imagenes::servir_imagenes(r, std::nullopt, m.datos.ruta()).estado != 200)
        st.SkipWithError("una mini no salió");
    st.SetIterationTime(segundos(t));
    tiempos["minis"].push_back(segundos(t));
  }
}

void BM_MinisConMogrify(benchmark::State& st) {
  auto& m = datos_minis();
  // -path sends the results to another folder, so the 1920 × 900 sources stay intact for the next
  // repetition. The target is exactly half in both directions, which keeps the proportions, and
  // the shell expands the *.jpg pattern.
  const auto orden = "MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1 mogrify -limit thread 1 -path " + m.salida.ruta().string() +
                     " -filter Triangle -resize 960x450 -quality 80 " + m.sueltas.ruta().string() + "/*.jpg";
  for (auto _ : st) {
    const auto t = Reloj::now();
    if (std::system(orden.c_str()) != 0)
      st.SkipWithError("mogrify falló");
    st.SetIterationTime(segundos(t));
    tiempos["mogrify"].push_back(segundos(t));
  }
}

// The server's handler captures this and reads cuerpo on each request, so the object must keep its
// address; the static in datos_precarga provides that.
struct Precarga {
  std::unique_ptr<prueba::TiendaTls> tienda;
  std::string cuerpo = prueba::jpeg(600, 900);
  std::vector<std::string> urls;
  prueba::CarpetaTemporal lista;
  Precarga() {
    auto hosts = imagenes::anfitriones_permitidos();
    tienda = std::make_unique<prueba::TiendaTls>(std::vector<std::string>(hosts.begin(), hosts.end()),
                                                    /*mantener_conexiones=*/true);
    // The handler is registered before the server starts and answers whatever path is asked with
    // the same 600 × 900 image.
    tienda->servidor->Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(cuerpo, "image/jpeg");
    });
    tienda->arrancar();
    // Each cover gets a url and an output line, such as "7.jpg" for i = 7. The stream closes when
    // the constructor ends, so the list is complete before curl reads it.
    std::ofstream k(lista / "curl.cfg");
    for (int i = 0; i < portadas; ++i) {
      urls.push_back("https://" + host + "/steam/apps/" + std::to_string(i) + "/library_600x900.jpg");
      k << "url = \"" << urls.back() << "\"\noutput = \"" << i << ".jpg\"\n";
    }
  }
};
Precarga& datos_precarga() {
  static Precarga p;
  return p;
}

void BM_PrecargaDe2000(benchmark::State& st) {
  auto& p = datos_precarga();
  for (auto _ : st) {
    // A new folder per iteration means that no cover is already stored. It is created before the
    // clock starts and removed after the time is taken.
    prueba::CarpetaTemporal datos;
    const auto t = Reloj::now();
    imagenes::precargar_portadas(datos.ruta(), p.urls, {});
    st.SetIterationTime(segundos(t));
    tiempos["precarga"].push_back(segundos(t));
    // The marker is checked outside the measured time; without it the pass did not reach its end,
    // and its time must not count.
    if (!fs::exists(datos / "imagenes" / imagenes::marcador_reducidas))
      st.SkipWithError("la pasada no acabó");
  }
}

void BM_CurlDe2000(benchmark::State& st) {
  auto& p = datos_precarga();
  for (auto _ : st) {
    prueba::CarpetaTemporal salida;
    const auto orden = "cd " + salida.ruta().string() + " && curl -s --fail --cacert " + p.tienda->ca().string() +
                       " --connect-to " + host + ":443:127.0.0.1:" + std::to_string(p.tienda->puerto()) + " -K " +
                       (p.lista / "curl.cfg").string();
    const auto t = Reloj::now();
    if (std::system(orden.c_str()) != 0)
      st.SkipWithError("curl falló");
    st.SetIterationTime(segundos(t));
    tiempos["curl"].push_back(segundos(t));
  }
}

// Writes as many files of the same content as the pass stores covers, with no network involved, to
// estimate what the durable writes alone cost.
void BM_EscriturasDurables(benchmark::State& st) {
  auto& p = datos_precarga();
  for (auto _ : st) {
    prueba::CarpetaTemporal datos;
    const auto t = Reloj::now();
    for (int i = 0; i < portadas; ++i)
      archivos::escribir_atomico(datos / std::to_string(i), p.cuerpo);
    st.SetIterationTime(segundos(t));
    tiempos["escrituras"].push_back(segundos(t));
  }
}

// One iteration per repetition and three repetitions give three samples per name, enough for a
// median. UseManualTime makes the library report the time set in the loop, without the preparation
// around it.
BENCHMARK(BM_MinisPorElEsquema)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_MinisConMogrify)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_PrecargaDe2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_CurlDe2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_EscriturasDurables)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

using perf::mediana;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();
  const auto m = [](const char* n) { return mediana(tiempos[n]); };
  if (m("mogrify") > 0)
    std::printf("minis: esquema / mogrify = %.2f (objetivo <= 1.0)\n", m("minis") / m("mogrify"));
  // The share compares two separate benchmarks and is not measured inside the pass: medians of 2 s
  // for the writes and 8 s for the pass print 25 %.
  if (m("curl") > 0)
    std::printf("precarga: pasada / curl = %.2f (objetivo <= 1.5); escrituras durables = %.0f %% de la pasada\n",
                m("precarga") / m("curl"), m("precarga") > 0 ? 100 * m("escrituras") / m("precarga") : 0.0);
}
