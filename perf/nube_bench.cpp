// One GiB up through OneDrive's and Dropbox's upload sessions and back, against the curl tool moving the same
// bytes to the same HTTPS stand-in in the same run with the same requests: OneDrive's session opened by one
// curl, then its 10 MiB PUTs; Dropbox's start by one curl, then its 64 MiB appends and the finish; each
// download one GET (Dropbox: one POST) written to /dev/null. Our side streams a generated source (never a
// buffer of the file) and its sink only counts and spot-checks the bytes. Goal: ours / curl at most 1.15 for
// each provider and direction, and the bench process's resident memory growing by less than 32 MiB over any
// of our transfers.
//
// The stand-ins run in a child process forked before any thread starts, so their memory (and their files of
// received chunks) stays out of the figure; the curl baseline feeds its bodies through named pipes from the
// same generator, one curl process per upload as ours is one caller (the stand-ins close the connection after
// every answer, so both sides pay one TLS handshake per request).
// Other work on the two cores weighs on single rounds (a compiler on one of them moved a median by 40 %): the
// fastest round of each side is printed beside the medians, and the processor time of each side.
// ZIDIVUR_BENCH_NUBE_MIB sets another size for a quick try (at least 141 MiB, so that Dropbox too goes through
// its session).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "doble_en_hijo.h"
#include "doble_nube.h"
#include "mediana.h"
#include "nube/conexion.h"
#include "nube/proveedores/dropbox.h"
#include "nube/proveedores/onedrive.h"
#include "nucleo/http.h"
#include "nucleo/json.h"
#include "nucleo/proceso.h"
#include "procesador.h"
#include "informe.h"

namespace {
namespace fs = std::filesystem;
namespace doble = zidivur::prueba::nube;
using namespace zidivur;
using Reloj = std::chrono::steady_clock;

std::uint64_t tamano = 1ULL << 30;
constexpr std::uint64_t trozo_od = 10'485'760, trozo_dbx = 67'108'864;
constexpr const char* subida = "banco/subida.bin";  // uploads replace it
constexpr const char* bajada = "banco/bajada.bin";  // uploaded once, untimed, for the downloads
constexpr const char* token = "token-prueba";

// ---------------------------------------------------------------------------------------------------------
// The bytes: word k of the file is splitmix64(k), so any offset is generated without the ones before it.

inline std::uint64_t palabra(std::uint64_t k) {
  std::uint64_t z = k * 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

void generar(std::uint64_t desde, char* d, std::size_t n) {
  for (; n && (desde & 7); --n)
    *d++ = static_cast<char>(palabra(desde >> 3) >> (8 * (desde & 7))), ++desde;
  for (; n >= 8; n -= 8, d += 8, desde += 8) {
    const auto w = palabra(desde >> 3);
    std::memcpy(d, &w, 8);
  }
  for (; n; --n)
    *d++ = static_cast<char>(palabra(desde >> 3) >> (8 * (desde & 7))), ++desde;
}

http::FuenteBytes fuente_sintetica() {
  return {[](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
    if (offset >= tamano)
      return std::size_t{0};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(destino.size(), tamano - offset));
    generar(offset, destino.data(), n);
    return n;
  }};
}

std::string sha_esperado() {
  static const std::string sha = [] {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestInit_ex(c, EVP_sha256(), nullptr);
    std::vector<char> buf(1 << 20);
    for (std::uint64_t o = 0; o < tamano; o += buf.size()) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), tamano - o));
      generar(o, buf.data(), n);
      EVP_DigestUpdate(c, buf.data(), n);
    }
    unsigned char md[32];
    unsigned int largo = 0;
    EVP_DigestFinal_ex(c, md, &largo);
    EVP_MD_CTX_free(c);
    std::string hex;
    char dos[3];
    for (unsigned i = 0; i < largo; ++i)
      std::snprintf(dos, sizeof dos, "%02x", md[i]), hex += dos;
    return hex;
  }();
  return sha;
}

