// A 150 MB update package fetched from the download site's TLS stand-in on 127.0.0.1, checked against its
// minisign signature and put in place of the AppImage by the updater (`descargar` then `instalar`), against
// the plain tools on the same file from the same stand-in in the same run: `curl -o`, then `minisign -Vm`,
// then `sync` of the file. Goal: ours / tools at most 0.9 — the updater hashes the bytes while they arrive
// instead of reading the file a second time.
// Rounds of both sides interleave (perf/ratios), so that other work on the machine weighs on both; the
// fastest round of each side is printed beside the medians. ZIDIVUR_BENCH_ACTUALIZADOR_MIB sets another
// size for a quick try; ZIDIVUR_BENCH_CARPETA the folder the files go to (the temporary folder otherwise).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "../tests/app/actualizacion_prueba.h"
#include "app/actualizador.h"
#include "mediana.h"
#include "nucleo/proceso.h"
#include "rozovaz/operaciones.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
using namespace zidivur;
using Reloj = std::chrono::steady_clock;

constexpr const char* ruta_paquete = "/descargas/ZidiVur-2.0.0-x86_64.AppImage";

struct Banco {
  std::uint64_t tamano = 150ull * 1000 * 1000;
  fs::path carpeta;
  std::string paquete;
  prueba::ClaveMinisign clave;
  std::string firma;
  std::unique_ptr<prueba::SitioPaquetes> sitio;

  Banco() {
    if (const char* m = std::getenv("ZIDIVUR_BENCH_ACTUALIZADOR_MIB"))
      tamano = std::max<std::uint64_t>(std::strtoull(m, nullptr, 10), 1) << 20;
    const char* dada = std::getenv("ZIDIVUR_BENCH_CARPETA");
    carpeta = fs::path(dada ? dada : fs::temp_directory_path().string()) / "zidivur-bench-actualizador";
    fs::remove_all(carpeta);
    fs::create_directories(carpeta / "nuestro");
    fs::create_directories(carpeta / "herramientas");
    // Incompressible bytes behind a script's first lines, as an AppImage's squashfs is.
    paquete = "#!/bin/sh\necho \"ZidiVur 2.0.0\"\nexit 0\n";
    paquete.resize(tamano);
    std::mt19937_64 azar(7);
    for (std::size_t i = 64; i + 8 <= paquete.size(); i += 8) {
      const auto v = azar();
      std::memcpy(paquete.data() + i, &v, 8);
    }
    firma = clave.firmar(paquete, prueba::Forma::prehash,
                         prueba::comentario_paquete("ZidiVur-2.0.0-x86_64.AppImage", "2.0.0"));
    prueba::escribir(carpeta / "paquete.minisig", firma);
    prueba::escribir(carpeta / "clave.pub", clave.archivo_publico());
    // Every answer closes its connection: both sides pay one TLS handshake per round, none reuses a connection.
    sitio = std::make_unique<prueba::SitioPaquetes>(false);
    sitio->poner(ruta_paquete, paquete);
  }
  ~Banco() {
    sitio.reset();
    std::error_code ec;
    fs::remove_all(carpeta, ec);
  }
  fs::path appimage() const { return carpeta / "nuestro" / "ZidiVur.AppImage"; }
  fs::path de_curl() const { return carpeta / "herramientas" / "ZidiVur-2.0.0-x86_64.AppImage"; }
};

Banco& banco() {
  static Banco b;
  return b;
}

// The file placed is the package: its size and a few spread samples.
Resultado<void> comprobar(const fs::path& ruta) {
  const auto& b = banco();
  std::error_code ec;
  if (fs::file_size(ruta, ec) != b.paquete.size())
    return fallo("el archivo puesto no mide lo que el paquete: " + ruta.string());
  const auto hay = prueba::leer(ruta);
  for (std::size_t i = 0; i < hay.size(); i += hay.size() / 97 + 1)
    if (hay[i] != b.paquete[i])
      return fallo("el archivo puesto no es el paquete: " + ruta.string());
  return {};
}

