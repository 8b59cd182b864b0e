/*
 * Sends each time query or sleep to the installed RelojFalso, or to the standard clocks when there
 * is none. The atomic pointer picks the clock; the fake's own mutex guards its times.
 */
#include "nucleo/reloj.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace zidivur::reloj {

struct RelojFalso::Estado {
  mutable std::mutex m;
  Sistema pared;
  Monotono mono;
  Duracion dormido{0};
};

namespace {
std::atomic<RelojFalso*> falso{nullptr};
}

// Published last, once estado_ is ready for other threads.
RelojFalso::RelojFalso(Sistema inicio) : estado_(new Estado{{}, inicio, Monotono{std::chrono::hours{1}}, {}}) {
  falso.store(this);
}

RelojFalso::~RelojFalso() {
  // Uninstalled before the state goes; no thread may still be inside a call on this clock.
  falso.store(nullptr);
  delete estado_;
}

void RelojFalso::avanzar(Duracion d) {
  std::lock_guard l(estado_->m);
  estado_->pared += std::chrono::duration_cast<Sistema::duration>(d);
  estado_->mono += std::chrono::duration_cast<Monotono::duration>(d);
}

void RelojFalso::dormir_falso(Duracion d) {
  // avanzar takes the same non-recursive mutex, so it runs before the lock below. al_dormir runs
  // unlocked and may therefore read or advance the clock.
  avanzar(d);
  {
    std::lock_guard l(estado_->m);
    estado_->dormido += d;
  }
  if (al_dormir)
    al_dormir(d);
}

Duracion RelojFalso::dormido() const {
  std::lock_guard l(estado_->m);
  return estado_->dormido;
}

Sistema RelojFalso::ahora() const {
  std::lock_guard l(estado_->m);
  return estado_->pared;
}

Monotono RelojFalso::monotono() const {
  std::lock_guard l(estado_->m);
  return estado_->mono;
}

Sistema ahora() {
  if (auto* f = falso.load())
    return f->ahora();
  return std::chrono::system_clock::now();
}

Monotono monotono() {
  if (auto* f = falso.load())
    return f->monotono();
  return std::chrono::steady_clock::now();
}

void dormir(Duracion d) {
  if (auto* f = falso.load()) {
    f->dormir_falso(d);
    return;
  }
  std::this_thread::sleep_for(d);
}

bool es_falso() {
  return falso.load() != nullptr;
}

std::int64_t unix_segundos() {
  return std::chrono::duration_cast<std::chrono::seconds>(ahora().time_since_epoch()).count();
}

}  // namespace zidivur::reloj
