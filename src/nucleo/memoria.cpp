#include "nucleo/memoria.h"

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "nucleo/hilos.h"

namespace zidivur::memoria {
namespace {

std::atomic<bool> pendiente{false};
std::atomic<std::uint64_t> iniciadas{0}, hechas{0};

// Long enough for the rest of a burst (the saved library, then the fresh listing) to be freed first.
constexpr auto espera = std::chrono::milliseconds(250);

}  // namespace

void soltar_libre_pronto() {
  if (pendiente.exchange(true))
    return;
  iniciadas.fetch_add(1);
  const bool lanzado = hilos::lanzar("memoria", [] {
    std::this_thread::sleep_for(espera);
    // Cleared first: whatever is freed after this pass began asks for a pass of its own.
    pendiente.store(false);
    ::malloc_trim(0);
    hechas.fetch_add(1);
  }, 256 * 1024);
  if (!lanzado) {
    iniciadas.fetch_sub(1);
    pendiente.store(false);
  }
}

std::uint64_t pasadas_iniciadas() {
  return iniciadas.load();
}

std::uint64_t pasadas_hechas() {
  return hechas.load();
}

}  // namespace zidivur::memoria
