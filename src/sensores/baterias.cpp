#include "sensores/baterias.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "nucleo/ajenos.h"
#include "nucleo/hilos.h"
#include "nucleo/protegido.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "sensores/baterias_internas.h"

namespace zidivur::sensores {
namespace fs = std::filesystem;

namespace {

// A power-supply attribute holds one short line; the kernel shows every attribute as one page, up to 64 KiB on
// some machines. Anything longer is not such a file.
constexpr std::size_t limite_atributo = std::size_t{64} << 10;
// A machine has a handful of supplies; a folder with more entries than this is not the kernel's.
constexpr std::size_t maximo_fuentes = 256;

std::optional<std::string> atributo(const fs::path& fuente, const char* nombre) {
  auto t = ajenos::leer_texto(fuente / nombre, limite_atributo);
  if (!t)
    return std::nullopt;
  return std::string(texto::recortar(*t));
}

// The supplies' names, sorted: the kernel lists them in the order they appeared, which puts BAT0 before BAT1,
// and a sorted listing keeps that on any file system.
std::optional<std::vector<std::string>> fuentes_de(const fs::path& carpeta) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return std::nullopt;
  std::vector<std::string> nombres;
  for (; it != fs::directory_iterator() && nombres.size() < maximo_fuentes; it.increment(ec)) {
    if (ec)
      break;
    nombres.push_back(it->path().filename().string());
  }
  std::ranges::sort(nombres);
  return nombres;
}

}  // namespace

std::optional<BateriaEquipo> leer_baterias_sys() {
  const auto carpeta = raices::sys() / "class" / "power_supply";
  const auto nombres = fuentes_de(carpeta);
  if (!nombres)
    return std::nullopt;
  bool red = false;
  std::optional<fs::path> elegida;
  for (const auto& nombre : *nombres) {
    const auto fuente = carpeta / nombre;
    const auto tipo = atributo(fuente, "type");
    if (tipo == "Mains") {
      if (atributo(fuente, "online") == "1")
        red = true;
    } else if (tipo == "Battery") {
      // A wireless mouse's or controller's battery shows here too, as a "Device" one: not the computer's.
      if (atributo(fuente, "scope") != "Device" && !elegida)
        elegida = fuente;
    }
  }
  if (!elegida)
    return std::nullopt;
  const auto capacidad = atributo(*elegida, "capacity");
  const auto nivel = capacidad ? leer_capacidad(*capacidad) : std::nullopt;
  if (!nivel)
    return std::nullopt;
  const auto estado = atributo(*elegida, "status");
  BateriaEquipo b;
  b.nivel = std::min<std::uint8_t>(*nivel, 100);
  b.cargando = estado == "Charging";
  // A full battery that is not charging is plugged in even when no mains supply says so.
  b.enchufado = red || b.cargando || estado == "Full";
  return b;
}

// --- The cache ---

struct CacheBaterias::Interno {
  struct Entrada {
    Bateria bateria;
    reloj::Monotono visto;
  };
  struct Estado {
    std::optional<reloj::Monotono> ultima;
    std::vector<Entrada> entradas;
  };

  reloj::Duracion intervalo;
  reloj::Duracion caducidad;
  Lector lector;
  Protegido<Estado> estado;
  std::atomic<bool> refrescando{false};

  // The body of the thread "bateria".
  void refrescar() {
    struct Fin {
      std::atomic<bool>& r;
      ~Fin() {
        r.store(false);
        r.notify_all();
      }
    } fin{refrescando};
    auto frescas = lector();
    auto g = estado.bloquear();
    if (!g)
      return;
    const auto ahora = reloj::monotono();
    std::vector<Entrada> nuevas;
    nuevas.reserve(frescas.size() + (*g)->entradas.size());
    for (auto& b : frescas)
      nuevas.push_back({std::move(b), ahora});
    const auto falta = [&](const std::string& id) {
      return std::ranges::none_of(nuevas, [&](const Entrada& e) { return e.bateria.id == id; });
    };
    for (auto& e : (*g)->entradas)
      if (std::max(ahora - e.visto, reloj::Duracion::zero()) < caducidad && falta(e.bateria.id))
        nuevas.push_back(std::move(e));
    (*g)->entradas = std::move(nuevas);
    (*g)->ultima = ahora;
  }
};

CacheBaterias::CacheBaterias(reloj::Duracion intervalo, reloj::Duracion caducidad, Lector lector)
    : interno_(std::make_shared<Interno>()) {
  interno_->intervalo = intervalo;
  interno_->caducidad = caducidad;
  interno_->lector = std::move(lector);
}

CacheBaterias::~CacheBaterias() {
  esperar_refresco();
}

std::vector<Bateria> CacheBaterias::leer() {
  std::vector<Bateria> copia;
  bool al_dia = false;
  if (auto g = interno_->estado.bloquear()) {
    copia.reserve((*g)->entradas.size());
    for (const auto& e : (*g)->entradas)
      copia.push_back(e.bateria);
    al_dia = (*g)->ultima && reloj::monotono() - *(*g)->ultima < interno_->intervalo;
  }
  // A poisoned state answers empty and still starts a refresh, which finds it poisoned and ends.
  if (!al_dia && !interno_->refrescando.exchange(true)) {
    if (!hilos::lanzar("bateria", [i = interno_] { i->refrescar(); })) {
      // The next read tries again.
      interno_->refrescando.store(false);
      interno_->refrescando.notify_all();
    }
  }
  return copia;
}

void CacheBaterias::esperar_refresco() {
  while (interno_->refrescando.load())
    interno_->refrescando.wait(true);
}

void CacheBaterias::olvidar() {
  esperar_refresco();
  (void)interno_->estado.con([](Interno::Estado& e) { e = {}; });
}

CacheBaterias& cache_upower() {
  // Never destroyed: a refresh thread may be running when the process ends.
  static auto* cache = new CacheBaterias(std::chrono::seconds(30), std::chrono::seconds(180),
                                         [] { return baterias_upower(plazo_upower); });
  return *cache;
}

std::vector<Bateria> listar_baterias() {
  auto todas = cache_upower().leer();
  std::vector<Bateria> unicas;
  unicas.reserve(todas.size());
  for (auto& b : todas)
    if (std::ranges::none_of(unicas, [&](const Bateria& u) { return u.id == b.id; }))
      unicas.push_back(std::move(b));
  return unicas;
}

}  // namespace zidivur::sensores
