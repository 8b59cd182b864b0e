/*
 * Asks the sensor service for its readings over a local Unix socket and fits them into a sample.
 * valores_del_servicio takes a recent reply from the cache or requests a new one, valores_de
 * reduces it to one value per metric, and fusionar_servicio writes those into the Muestra. The
 * cache is shared by the whole process and stays locked during a request, so simultaneous callers
 * wait for one exchange instead of starting their own. A failed exchange is cached too, which
 * spares callers from waiting on a silent service at every sample.
 */
#include "sensores/servicio.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "nucleo/descriptor.h"
#include "nucleo/protegido.h"
#include "nucleo/raices.h"
#include "nucleo/reloj.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

constexpr auto limite_servicio = 4s;
constexpr auto vigencia_cache = 900ms;

// Splits the time because tv_usec must stay below a million: 1500 ms becomes 1 s and 500000 µs. A
// duration of 0 would mean no time limit at all to these socket options.
bool fijar_tiempo(int fd, int opcion, std::chrono::milliseconds d) {
  timeval t{};
  t.tv_sec = static_cast<time_t>(d.count() / 1000);
  t.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
  return ::setsockopt(fd, SOL_SOCKET, opcion, &t, sizeof t) == 0;
}

// Until the end of the stream, at most tamano_maximo_datos bytes, and within the deadline in all: a service
// that trickles its reply one byte per almost-four-seconds would otherwise hold every sampler for hours.
std::optional<std::string> leer_respuesta(int fd, Reloj::time_point fin) {
  return leer_hasta_el_final(fd, tamano_maximo_datos, [&] {
    for (;;) {
      // Rounded up so that a last 0.4 ms becomes a wait of 1 ms rather than 0, which would count
      // as expired.
      const auto queda = std::chrono::ceil<std::chrono::milliseconds>(fin - Reloj::now());
      if (queda <= 0ms)
        return false;
      pollfd p{fd, POLLIN, 0};
      const int listo = ::poll(&p, 1, static_cast<int>(queda.count()));
      // A signal cut the wait short; going round again recomputes what is left, so interruptions
      // do not extend the deadline.
      if (listo < 0 && errno == EINTR)
        continue;
      // Zero means the time ran out. A closed connection also counts as ready, which lets the
      // reader find the end of the stream.
      return listo > 0;
    }
  });
}

// Empty datos records an exchange that failed, which differs from having no entry at all.
struct EntradaCache {
  reloj::Monotono momento;
  std::optional<Datos> datos;
};

Protegido<std::optional<EntradaCache>>& cache() {
  static Protegido<std::optional<EntradaCache>> c;
  return c;
}

std::optional<double> mayor(const std::vector<double>& v) {
  if (v.empty())
    return std::nullopt;
  return *std::max_element(v.begin(), v.end());
}

// The member pointer chooses which of the board's lists to search. Names must match exactly, and
// the first match wins.
std::optional<double> lectura(const std::optional<Placa>& placa, std::vector<Lectura> Placa::*lista,
                              std::string_view nombre) {
  if (!placa)
    return std::nullopt;
  for (const auto& l : (*placa).*lista)
    if (l.nombre == nombre)
      return l.valor;
  return std::nullopt;
}

// A limit of 0 or NaN gives no percentage: 71 out of 142 is 50, 71 out of 0 is absent. Values
// above the limit give more than 100.
std::optional<double> por_ciento(const std::optional<Limite>& l) {
  if (!l || !(l->limite > 0))
    return std::nullopt;
  return l->valor / l->limite * 100;
}

template <class T>
std::optional<T> o(std::optional<T> a, std::optional<T> b) {
  // Presence decides, not the number: a first value of 0 still wins over the second.
  return a ? a : b;
}

// Rounds to the nearest, so 2399.6 becomes 2400. NaN, negatives and anything that rounds to 0 give
// 0, and large values stop at the maximum.
std::uint32_t entero(double v) {
  const double r = std::round(v);
  if (!(r > 0))
    return 0;
  return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(r);
}

