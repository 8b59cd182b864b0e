// The speed test's processor time per 100 Mbps moved, against the curl tool moving bytes to the same HTTPS
// stand-in (curl -o /dev/null of the downloads, curl --data-binary of the uploads) in the same run. Goal: ours
// at most 1.2 times curl's. The stand-in runs in a child forked before any thread starts, so its work stays
// out of both figures; it counts what it sends and receives in memory shared with us, and paces each download
// and upload connection.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "carpeta_bench.h"
#include "disco/medida/medir.h"
#include "disco/red.h"
#include "hw/hw.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace zidivur;

struct Cuentas {
  std::atomic<std::uint64_t> enviados{0};
  std::atomic<std::uint64_t> recibidos{0};
  std::atomic<int> puerto{0};
};

double cpu_de(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void servir(const fs::path& dir, Cuentas* c) {
  httplib::SSLServer s((dir / "srv.pem").c_str(), (dir / "srv.key").c_str());
  s.new_task_queue = [] { return new httplib::ThreadPool(24); };
  s.Get("/__down", [c](const httplib::Request& req, httplib::Response& res) {
    const auto n = std::stoull(req.get_param_value("bytes"));
    res.set_content_provider(n, "application/octet-stream", [c](std::size_t, std::size_t largo, httplib::DataSink& sink) {
      static const std::string trozo(64 * 1024, '\0');
      const auto k = std::min(largo, trozo.size());
      std::this_thread::sleep_for(5ms);  // about 13 MB/s per connection, as a line far away would pace it
      if (!sink.write(trozo.data(), k))
        return false;
      c->enviados += k;
      return true;
    });
  });
  s.Post("/__up", [c](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& lector) {
    lector([c](const char*, std::size_t n) {
      c->recibidos += n;
      std::this_thread::sleep_for(std::chrono::microseconds(n / 16));  // about 16 MB/s per connection
      return true;
    });
    res.set_content("", "text/plain");
  });
  c->puerto = s.bind_to_any_port("127.0.0.1");
  s.listen_after_bind();
  std::_Exit(0);
}

// A program's processor time, or a negative number when it failed.
double correr(const std::string& orden) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const std::string callado = orden + " >/dev/null 2>&1";
    ::execl("/bin/sh", "sh", "-c", callado.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int estado = 0;
  rusage u{};
  if (::wait4(pid, &estado, 0, &u) != pid || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
    return -1;
  return cpu_de(u);
}

}  // namespace

int main() {
  perf::CarpetaBench carpeta("red");
  const auto dir = carpeta.ruta();
  const auto d = [&](const char* n) { return (dir / n).string(); };
  const std::string certificados =
      "( openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d("ca.key") + " -out " +
      d("ca.pem") + " -days 2 -subj /CN=Autoridad -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign" +
      " && openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d("srv.key") + " -out " +
      d("srv.csr") + " -subj /CN=localhost && printf 'subjectAltName=DNS:localhost\\nextendedKeyUsage=serverAuth\\n' > " +
      d("ext.cnf") + " && openssl x509 -req -in " + d("srv.csr") + " -CA " + d("ca.pem") + " -CAkey " + d("ca.key") +
      " -CAcreateserial -out " + d("srv.pem") + " -days 2 -extfile " + d("ext.cnf") + " ) >/dev/null 2>&1";
  if (std::system(certificados.c_str()) != 0) {
    std::fprintf(stderr, "no se pudieron hacer los certificados\n");
    return 1;
  }
  auto* c = static_cast<Cuentas*>(::mmap(nullptr, sizeof(Cuentas), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  new (c) Cuentas;
  const pid_t servidor = ::fork();
  if (servidor == 0)
    servir(dir, c);
  while (c->puerto.load() == 0)
    std::this_thread::sleep_for(10ms);
  const auto base = "https://localhost:" + std::to_string(c->puerto.load());
  ::setenv("ZIDIVUR_HTTP_CA", d("ca.pem").c_str(), 1);
  ::setenv("ZIDIVUR_DIR_VELOCIDAD", base.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "datos").c_str(), 1);

  discos::AjustesRed a;
  a.fase = 3s;
  a.puerto = static_cast<std::uint16_t>(c->puerto.load());
  discos::fijar_ajustes_red(a);
  discos::fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {}, .emitir = [](auto, const auto&) {}});
  *hw::slot_hw().tomar() = hw::Hw{};

  rusage antes{}, despues{};
  ::getrusage(RUSAGE_SELF, &antes);
  const auto e0 = c->enviados.load(), r0 = c->recibidos.load();
  const auto r = discos::medir_red();
  std::this_thread::sleep_for(a.gracia);  // the workers' last callbacks land in our figure too
  ::getrusage(RUSAGE_SELF, &despues);
  const auto nuestros = (c->enviados.load() - e0) + (c->recibidos.load() - r0);
  if (!r) {
    std::fprintf(stderr, "la prueba falló: %s\n", r.error().c_str());
    ::kill(servidor, SIGKILL);
    return 1;
  }
  const double cpu_nuestra = cpu_de(despues) - cpu_de(antes);

  // The same bytes through curl: the downloads in 8 parallel transfers of the run's share, the uploads alike.
  const auto bajados = c->enviados.load() - e0, subidos = c->recibidos.load() - r0;
  std::ofstream(dir / "cuerpo").write(std::string(a.bytes_subida, '\0').data(), static_cast<std::streamsize>(a.bytes_subida));
  const auto e1 = c->enviados.load(), r1 = c->recibidos.load();
  const std::string ca = " --cacert " + d("ca.pem");
  const auto veces_bajada = std::clamp<std::uint64_t>(bajados / a.bytes_bajada, 1, 64);
  const auto veces_subida = std::clamp<std::uint64_t>(subidos / a.bytes_subida, 1, 64);
  // One curl for each direction, its transfers eight at a time; the options apply to every address given.
  std::string bajar = "curl -s --no-progress-meter -Z --parallel-max 8" + ca;
  for (std::uint64_t i = 0; i < veces_bajada; ++i)
    bajar += " -o /dev/null '" + base + "/__down?bytes=" + std::to_string(a.bytes_bajada) + "'";
  std::string subir = "curl -s --no-progress-meter -Z --parallel-max 8" + ca +
                      " -H 'Content-Type: application/octet-stream' --data-binary @" + d("cuerpo");
  for (std::uint64_t i = 0; i < veces_subida; ++i)
    subir += " -o /dev/null " + base + "/__up";
  const double cpu_bajar = correr(bajar), cpu_subir = correr(subir);
  const auto de_curl = (c->enviados.load() - e1) + (c->recibidos.load() - r1);
  ::kill(servidor, SIGKILL);
  ::waitpid(servidor, nullptr, 0);
  if (cpu_bajar < 0 || cpu_subir < 0 || nuestros == 0 || de_curl == 0) {
    std::fprintf(stderr, "curl falló o no se movió nada\n");
    return 1;
  }
  const auto por_100 = [](double cpu, std::uint64_t bytes) { return cpu / (static_cast<double>(bytes) * 8 / 1e8); };
  const double x = por_100(cpu_nuestra, nuestros), y = por_100(cpu_bajar + cpu_subir, de_curl);
  std::printf("bajadas %llu de %.0f MB, subidas %llu de %.0f MB\n", static_cast<unsigned long long>(veces_bajada),
              a.bytes_bajada / 1e6, static_cast<unsigned long long>(veces_subida), a.bytes_subida / 1e6);
  std::printf("prueba de velocidad  %7.1f MB  %6.3f s CPU  %6.4f s por 100 Mb\n", nuestros / 1e6, cpu_nuestra, x);
  std::printf("curl                 %7.1f MB  %6.3f s CPU  %6.4f s por 100 Mb\n", de_curl / 1e6, cpu_bajar + cpu_subir, y);
  std::printf("CPU por 100 Mb: prueba / curl = %.2f (meta <= 1.2)\n", x / y);
  return 0;
}
