// The sensor service's readings: the ryzen_smu driver's table version, its floats and the registers' words decide
// every reply of a root program, which must not fail on any of them. Every "leer" reply reads back through the
// application's strict reader and writes back to the same bytes; the diagnostic reply is one JSON document.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "sensores/datos.h"
#include "servicio-sensores/lectura.h"

namespace {

using namespace zidivur;

// The input, in order: a flags byte (bit 0 the maker is AMD, bit 1 the driver is there, bit 2 a version file,
// bit 3 a table file), the family above 16h, the model, the table version (4 bytes), the table's length in
// bytes (2 bytes, at most what is left), the table, and then the words every register read takes in turn.
class FuenteFuzz final : public servicio_sensores::Fuente {
 public:
  FuenteFuzz(const std::uint8_t* d, std::size_t n) {
    std::string_view e(reinterpret_cast<const char*>(d), n);
    auto byte = [&]() -> std::uint8_t {
      if (e.empty())
        return 0;
      const auto b = static_cast<std::uint8_t>(e[0]);
      e.remove_prefix(1);
      return b;
    };
    const auto banderas = byte();
    cpu_.fabricante = banderas & 1 ? "AuthenticAMD" : "GenuineIntel";
    driver_ = banderas & 2;
    cpu_.familia = 0x16 + (byte() & 7);
    cpu_.modelo = byte();
    if (banderas & 4)
      version_ = std::string(e.substr(0, 4));
    e.remove_prefix(std::min<std::size_t>(4, e.size()));
    std::size_t largo = byte();
    largo |= std::size_t{byte()} << 8;
    largo = std::min(largo, e.size());
    if (banderas & 8)
      tabla_ = std::string(e.substr(0, largo));
    e.remove_prefix(largo);
    palabras_ = std::string(e);
  }
  servicio_sensores::Procesador procesador() override { return cpu_; }
  bool driver_presente() override { return driver_; }
  std::optional<std::uint32_t> leer_smn(std::uint32_t) override {
    if (palabras_.size() < 4)
      return std::nullopt;
    std::uint32_t v;
    std::memcpy(&v, palabras_.data() + siguiente_, 4);
    siguiente_ = (siguiente_ + 4) % (palabras_.size() - 3);
    if (v == 0xFFFFFFFF)
      return std::nullopt;
    return v;
  }
  std::optional<std::string> leer_archivo(std::string_view nombre) override {
    if (nombre == "pm_table_version" && version_)
      return version_;
    if (nombre == "pm_table" && tabla_)
      return tabla_;
    if (nombre == "codename" || nombre == "version")
      return palabras_.substr(0, 16);
    return std::nullopt;
  }

 private:
  servicio_sensores::Procesador cpu_;
  bool driver_ = false;
  std::optional<std::string> version_, tabla_;
  std::string palabras_;
  std::size_t siguiente_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  FuenteFuzz fuente(datos, tam);
  servicio_sensores::Deteccion deteccion;
  for (const std::string_view palabra : {"leer", "diagnostico", "leer"}) {
    const auto respuesta = servicio_sensores::responder(palabra, deteccion, fuente);
    if (palabra == "diagnostico") {
      if (!json::parsear_estricto(respuesta))
        __builtin_trap();
      continue;
    }
    const auto leida = sensores::leer_datos(respuesta);
    if (!leida || json::compacto(json::Valor(*leida)) != respuesta)
      __builtin_trap();
  }
  return 0;
}
