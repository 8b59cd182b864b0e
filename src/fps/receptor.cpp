// The receiving socket, the datagrams' checks and the per-process statistics of a session.
#include "fps/receptor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "capa-fps/protocolo.h"
#include "fps/capa.h"
#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "horas/wine.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "tiendas/steam.h"

namespace zidivur::fps {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process's real program (through Wine's loader) and, for the two games whose menus run at a cap of
// their own, those caps as frame times.
void identificar(ProcesoFps& p) {
  std::error_code ec;
  // The error_code overload reports a process that has already ended, or a link that cannot be
  // read, without throwing; `ruta` is then not filled in, and an empty one gives the name "?"
  // below.
  const auto exe = fs::read_symlink(raices::proc() / std::to_string(p.pid) / "exe", ec);
  if (!ec)
    p.ruta = texto::reparar_utf8(horas::ruta_host_de_proceso(static_cast<std::int32_t>(p.pid), exe.native()));
  const auto barra = p.ruta.rfind('/');
  const std::string_view nombre = barra == std::string::npos ? std::string_view(p.ruta) : std::string_view(p.ruta).substr(barra + 1);
  // Must not end up empty: registrar_fps_proceso takes an empty name as the mark of a process not
  // yet identified, so without the "?" the lookup would run again at every datagram.
  p.nombre = nombre.empty() ? std::string_view("?") : nombre;
  // Rates become milliseconds per frame: a cap of 60 is kept as about 16.67. A program without
  // known caps adds nothing.
  for (const double fps : topes_de_programa(p.nombre))
    p.topes.push_back(1000 / fps);
}

}  // namespace

Resultado<int> abrir_receptor() {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return fallo(texto_error_sistema(errno));
  sockaddr_un a;
  const auto largo = capa_fps::direccion_receptor(static_cast<std::uint32_t>(::getuid()), a);
  const int si = 1;
  // Both calls must succeed: without SO_PASSCRED no credentials arrive, and recibir_un_datagrama
  // hands on no datagram that lacks them.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), largo) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &si, sizeof si) != 0) {
    // Saved before close, which may overwrite errno.
    const int e = errno;
    ::close(fd);
    return fallo(texto_error_sistema(e));
  }
  return fd;
}

void recibir_fps_capa(int zocalo, AlRecibir al_recibir) {
  // Both buffers live outside the loop so that their storage serves again; the span `al_recibir`
  // gets points into `muestras` and holds only until the next datagram.
  std::vector<unsigned char> bufer(65536);
  std::vector<float> muestras;
  muestras.reserve(capa_fps::max_muestras);
  for (;;)
    if (!recibir_un_datagrama(zocalo, bufer, muestras, al_recibir))
      std::this_thread::sleep_for(50ms);
}

void registrar_fps_proceso(std::uint32_t pid, std::span<const float> intervalos) {
  const auto procesos = procesos_medidos();
  if (!procesos)
    return;
  auto mapa = procesos->tomar();
  // The first datagram of a pid creates its record here, with the empty name that sends it to
  // identificar. The lock in `mapa` is held until the intervals are added.
  auto& p = (*mapa)[pid];
  p.pid = pid;
  if (p.nombre.empty())
    identificar(p);
  anotar_intervalos(p, intervalos, reloj::monotono());
}

std::vector<double> topes_de_programa(std::string_view nombre) {
  if (graficos::igual_sin_caso(nombre, "cs2.exe")) {
    const auto steam = tiendas::ruta_steam();
    if (!steam)
      return {};
    std::vector<fs::path> candidatos;
    for (const auto& cuenta : graficos::entradas(*steam / "userdata")) {
      auto archivo = cuenta / "730" / "local" / "cfg" / "cs2_machine_convars.vcfg";
      if (graficos::es_archivo(archivo))
        candidatos.push_back(std::move(archivo));
    }
    // Each account folder may hold its own file, and only one is read. When none is chosen or its
    // text cannot be read, there are no caps.
    const auto elegido = graficos::mas_reciente(std::move(candidatos));
    const auto texto = elegido ? graficos::leer_texto_bom(*elegido) : std::nullopt;
    return texto ? topes_cs2_de(*texto) : std::vector<double>{};
  }
  if (graficos::igual_sin_caso(nombre, "Marvel-Win64-Shipping.exe")) {
    const auto carpeta = graficos::carpeta_marvel();
    const auto texto = carpeta ? graficos::leer_texto_bom(*carpeta / "Config" / "Windows" / "GameUserSettings.ini")
                               : std::nullopt;
    return texto ? topes_marvel_de(*texto) : std::vector<double>{};
  }
  return {};
}

}  // namespace zidivur::fps
