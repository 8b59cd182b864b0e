/*
 * Measures the ping, the download rate and the upload rate one after another and stores them in
 * the hardware record. medir_red claims the single run, picks an address that answers, times TCP
 * connections to it and then calls hilo_medir_red once per direction. That function launches
 * detached workers that add to a shared byte counter, while the calling thread samples the
 * counter, reports progress and derives the rate. Two flags stop the work: red_parada ends the
 * whole test, and a phase's own `parar` ends its workers.
 */
#include "disco/red.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "disco/medida/medir.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::discos {
namespace {
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

// Guards ajustes_actuales. Readers get a copy, so a change made while a phase runs does not alter
// the times it is using.
std::mutex m_ajustes;
AjustesRed ajustes_actuales;

std::atomic<bool> red_corriendo{false};
std::atomic<bool> red_parada{false};

// Shared by a phase and its workers, which may outlive the phase by their last request.
struct EstadoFase {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<bool> parar{false};
  std::atomic<std::uint64_t> fallos{0};
  // Raised by the phase before each launch and lowered by the worker as it exits; zero means there
  // is nobody left to wait for.
  std::atomic<unsigned> vivos{0};
};

enum class Sentido { bajada, subida };

std::string texto(const char* t) { return std::string(tr(t)); }

// A negative clock reading would become a huge unsigned number, so it is turned into 0.
std::uint64_t ahora_unix() {
  const auto s = reloj::unix_segundos();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// The transfer's state that libcurl's callbacks see.
struct Transferencia {
  EstadoFase* fase;
  std::uint64_t restante = 0;  // of the upload body
};

// The downloaded data is dropped, since only its size matters. Returning the full size tells
// libcurl that it was accepted.
std::size_t al_recibir(char*, std::size_t tam, std::size_t n, void* yo) {
  auto* t = static_cast<Transferencia*>(yo);
  if (t->fase->parar.load(std::memory_order_relaxed))
    return 0;  // ends the transfer
  t->fase->bytes.fetch_add(tam * n, std::memory_order_relaxed);
  return tam * n;
}

// The upload body: zeros, counted as they are handed over; cut short once the phase stops.
std::size_t al_enviar(char* destino, std::size_t tam, std::size_t n, void* yo) {
  auto* t = static_cast<Transferencia*>(yo);
  if (t->restante == 0 || t->fase->parar.load(std::memory_order_relaxed))
    return 0;
  // With room for full pieces, a body of 20,000,000 bytes goes out as 305 pieces of 65,536 and a
  // last one of 11,520.
  const auto k = std::min<std::uint64_t>({tam * n, t->restante, 65'536});
  std::memset(destino, 0, k);
  t->restante -= k;
  // Counts what libcurl takes, which can run ahead of what the network has delivered.
  t->fase->bytes.fetch_add(k, std::memory_order_relaxed);
  return k;
}

// A non-zero answer aborts the transfer. libcurl calls this even while no data moves, so a stalled
// worker notices the stop too.
int al_progresar(void* yo, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transferencia*>(yo)->fase->parar.load(std::memory_order_relaxed) ? 1 : 0;
}

// Repeats requests on one handle, which lets libcurl reuse the connection, until the phase stops
// or too many requests have failed. The arguments are held by value because the thread may outlive
// its caller.
void trabajador_red(Sentido sentido, std::shared_ptr<EstadoFase> fase, AjustesRed a, std::string base) {
  // Declared first and so destroyed last: whichever way the worker returns, the count drops only
  // after the curl handle and the headers are gone.
  struct Fin {
    EstadoFase& f;
    ~Fin() { f.vivos.fetch_sub(1); }
  } fin{*fase};
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> h{curl_easy_init(), curl_easy_cleanup};
  if (!h)
    return;
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabeceras{nullptr, curl_slist_free_all};
  // curl_slist_append returns the list's head, often the very pointer already held, so release
  // must come before reset or the list would be freed while in use. If the append fails, the old
  // list stays.
  const auto anadir = [&](const char* linea) {
    if (auto* nueva = curl_slist_append(cabeceras.get(), linea)) {
      cabeceras.release();
      cabeceras.reset(nueva);
    }
  };
  Transferencia t{.fase = fase.get()};
  const std::string url = sentido == Sentido::bajada ? base + "/__down?bytes=" + std::to_string(a.bytes_bajada)
                                                     : base + "/__up";
  CURL* c = h.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  // Keeps libcurl from using signals for its time-outs, which several threads at once cannot
  // share.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(a.conexion.count()));
  // No overall limit: a transfer that moves nothing for the read or write limit fails instead.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(a.sin_datos.count()));
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 128L * 1024);
  // libcurl does not call the progress function unless this is zero.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, al_progresar);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, al_recibir);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  if (const char* ca = std::getenv("ZIDIVUR_HTTP_CA"); ca && *ca) {
    curl_easy_setopt(c, CURLOPT_CAINFO, ca);
    curl_easy_setopt(c, CURLOPT_CAPATH, nullptr);
  }
  if (sentido == Sentido::subida) {
    anadir("Content-Type: application/octet-stream");
    // An empty value removes the header that would make libcurl wait for a "100 Continue" before
    // sending a large body.
    anadir("Expect:");
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, al_enviar);
    curl_easy_setopt(c, CURLOPT_READDATA, &t);
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(a.bytes_subida));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, cabeceras.get());
  }
  while (!fase->parar.load()) {
    // al_enviar used this up in the previous request; without the reset the next body would be
    // empty.
    t.restante = a.bytes_subida;
    const auto r = curl_easy_perform(c);
    if (r == CURLE_OK)
      continue;
    // An abort caused by the stop is not counted as a failure.
    if (fase->parar.load())
      return;
    // The tally is shared by the phase's workers, and fetch_add returns the value before adding.
    // The failure that finds 49 is the 50th, and from then on each worker that fails quits.
    if (fase->fallos.fetch_add(1) > 48)
      return;
    std::this_thread::sleep_for(a.reintento);
  }
}

