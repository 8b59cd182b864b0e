// 200 games' new copies (1 to 16 MiB each, sizes and bytes from a fixed seed, random so that nothing on the
// way can compress them) sent to a Dropbox stand-in that answers every request 20 ms late and shares 50 MB/s
// among all its connections, as a drive far away behind a home line would:
//   ours     the application's copy runs, started the way a new copy starts them (200 at once, each on its
//            own thread) and all awaited;
//   curl 1   the curl tool uploading the same files to the same endpoint one after the other (one curl
//            process, one request per file);
//   curl 8   the same, eight transfers at a time (curl's own --parallel).
// Goals: ours / curl 1 at most 1.4, ours / curl 8 at most 1.6. Also printed: the requests each of our runs
// made, by endpoint, as the stand-in counted them, and the peak resident memory of this process over our
// rounds. Every round starts from an empty drive and ends by checking that the drive holds every file whole.
//
// The stand-in runs in a child forked before any thread starts, so its memory and its files of received
// bodies stay out of the figure. Everything lives in one folder on /dev/shm (ZIDIVUR_BENCH_CARPETA chooses
// another), so that no disk's write-back weighs on either side. ZIDIVUR_BENCH_SINC_JUEGOS sets another number
// of games for a quick try.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doble_en_hijo.h"
#include "doble_nube.h"
#include "mediana.h"
#include "nube/estado.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nucleo/hilos.h"
#include "nucleo/json.h"
#include "nucleo/proceso.h"
#include "procesador.h"
#include "ubicaciones/eventos.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
namespace doble = zidivur::prueba::nube;
using namespace zidivur;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

std::size_t juegos = 200;
constexpr std::uint64_t mib = 1 << 20;
constexpr auto retraso = 20ms;
constexpr std::uint64_t linea = 50'000'000;  // bytes per second, shared
constexpr const char* token = "token-prueba";

fs::path carpeta;  // everything of this run: the copies, the program's data, the stand-in's bodies

// ---------------------------------------------------------------------------------------------------------
// The copies: game k's folder "Juego k" holds one archive; its bytes are splitmix64 of (k, word).

struct Copia {
  std::string id, nombre;  // the game's
  fs::path ruta;
  std::uint64_t tamano = 0;
  std::string sha;  // hex
  // Its remote name: "<folder>/<file>", as the copy run names it.
  std::string remoto() const { return ruta.parent_path().filename().string() + "/" + ruta.filename().string(); }
};
std::vector<Copia> copias;

inline std::uint64_t palabra(std::uint64_t k) {
  std::uint64_t z = k * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

std::string hex(const unsigned char* d, unsigned n) {
  static constexpr char c[] = "0123456789abcdef";
  std::string r;
  for (unsigned i = 0; i < n; ++i)
    r += c[d[i] >> 4], r += c[d[i] & 15];
  return r;
}

void hacer_copias() {
  std::mt19937_64 azar(41);
  std::vector<std::uint64_t> buf(mib / 8);
  for (std::size_t k = 0; k < juegos; ++k) {
    char n[24];
    std::snprintf(n, sizeof n, "%03zu", k + 1);
    Copia c;
    c.id = "steam:" + std::to_string(100000 + k);
    c.nombre = std::string("Juego ") + n;
    c.tamano = mib + azar() % (15 * mib + 1);
    c.ruta = carpeta / "copias" / c.nombre / "2026-12-18 10-00-00.zip";
    fs::create_directories(c.ruta.parent_path());
    std::ofstream f(c.ruta, std::ios::binary);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::uint64_t hecho = 0, w = 0; hecho < c.tamano;) {
      const auto largo = std::min<std::uint64_t>(mib, c.tamano - hecho);
      for (std::size_t i = 0; i < (largo + 7) / 8; ++i)
        buf[i] = palabra((static_cast<std::uint64_t>(k) << 40) | w++);
      f.write(reinterpret_cast<const char*>(buf.data()), static_cast<std::streamsize>(largo));
      EVP_DigestUpdate(ctx, buf.data(), largo);
      hecho += largo;
    }
    unsigned char md[32];
    unsigned largo_md = 0;
    EVP_DigestFinal_ex(ctx, md, &largo_md);
    EVP_MD_CTX_free(ctx);
    c.sha = hex(md, largo_md);
    if (!f.flush()) {
      std::fprintf(stderr, "no se pudo escribir %s\n", c.ruta.c_str());
      std::exit(1);
    }
    copias.push_back(std::move(c));
  }
}

