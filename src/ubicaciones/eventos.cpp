/*
 * Sends events to the emitter that was set, or to the page when there is none. The emitter is
 * copied under the lock and called outside it, so it may itself emit or replace the emitter
 * without deadlock.
 */
#include "ubicaciones/eventos.h"

#include <mutex>

#include "plataforma/puente.h"

namespace zidivur::ubicaciones {
namespace {
std::mutex m;
Emisor emisor;
}  // namespace

void emitir_evento(std::string_view nombre, const json::Valor& datos) {
  Emisor e;
  {
    std::lock_guard l(m);
    e = emisor;
  }
  if (e)
    e(nombre, datos);
  else
    plataforma::emitir(nombre, datos);
}

void emitir_rozovaz(const std::string& id) {
  json::Valor datos = json::Valor::object();
  datos["id"] = id;
  emitir_evento("rozovaz", datos);
}

void fijar_emisor(Emisor e) {
  std::lock_guard l(m);
  emisor = std::move(e);
}

}  // namespace zidivur::ubicaciones
