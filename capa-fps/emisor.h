// The measuring half of the frame-time layer: per swapchain, the time between two presents, and about ten
// times a second the intervals of the busiest swapchain as one "AFP1" datagram. Pure: the caller hands in
// the clock's reading and sends the bytes; nothing here reads a clock, opens a socket or throws after its
// constructor. A steady present allocates nothing: each record reserves its 4096 samples when it appears
// and the datagram has its fixed buffer.
#pragma once

#include <time.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "protocolo.h"

namespace zidivur::capa_fps {

// The difference a − b in nanoseconds, 0 when a is earlier than b.
inline std::int64_t nanos_desde(const timespec& a, const timespec& b) {
  const std::int64_t d = (static_cast<std::int64_t>(a.tv_sec) - b.tv_sec) * 1'000'000'000 + (a.tv_nsec - b.tv_nsec);
  return d > 0 ? d : 0;
}
inline bool antes(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

class Emisor {
 public:
  // Allocates the records' first slots; may throw std::bad_alloc (the caller contains it).
  explicit Emisor(const timespec& ahora) : ultimo_envio_(ahora) { cadenas_.reserve(4); }

  // One present of `cadena` at `ahora`. Returns the datagram to send (empty: nothing to send this time);
  // its bytes live until the next call. Only a swapchain seen for the first time allocates (its record).
  std::span<const unsigned char> presente(std::uint64_t cadena, const timespec& ahora) {
    anotar(cadena, ahora);
    return tick(ahora);
  }

  std::size_t cadenas() const { return cadenas_.size(); }
  std::size_t muestras_de(std::uint64_t cadena) const {
    for (const auto& c : cadenas_)
      if (c.handle == cadena)
        return c.muestras.size();
    return 0;
  }

 private:
  struct Cadena {
    std::vector<float> muestras;  // milliseconds, oldest first, at most max_muestras
    timespec ultima{};
    std::uint64_t handle = 0;
  };

  void anotar(std::uint64_t cadena, const timespec& ahora) {
    for (auto& c : cadenas_) {
      if (c.handle != cadena)
        continue;
      const auto d = nanos_desde(ahora, c.ultima);
      const double ms = (static_cast<double>(d / 1'000'000'000) + static_cast<double>(d % 1'000'000'000) / 1e9) * 1000;
      c.ultima = ahora;
      if (c.muestras.size() < max_muestras)
        c.muestras.push_back(static_cast<float>(ms));
      return;
    }
    // The first present of a swapchain yields no interval. The record and its samples are made before it
    // joins the list, so a failed allocation leaves the list as it was.
    Cadena nueva;
    nueva.muestras.reserve(max_muestras);
    nueva.ultima = ahora;
    nueva.handle = cadena;
    cadenas_.push_back(std::move(nueva));
  }

  std::span<const unsigned char> tick(const timespec& ahora) {
    if (antes(ahora, ultimo_envio_) || nanos_desde(ahora, ultimo_envio_) < 100'000'000)
      return {};
    ultimo_envio_ = ahora;
    // Idle for whole 2 s: gone with its samples.
    std::erase_if(cadenas_, [&](const Cadena& c) { return nanos_desde(ahora, c.ultima) >= 2'000'000'000; });
    if (cadenas_.empty())
      return {};
    // The busiest; on a tie the later in the list.
    Cadena* elegida = &cadenas_.front();
    for (auto& c : cadenas_)
      if (c.muestras.size() >= elegida->muestras.size())
        elegida = &c;
    const std::uint32_t n = static_cast<std::uint32_t>(elegida->muestras.size());
    if (n != 0) {
      std::memcpy(datagrama_.data(), magia, 4);
      poner_le32(datagrama_.data() + 4, n);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &elegida->muestras[i], 4);
        poner_le32(datagrama_.data() + 8 + 4 * i, bits);
      }
    }
    for (auto& c : cadenas_)
      c.muestras.clear();  // keeps the reserved room
    if (n == 0)
      return {};
    return {datagrama_.data(), 8 + std::size_t{4} * n};
  }

  static void poner_le32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
  }

  std::vector<Cadena> cadenas_;  // in the order each handle was first presented
  timespec ultimo_envio_;
  std::array<unsigned char, max_datagrama> datagrama_{};
};

}  // namespace zidivur::capa_fps
