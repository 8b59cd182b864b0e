/*
 * Puts canvases on a Wayland layer surface through a two-buffer shared-memory pool. conectar binds
 * the globals and outputs on a private event queue; from then on the listeners run inside esperar,
 * which has to be called repeatedly for configures, buffer releases and output changes to take
 * effect. crear_capa must come before mostrar, and a canvas goes from mostrar straight to
 * presentar, or waits in pendiente until configurar or liberado hands it on. Estado holds what
 * these steps share.
 */
#include "hud/superficie.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <wayland-client.h>

// The layer shell names a request's argument "namespace", which C++ reserves.
#define namespace espacio_nombres
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-output-unstable-v1-client-protocol.h"

namespace zidivur::hud {
namespace {

// Held by unique_ptr in Estado::salidas because both listeners keep its raw address, which must
// not move when the vector grows.
struct SalidaWl {
  std::uint32_t global = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdg = nullptr;
  Salida datos;
};

// A buffer of the pool. Two alternate: one may be on screen (held by the compositor until its release)
// while the other is written.
struct Bufer {
  ConexionOverlay::Estado* dueno = nullptr;
  wl_buffer* buffer = nullptr;
  std::int32_t ancho = 0, alto = 0;
  std::size_t desplazamiento = 0;
  bool ocupado = false;   // attached and not yet released
  bool obsoleto = false;  // of a pool that was replaced: destroyed at its release
};

}  // namespace

struct ConexionOverlay::Estado {
  wl_display* display = nullptr;
  wl_event_queue* cola = nullptr;
  wl_display* envoltura = nullptr;  // the display's proxy on our queue
  wl_registry* registro = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  zwlr_layer_shell_v1* capas = nullptr;
  zxdg_output_manager_v1* gestor_salidas = nullptr;
  std::vector<std::unique_ptr<SalidaWl>> salidas;

  // The surface slot.
  wl_surface* superficie = nullptr;
  zwlr_layer_surface_v1* capa = nullptr;
  // True from the first configure until the surface is destroyed. Attaching a buffer before that
  // configure is a protocol error, so mostrar and liberado test it before calling presentar.
  bool configurada = false;
  std::int32_t escala = 1;
  // At most one canvas waits, and a newer one overwrites it: skipped frames are dropped, not
  // queued.
  std::optional<Lienzo> pendiente;

  // The pool: one memory file, mapped; its two buffers at offset 0 and at half its size.
  wl_shm_pool* pool = nullptr;
  int fd = -1;
  void* memoria = nullptr;
  std::size_t tam = 0;
  Bufer bufers[2];
  std::vector<std::unique_ptr<Bufer>> viejos;  // buffers of replaced pools, still on screen
  std::size_t presentados = 0;