// ---------------------------------------------------------------------------------------------------------
// The stand-ins' process. Line commands in, one line out:
//   sha <od|dbx> <name>   -> "<size> <sha256>" or "no"
//   quitar <od|dbx> <name> -> "ok"
//   forma <od|dbx>        -> the requests since the last call, "method host path size status" joined by
//                            " | " (digits of ids as "#"), and the log cleared

// Where the stand-ins keep what they receive: ZIDIVUR_BENCH_CARPETA, else /dev/shm when it has room for
// four files (the two to download, one upload at a time, and a margin), else the temporary folder. On a disk, the
// write-back of the received GiB throttles both sides' uploads alike and hides the difference.
void elegir_carpeta_de_dobles() {
  if (const char* c = std::getenv("ZIDIVUR_BENCH_CARPETA")) {
    ::setenv("TMPDIR", c, 1);
    return;
  }
  struct statvfs v{};
  if (::statvfs("/dev/shm", &v) == 0 && ::access("/dev/shm", W_OK) == 0 &&
      static_cast<double>(v.f_bavail) * static_cast<double>(v.f_frsize) > 4.0 * static_cast<double>(tamano))
    ::setenv("TMPDIR", "/dev/shm", 1);
}

[[noreturn]] void servir_dobles(int entrada, int salida) {
  elegir_carpeta_de_dobles();
  {
    doble::Autoridad ca;
    doble::DobleNube od(doble::Proveedor::onedrive, ca), dbx(doble::Proveedor::dropbox, ca);
    od.fijar_limite_memoria(1 << 20);
    dbx.fijar_limite_memoria(1 << 20);
    std::FILE* in = ::fdopen(entrada, "r");
    std::FILE* out = ::fdopen(salida, "w");
    std::fprintf(out, "%s\n%s,%s\n", ca.pem().c_str(), od.conectar_a().c_str(), dbx.conectar_a().c_str());
    std::fflush(out);
    char linea[4096];
    while (std::fgets(linea, sizeof linea, in)) {
      std::istringstream l(linea);
      std::string orden, quien, nombre;
      l >> orden >> quien >> nombre;
      auto& d = quien == "od" ? od : dbx;
      std::string respuesta;
      if (orden == "sha") {
        const auto t = d.tamano(nombre);
        const auto s = d.sha256(nombre);
        respuesta = t && s ? std::to_string(*t) + " " + *s : "no";
      } else if (orden == "quitar") {
        d.quitar(nombre);
        respuesta = "ok";
      } else if (orden == "forma") {
        for (const auto& v : d.registro()) {
          std::string ruta = v.ruta();
          for (auto& c : ruta)
            if (c >= '0' && c <= '9')
              c = '#';
          ruta.erase(std::unique(ruta.begin(), ruta.end(), [](char a, char b) { return a == '#' && b == '#'; }),
                     ruta.end());
          respuesta += (respuesta.empty() ? "" : " | ") + v.metodo + " " + v.anfitrion + " " + ruta + " " +
                       std::to_string(v.tamano) + " " + std::to_string(v.estado);
        }
        d.limpiar_registro();
      } else {
        respuesta = "?";
      }
      std::fprintf(out, "%s\n", respuesta.c_str());
      std::fflush(out);
    }
  }
  ::_exit(0);
}

zidivur::perf::DobleEnHijo dobles;

void arrancar_dobles() {
  dobles = zidivur::perf::arrancar_en_hijo(servir_dobles);
}

void parar_dobles() {
  dobles.parar();
}

// ---------------------------------------------------------------------------------------------------------
// The baseline: the curl tool.

std::string od_item(const std::string& nombre) {
  return "https://graph.microsoft.com/v1.0/me/drive/special/approot:/ZidiVur/" + nombre;
}
const std::string dbx_contenido = "https://content.dropboxapi.com/2/files/";

// Options every request of the baseline carries: the stand-ins' authority and addresses, no progress meter,
// an error status as a failure.
std::vector<std::string> comunes() {
  std::vector<std::string> v = {"--silent", "--show-error", "--fail", "--cacert", dobles.ca};
  for (const auto& c : dobles.conectar)
    v.insert(v.end(), {"--connect-to", c});
  return v;
}