std::uint64_t total_bytes() {
  std::uint64_t t = 0;
  for (const auto& c : copias)
    t += c.tamano;
  return t;
}

// ---------------------------------------------------------------------------------------------------------
// The stand-in's process. Line commands in, one line out:
//   vaciar        -> "ok": the application's area removed, the log cleared
//   sha <name>    -> "<size> <sha256>" or "no"
//   peticiones    -> the requests since the last call, "<count> <method> <path>" for each endpoint joined
//                    by " | ", and the log cleared

[[noreturn]] void servir_doble(int entrada, int salida) {
  ::setenv("TMPDIR", carpeta.c_str(), 1);
  {
    doble::Autoridad ca;
    doble::DobleNube dbx(doble::Proveedor::dropbox, ca);
    dbx.fijar_retraso(retraso);
    dbx.fijar_ancho_de_banda(linea);
    std::FILE* in = ::fdopen(entrada, "r");
    std::FILE* out = ::fdopen(salida, "w");
    std::fprintf(out, "%s\n%s\n", ca.pem().c_str(), dbx.conectar_a().c_str());
    std::fflush(out);
    char orden_linea[4096];
    while (std::fgets(orden_linea, sizeof orden_linea, in)) {
      std::string orden(orden_linea, std::strcspn(orden_linea, "\n"));
      std::string respuesta;
      if (orden == "vaciar") {
        dbx.quitar("");
        dbx.limpiar_registro();
        respuesta = "ok";
      } else if (orden.starts_with("sha ")) {
        const auto nombre = orden.substr(4);
        const auto t = dbx.tamano(nombre);
        const auto s = dbx.sha256(nombre);
        respuesta = t && s ? std::to_string(*t) + " " + *s : "no";
      } else if (orden == "peticiones") {
        std::map<std::string, int> cuenta;
        for (const auto& v : dbx.registro()) {
          // The index's transfers apart from the copies'.
          const auto arg = json::parsear(v.cabecera("Dropbox-API-Arg").value_or("")).value_or(json::Valor());
          const bool indice = arg.is_object() && arg.value("path", "").ends_with("/sincronizacion.json");
          ++cuenta[v.metodo + " " + v.anfitrion + v.ruta() + (indice ? " (índice)" : "") +
                   (v.estado == 200 ? "" : " " + std::to_string(v.estado))];
        }
        for (const auto& [k, n] : cuenta)
          respuesta += (respuesta.empty() ? "" : " | ") + std::to_string(n) + " " + k;
        dbx.limpiar_registro();
      } else {
        respuesta = "?";
      }
      std::fprintf(out, "%s\n", respuesta.c_str());
      std::fflush(out);
    }
  }
  ::_exit(0);
}

zidivur::perf::DobleEnHijo doble_dbx;

void arrancar_doble() {
  doble_dbx = zidivur::perf::arrancar_en_hijo(servir_doble);
}

void parar_doble() {
  doble_dbx.parar();
}