// One direction: the workers, the samples every `muestreo`, the rate shown, the result.
Resultado<double> hilo_medir_red(Sentido sentido, const AjustesRed& a, const std::string& base,
                                 const std::function<void(double mbps, double p)>& progreso) {
  auto fase = std::make_shared<EstadoFase>();
  for (unsigned i = 0; i < a.trabajadores; ++i) {
    // Counted before the launch, because a worker that finished very quickly would otherwise take
    // the counter below zero.
    fase->vivos.fetch_add(1);
    try {
      std::thread(trabajador_red, sentido, fase, a, base).detach();
    } catch (const std::system_error&) {
      fase->vivos.fetch_sub(1);  // fewer workers measure less, but still measure
    }
  }
  const auto inicio = Reloj::now();
  const double largo = std::chrono::duration<double>(a.fase).count();
  const double ventana = std::chrono::duration<double>(a.ventana).count();
  // The zero sample gives the first rates a starting point.
  std::vector<Muestra> muestras{{0.0, 0}};
  while (true) {
    std::this_thread::sleep_for(a.muestreo);
    const double t = std::chrono::duration<double>(Reloj::now() - inicio).count();
    muestras.push_back({t, fase->bytes.load()});
    // The last sample usually falls a little after the planned end, so the fraction is capped at
    // 1.
    progreso(tasa_reciente(muestras, ventana), std::min(t / largo, 1.0));
    if (t >= largo || red_parada.load())
      break;
  }
  fase->parar.store(true);
  // A worker still busy when this wait runs out holds its own reference to the state, so the phase
  // can return without pulling it away.
  const auto limite = Reloj::now() + a.gracia;
  while (fase->vivos.load() > 0 && Reloj::now() < limite)
    std::this_thread::sleep_for(50ms);
  if (red_parada.load())
    return fallo(texto("Prueba parada"));
  const auto r = resultado_fase(muestras, std::chrono::duration<double>(a.calentamiento).count());
  if (!r)
    return fallo(texto("No se ha podido medir: comprueba tu conexión"));
  return *r;
}

json::Valor numero_o_nulo(const std::optional<double>& v) { return v ? json::Valor(*v) : json::Valor(nullptr); }

// The event has the same six keys in each phase, with null for a figure not known yet.
void emitir_progreso_red(const char* fase, double mbps, double avance, const std::optional<double>& ping,
                         const std::optional<double>& bajada, const std::optional<double>& subida) {
  json::Valor j = json::Valor::object();
  j["fase"] = fase;
  j["mbps"] = mbps;
  j["avance"] = avance;
  j["ping"] = numero_o_nulo(ping);
  j["bajada"] = numero_o_nulo(bajada);
  j["subida"] = numero_o_nulo(subida);
  emitir_disco("red_progreso", j);
}

// The host of the service's address ("https://host[:port]/..."), without brackets around an IPv6 literal.
std::string anfitrion_de(const std::string& base) {
  auto resto = std::string_view(base);
  if (const auto i = resto.find("://"); i != std::string_view::npos)
    resto = resto.substr(i + 3);
  resto = resto.substr(0, resto.find('/'));
  // An IPv6 literal contains colons itself, so it is cut at the bracket and not at the first
  // colon.
  if (resto.starts_with('[')) {
    const auto fin = resto.find(']');
    return std::string(resto.substr(1, fin == std::string_view::npos ? std::string_view::npos : fin - 1));
  }
  return std::string(resto.substr(0, resto.find(':')));
}

}  // namespace