  void anadir_xdg(SalidaWl& s);
  void destruir_capa();
  void soltar_pool();
  bool asegurar_pool(std::size_t por_bufer);
  void presentar(const Lienzo& l);
};

namespace {

using Estado = ConexionOverlay::Estado;

// --- Outputs.

void salida_geometria(void* d, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      const char* fabricante, const char* modelo, std::int32_t) {
  auto* s = static_cast<SalidaWl*>(d);
  s->datos.fabricante = fabricante ? fabricante : "";
  s->datos.modelo = modelo ? modelo : "";
}
// Modes are keyed by width and height alone, the refresh rate is ignored: 1920x1080 at 60 Hz
// followed by the current 1920x1080 at 144 Hz leaves one entry, marked current.
void salida_modo(void* d, wl_output*, std::uint32_t banderas, std::int32_t ancho, std::int32_t alto, std::int32_t) {
  auto& modos = static_cast<SalidaWl*>(d)->datos.modos;
  const bool actual = banderas & WL_OUTPUT_MODE_CURRENT;
  if (actual)
    for (auto& m : modos)
      m.actual = false;
  auto it = std::find_if(modos.begin(), modos.end(), [&](const Modo& m) { return m.ancho == ancho && m.alto == alto; });
  // The mark is kept when the same size arrives again without the flag; otherwise a second refresh
  // rate would erase it.
  if (it == modos.end())
    modos.push_back({ancho, alto, actual});
  else
    it->actual = it->actual || actual;
}
// Does nothing because each event is stored as it arrives, but the slot must be filled: libwayland
// aborts on an event whose listener entry is null.
void salida_hecha(void*, wl_output*) {}
void salida_escala(void* d, wl_output*, std::int32_t escala) {
  static_cast<SalidaWl*>(d)->datos.escala = escala;
}
void salida_nombre(void* d, wl_output*, const char* nombre) {
  static_cast<SalidaWl*>(d)->datos.nombre = nombre ? nombre : "";
}
void salida_descripcion(void*, wl_output*, const char*) {}
const wl_output_listener oyente_salida = {salida_geometria, salida_modo, salida_hecha, salida_escala, salida_nombre,
                                          salida_descripcion};

void xdg_posicion(void* d, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* s = static_cast<SalidaWl*>(d);
  s->datos.x = x;
  s->datos.y = y;
}
void xdg_tamano(void* d, zxdg_output_v1*, std::int32_t ancho, std::int32_t alto) {
  auto* s = static_cast<SalidaWl*>(d);
  s->datos.ancho = ancho;
  s->datos.alto = alto;
}
void xdg_hecho(void*, zxdg_output_v1*) {}
void xdg_nombre(void* d, zxdg_output_v1*, const char* nombre) {
  auto* s = static_cast<SalidaWl*>(d);
  // wl_output's own name (version 4) is the same text; an older output only has this one.
  if (s->datos.nombre.empty() && nombre)
    s->datos.nombre = nombre;
}
void xdg_descripcion(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener oyente_xdg = {xdg_posicion, xdg_tamano, xdg_hecho, xdg_nombre, xdg_descripcion};

// --- Globals, each at the highest version both sides and this libwayland know, up to our cap.

std::uint32_t version(std::uint32_t servidor, std::uint32_t tope, const wl_interface& interfaz) {
  // Offered 4 with a cap of 6 and a libwayland that knows 5, this gives 4. Binding above the
  // offered version is a protocol error.
  return std::min({servidor, tope, static_cast<std::uint32_t>(interfaz.version)});
}

void global(void* d, wl_registry* r, std::uint32_t nombre, const char* interfaz, std::uint32_t v) {
  auto* e = static_cast<Estado*>(d);
  const std::string_view i(interfaz);
  if (i == wl_compositor_interface.name && !e->compositor) {
    e->compositor = static_cast<wl_compositor*>(
        wl_registry_bind(r, nombre, &wl_compositor_interface, version(v, 6, wl_compositor_interface)));
  } else if (i == wl_shm_interface.name && !e->shm) {
    e->shm = static_cast<wl_shm*>(wl_registry_bind(r, nombre, &wl_shm_interface, 1));
  } else if (i == zwlr_layer_shell_v1_interface.name && !e->capas) {
    e->capas = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(r, nombre, &zwlr_layer_shell_v1_interface, version(v, 4, zwlr_layer_shell_v1_interface)));
  } else if (i == zxdg_output_manager_v1_interface.name && !e->gestor_salidas) {
    e->gestor_salidas = static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        r, nombre, &zxdg_output_manager_v1_interface, version(v, 3, zxdg_output_manager_v1_interface)));
    // Globals come in no fixed order: outputs announced before the manager get their xdg_output
    // here, later ones as they are bound below.
    for (auto& s : e->salidas)
      e->anadir_xdg(*s);
  } else if (i == wl_output_interface.name) {
    auto s = std::make_unique<SalidaWl>();
    s->global = nombre;
    s->output = static_cast<wl_output*>(wl_registry_bind(r, nombre, &wl_output_interface, version(v, 4, wl_output_interface)));
    wl_output_add_listener(s->output, &oyente_salida, s.get());
    e->anadir_xdg(*s);
    e->salidas.push_back(std::move(s));
  }
}

