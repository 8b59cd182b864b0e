/*
 * Runs a hardware detection, completes its record from other sources and publishes the result.
 * refrescar_hw works on one copy of the environment under the refresh lock. It merges the memory
 * data first, while the slot is still free, because that step may sleep. The panels, the previous
 * record's values and the file write then follow with the slot held. The event and the first
 * contribution come after the slot is released but still under the refresh lock, so no environment
 * callback may call refrescar_hw on the same thread.
 */
#include "hw/refresco.h"

#include <iostream>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "hw/deteccion.h"
#include "hw/entrada.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "plataforma/puente.h"
#include "sensores/servicio.h"
#include "contribuir/ciclo.h"

namespace zidivur::hw {
namespace {

using namespace std::chrono_literals;

std::mutex& cerrojo_refresco() {
  static std::mutex m;
  return m;
}

EntornoRefresco entorno_real() {
  return {.detectar = [] { return detectar_hw(); },
          .servicio = [] { return sensores::leer_servicio_cacheado(); },
          .emitir = [](const json::Valor& v) { plataforma::emitir("hw", v); },
          .contribuir = [] { contribuir::bucle_contribuir({}, true); },
          .al_esperar = [] {}};
}

std::mutex m_entorno;
EntornoRefresco entorno_fijado = entorno_real();

// Hands out a copy, so the callbacks run without m_entorno held and a refresh under way keeps the
// environment it started with.
EntornoRefresco entorno() {
  std::lock_guard l(m_entorno);
  return entorno_fijado;
}

bool con_memoria(const std::optional<sensores::Datos>& d) {
  return d && !d->bloqueado && d->cpu && d->cpu->ram;
}

json::Valor payload(const std::optional<Hw>& hw) {
  return hw ? json::Valor(*hw) : json::Valor();
}

}  // namespace

void fijar_entorno_refresco(EntornoRefresco e) {
  const auto real = entorno_real();
  std::lock_guard l(m_entorno);
  entorno_fijado = {.detectar = e.detectar ? e.detectar : real.detectar,
                    .servicio = e.servicio ? e.servicio : real.servicio,
                    .emitir = e.emitir ? e.emitir : real.emitir,
                    .contribuir = e.contribuir ? e.contribuir : real.contribuir,
                    .al_esperar = e.al_esperar ? e.al_esperar : real.al_esperar};
}

void fusionar_memoria(Hw& hw, const std::function<std::optional<sensores::Datos>()>& servicio) {
  auto d = servicio();
  // A missing or blocked reading ends the merge at once; only a reading that merely lacks memory
  // data is worth the wait below.
  if (!d || d->bloqueado)
    return;
  if (!con_memoria(d)) {
    // Longer than the 0.9 s a reading is reused, so the service is asked again.
    reloj::dormir(1100ms);
    d = servicio();
    if (!con_memoria(d))
      return;
  }
  const auto& r = *d->cpu->ram;
  if (r.mts >= 1000 && r.mts <= 12000)
    hw.ram_mts = r.mts;
  if (hw.ram_tipo.empty())
    hw.ram_tipo = r.ddr5 ? "DDR5" : "DDR4";
  // One zero among the four discards them all: 16, 18, 18 and 38 become "16-18-18-38", while a
  // tras of 0 leaves ram_tiempos as it was.
  if (r.cl != 0 && r.trcd != 0 && r.trp != 0 && r.tras != 0)
    hw.ram_tiempos = fmt::format("{}-{}-{}-{}", r.cl, r.trcd, r.trp, r.tras);
}

// Walks both lists in order, so the limit of six drops earlier controllers before new ones: "A +
// B" with "B + C" gives "A + B + C". An empty list yields one empty piece, which is skipped.
std::string fusionar_mandos(std::string_view nuevos, std::string_view previos) {
  std::vector<std::string> tomados;
  for (auto lista : {nuevos, previos}) {
    while (true) {
      const auto corte = lista.find(" + ");
      const auto pieza = std::string(texto::recortar(lista.substr(0, corte)));
      if (!pieza.empty() && tomados.size() < 6 && !es_concentrador(pieza) &&
          std::find(tomados.begin(), tomados.end(), pieza) == tomados.end())
        tomados.push_back(pieza);
      if (corte == std::string_view::npos)
        break;
      lista.remove_prefix(corte + 3);
    }
  }
  std::string r;
  for (const auto& t : tomados)
    r += (r.empty() ? "" : " + ") + t;
  return r;
}

void refrescar_hw() {
  const auto e = entorno();
  std::unique_lock refresco(cerrojo_refresco(), std::try_to_lock);
  if (!refresco.owns_lock()) {
    e.al_esperar();
    // Acquired only to wait until the running refresh ends; its result is already stored and
    // announced by then.
    std::lock_guard otro(cerrojo_refresco());
    return;
  }
  // Must be asked before the slot is filled below, or the first record would never be recognised
  // as the first.
  const bool habia_registro = hw_guardado().has_value();
  auto nuevo = e.detectar();
  if (!nuevo) {
    e.emitir(payload(hw_guardado()));
    return;
  }
  fusionar_memoria(*nuevo, e.servicio);
  {
    // Held from reading the panels to storing the record, so the previous values merged here are
    // those of the record being replaced.
    auto slot = slot_hw().tomar();
    aplicar_paneles(*nuevo, leer_paneles());
    if (const auto& previo = *slot) {
      nuevo->red_bajada_mbps = previo->red_bajada_mbps;
      nuevo->red_subida_mbps = previo->red_subida_mbps;
      nuevo->red_ping_ms = previo->red_ping_ms;
      nuevo->red_fecha = previo->red_fecha;
      nuevo->mandos = fusionar_mandos(nuevo->mandos, previo->mandos);
    }
    // A failed write leaves "hw.json" as it was; this run still holds and shows the new record.
    (void)escribir_hw_json(*nuevo);
    *slot = *nuevo;
  }
  e.emitir(payload(nuevo));
  if (!habia_registro)
    e.contribuir();
}

void lanzar_refresco_hw() {
  tareas::bloqueante([] {
    try {
      refrescar_hw();
    } catch (const std::exception& ex) {
      std::cerr << "[hw] refresco: " << ex.what() << '\n';
    }
  });
}

}  // namespace zidivur::hw
