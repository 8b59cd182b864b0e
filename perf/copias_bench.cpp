// One level-6 copy of a 740 MB save tree against the durable-write floor (dd of the same bytes with
// conv=fsync), zip -6 and 7-Zip's zip writer at level 5. Rounds are interleaved; each run starts with its
// inputs cached and the previous output removed and synced, untimed. Prints the ratios at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "mediana.h"
#include "nucleo/proceso.h"
#include "procesador.h"
#include "rozovaz/copias.h"
#include "informe.h"

namespace {

namespace fs = std::filesystem;
using namespace zidivur;

// The same folder from run to run, so the tree is generated once and reused. It should be a folder
// of its own, since generar() may empty it.
fs::path base() {
  if (const char* b = std::getenv("ZIDIVUR_BENCH_CARPETA"))
    return b;
  return fs::temp_directory_path() / "zidivur-bench-copias";
}
fs::path arbol() { return base() / "arbol"; }
// Beside the tree and not inside it, so no tool finds its own output among its inputs.
fs::path salida() { return base() / "salida.zip"; }

// Save-like content that DEFLATE-6 roughly halves: every 256 bytes, 112 fresh random bytes and 144
// copied from earlier in the file.
std::string contenido(std::mt19937_64& r, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    // Copies come from 1,024 to 1,792 bytes back, in steps of 256, so a byte repeats one from the
    // same position of an earlier block. Byte 4208 is at position 112, the first copied one, and
    // with r() % 4 == 2 it takes byte 2672. The first 4,096 bytes are all random, which keeps the
    // source index from going below zero.
    const std::size_t en_bloque = i % 256;
    if (en_bloque < 112 || i < 4096)
      s[i] = static_cast<char>(r() & 0xFF);
    else
      s[i] = s[i - 1024 - (r() % 4) * 256];
  }
  return s;
}

// Content that does not compress, as in an image already compressed. It fills eight bytes per draw
// and the remainder stays zero: with n = 200'003 the last three bytes are zeros.
std::string aleatorio(std::mt19937_64& r, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    const auto v = r();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// Set by generar() on both of its paths. It gives the size that dd has to write and the one
// printed at the end.
std::uint64_t total_bytes = 0;

void generar() {
  // The marker is written last, so an interrupted generation leaves none and the next run starts
  // over. When it exists, the bytes are counted from the tree itself and the number inside the
  // marker is not read.
  const auto listo = base() / "listo";
  if (fs::exists(listo)) {
    for (const auto& e : fs::recursive_directory_iterator(arbol()))
      if (e.is_regular_file())
        total_bytes += e.file_size();
    return;
  }
  // Deletes everything under base(), also when ZIDIVUR_BENCH_CARPETA chose the folder.
  fs::remove_all(base());
  std::mt19937_64 r(20261216);
  auto escribir = [](const fs::path& p, const std::string& s) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << s;
    total_bytes += s.size();
  };
  // 2,000 slots in 20 folders of 100, from 4,096 to 65,535 bytes each: many small files, where the
  // cost per file weighs. The 20 world files below, of 5 to 50 MiB, hold most of the bytes.
  for (int i = 0; i < 2000; ++i)
    escribir(arbol() / ("ranuras/partida_" + std::to_string(i / 100)) / ("ranura_" + std::to_string(i) + ".sav"),
             contenido(r, 4096 + r() % (60 * 1024)));
  for (int i = 0; i < 20; ++i)
    escribir(arbol() / "mundo" / ("región_" + std::to_string(i) + ".dat"), contenido(r, (5u << 20) + r() % (45u << 20)));
  for (int i = 0; i < 280; ++i)
    escribir(arbol() / "capturas" / ("captura_ñ_" + std::to_string(i) + ".png"), aleatorio(r, 200'000 + r() % 500'000));
  for (int i = 0; i < 100; ++i)
    escribir(arbol() / "vacíos" / ("marca_" + std::to_string(i)), "");
  std::ofstream(listo) << total_bytes;
}

void sincronizar() {
  ::sync();
}

// The sync makes the disk work left by the previous round finish here, outside the timed part,
// instead of slowing the next tool. Removing a file that does not exist is not an error, so the
// first round needs no special case.
void quitar_salida() {
  fs::remove(salida());
  sincronizar();
}

// Two kinds of failure mark the benchmark as failed: the command could not be run, with its error
// in s.error(), or it ran without success, with what it left in s->error.
void ejecutar(std::vector<std::string> argumentos, benchmark::State& estado) {
  auto s = proceso::ejecutar({.argumentos = std::move(argumentos), .limite = std::chrono::minutes(10)});
  if (!s || !s->exito())
    estado.SkipWithError(s ? s->error.c_str() : s.error().c_str());
}

std::map<std::string, std::vector<double>> tiempos;
// Processor time (user and system, every thread; for the outside tools, their processes): on a loaded
// machine it moves much less than the wall time.
std::map<std::string, std::vector<double>> cpu;