void destruir_salida(SalidaWl& s) {
  if (s.xdg)
    zxdg_output_v1_destroy(s.xdg);
  if (wl_output_get_version(s.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(s.output);
  else
    wl_output_destroy(s.output);
}

void global_quitado(void* d, wl_registry*, std::uint32_t nombre) {
  auto* e = static_cast<Estado*>(d);
  std::erase_if(e->salidas, [&](const std::unique_ptr<SalidaWl>& s) {
    if (s->global != nombre)
      return false;
    destruir_salida(*s);
    return true;
  });
}
const wl_registry_listener oyente_registro = {global, global_quitado};

// --- The layer surface and the buffers.

void configurar(void* d, zwlr_layer_surface_v1* capa, std::uint32_t serie, std::uint32_t, std::uint32_t) {
  // The acknowledgement has to precede the commit that presentar makes, as the commit is what
  // applies it. Later configures come through here too and are only acknowledged, unless a canvas
  // is waiting.
  auto* e = static_cast<Estado*>(d);
  // The suggested size is ignored: the surface keeps the size it asked for.
  zwlr_layer_surface_v1_ack_configure(capa, serie);
  e->configurada = true;
  if (e->pendiente) {
    // Taken out before the call, because presentar may store the canvas in pendiente again when
    // both buffers are still held.
    auto l = std::move(*e->pendiente);
    e->pendiente.reset();
    e->presentar(l);
  }
}
void cerrada(void* d, zwlr_layer_surface_v1*) {
  // The owning thread sees no surface at its next cycle and makes a new one when it has something to show.
  static_cast<Estado*>(d)->destruir_capa();
}
const zwlr_layer_surface_v1_listener oyente_capa = {configurar, cerrada};

void liberado(void* d, wl_buffer*) {
  auto* b = static_cast<Bufer*>(d);
  b->ocupado = false;
  if (b->obsoleto) {
    wl_buffer_destroy(b->buffer);
    b->buffer = nullptr;
    return;
  }
  // A canvas that found both buffers on screen goes out now.
  auto* e = b->dueno;
  if (e && e->pendiente && e->configurada) {
    auto l = std::move(*e->pendiente);
    e->pendiente.reset();
    e->presentar(l);
  }
}
const wl_buffer_listener oyente_bufer = {liberado};

}  // namespace

void Estado::anadir_xdg(SalidaWl& s) {
  if (!gestor_salidas || s.xdg)
    return;
  s.xdg = zxdg_output_manager_v1_get_xdg_output(gestor_salidas, s.output);
  zxdg_output_v1_add_listener(s.xdg, &oyente_xdg, &s);
}

// The role object has to be destroyed before its wl_surface. The pool, the buffers' busy marks and
// pendiente are left alone, so a following surface can use them.
void Estado::destruir_capa() {
  if (capa)
    zwlr_layer_surface_v1_destroy(capa);
  if (superficie)
    wl_surface_destroy(superficie);
  capa = nullptr;
  superficie = nullptr;
  configurada = false;
}

void Estado::soltar_pool() {
  // Buffers still on screen keep their memory on the compositor's side until it releases them; ours is not
  // written again.
  for (auto& b : bufers) {
    if (!b.buffer)
      continue;
    if (b.ocupado) {
      // The slot in bufers is about to be reused, so the release event is redirected to a heap
      // copy whose address stays put. Without the new user data it would clear the busy mark of
      // the buffer that took the slot.
      auto viejo = std::make_unique<Bufer>(b);
      viejo->obsoleto = true;
      wl_buffer_set_user_data(viejo->buffer, viejo.get());
      viejos.push_back(std::move(viejo));
    } else {
      wl_buffer_destroy(b.buffer);
    }
    b = Bufer{};
  }
  if (pool)
    wl_shm_pool_destroy(pool);
  if (memoria)
    munmap(memoria, tam);
  if (fd >= 0)
    close(fd);
  pool = nullptr;
  memoria = nullptr;
  fd = -1;
  tam = 0;
}

bool Estado::asegurar_pool(std::size_t por_bufer) {
  std::erase_if(viejos, [](const std::unique_ptr<Bufer>& b) { return !b->buffer; });
  // Smaller canvases keep the pool. A 600x200 canvas takes 480000 bytes, hence a pool of 960000
  // with halves at 0 and 480000; a later 300x100 canvas needs 120000 and stays in it.
  if (pool && tam / 2 >= por_bufer)
    return true;
  // A larger canvas: a new pool twice its size (each of its two buffers gets half), at least 4096 bytes.
  soltar_pool();
  const std::size_t nuevo = std::max<std::size_t>(por_bufer * 2, 4096);
  fd = memfd_create("corvalen-overlay", MFD_CLOEXEC);
  if (fd < 0)
    return false;
  if (ftruncate(fd, static_cast<off_t>(nuevo)) != 0) {
    close(fd);
    fd = -1;
    return false;
  }
  memoria = mmap(nullptr, nuevo, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memoria == MAP_FAILED) {
    memoria = nullptr;
    close(fd);
    fd = -1;
    return false;
  }
  tam = nuevo;
  pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(nuevo));
  bufers[0].desplazamiento = 0;
  bufers[1].desplazamiento = nuevo / 2;
  bufers[0].dueno = bufers[1].dueno = this;
  return pool != nullptr;
}