// The slots and the sample's fields they fill, but the processor clock, which has its own rule.
template <class F>
void para_cada_valor(F&& f) {
  // valores_de and fusionar_servicio both walk this list, so a slot missing from it would neither
  // count as a value nor reach the sample.
  f("cpu_temp", &ValoresServicio::cpu_temp, &Muestra::cpu_temp);
  f("cpu_consumo_w", &ValoresServicio::cpu_consumo_w, &Muestra::cpu_consumo_w);
  f("ram_temp", &ValoresServicio::ram_temp, &Muestra::ram_temp);
  f("gpu_temp", &ValoresServicio::gpu_temp, &Muestra::gpu_temp);
  f("gpu_hotspot", &ValoresServicio::gpu_hotspot, &Muestra::gpu_hotspot);
  f("gpu_vram_temp", &ValoresServicio::gpu_vram_temp, &Muestra::gpu_vram_temp);
  f("gpu_consumo_w", &ValoresServicio::gpu_consumo_w, &Muestra::gpu_consumo_w);
  f("gpu_mhz", &ValoresServicio::gpu_mhz, &Muestra::gpu_mhz);
  f("gpu_mem_mhz", &ValoresServicio::gpu_mem_mhz, &Muestra::gpu_mem_mhz);
  f("gpu_ventilador", &ValoresServicio::gpu_ventilador, &Muestra::gpu_ventilador);
  f("fps", &ValoresServicio::fps, &Muestra::fps);
  f("frametime_ms", &ValoresServicio::frametime_ms, &Muestra::frametime_ms);
  f("cpu_vcore", &ValoresServicio::cpu_vcore, &Muestra::cpu_vcore);
  f("cpu_ventilador", &ValoresServicio::cpu_ventilador, &Muestra::cpu_ventilador);
  f("placa_vrm", &ValoresServicio::placa_vrm, &Muestra::placa_vrm);
  f("placa_chipset", &ValoresServicio::placa_chipset, &Muestra::placa_chipset);
  f("placa_sistema", &ValoresServicio::placa_sistema, &Muestra::placa_sistema);
  f("placa_bomba", &ValoresServicio::placa_bomba, &Muestra::placa_bomba);
  f("cpu_ppt", &ValoresServicio::cpu_ppt, &Muestra::cpu_ppt);
  f("cpu_tdc", &ValoresServicio::cpu_tdc, &Muestra::cpu_tdc);
  f("cpu_edc", &ValoresServicio::cpu_edc, &Muestra::cpu_edc);
  f("cpu_soc_v", &ValoresServicio::cpu_soc_v, &Muestra::cpu_soc_v);
  f("cpu_fclk", &ValoresServicio::cpu_fclk, &Muestra::cpu_fclk);
}

}  // namespace

std::filesystem::path ruta_socket_sensores() {
  return raices::run() / "corvalen-sensores.sock";
}

// One request per connection: connect, send the word, close the sending side, read to the end.
// Failure at any step returns nothing, without saying which step it was.
std::optional<Datos> leer_servicio_en(const std::filesystem::path& socket, std::chrono::milliseconds limite) {
  // The deadline is the real clock's: it bounds waits in the kernel, which a test's fake clock does not move.
  const auto fin = Reloj::now() + limite;
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  const auto& ruta = socket.native();
  // The path must leave room for its terminating zero, which the copy below includes through the +
  // 1.
  if (ruta.empty() || ruta.size() >= sizeof direccion.sun_path)
    return std::nullopt;
  std::memcpy(direccion.sun_path, ruta.c_str(), ruta.size() + 1);
  const Descriptor s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (s.fd() < 0)
    return std::nullopt;
  // The send limit also bounds connect, which waits while the service's backlog is full.
  if (!fijar_tiempo(s.fd(), SO_RCVTIMEO, limite) || !fijar_tiempo(s.fd(), SO_SNDTIMEO, limite))
    return std::nullopt;
  if (::connect(s.fd(), reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion) != 0)
    return std::nullopt;
  // Closing the sending half tells the service that the request is complete while the reply can
  // still come in.
  if (!enviar_todo(s.fd(), "leer") || ::shutdown(s.fd(), SHUT_WR) != 0)
    return std::nullopt;
  // The deadline was set before connecting, so time spent on connecting and sending is taken from
  // the reply's.
  const auto respuesta = leer_respuesta(s.fd(), fin);
  if (!respuesta)
    return std::nullopt;
  return leer_datos(*respuesta);
}

std::optional<Datos> leer_servicio_sensores() {
  return leer_servicio_en(ruta_socket_sensores(), limite_servicio);
}