AjustesRed ajustes_red() {
  std::lock_guard l(m_ajustes);
  return ajustes_actuales;
}
void fijar_ajustes_red(AjustesRed a) {
  std::lock_guard l(m_ajustes);
  ajustes_actuales = a;
}

double redondear_decima(double x) { return std::round(x * 10.0) / 10.0; }

std::optional<double> mediana_ping(std::vector<float> muestras) {
  if (muestras.empty())
    return std::nullopt;
  // An even count gives the upper of the middle pair: 10, 12, 14 and 20 give 14.
  std::sort(muestras.begin(), muestras.end());
  return redondear_decima(static_cast<double>(muestras[muestras.size() / 2]));
}

// With a window of 1 s, 5,000,000 bytes at 1 s and 17,500,000 at 2 s give 12,500,000 × 8 / 1 / 1e6
// = 100 Mbps.
double tasa_reciente(const std::vector<Muestra>& muestras, double ventana) {
  if (muestras.empty())
    return 0;
  const auto& ultima = muestras.back();
  Muestra base{0.0, 0};
  // Walks back from the sample before the newest. If none is old enough, the base stays at zero
  // and the rate is the average since the start.
  for (std::size_t i = muestras.size() - 1; i-- > 0;)
    if (ultima.t - muestras[i].t >= ventana) {
      base = muestras[i];
      break;
    }
  // Avoids a division by zero and an unsigned subtraction that would wrap.
  if (ultima.t <= base.t || ultima.bytes < base.bytes)
    return 0;
  return redondear_decima(static_cast<double>(ultima.bytes - base.bytes) * 8.0 / (ultima.t - base.t) / 1e6);
}

// From 20,000,000 bytes at 2.5 s to 95,000,000 at 10 s, the result is 75,000,000 × 8 / 7.5 / 1e6 =
// 80 Mbps.
std::optional<double> resultado_fase(const std::vector<Muestra>& muestras, double calentamiento) {
  if (muestras.empty())
    return std::nullopt;
  const auto& ultima = muestras.back();
  Muestra w{0.0, 0};
  for (const auto& m : muestras)
    if (m.t >= calentamiento) {
      w = m;
      break;
    }
  if (ultima.t <= w.t || w.bytes >= ultima.bytes)
    return std::nullopt;
  return redondear_decima(static_cast<double>(ultima.bytes - w.bytes) * 8.0 / (ultima.t - w.t) / 1e6);
}

// The socket is non-blocking so that the configured limit, not the system's much longer one,
// decides when to give up.
std::optional<float> medir_ping(const sockaddr_storage& direccion, socklen_t largo) {
  const int fd = ::socket(direccion.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fd};
  const auto limite = ajustes_red().limite_ping;
  const auto inicio = Reloj::now();
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&direccion), largo) != 0) {
    if (errno != EINPROGRESS)
      return std::nullopt;
    pollfd p{.fd = fd, .events = POLLOUT, .revents = 0};
    while (true) {
      // Worked out again on each turn, so interrupting signals do not stretch the limit. Less than
      // 1 ms left truncates to 0 and ends the wait; a negative time-out would make poll wait
      // forever.
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - (Reloj::now() - inicio));
      if (queda.count() <= 0)
        return std::nullopt;
      const int r = ::poll(&p, 1, static_cast<int>(queda.count()));
      if (r < 0 && errno == EINTR)
        continue;
      if (r <= 0)
        return std::nullopt;
      break;
    }
    // poll also wakes up when the connection was refused; SO_ERROR tells the two cases apart.
    int error = 0;
    socklen_t l = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &l) != 0 || error != 0)
      return std::nullopt;
  }
  return static_cast<float>(std::chrono::duration<double>(Reloj::now() - inicio).count() * 1000.0);
}

void parar_red() { red_parada.store(true); }
bool midiendo_red() { return red_corriendo.load(); }

