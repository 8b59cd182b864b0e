// The receiving socket, the datagrams' checks and the per-process statistics of a session.
#include "fps/receptor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "capa-fps/protocolo.h"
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

std::uint32_t le32(const unsigned char* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::string texto_error(int e) {
  const char* d = strerrordesc_np(e);
  return std::string(d ? d : "Unknown error") + " (os error " + std::to_string(e) + ")";
}

// A decimal number, whole text: an optional sign, digits, a point, an exponent. Only finite values.
std::optional<double> numero(std::string_view t) {
  t = texto::recortar(t);
  if (t.starts_with('+'))
    t.remove_prefix(1);
  double v = 0;
  const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (t.empty() || error != std::errc() || fin != t.data() + t.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

void contar(ProcesoFps& p, double x) {
  if (p.histograma.empty())
    p.histograma.assign(cubos_histograma, 0);
  const auto cubo = std::min<std::size_t>(static_cast<std::size_t>(x / ancho_cubo_ms), cubos_histograma - 1);
  ++p.histograma[cubo];
  ++p.frames;
  p.total_ms += x;
  if (x > 50)
    ++p.tirones;
}

// A second of frames held at one of the game's menu caps: its mean within 3 % of the cap and nine in ten of
// its frames within 15 %.
bool en_un_tope(const std::vector<double>& lote, double suma, const std::vector<double>& topes) {
  const double k = static_cast<double>(lote.size());
  const double media = suma / k;
  for (const double q : topes) {
    const auto cerca = std::count_if(lote.begin(), lote.end(), [q](double x) { return std::abs(x - q) <= 0.15 * q; });
    if (std::abs(media - q) <= 0.03 * q && 10 * static_cast<double>(cerca) >= 9 * k)
      return true;
  }
  return false;
}

// The process's real program (through Wine's loader) and, for the two games whose menus run at a cap of
// their own, those caps as frame times.
void identificar(ProcesoFps& p) {
  std::error_code ec;
  const auto exe = fs::read_symlink(raices::proc() / std::to_string(p.pid) / "exe", ec);
  if (!ec)
    p.ruta = texto::reparar_utf8(horas::ruta_host_de_proceso(static_cast<std::int32_t>(p.pid), exe.native()));
  const auto barra = p.ruta.rfind('/');
  p.nombre = barra == std::string::npos ? p.ruta : p.ruta.substr(barra + 1);
  if (p.nombre.empty())
    p.nombre = "?";
  for (const double fps : topes_de_programa(p.nombre))
    p.topes.push_back(1000 / fps);
}

}  // namespace

std::optional<std::uint32_t> intervalos_de(std::span<const unsigned char> d) {
  if (d.size() < 8 || std::memcmp(d.data(), capa_fps::magia, 4) != 0)
    return std::nullopt;
  const std::uint32_t n = le32(d.data() + 4);
  if (std::uint64_t{n} > (std::uint64_t{d.size()} - 8) / 4)
    return std::nullopt;
  return n;
}

Resultado<int> abrir_receptor() {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return fallo(texto_error(errno));
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::memcpy(a.sun_path + 1, capa_fps::nombre_zocalo, capa_fps::largo_nombre);
  const int si = 1;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof(sa_family_t) + 1 + capa_fps::largo_nombre) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &si, sizeof si) != 0) {
    const int e = errno;
    ::close(fd);
    return fallo(texto_error(e));
  }
  return fd;
}

bool recibir_un_datagrama(int zocalo, std::vector<unsigned char>& bufer, std::vector<float>& muestras,
                          const AlRecibir& al_recibir) {
  if (bufer.size() < 65536)
    bufer.resize(65536);
  alignas(cmsghdr) unsigned char control[64];
  iovec iov{bufer.data(), bufer.size()};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  const auto n = ::recvmsg(zocalo, &m, 0);
  if (n < 0)
    return false;
  std::optional<Remitente> de;
  for (auto* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred u;
      std::memcpy(&u, CMSG_DATA(c), sizeof u);
      de = Remitente{u.pid < 1 ? 0u : static_cast<std::uint32_t>(u.pid), u.uid};
    }
  const std::span<const unsigned char> datos(bufer.data(), static_cast<std::size_t>(n));
  const auto cuenta = intervalos_de(datos);
  if (!cuenta || !de || de->pid == 0 || de->uid != ::geteuid())
    return true;
  muestras.resize(*cuenta);
  for (std::uint32_t i = 0; i < *cuenta; ++i) {
    const std::uint32_t bits = le32(datos.data() + 8 + 4 * std::size_t{i});
    std::memcpy(&muestras[i], &bits, 4);
  }
  al_recibir(de->pid, std::span<const float>(muestras.data(), *cuenta));
  return true;
}