// Callers make sure the surface is configured. Every early return leaves the surface as it was,
// and presentados counts only canvases that were committed.
void Estado::presentar(const Lienzo& l) {
  if (!capa || l.ancho <= 0 || l.alto <= 0)
    return;
  const std::size_t bytes = static_cast<std::size_t>(l.ancho) * 4 * static_cast<std::size_t>(l.alto);
  // The pool is twice this size and its length travels as a signed 32-bit number: at the limit,
  // 1073741823 bytes, the double is 2147483646 and still fits.
  if (bytes > static_cast<std::size_t>(INT32_MAX) / 2 || !asegurar_pool(bytes))
    return;  // nothing is shown; the next present tries again
  // A buffer the compositor still holds is never written: the one it released is.
  Bufer* b = !bufers[0].ocupado ? &bufers[0] : !bufers[1].ocupado ? &bufers[1] : nullptr;
  if (!b) {
    pendiente = l;
    return;
  }
  if (b->buffer && (b->ancho != l.ancho || b->alto != l.alto)) {
    wl_buffer_destroy(b->buffer);
    b->buffer = nullptr;
  }
  if (!b->buffer) {
    b->buffer = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(b->desplazamiento), l.ancho, l.alto,
                                          l.ancho * 4, WL_SHM_FORMAT_ARGB8888);
    if (!b->buffer)
      return;
    b->ancho = l.ancho;
    b->alto = l.alto;
    // The listener keeps a pointer into bufers, which stays valid because Estado lives on the heap
    // for the connection's life.
    wl_buffer_add_listener(b->buffer, &oyente_bufer, b);
  }
  // Reads the canvas as ancho * alto * 4 bytes, so its pixels must be that long and packed without
  // row padding, matching the stride given above.
  std::memcpy(static_cast<char*>(memoria) + b->desplazamiento, l.pixeles.data(), bytes);
  const auto s = std::max(escala, 1);
  // The layer size is in surface units, the buffer in pixels: a 600x200 canvas at scale 2 asks for
  // 300x100. Size, scale, damage and buffer are pending state that the commit applies together.
  zwlr_layer_surface_v1_set_size(capa, static_cast<std::uint32_t>(l.ancho / s), static_cast<std::uint32_t>(l.alto / s));
  wl_surface_set_buffer_scale(superficie, s);
  wl_surface_damage_buffer(superficie, 0, 0, l.ancho, l.alto);
  wl_surface_attach(superficie, b->buffer, 0, 0);
  wl_surface_commit(superficie);
  b->ocupado = true;
  ++presentados;
}

ConexionOverlay::ConexionOverlay() : e_(std::make_unique<Estado>()) {}

ConexionOverlay::~ConexionOverlay() {
  auto& e = *e_;
  if (!e.display)
    return;
  e.destruir_capa();
  e.soltar_pool();
  for (auto& b : e.viejos)
    if (b->buffer)
      wl_buffer_destroy(b->buffer);
  for (auto& s : e.salidas)
    destruir_salida(*s);
  if (e.gestor_salidas)
    zxdg_output_manager_v1_destroy(e.gestor_salidas);
  if (e.capas)
    zwlr_layer_shell_v1_destroy(e.capas);
  if (e.shm)
    wl_shm_destroy(e.shm);
  if (e.compositor)
    wl_compositor_destroy(e.compositor);
  if (e.registro)
    wl_registry_destroy(e.registro);
  if (e.envoltura)
    wl_proxy_wrapper_destroy(e.envoltura);
  if (e.cola)
    wl_event_queue_destroy(e.cola);
  wl_display_disconnect(e.display);
}