Resultado<std::string> curl_una(std::vector<std::string> args) {
  std::vector<std::string> orden = {"curl"};
  const auto c = comunes();
  orden.insert(orden.end(), c.begin(), c.end());
  orden.insert(orden.end(), args.begin(), args.end());
  auto s = proceso::ejecutar({.argumentos = orden, .limite = std::chrono::minutes(5)});
  if (!s)
    return fallo(s.error());
  if (!s->exito())
    return fallo("curl: " + s->error);
  return s->salida;
}

// One request of a curl run: its address, method and headers, and the piece of the file it sends (none: an
// empty body).
struct PeticionCurl {
  std::string url, metodo;
  std::vector<std::string> cabeceras;
  std::uint64_t desde = 0, largo = 0;
};

using zidivur::perf::entre_comillas;

// One curl process for all of them, in order. A body comes from a named pipe
// that we fill from the generator while curl reads it; its length is announced, as ours announces it (curl
// would otherwise send a pipe chunked), and no "100 Continue" is awaited, as ours awaits none.
Resultado<void> curl_en_serie(const std::vector<PeticionCurl>& peticiones) {
  char plantilla[] = "/tmp/zidivur-bench-nube-XXXXXX";
  if (!::mkdtemp(plantilla))
    return fallo("mkdtemp");
  const fs::path carpeta = plantilla;
  struct Limpiar {
    fs::path p;
    ~Limpiar() {
      std::error_code ec;
      fs::remove_all(p, ec);
    }
  } limpiar{carpeta};
  std::ofstream k(carpeta / "curl.cfg");
  k << "fail-early\n";
  std::vector<fs::path> tubos;
  for (std::size_t i = 0; i < peticiones.size(); ++i) {
    const auto& p = peticiones[i];
    if (i)
      k << "next\n";
    k << "silent\nshow-error\nfail\ncacert = " << entre_comillas(dobles.ca) << "\n";
    for (const auto& c : dobles.conectar)
      k << "connect-to = " << entre_comillas(c) << "\n";
    k << "url = " << entre_comillas(p.url) << "\noutput = \"/dev/null\"\nrequest = " << p.metodo << "\n";
    for (const auto& h : p.cabeceras)
      k << "header = " << entre_comillas(h) << "\n";
    if (p.largo) {
      tubos.push_back(carpeta / ("cuerpo-" + std::to_string(i)));
      if (::mkfifo(tubos.back().c_str(), 0600))
        return fallo("mkfifo");
      k << "upload-file = " << entre_comillas(tubos.back()) << "\n"
        << "header = \"Content-Length: " << p.largo << "\"\nheader = \"Transfer-Encoding:\"\nheader = \"Expect:\"\n";
    } else {
      k << "data-binary = \"\"\n";
    }
  }
  k.close();
  auto hijo = proceso::Hijo::lanzar({.argumentos = {"curl", "--config", (carpeta / "curl.cfg").string()}});
  if (!hijo)
    return fallo(hijo.error());
  std::vector<char> buf(1 << 20);
  std::size_t t = 0;
  for (std::size_t i = 0; i < peticiones.size(); ++i) {
    const auto& p = peticiones[i];
    if (!p.largo)
      continue;
    const auto& tubo = tubos[t++];
    int fd;
    // Opened once curl opens it for reading: until then, as long as curl lives.
    while ((fd = ::open(tubo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      if (errno != ENXIO || hijo->terminado())
        return fallo("curl terminó antes de leer el cuerpo " + std::to_string(i));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    ::fcntl(fd, F_SETFL, 0);
    ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    for (std::uint64_t o = 0; o < p.largo;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), p.largo - o));
      generar(p.desde + o, buf.data(), n);
      if (proceso::escribir_sin_sigpipe(fd, std::string_view(buf.data(), n)) != static_cast<ssize_t>(n)) {
        ::close(fd);
        return fallo("curl dejó de leer el cuerpo " + std::to_string(i));
      }
      o += n;
    }
    ::close(fd);
  }
  const int estado = hijo->esperar();
  if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
    return fallo("curl acabó con " + std::to_string(estado));
  return {};
}

std::vector<std::string> con_token(std::vector<std::string> h) {
  h.push_back(std::string("Authorization: Bearer ") + token);
  return h;
}