Resultado<void> nuestro() {
  auto& b = banco();
  app::actualizador::Configuracion c;
  c.clave_publica = b.clave.base64_publico();
  c.version_actual = "1.0.0";
  const app::actualizador::Paquete p{.version = "2.0.0", .actual = "1.0.0", .notas = "",
                                     .url = b.sitio->url(ruta_paquete), .firma = b.firma};
  std::uint64_t recibido = 0;
  auto d = app::actualizador::descargar(c, p, b.appimage(),
                                        [&](std::uint64_t trozo, std::optional<std::uint64_t>) { recibido += trozo; });
  if (!d)
    return fallo(d.error());
  std::lock_guard l(rozovaz::bloqueo_operaciones());
  auto r = app::actualizador::instalar(std::move(*d), b.appimage());
  if (!r)
    return r;
  if (recibido != b.paquete.size())
    return fallo("el progreso sumó " + std::to_string(recibido) + " bytes");
  return {};
}

Resultado<void> correr(std::vector<std::string> argumentos) {
  auto s = proceso::ejecutar({.argumentos = std::move(argumentos), .limite = std::chrono::minutes(5)});
  if (!s)
    return fallo(s.error());
  if (!s->exito())
    return fallo(s->error);
  return {};
}

Resultado<void> herramientas() {
  auto& b = banco();
  const auto destino = b.de_curl().string();
  if (auto r = correr({"curl", "--silent", "--show-error", "--fail", "--cacert", b.sitio->ca().string(), "--connect-to",
                       std::string(prueba::sitio_descargas) + ":443:127.0.0.1:" + std::to_string(b.sitio->puerto()),
                       "-o", destino, b.sitio->url(ruta_paquete)});
      !r)
    return fallo("curl: " + r.error());
  if (auto r = correr({"minisign", "-V", "-q", "-m", destino, "-x", (b.carpeta / "paquete.minisig").string(), "-p",
                       (b.carpeta / "clave.pub").string()});
      !r)
    return fallo("minisign: " + r.error());
  if (auto r = correr({"sync", destino}); !r)
    return fallo("sync: " + r.error());
  return {};
}

std::map<std::string, std::vector<double>> tiempos;

template <class F>
void medir(benchmark::State& st, const std::string& nombre, const fs::path& puesto, F&& f) {
  auto& b = banco();
  for (auto _ : st) {
    // Each round starts from the old program in place and nothing else in its folder.
    st.PauseTiming();
    fs::remove(b.de_curl());
    prueba::escribir(b.appimage(), "#!/bin/sh\necho \"ZidiVur 1.0.0\"\n");
    fs::permissions(b.appimage(), static_cast<fs::perms>(0755));
    st.ResumeTiming();
    const auto t0 = Reloj::now();
    const Resultado<void> r = f();
    const auto t = std::chrono::duration<double>(Reloj::now() - t0).count();
    if (!r) {
      st.SkipWithError(r.error().c_str());
      return;
    }
    if (auto c = comprobar(puesto); !c) {
      st.SkipWithError(c.error().c_str());
      return;
    }
    st.SetIterationTime(t);
    tiempos[nombre].push_back(t);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(banco().paquete.size() * st.iterations()));
}

void BM_Actualizador(benchmark::State& st) { medir(st, "nuestro", banco().appimage(), nuestro); }
void BM_CurlMinisignSync(benchmark::State& st) { medir(st, "herramientas", banco().de_curl(), herramientas); }

BENCHMARK(BM_Actualizador)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CurlMinisignSync)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

using perf::mediana;

using perf::minimo;

}  // namespace

int main(int argc, char** argv) {
  banco();
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();
  const auto& n = tiempos["nuestro"];
  const auto& h = tiempos["herramientas"];
  if (!n.empty() && !h.empty()) {
    const double razon = mediana(n) / mediana(h);
    std::printf("\n%.0f MB, medianas: actualizador %.2f s, curl + minisign + sync %.2f s, actualizador / herramientas = "
                "%.2f (objetivo <= 0.9)%s\n  los más rápidos: %.2f s y %.2f s (%.2f)\n",
                static_cast<double>(banco().paquete.size()) / 1e6, mediana(n), mediana(h), razon,
                razon > 0.9 ? "  FUERA DEL OBJETIVO" : "", minimo(n), minimo(h), minimo(n) / minimo(h));
  }
}
