// Installing a GE-Proton build of 30,000 entries in a 400 MB archive from a TLS stand-in of the code host:
// the program's download (digest while streaming, the checksum check, the checked unpack in this process and
// the rename) against curl -o, sha512sum -c and tar -xzf of the same archive from the same server, in the same
// run. The figure is ours / theirs; the goal is at most 1.0 (the digest rides the download and the checks add
// no pass over the data).
#include <benchmark/benchmark.h>

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/imagenes/tienda_tls.h"
#include "../tests/nucleo/temporal.h"
#include "herramientas/descarga.h"
#include "informe.h"

namespace {

using namespace zidivur;
namespace fs = std::filesystem;

// Builds one release archive and its checksum in a temporary folder, serves both from a local TLS
// server, and times two ways of installing it. The fixture is made once, when main asks for the
// archive size, so packing is never timed, and both benchmarks share its server and its
// destination folder. Each round must leave that folder without the installed build, so the
// removal runs with the timer paused. The medians are then read back by benchmark name.
constexpr int entradas = 30'000;
constexpr std::size_t bytes_totales = 400u << 20;
const std::string tag = "GE-Proton99-1";

// Member order matters: t comes first because casa and destino are built from it, and it is
// destroyed last, after the server and the HOME override are gone.
struct Banco {
  prueba::CarpetaTemporal t;
  std::shared_ptr<std::string> archivo = std::make_shared<std::string>();
  std::string suma;
  std::unique_ptr<prueba::TiendaTls> tls;
  std::optional<prueba::Variable> home;
  fs::path casa = t / "casa";
  fs::path destino = casa / ".local/share/Steam/compatibilitytools.d";

  Banco() {
    // Incompressible contents, as a build's libraries nearly are once gzip has had them.
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_filter_option(a, "gzip", "compression-level", "1");
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, (t / "a.tar.gz").c_str());
    // The fixed seed gives the same contents on every run. It must not be zero, since a xorshift
    // state of zero stays zero. poner holds x by reference, so the sequence carries on from one
    // file to the next instead of repeating.
    std::uint64_t x = 88172645463325252ull;
    // A relleno of 0 asks for pseudo-random bytes; another character is simply repeated tam times.
    const auto poner = [&](const std::string& nombre, std::size_t tam, char relleno) {
      std::string datos(tam, relleno);
      if (relleno == 0)
        for (std::size_t i = 0; i + 8 <= tam; i += 8) {
          x ^= x << 13, x ^= x >> 7, x ^= x << 17;
          std::memcpy(datos.data() + i, &x, 8);
        }
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, nombre.c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      // The tar header carries the size, so it has to be set before archive_write_header.
      archive_entry_set_size(e, static_cast<la_int64_t>(tam));
      archive_write_header(a, e);
      archive_write_data(a, datos.data(), datos.size());
      archive_entry_free(e);
    };
    poner(tag + "/proton", 24, '#');
    // Written by hand because poner can only repeat one character or produce noise.
    const std::string version = "1 " + tag + "\n";
    {
      archive_entry* e = archive_entry_new();
      archive_entry_set_pathname(e, (tag + "/version").c_str());
      archive_entry_set_filetype(e, AE_IFREG);
      archive_entry_set_perm(e, 0644);
      archive_entry_set_size(e, static_cast<la_int64_t>(version.size()));
      archive_write_header(a, e);
      archive_write_data(a, version.data(), version.size());
      archive_entry_free(e);
    }
    // Spreads the files over 300 folders of 100: number 12345 becomes d45/f12345. Each gets
    // 419,430,400 / 30,000 = 13,981 bytes, that is 1,747 random words of 8 and five trailing zero
    // bytes.
    for (int i = 0; i < entradas; ++i)
      poner(tag + "/files/d" + std::to_string(i % 300) + "/f" + std::to_string(i), bytes_totales / entradas, 0);
    // Closing writes out the end of the tar and gzip streams, so it must come before the file is
    // read back.
    archive_write_close(a);
    archive_write_free(a);
    *archivo = prueba::leer(t / "a.tar.gz");
    unsigned char d[64];
    unsigned n = 0;
    EVP_Digest(archivo->data(), archivo->size(), d, &n, EVP_sha512(), nullptr);
    static const char* c = "0123456789abcdef";
    // Two hex digits per byte, high half first: 0xa7 adds "a7", and the 64 bytes of SHA-512 make
    // 128 characters.
    for (unsigned i = 0; i < n; ++i)
      suma += std::string{c[d[i] >> 4], c[d[i] & 15]};
    // Digest, two spaces and file name is the line sha512sum -c reads; the name must match the one
    // curl saves under.
    suma += "  " + tag + ".tar.gz\n";
    prueba::escribir(t / (tag + ".sha512sum"), suma);
    fs::rename(t / "a.tar.gz", t / (tag + ".tar.gz.original"));