Resultado<void> subir_curl_onedrive(const std::string& nombre) {
  auto r = curl_una({"--request", "POST", "--header", std::string("Authorization: Bearer ") + token, "--header",
                     "Content-Type: application/json", "--data-binary",
                     R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})",
                     od_item(nombre) + ":/createUploadSession"});
  if (!r)
    return fallo(r.error());
  const auto v = json::parsear(*r);
  if (!v || !v->is_object() || !v->contains("uploadUrl"))
    return fallo("sin uploadUrl: " + *r);
  const auto url = (*v)["uploadUrl"].get<std::string>();
  std::vector<PeticionCurl> ps;
  for (std::uint64_t o = 0; o < tamano; o += trozo_od) {
    const auto n = std::min(trozo_od, tamano - o);
    ps.push_back({url, "PUT",
                  {"Content-Range: bytes " + std::to_string(o) + "-" + std::to_string(o + n - 1) + "/" +
                   std::to_string(tamano)},
                  o, n});
  }
  return curl_en_serie(ps);
}

Resultado<void> subir_curl_dropbox(const std::string& nombre) {
  auto r = curl_una({"--request", "POST", "--header", std::string("Authorization: Bearer ") + token, "--header",
                     R"(Dropbox-API-Arg: {"close": false})", "--header", "Content-Type: application/octet-stream",
                     "--data-binary", "", dbx_contenido + "upload_session/start"});
  if (!r)
    return fallo(r.error());
  const auto v = json::parsear(*r);
  if (!v || !v->is_object() || !v->contains("session_id"))
    return fallo("sin session_id: " + *r);
  const auto id = (*v)["session_id"].get<std::string>();
  std::vector<PeticionCurl> ps;
  const auto cursor = [&](std::uint64_t o) {
    return json::Valor{{"session_id", id}, {"offset", o}};
  };
  for (std::uint64_t o = 0; o < tamano; o += trozo_dbx) {
    const json::Valor arg = {{"cursor", cursor(o)}, {"close", false}};
    ps.push_back({dbx_contenido + "upload_session/append_v2", "POST",
                  con_token({"Dropbox-API-Arg: " + json::compacto(arg), "Content-Type: application/octet-stream"}), o,
                  std::min(trozo_dbx, tamano - o)});
  }
  const json::Valor fin = {
      {"cursor", cursor(tamano)},
      {"commit", {{"path", "/ZidiVur/" + nombre}, {"mode", "overwrite"}, {"mute", true}}}};
  ps.push_back({dbx_contenido + "upload_session/finish", "POST",
                con_token({"Dropbox-API-Arg: " + json::compacto(fin), "Content-Type: application/octet-stream"}), 0,
                0});
  return curl_en_serie(ps);
}