Resultado<hw::Hw> medir_red() {
  if (ocupado_disco(entorno_disco()))
    return fallo(texto("Cierra el juego para medir la velocidad (así no le quita conexión)"));
  if (!hw::hw_guardado())
    return fallo(texto("Aún no se ha mirado el hardware"));
  // The exchange tests and sets in one step, so two callers cannot both start. Liberar comes after
  // it, or a refused call would clear the flag of the test in progress.
  if (red_corriendo.exchange(true))
    return fallo(texto("Ya se está midiendo la velocidad"));
  struct Liberar {
    ~Liberar() { red_corriendo.store(false); }
  } liberar;
  red_parada.store(false);
  const auto a = ajustes_red();
  emitir_progreso_red("ping", 0, 0, std::nullopt, std::nullopt, std::nullopt);

  const auto base = direcciones::direccion(direcciones::Servicio::velocidad_cloudflare);
  addrinfo pista{};
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(anfitrion_de(base).c_str(), std::to_string(a.puerto).c_str(), &pista, &lista) != 0 || !lista)
    return fallo(texto("Sin conexión a internet"));
  std::vector<std::pair<sockaddr_storage, socklen_t>> direcciones_red;
  for (auto* i = lista; i; i = i->ai_next) {
    sockaddr_storage s{};
    std::memcpy(&s, i->ai_addr, std::min<std::size_t>(i->ai_addrlen, sizeof s));
    direcciones_red.emplace_back(s, i->ai_addrlen);
  }
  ::freeaddrinfo(lista);
  // If no address answers, the first one stays. The ping then usually ends up empty, but the
  // transfers are still tried.
  auto elegida = direcciones_red.front();
  for (const auto& d : direcciones_red)
    if (medir_ping(d.first, d.second)) {
      elegida = d;
      break;
    }
  // The first connection that succeeds warms the path (resolver, route, the far end's listener): only the
  // ones after it are samples.
  std::vector<float> muestras;
  bool primera = true;
  // Eleven attempts give at most ten samples, as the first success is discarded and failed
  // attempts are not made up for.
  for (int i = 0; i < 11 && !red_parada.load(); ++i) {
    const auto ms = medir_ping(elegida.first, elegida.second);
    if (!ms)
      continue;
    if (primera) {
      primera = false;
      continue;
    }
    muestras.push_back(*ms);
  }
  if (red_parada.load())
    return fallo(texto("Prueba parada"));
  const auto ping = mediana_ping(muestras);

  // The download fills the bar from 0.05 to 0.5 and the upload fills the rest; half-way through
  // the download it shows 0.275.
  const auto bajada = hilo_medir_red(Sentido::bajada, a, base, [&](double mbps, double p) {
    emitir_progreso_red("bajada", mbps, 0.05 + 0.45 * p, ping, std::nullopt, std::nullopt);
  });
  if (!bajada)
    return std::unexpected(bajada.error());
  const auto subida = hilo_medir_red(Sentido::subida, a, base, [&](double mbps, double p) {
    emitir_progreso_red("subida", mbps, 0.5 + 0.5 * p, ping, *bajada, std::nullopt);
  });
  if (!subida)
    return std::unexpected(subida.error());
  emitir_progreso_red("fin", 0, 1, ping, *bajada, *subida);

  // The slot is taken only after the measuring, so it is not held for the whole test. The copy is
  // made here too, which keeps what other code changed in the record meanwhile.
  auto slot = hw::slot_hw().tomar();
  if (!*slot)
    return fallo(texto("Aún no se ha mirado el hardware"));
  hw::Hw nuevo = **slot;
  nuevo.red_bajada_mbps = static_cast<float>(*bajada);
  nuevo.red_subida_mbps = static_cast<float>(*subida);
  // A test without ping samples replaces the old ping with nothing, so the three figures belong to
  // the same run.
  nuevo.red_ping_ms = ping ? std::optional<float>(static_cast<float>(*ping)) : std::nullopt;
  nuevo.red_fecha = ahora_unix();
  // The record in memory changes only with the file: a figure shown but not stored would be lost at the
  // next start, and the page would have said it was kept.
  if (const auto ruta = hw::ruta_hw_json()) {
    if (!archivos::escribir_atomico(*ruta, hw::texto_indentado(nuevo)))
      return fallo(errno ? std::strerror(errno) : "escritura rechazada");
  }
  **slot = nuevo;
  return nuevo;
}

bool revisar_red_mensual(const std::function<void()>& medir) {
  while (ocupado_disco(entorno_disco()))
    reloj::dormir(60s);
  if (const auto hw = hw::hw_guardado()) {
    const auto ahora = ahora_unix();
    // A stored date ahead of the clock counts as age zero; the plain subtraction would wrap to a
    // huge age and start a test.
    const auto pasado = hw->red_fecha > ahora ? 0 : ahora - hw->red_fecha;
    // 30 days of 86,400 seconds. A stored date of 0 is far older than that under a normal clock,
    // so a test is due.
    if (pasado <= 2'592'000)
      return false;
  }
  const auto r = proceso::ejecutar({.argumentos = {"busctl", "get-property", "org.freedesktop.NetworkManager",
                                                   "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                                   "Metered"},
                                    .limite = 30s});
  // busctl prints a type and a value, such as "u 1". NetworkManager uses 1 for metered and 3 for
  // guessed to be metered. If the command fails, the test goes ahead.
  if (r && r->codigo == 0) {
    std::istringstream palabras(texto::reparar_utf8(r->salida));
    std::string tipo, valor;
    palabras >> tipo >> valor;
    if (valor == "1" || valor == "3")
      return false;
  }
  // The outcome is dropped: the caller gets true even when the test itself was refused or failed.
  if (medir)
    medir();
  else
    (void)medir_red();
  return true;
}

}  // namespace zidivur::discos