// Every copy on the drive, whole; the first that is not, as a message.
Resultado<void> comprobar_drive() {
  for (const auto& c : copias) {
    const auto visto = doble_dbx.preguntar("sha " + c.remoto());
    if (visto != std::to_string(c.tamano) + " " + c.sha)
      return fallo(c.remoto() + ": el doble guardó " + visto);
  }
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// The baseline: one curl process with every upload in its configuration, as our runs send it: Dropbox's
// "upload" with the file as the body and its exact length, no "100 Continue" awaited (ours awaits none).

using zidivur::perf::entre_comillas;

Resultado<void> subir_con_curl(int a_la_vez) {
  const auto cfg = carpeta / "curl.cfg";
  {
    std::ofstream k(cfg);
    for (std::size_t i = 0; i < copias.size(); ++i) {
      const auto& c = copias[i];
      if (i)
        k << "next\n";
      k << "silent\nshow-error\nfail\ncacert = " << entre_comillas(doble_dbx.ca) << "\n";
      for (const auto& e : doble_dbx.conectar)
        k << "connect-to = " << entre_comillas(e) << "\n";
      const json::Valor arg = {{"path", "/ZidiVur/" + c.remoto()}, {"mode", "overwrite"}, {"mute", true}};
      k << "url = \"https://content.dropboxapi.com/2/files/upload\"\nrequest = POST\n"
        << "upload-file = " << entre_comillas(c.ruta.string()) << "\noutput = \"/dev/null\"\n"
        << "header = " << entre_comillas(std::string("Authorization: Bearer ") + token) << "\n"
        << "header = " << entre_comillas("Dropbox-API-Arg: " + json::compacto(arg)) << "\n"
        << "header = \"Content-Type: application/octet-stream\"\nheader = \"Expect:\"\n";
    }
  }
  std::vector<std::string> orden = {"curl", "--fail-early"};
  if (a_la_vez > 1)
    orden.insert(orden.end(), {"--parallel", "--parallel-max", std::to_string(a_la_vez)});
  orden.insert(orden.end(), {"--config", cfg.string()});
  auto s = proceso::ejecutar({.argumentos = orden, .limite = std::chrono::minutes(20)});
  if (!s)
    return fallo(s.error());
  if (!s->exito())
    return fallo("curl: " + std::to_string(s->codigo) + " " + s->error);
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Our side: every copy handed to the copy run the way the copies hand it over, each run on a thread of the
// real runs' stack size that the bench can join, and the "nube" events the runs send to the page counted.

struct Corridas {
  std::mutex m;
  std::vector<std::unique_ptr<hilos::Unible>> hilos;
  std::map<std::string, int> subidas;  // game id -> "subida" events
  std::vector<std::string> errores;
};
Corridas corridas;

void preparar_nuestro() {
  ::setenv("XDG_DATA_HOME", (carpeta / "datos").c_str(), 1);
  fs::create_directories(carpeta / "datos");
  nube::Local estado = nube::estado_nube_inicial();
  estado.token = nube::Token{nube::Proveedor::dropbox, token, "renovar-prueba", 4'102'444'800};
  estado.equipo_id = "0123456789abcdef";
  if (auto r = nube::fijar_estado_nube(estado); !r) {
    std::fprintf(stderr, "no se pudo escribir nube.json: %s\n", r.error().c_str());
    std::exit(1);
  }
  nube::fijar_lanzador([](std::function<void()> corrida) {
    auto h = std::make_unique<hilos::Unible>();
    if (!h->iniciar("", std::move(corrida), hilos::pila_por_defecto)) {
      std::lock_guard l(corridas.m);
      corridas.errores.push_back("no se pudo empezar una corrida");
      return false;
    }
    std::lock_guard l(corridas.m);
    corridas.hilos.push_back(std::move(h));
    return true;
  });
  ubicaciones::fijar_emisor([](std::string_view nombre, const json::Valor& datos) {
    if (nombre != "nube" || !datos.is_object())
      return;
    std::lock_guard l(corridas.m);
    if (datos.contains("subida") && datos["subida"].is_string())
      ++corridas.subidas[datos["subida"].get<std::string>()];
    if (datos.contains("error"))
      corridas.errores.push_back(json::compacto(datos));
  });
}

// What one round of ours did besides its time: "subida" events beyond one per game.
int avisos_de_mas = 0;

Resultado<void> sincronizar_todo() {
  {
    std::lock_guard l(corridas.m);
    corridas.subidas.clear();
    corridas.errores.clear();
  }
  for (const auto& c : copias)
    nube::sincronizar_nube(c.id, c.nombre, c.ruta, {});
  std::vector<std::unique_ptr<hilos::Unible>> hilos;
  {
    std::lock_guard l(corridas.m);
    hilos.swap(corridas.hilos);
  }
  for (auto& h : hilos)
    h->unir();
  std::lock_guard l(corridas.m);
  if (!corridas.errores.empty())
    return fallo(std::to_string(corridas.errores.size()) + " corridas fallaron; la primera: " + corridas.errores[0]);
  if (hilos.size() != copias.size() || corridas.subidas.size() != copias.size())
    return fallo(std::to_string(hilos.size()) + " corridas, " + std::to_string(corridas.subidas.size()) +
                 " juegos subidos de " + std::to_string(copias.size()));
  avisos_de_mas = 0;
  for (const auto& [id, n] : corridas.subidas)
    avisos_de_mas += n - 1;
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Figures.

std::map<std::string, std::vector<double>> tiempos, cpu;
std::map<std::string, std::string> peticiones;  // the last round's, as the stand-in counted them
std::map<std::string, int> cuantas;              // and their number
std::map<std::string, int> copias_subidas;       // of which uploads of a copy (the index's apart)
double pico_mib = 0, antes_mib = 0;                // our rounds': the largest peak, and the resident size before it

using zidivur::perf::segundos_cpu;

using zidivur::perf::kib_de;
using zidivur::perf::reiniciar_pico;

template <class F>
void medir(benchmark::State& st, const std::string& lado, F&& f) {
  for (auto _ : st) {
    doble_dbx.preguntar("vaciar");
    const bool nuestro = lado == "nuestro";
    reiniciar_pico();
    const auto antes = kib_de("VmRSS:");
    const auto c0 = segundos_cpu();
    const auto t0 = Reloj::now();
    const Resultado<void> r = f();
    const auto t = std::chrono::duration<double>(Reloj::now() - t0).count();
    const auto cpu_ronda = segundos_cpu() - c0;
    if (!r) {
      st.SkipWithError(r.error().c_str());
      return;
    }
    if (nuestro && kib_de("VmHWM:") / 1024.0 > pico_mib) {
      pico_mib = kib_de("VmHWM:") / 1024.0;
      antes_mib = antes / 1024.0;
    }
    peticiones[lado] = doble_dbx.preguntar("peticiones");
    cuantas[lado] = 0;
    copias_subidas[lado] = 0;
    for (std::stringstream p(peticiones[lado]); p.good();) {
      std::string trozo;
      std::getline(p, trozo, '|');
      cuantas[lado] += std::atoi(trozo.c_str());
      if (trozo.find("/2/files/upload") != std::string::npos && trozo.find("índice") == std::string::npos)
        copias_subidas[lado] += std::atoi(trozo.c_str());
    }
    if (auto bien = comprobar_drive(); !bien) {
      st.SkipWithError(bien.error().c_str());
      return;
    }
    st.SetIterationTime(t);
    tiempos[lado].push_back(t);
    cpu[lado].push_back(cpu_ronda);
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(total_bytes() * st.iterations()));
}

void BM_Nuestro(benchmark::State& st) {
  medir(st, "nuestro", [] { return sincronizar_todo(); });
}
void BM_Curl1(benchmark::State& st) {
  medir(st, "curl 1", [] { return subir_con_curl(1); });
}
void BM_Curl8(benchmark::State& st) {
  medir(st, "curl 8", [] { return subir_con_curl(8); });
}

#define BANCO(f) BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
BANCO(BM_Nuestro);
BANCO(BM_Curl1);
BANCO(BM_Curl8);

using perf::mediana;

using perf::minimo;

// Where the bench lives: ZIDIVUR_BENCH_CARPETA, else /dev/shm when it can take the copies twice (ours and the
// stand-in's) with a margin, else the temporary folder.
fs::path elegir_carpeta() {
  if (const char* c = std::getenv("ZIDIVUR_BENCH_CARPETA"))
    return c;
  std::error_code ec;
  const auto libre = fs::space("/dev/shm", ec).available;
  if (!ec && ::access("/dev/shm", W_OK) == 0 && libre > 2 * juegos * 16 * mib + 512 * mib)
    return "/dev/shm";
  return fs::temp_directory_path();
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* n = std::getenv("ZIDIVUR_BENCH_SINC_JUEGOS"))
    juegos = std::clamp<std::size_t>(std::strtoull(n, nullptr, 10), 1, 2000);
  std::string plantilla = (elegir_carpeta() / "zidivur-bench-sinc-XXXXXX").string();
  if (!::mkdtemp(plantilla.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  carpeta = plantilla;
  struct Limpiar {
    ~Limpiar() {
      std::error_code ec;
      fs::remove_all(carpeta, ec);
    }
  } limpiar;
  // Before any thread: the stand-in's process is a plain copy of this one.
  ::signal(SIGPIPE, SIG_IGN);
  arrancar_doble();
  hacer_copias();
  preparar_nuestro();
  std::printf("%zu copias, %.0f MiB en %s; el doble responde %lld ms tarde y reparte %.0f MB/s\n", copias.size(),
              static_cast<double>(total_bytes()) / mib, carpeta.c_str(), static_cast<long long>(retraso.count()),
              static_cast<double>(linea) / 1e6);
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();

  const auto m = [](const std::string& n) { return mediana(tiempos[n]); };
  std::printf("\nmedianas (los más rápidos entre paréntesis), procesador de cada lado:\n");
  for (const auto* lado : {"nuestro", "curl 1", "curl 8"})
    if (m(lado) > 0)
      std::printf("  %-8s %7.2f s (%.2f s); procesador %.2f s; %.1f MB/s\n", lado, m(lado), minimo(tiempos[lado]),
                  mediana(cpu[lado]), static_cast<double>(total_bytes()) / 1e6 / m(lado));
  for (const auto* lado : {"nuestro", "curl 1", "curl 8"})
    if (!peticiones[lado].empty())
      std::printf("peticiones de %s (%d, %.2f por copia): %s\n", lado, cuantas[lado],
                  static_cast<double>(cuantas[lado]) / static_cast<double>(copias.size()), peticiones[lado].c_str());
  if (m("nuestro") > 0) {
    const int de_mas = copias_subidas["nuestro"] - static_cast<int>(copias.size());
    if (de_mas > 0)
      std::printf("  ¡%d subidas de copias de más: alguna copia se subió dos veces!\n", de_mas);
    if (avisos_de_mas)
      std::printf("  %d avisos \"subida\" de más para la página\n", avisos_de_mas);
    std::printf("memoria de este proceso en nuestras rondas: pico %.1f MiB (%.1f MiB al empezar)\n", pico_mib,
                antes_mib);
    for (const auto* base : {"curl 1", "curl 8"}) {
      if (m(base) <= 0)
        continue;
      const double objetivo = std::string(base) == "curl 1" ? 1.4 : 1.6;
      const double razon = m("nuestro") / m(base);
      std::printf("nuestro / %s = %.2f (objetivo <= %.1f)%s; los más rápidos: %.2f\n", base, razon, objetivo,
                  razon > objetivo ? "  FUERA DEL OBJETIVO" : "", minimo(tiempos["nuestro"]) / minimo(tiempos[base]));
    }
  }
  parar_doble();
}