// The download as one request to /dev/null; its size written by curl is checked.
Resultado<void> bajar_curl(bool onedrive, const std::string& nombre) {
  std::vector<std::string> args = {"--output", "/dev/null", "--write-out", "%{size_download}", "--header",
                                   std::string("Authorization: Bearer ") + token};
  if (onedrive) {
    args.push_back(od_item(nombre) + ":/content");
  } else {
    const json::Valor arg = {{"path", "/ZidiVur/" + nombre}};
    // No body, announced as such ("Content-Length: 0", as ours sends it).
    args.insert(args.end(), {"--data-binary", "", "--header", "Dropbox-API-Arg: " + json::compacto(arg),
                             dbx_contenido + "download"});
  }
  auto r = curl_una(args);
  if (!r)
    return fallo(r.error());
  if (*r != std::to_string(tamano))
    return fallo("curl bajó " + *r + " bytes");
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Our side.

nube::ConexionNube conexion(nube::Proveedor p) {
  nube::ConexionNube c;
  c.proveedor = p;
  c.acceso = token;
  c.caduca = UINT64_MAX;
  return c;
}

Resultado<void> subir_nuestro(bool onedrive, const std::string& nombre) {
  auto c = conexion(onedrive ? nube::Proveedor::onedrive : nube::Proveedor::dropbox);
  const auto f = fuente_sintetica();
  return onedrive ? nube::subir_onedrive(c, nombre, f, tamano) : nube::subir_dropbox(c, nombre, f, tamano);
}

// The sink counts the bytes and compares one word in every 64 KiB with the generator.
Resultado<void> bajar_nuestro(bool onedrive, const std::string& nombre) {
  auto c = conexion(onedrive ? nube::Proveedor::onedrive : nube::Proveedor::dropbox);
  std::uint64_t recibido = 0;
  bool bien = true;
  const http::Sumidero sumidero = [&](std::string_view t) {
    const auto fin = recibido + t.size();
    for (std::uint64_t o = (recibido + 0xFFFF) & ~std::uint64_t{0xFFFF}; o + 8 <= fin; o += 0x10000) {
      const auto w = palabra(o >> 3);
      bien = bien && std::memcmp(t.data() + (o - recibido), &w, 8) == 0;
    }
    recibido = fin;
    return bien;
  };
  auto r = onedrive ? nube::descargar_onedrive(c, nombre, sumidero) : nube::descargar_dropbox(c, nombre, sumidero);
  if (!r)
    return fallo(r.error());
  if (!*r)
    return fallo("ausente");
  if (!bien || recibido != tamano)
    return fallo("bajaron " + std::to_string(recibido) + " bytes" + (bien ? "" : ", distintos"));
  return {};
}

// ---------------------------------------------------------------------------------------------------------
// Figures.

std::map<std::string, std::vector<double>> tiempos;
std::map<std::string, std::vector<double>> cpu;  // processor seconds, ours and curl's processes
std::map<std::string, double> crecimiento;  // MiB, the largest of each of our operations
std::map<std::string, std::string> formas;  // the requests of each operation, as the stand-in saw them

// The children reaped are curl's, not the stand-ins': the stand-ins' receiving bounds the wall time of both
// sides, and the processor time shows the client's own cost.
using zidivur::perf::segundos_cpu;

using zidivur::perf::kib_de;
using zidivur::perf::reiniciar_pico;

std::string quien(bool onedrive) { return onedrive ? "od" : "dbx"; }

void preparar_bajadas() {
  static const bool hecho = [] {
    for (const bool od : {true, false}) {
      auto r = od ? subir_curl_onedrive(bajada) : subir_curl_dropbox(bajada);
      if (!r) {
        std::fprintf(stderr, "no se pudo preparar la descarga: %s\n", r.error().c_str());
        std::exit(1);
      }
      dobles.preguntar("forma " + quien(od));
    }
    return true;
  }();
  (void)hecho;
}

template <class F>
void medir(benchmark::State& st, const std::string& nombre, bool onedrive, bool nuestro, bool es_subida, F&& f) {
  for (auto _ : st) {
    dobles.preguntar("forma " + quien(onedrive));
    reiniciar_pico();
    const auto antes = kib_de("VmRSS:");
    const auto c0 = segundos_cpu();
    const auto t0 = Reloj::now();
    const Resultado<void> r = f();
    const auto t = std::chrono::duration<double>(Reloj::now() - t0).count();
    const auto cpu_op = segundos_cpu() - c0;
    const auto pico = kib_de("VmHWM:");
    if (!r) {
      st.SkipWithError(r.error().c_str());
      return;
    }
    st.SetIterationTime(t);
    tiempos[nombre].push_back(t);
    cpu[nombre].push_back(cpu_op);
    if (nuestro) {
      auto& c = crecimiento[nombre];
      c = std::max(c, (static_cast<double>(pico) - static_cast<double>(antes)) / 1024.0);
    }
    formas[nombre] = dobles.preguntar("forma " + quien(onedrive));
    if (es_subida) {
      const auto guardado = dobles.preguntar("sha " + quien(onedrive) + " " + subida);
      if (guardado != std::to_string(tamano) + " " + sha_esperado()) {
        st.SkipWithError(("el doble guardó otra cosa: " + guardado).c_str());
        return;
      }
      dobles.preguntar("quitar " + quien(onedrive) + " " + subida);
    }
  }
  st.SetBytesProcessed(static_cast<std::int64_t>(tamano * st.iterations()));
}

void BM_SubirOneDrive(benchmark::State& st) {
  medir(st, "subir od", true, true, true, [] { return subir_nuestro(true, subida); });
}
void BM_SubirOneDriveCurl(benchmark::State& st) {
  medir(st, "subir od curl", true, false, true, [] { return subir_curl_onedrive(subida); });
}
void BM_SubirDropbox(benchmark::State& st) {
  medir(st, "subir dbx", false, true, true, [] { return subir_nuestro(false, subida); });
}
void BM_SubirDropboxCurl(benchmark::State& st) {
  medir(st, "subir dbx curl", false, false, true, [] { return subir_curl_dropbox(subida); });
}
void BM_BajarOneDrive(benchmark::State& st) {
  preparar_bajadas();
  medir(st, "bajar od", true, true, false, [] { return bajar_nuestro(true, bajada); });
}
void BM_BajarOneDriveCurl(benchmark::State& st) {
  preparar_bajadas();
  medir(st, "bajar od curl", true, false, false, [] { return bajar_curl(true, bajada); });
}
void BM_BajarDropbox(benchmark::State& st) {
  preparar_bajadas();
  medir(st, "bajar dbx", false, true, false, [] { return bajar_nuestro(false, bajada); });
}
void BM_BajarDropboxCurl(benchmark::State& st) {
  preparar_bajadas();
  medir(st, "bajar dbx curl", false, false, false, [] { return bajar_curl(false, bajada); });
}

#define BANCO(f) BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)
BANCO(BM_SubirOneDrive);
BANCO(BM_SubirOneDriveCurl);
BANCO(BM_BajarOneDrive);
BANCO(BM_BajarOneDriveCurl);
BANCO(BM_SubirDropbox);
BANCO(BM_SubirDropboxCurl);
BANCO(BM_BajarDropbox);
BANCO(BM_BajarDropboxCurl);

using perf::mediana;

using perf::minimo;

}  // namespace