std::optional<Datos> leer_servicio_cacheado() {
  // A failure inside (a reply too large for memory) leaves the slot as it was: the cache stays usable.
  auto g = cache().tomar();
  // A recent failure is returned as well, as an empty value, without contacting the service.
  if (*g && reloj::monotono() - (*g)->momento < vigencia_cache)
    return (*g)->datos;
  auto datos = leer_servicio_sensores();
  *g = EntradaCache{reloj::monotono(), std::move(datos)};
  // The entry was stamped after the exchange ended, so a slow reply still gets its full 900 ms of
  // use.
  return (*g)->datos;
}

void olvidar_lectura_servicio() {
  auto g = cache().tomar();
  g->reset();
}

// Chooses one source per metric where the reply offers several. Returns nothing for a blocked
// reply or one without a single usable value, and then the sample is not marked as using the
// service.
std::optional<ValoresServicio> valores_de(const Datos& d) {
  if (d.bloqueado)
    return std::nullopt;
  ValoresServicio v;
  const auto& placa = d.placa;
  if (const auto& cpu = d.cpu) {
    v.cpu_temp = o(cpu->temp, mayor(cpu->temps));
    v.cpu_consumo_w = cpu->vatios;
    v.cpu_vcore = o(cpu->vcore, cpu->vid);
    v.placa_vrm = cpu->vrm_temp;
    // The fastest core stands for the processor. Clocks outside 1 to 7000 MHz are ignored: of 4850
    // and 9000, 4850 is kept.
    for (const auto& n : cpu->nucleos)
      if (n.mhz && *n.mhz >= 1 && *n.mhz <= 7000 && (!v.cpu_mhz || *n.mhz > *v.cpu_mhz))
        v.cpu_mhz = *n.mhz;
    v.cpu_ppt = por_ciento(cpu->ppt);
    v.cpu_tdc = por_ciento(cpu->tdc);
    v.cpu_edc = por_ciento(cpu->edc);
    v.cpu_soc_v = cpu->soc_v;
    if (cpu->fclk && *cpu->fclk > 0)
      v.cpu_fclk = cpu->fclk;
  }
  v.ram_temp = mayor(d.ram_temps);
  // For the core voltage the processor's own figure goes first and the board's fills in; for the
  // VRM temperature below it is the reverse.
  v.cpu_vcore = o(v.cpu_vcore, lectura(placa, &Placa::voltajes, "Vcore"));
  v.cpu_ventilador = lectura(placa, &Placa::ventiladores, "CPU");
  v.placa_vrm = o(lectura(placa, &Placa::temps, "VRM"), v.placa_vrm);
  v.placa_chipset = lectura(placa, &Placa::temps, "Chipset");
  v.placa_sistema = lectura(placa, &Placa::temps, "Sistema");
  v.placa_bomba = lectura(placa, &Placa::ventiladores, "Bomba");
  // The processor clock is not in para_cada_valor's list, so it is counted separately here.
  bool alguno = v.cpu_mhz.has_value();
  para_cada_valor([&](const char*, auto ranura, auto) { alguno = alguno || (v.*ranura).has_value(); });
  if (!alguno)
    return std::nullopt;
  return v;
}

std::optional<ValoresServicio> valores_del_servicio() {
  const auto d = leer_servicio_cacheado();
  return d ? valores_de(*d) : std::nullopt;
}

void fusionar_servicio(Muestra& m, const ValoresServicio& v) {
  m.programas.emplace_back("ryzen_smu");
  para_cada_valor([&](const char* clave, auto ranura, auto campo) {
    auto& destino = m.*campo;
    const auto& origen = v.*ranura;
    // A value the kernel already gave is kept, and its label with it.
    if (destino || !origen)
      return;
    using T = typename std::remove_reference_t<decltype(destino)>::value_type;
    // Chosen at compile time by the field's type, as the slots hold doubles while the sample has
    // floats and whole numbers.
    if constexpr (std::is_same_v<T, float>)
      destino = static_cast<float>(*origen);
    else
      destino = entero(*origen);
    m.fuentes[clave] = "ryzen_smu";
  });
  // Unlike the others, this one replaces a clock already present: a kernel reading of 4500 gives
  // way to 4612.4, stored as 4612. A clock that rounds to 0 is not used.
  if (v.cpu_mhz && entero(*v.cpu_mhz) != 0 && !m.fuentes.contains("cpu_mhz")) {
    m.cpu_mhz = entero(*v.cpu_mhz);
    m.fuentes["cpu_mhz"] = "ryzen_smu";
  }
}

}  // namespace zidivur::sensores
