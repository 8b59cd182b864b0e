// xorshift64*: every data set of the measurements comes from it with fixed seeds, so every run and every
// machine measures the same data.
#pragma once

#include <cstdint>

namespace zidivur::medidas {

class Xorshift {
 public:
  explicit constexpr Xorshift(std::uint64_t semilla) : s_(semilla == 0 ? 1 : semilla) {}

  constexpr std::uint64_t siguiente() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1DULL;
  }

  static constexpr std::uint32_t alto(std::uint64_t salida) { return static_cast<std::uint32_t>(salida >> 32); }
  // Below m, from the draw's high half.
  static constexpr std::uint32_t bajo(std::uint64_t salida, std::uint32_t m) {
    return static_cast<std::uint32_t>((std::uint64_t{alto(salida)} * m) >> 32);
  }
  // An integer in [−1,000,000, 1,000,000].
  static constexpr std::int64_t unidad(std::uint64_t salida) {
    return static_cast<std::int64_t>((std::uint64_t{alto(salida)} * 2'000'001) >> 32) - 1'000'000;
  }

 private:
  std::uint64_t s_;
};

}  // namespace zidivur::medidas