int main(int argc, char** argv) {
  // Before any thread: the stand-ins' process is a plain copy of this one.
  if (const char* m = std::getenv("ZIDIVUR_BENCH_NUBE_MIB"))
    tamano = std::max<std::uint64_t>(std::strtoull(m, nullptr, 10), 141) << 20;
  ::signal(SIGPIPE, SIG_IGN);
  arrancar_dobles();
  sha_esperado();
  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();
  const auto m = [](const std::string& n) { return mediana(tiempos[n]); };
  const auto mc = [](const std::string& n) { return mediana(cpu[n]); };
  std::printf("\n%.0f MiB, medianas:\n", static_cast<double>(tamano) / (1 << 20));
  for (const auto& [p, nombre] : {std::pair{"od", "OneDrive"}, std::pair{"dbx", "Dropbox"}}) {
    for (const auto* sentido : {"subir", "bajar"}) {
      const auto nuestro = std::string(sentido) + " " + p, base = nuestro + " curl";
      if (m(nuestro) <= 0 || m(base) <= 0)
        continue;
      const double razon = m(nuestro) / m(base), memoria = crecimiento[nuestro];
      std::printf("%-8s %s: nuestro %.2f s, curl %.2f s, nuestro / curl = %.2f (objetivo <= 1.15); memoria +%.1f MiB "
                  "(objetivo < 32)%s\n         los más rápidos: nuestro %.2f s, curl %.2f s (%.2f); procesador: nuestro "
                  "%.2f s, curl con quien le da los bytes %.2f s\n",
                  nombre, sentido, m(nuestro), m(base), razon, memoria,
                  razon > 1.15 || memoria >= 32 ? "  FUERA DEL OBJETIVO" : "", minimo(tiempos[nuestro]),
                  minimo(tiempos[base]), minimo(tiempos[nuestro]) / minimo(tiempos[base]), mc(nuestro), mc(base));
      if (formas[nuestro] != formas[base])
        std::printf("  ¡peticiones distintas!\n  nuestras: %s\n  curl:     %s\n", formas[nuestro].c_str(),
                    formas[base].c_str());
    }
  }
  parar_dobles();
}