using zidivur::perf::segundos_cpu;
// Size of the output of the latest round of each tool, since every round overwrites it.
std::map<std::string, std::uint64_t> tamanos;

// Removing the old output stays before both clocks. The wall time is taken right after f(), before
// any bookkeeping. The size is read with an error_code so that a missing output does not throw in
// the middle of a run.
template <class F>
void medir(benchmark::State& estado, const char* nombre, F&& f) {
  for (auto _ : estado) {
    quitar_salida();
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = segundos_cpu();
    f();
    const auto t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cpu[nombre].push_back(segundos_cpu() - c0);
    estado.SetIterationTime(t);
    tiempos[nombre].push_back(t);
    std::error_code ec;
    tamanos[nombre] = fs::file_size(salida(), ec);
  }
}

void BM_Suelo_dd(benchmark::State& estado) {
  medir(estado, "dd", [&] {
    // The block count is rounded up: 740'000'000 bytes need 177 blocks of 4 MiB, so dd writes at
    // least as much as the tree holds and less than one block more.
    ejecutar({"dd", "if=/dev/zero", "of=" + salida().string(), "bs=4M",
              "count=" + std::to_string((total_bytes + (4u << 20) - 1) / (4u << 20)), "conv=fsync", "status=none"},
             estado);
  });
}

void BM_Copia(benchmark::State& estado) {
  medir(estado, "copia", [&] {
    auto r = rozovaz::escribir_indice_copia(salida(), "Banco", "banco", {arbol().string()}, rozovaz::Motivo::manual,
                                            rozovaz::Modo::normal, {.nivel = 6});
    if (!r)
      estado.SkipWithError(r.error().mensaje.c_str());
  });
}

void BM_Zip6(benchmark::State& estado) {
  // After the script, "zip" is the shell's $0, the base folder $1 and the output $2. Passed as
  // arguments, the paths need no quoting of their own. The cd makes the names in the archive start
  // at "arbol".
  medir(estado, "zip", [&] { ejecutar({"sh", "-c", "cd \"$1\" && zip -r -6 -q \"$2\" arbol", "zip", base().string(), salida().string()}, estado); });
}

void BM_7zz(benchmark::State& estado) {
  medir(estado, "7zz", [&] { ejecutar({"7zz", "a", "-tzip", "-mx=5", "-bd", "-bso0", salida().string(), arbol().string()}, estado); });
}

// A single iteration makes each round a run of its own. Several rounds come from the library's
// repetitions option and their mixing from its random interleaving option. Without repetitions
// each median is one figure.
BENCHMARK(BM_Suelo_dd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Copia)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Zip6)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_7zz)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

using perf::mediana;

}  // namespace

// The tree must exist before it is read into the cache, and the cache must be warm before the
// first benchmark. At the end only the output is removed, and the tree and its marker stay for the
// next run.
int main(int argc, char** argv) {
  generar();
  // Inputs cached before the first round.
  (void)proceso::ejecutar({.argumentos = {"sh", "-c", "find \"$1\" -type f -exec cat {} + > /dev/null", "cat", arbol().string()}});
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();
  quitar_salida();
  const double dd = mediana(tiempos["dd"]), copia = mediana(tiempos["copia"]), zip = mediana(tiempos["zip"]),
               siete = mediana(tiempos["7zz"]);
  std::printf("árbol: %.1f MB; medianas: dd %.2f s, copia %.2f s, zip -6 %.2f s, 7zz -mx=5 %.2f s\n", total_bytes / 1e6,
              dd, copia, zip, siete);
  // The goals are only printed and do not affect the exit status. With dd at 1.0 s and our copy at
  // 2.2 s, this line shows 2.20.
  std::printf("copia / suelo (dd conv=fsync): %.2f  (meta <= 2.5)\n", copia / dd);
  std::printf("zip -6 / copia: %.2f  (meta >= 5)\n", zip / copia);
  std::printf("7zz -mx=5 / copia: %.2f\n", siete / copia);
  std::printf("tiempo de procesador (medianas): dd %.2f s, copia %.2f s, zip -6 %.2f s, 7zz -mx=5 %.2f s\n",
              mediana(cpu["dd"]), mediana(cpu["copia"]), mediana(cpu["zip"]), mediana(cpu["7zz"]));
  // The last figure is how much larger our archive is than zip's: 404 MB against 400 MB gives
  // +1.00 %, and a negative value means that ours is smaller.
  std::printf("tamaños: copia %llu, zip %llu, 7zz %llu; copia / zip - 1: %+.2f %%  (meta <= 1 %%)\n",
              static_cast<unsigned long long>(tamanos["copia"]), static_cast<unsigned long long>(tamanos["zip"]),
              static_cast<unsigned long long>(tamanos["7zz"]),
              100.0 * (static_cast<double>(tamanos["copia"]) / static_cast<double>(tamanos["zip"]) - 1));
}