    tls = std::make_unique<prueba::TiendaTls>(std::vector<std::string>{"api.github.com", "github.com", "objects.githubusercontent.com"}, true);
    const auto asset = [&](const std::string& n, std::size_t tam) {
      return json::Valor{{"name", n}, {"size", tam}, {"browser_download_url", "https://github.com/descargas/" + n}};
    };
    const auto release = json::compacto(json::Valor{{"tag_name", tag}, {"assets", json::Valor::array({asset(tag + ".tar.gz", archivo->size()), asset(tag + ".sha512sum", suma.size())})}});
    tls->servidor->Get("/repos/GloriousEggroll/proton-ge-custom/releases/tags/(.*)", [release](const httplib::Request&, httplib::Response& res) {
      res.set_content(release, "application/json");
    });
    // Redirects to a second host name, so a client has to follow it to reach the bytes, hence the
    // -L given to curl.
    tls->servidor->Get("/descargas/(.*)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://objects.githubusercontent.com/o/" + std::string(req.matches[1]));
    });
    // Copying the shared_ptr lets the handlers share the archive's bytes without duplicating them.
    const auto datos = archivo;
    const auto texto_suma = suma;
    tls->servidor->Get("/o/(.*)", [datos, texto_suma](const httplib::Request& req, httplib::Response& res) {
      if (req.matches[1] == tag + ".sha512sum") {
        res.set_content(texto_suma, "text/plain");
        return;
      }
      // httplib calls this again with a larger desde until the whole size is sent; each call hands
      // over at most 1 MiB.
      res.set_content_provider(datos->size(), "application/octet-stream", [datos](size_t desde, size_t largo, httplib::DataSink& sink) {
        sink.write(datos->data() + desde, std::min<size_t>(largo, 1u << 20));
        return true;
      });
    });
    tls->arrancar();
    // destino lies under casa, so HOME has to point there for the install and the clean-up to
    // concern the same folder.
    home.emplace("HOME", casa.string());
    fs::create_directories(casa / ".local/share/Steam/steamapps");
  }
};

Banco& banco() {
  static Banco b;
  return b;
}

// The error_code overload keeps a failed removal from throwing.
void limpiar(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

void BM_Nuestro(benchmark::State& s) {
  auto& b = banco();
  for (auto _ : s) {
    const auto r = herramientas::descargar_proton(tag);
    if (!r || *r != tag) {
      s.SkipWithError(r ? ("instalado como " + *r).c_str() : r.error().c_str());
      break;
    }
    s.PauseTiming();
    limpiar(b.destino / tag);
    s.ResumeTiming();
  }
}
BENCHMARK(BM_Nuestro)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sistema(benchmark::State& s) {
  auto& b = banco();
  std::string conectar;
  std::string d = b.tls->desvios();
  // Turns the comma-separated list into one --connect-to per item. The last item has no comma, so
  // fin becomes d.size() and desde passes the end, which stops the loop.
  for (std::size_t desde = 0; desde < d.size();) {
    auto fin = d.find(',', desde);
    if (fin == std::string::npos)
      fin = d.size();
    conectar += " --connect-to " + d.substr(desde, fin - desde);
    desde = fin + 1;
  }
  // Working inside destino keeps the final mv a rename within one file system instead of a copy.
  const auto trabajo = b.destino / (".sistema-" + tag);
  // With set -e the first failing command ends the shell with a non-zero status, so a bad checksum
  // stops the run before tar unpacks anything.
  const std::string orden =
      "set -e; mkdir -p '" + trabajo.string() + "'; cd '" + trabajo.string() + "';"
      " curl -sSfL --cacert '" + b.tls->ca().string() + "'" + conectar + " -o " + tag + ".tar.gz https://github.com/descargas/" + tag + ".tar.gz;"
      " curl -sSfL --cacert '" + b.tls->ca().string() + "'" + conectar + " -o " + tag + ".sha512sum https://github.com/descargas/" + tag + ".sha512sum;"
      " sha512sum -c --quiet " + tag + ".sha512sum; tar -xzf " + tag + ".tar.gz; mv " + tag + " ../" + tag;
  for (auto _ : s) {
    if (std::system(orden.c_str()) != 0) {
      s.SkipWithError("curl, sha512sum o tar fallaron");
      break;
    }
    s.PauseTiming();
    limpiar(trabajo);
    // If the installed folder stayed, the next mv would put the new one inside it instead of in
    // its place.
    limpiar(b.destino / tag);
    s.ResumeTiming();
  }
}
// Wall time is needed here: the work happens in child processes, which this thread's processor
// time does not include.
BENCHMARK(BM_Sistema)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The 2 extra entries are proton and version. This call also builds the fixture, ahead of the
  // benchmarks.
  std::printf("archivo de %zu bytes, %d entradas\n", banco().archivo->size(), entradas + 2);
  zidivur::perf::Informe informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  const double nuestro = informe.mediana("BM_Nuestro"), sistema = informe.mediana("BM_Sistema");
  if (sistema > 0)
    std::printf("instalar: nuestro %.0f ms / curl+sha512sum+tar %.0f ms = %.2f (meta <= 1.0)\n", nuestro, sistema, nuestro / sistema);
  benchmark::Shutdown();
  return 0;
}