void recibir_fps_capa(int zocalo, AlRecibir al_recibir) {
  std::vector<unsigned char> bufer(65536);
  std::vector<float> muestras;
  muestras.reserve(capa_fps::max_muestras);
  for (;;)
    if (!recibir_un_datagrama(zocalo, bufer, muestras, al_recibir))
      std::this_thread::sleep_for(50ms);
}

void anotar_intervalos(ProcesoFps& p, std::span<const float> intervalos, reloj::Monotono ahora) {
  for (const float f : intervalos) {
    const double x = f;
    // Not a time at all: it would poison every sum after it.
    if (!std::isfinite(x))
      continue;
    p.tiempo_total += x;
    if (x > 0 && x < 1000) {
      p.ventana.push_back(x);
      p.suma_ventana += x;
      while (p.suma_ventana > 1000 && p.ventana.size() > 1) {
        p.suma_ventana -= p.ventana.front();
        p.ventana.pop_front();
      }
      p.ultima = ahora;
    }
    if (p.tiempo_total < 60'000 || x < 0.5 || x > 250)
      continue;
    if (p.topes.empty()) {
      contar(p, x);
      continue;
    }
    p.pendientes.push_back(x);
    p.suma_pendiente += x;
    if (p.suma_pendiente < 1000)
      continue;
    auto lote = std::move(p.pendientes);
    const double suma = p.suma_pendiente;
    p.pendientes.clear();
    p.suma_pendiente = 0;
    if (!en_un_tope(lote, suma, p.topes))
      for (const double y : lote)
        contar(p, y);
  }
}

void registrar_fps_proceso(std::uint32_t pid, std::span<const float> intervalos) {
  const auto procesos = procesos_medidos();
  if (!procesos)
    return;
  auto mapa = procesos->tomar();
  auto& p = (*mapa)[pid];
  p.pid = pid;
  if (p.nombre.empty())
    identificar(p);
  anotar_intervalos(p, intervalos, reloj::monotono());
}

std::optional<double> valor_convar(std::string_view texto, std::string_view clave) {
  std::optional<std::optional<double>> hallado;
  graficos::cada_linea(texto, [&](std::string_view linea) {
    if (hallado)
      return;
    const auto piezas = graficos::partir_en_comillas(linea);
    if (piezas.size() < 4)
      return;
    auto k = texto::recortar(piezas[1]);
    k = k.substr(0, k.find('$'));
    if (k.size() == clave.size() && graficos::igual_sin_caso(k, clave))
      hallado = numero(piezas[3]);
  });
  return hallado ? *hallado : std::nullopt;
}

std::optional<double> valor_ini(std::string_view texto, std::string_view clave) {
  std::optional<std::optional<double>> hallado;
  graficos::cada_linea(texto, [&](std::string_view linea) {
    if (hallado)
      return;
    const auto igual = linea.find('=');
    if (igual == std::string_view::npos)
      return;
    const auto k = texto::recortar(linea.substr(0, igual));
    if (k.size() == clave.size() && graficos::igual_sin_caso(k, clave))
      hallado = numero(linea.substr(igual + 1));
  });
  return hallado ? *hallado : std::nullopt;
}

std::vector<double> topes_cs2_de(std::string_view convars) {
  const auto ui = valor_convar(convars, "fps_max_ui");
  if (!ui || *ui <= 0)
    return {};
  if (valor_convar(convars, "fps_max").value_or(0) == *ui)
    return {};
  return {*ui};
}

std::vector<double> topes_marvel_de(std::string_view ini) {
  const double limite = valor_ini(ini, "FrameRateLimit").value_or(0);
  std::vector<double> r;
  for (const char* clave : {"FrameRateLimitLobby", "FrameRateLimitBackground"})
    if (const auto v = valor_ini(ini, clave); v && *v > 0 && *v != limite)
      r.push_back(*v);
  return r;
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