std::unique_ptr<ConexionOverlay> ConexionOverlay::conectar() {
  std::unique_ptr<ConexionOverlay> c(new ConexionOverlay());
  auto& e = *c->e_;
  e.display = wl_display_connect(nullptr);
  if (!e.display)
    return nullptr;
  e.cola = wl_display_create_queue(e.display);
  // Objects made through the wrapper start on the private queue. Setting the queue on the registry
  // after creating it would leave a gap in which a dispatch of the default queue could take its
  // events.
  e.envoltura = static_cast<wl_display*>(wl_proxy_create_wrapper(e.display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(e.envoltura), e.cola);
  e.registro = wl_display_get_registry(e.envoltura);
  wl_registry_add_listener(e.registro, &oyente_registro, &e);
  // The globals, then the outputs' first events.
  if (wl_display_roundtrip_queue(e.display, e.cola) < 0 || wl_display_roundtrip_queue(e.display, e.cola) < 0)
    return nullptr;
  if (!e.compositor || !e.capas || !e.shm)
    return nullptr;
  return c;
}

bool ConexionOverlay::esperar(int milisegundos) {
  auto& e = *e_;
  // EAGAIN means the socket is full: the rest stays buffered for the next call, so it does not
  // count as a broken connection.
  if (wl_display_flush(e.display) < 0 && errno != EAGAIN)
    return false;
  // Events already queued are dispatched at once: waiting for more first would only delay them.
  if (wl_display_prepare_read_queue(e.display, e.cola) == 0) {
    // A successful prepare_read has to be followed by a read or a cancel, even on timeout or an
    // interrupted poll; libwayland would otherwise block other readers.
    pollfd p{wl_display_get_fd(e.display), POLLIN, 0};
    const int r = poll(&p, 1, milisegundos);
    if (r > 0 && (p.revents & POLLIN))
      (void)wl_display_read_events(e.display);
    else
      wl_display_cancel_read(e.display);
    // With POLLIN set as well there is still data to read, so the failure is left to a later read
    // or dispatch.
    if (r > 0 && (p.revents & (POLLERR | POLLHUP)) && !(p.revents & POLLIN))
      return false;
  }
  return wl_display_dispatch_queue_pending(e.display, e.cola) >= 0;
}

void ConexionOverlay::crear_capa(std::string_view espacio, std::uint32_t anclaje, const Margenes& m,
                                 std::uint32_t ancho, std::uint32_t alto, const std::optional<std::string>& salida) {
  auto& e = *e_;
  // Also clears configurada, so mostrar holds canvases until the new surface gets its first
  // configure.
  e.destruir_capa();
  e.superficie = wl_compositor_create_surface(e.compositor);
  // An empty input region: pointer and touch input pass through to the window below.
  if (auto* region = wl_compositor_create_region(e.compositor)) {
    wl_surface_set_input_region(e.superficie, region);
    wl_region_destroy(region);
  }
  wl_output* output = nullptr;
  if (salida)
    for (const auto& s : e.salidas)
      if (s->datos.nombre == *salida)
        output = s->output;
  const std::string nombre(espacio);
  e.capa = zwlr_layer_shell_v1_get_layer_surface(e.capas, e.superficie, output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                 nombre.c_str());
  zwlr_layer_surface_v1_add_listener(e.capa, &oyente_capa, &e);
  zwlr_layer_surface_v1_set_anchor(e.capa, anclaje);
  zwlr_layer_surface_v1_set_margin(e.capa, m.arriba, m.derecha, m.abajo, m.izquierda);
  // -1 asks not to be moved out of the way of panels that reserve screen space.
  zwlr_layer_surface_v1_set_exclusive_zone(e.capa, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(e.capa, 0);
  zwlr_layer_surface_v1_set_size(e.capa, ancho, alto);
  // This commit carries no buffer; it is what asks for the first configure.
  wl_surface_commit(e.superficie);
}

void ConexionOverlay::mostrar(const Lienzo& lienzo) {
  auto& e = *e_;
  if (!e.capa)
    return;
  if (e.configurada)
    e.presentar(lienzo);
  else
    e.pendiente = lienzo;
}

void ConexionOverlay::soltar() {
  e_->destruir_capa();
  e_->pendiente.reset();
}

bool ConexionOverlay::hay_capa() const {
  return e_->capa != nullptr;
}

bool ConexionOverlay::configurada() const {
  return e_->configurada;
}

void ConexionOverlay::fijar_escala(std::int32_t escala) {
  // presentar reads it for each canvas, so what is already on screen changes only with the next
  // one.
  e_->escala = escala < 2 ? 1 : escala;
}

std::vector<Salida> ConexionOverlay::salidas() const {
  std::vector<Salida> r;
  for (const auto& s : e_->salidas)
    r.push_back(s->datos);
  return r;
}

std::size_t ConexionOverlay::tam_pool() const {
  return e_->tam;
}

std::size_t ConexionOverlay::presentados() const {
  return e_->presentados;
}

}  // namespace zidivur::hud
