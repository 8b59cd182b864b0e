/*
 * Finds an AMD card once per process and turns its sysfs and hwmon files into one reading in
 * everyday units. The calls without arguments first run the one-time search, then take the lock on
 * the stored card; the reading itself works on two given folders and keeps no state. Each value is
 * absent on its own when its file gives nothing.
 */
#include "bench/grafica/amd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

#include "sensores/linux/archivos.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::bench {
namespace {

// The process's card: filled once, then read under its lock.
std::once_flag una_vez;
std::mutex m_tarjeta;
std::optional<TarjetaAmd> la_tarjeta;

void llenar_tarjeta() {
  // Concurrent first callers wait here until the search is done. Finding no card counts as done
  // too, so a card that appears later is not picked up.
  std::call_once(una_vez, [] {
    const auto g = sensores::detectar_gpu_sysfs();
    auto t = tarjeta_amd_de(g.dispositivo, g.hwmon);
    std::lock_guard l(m_tarjeta);
    la_tarjeta = std::move(t);
  });
}

std::optional<float> en_unidades(std::optional<double> v, double divisor) {
  if (!v)
    return std::nullopt;
  return static_cast<float>(*v / divisor);
}

// Clamped before the cast, since converting an out-of-range double is undefined: -5 gives 0 and
// 1499.9 gives 1499.
std::uint32_t acotado(double v) {
  return static_cast<std::uint32_t>(std::clamp(std::trunc(v), 0.0, 4'294'967'295.0));
}

// The graphics voltage. The kernel numbers voltage channels from 0 and amdgpu puts "vddgfx" on in0, where
// the shared lookup, which starts at channel 1, never looks.
std::optional<double> voltaje_grafica(const std::filesystem::path& h) {
  if (const auto etiqueta = sensores::leer_archivo_texto(h / "in0_label")) {
    std::string e = *etiqueta;
    for (auto& c : e)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    // With this label in0 decides alone: if its input cannot be read the voltage is absent,
    // without trying the other channels.
    if (e == "vddgfx")
      return sensores::leer_archivo_numero(h / "in0_input");
  }
  return sensores::buscar_sensor_hwmon(h, "in", "vddgfx");
}

}  // namespace

std::optional<TarjetaAmd> tarjeta_amd_de(const std::optional<std::filesystem::path>& dispositivo,
                                         const std::optional<std::filesystem::path>& hwmon) {
  if (!dispositivo || !hwmon)
    return std::nullopt;
  const auto vendedor = sensores::leer_hex(*dispositivo / "vendor");
  if (!vendedor || *vendedor != 0x1002)
    return std::nullopt;
  return TarjetaAmd{*dispositivo, *hwmon};
}

std::optional<TarjetaAmd> tarjeta_amd() {
  llenar_tarjeta();
  std::lock_guard l(m_tarjeta);
  return la_tarjeta;
}

std::optional<std::uint32_t> generacion_pcie(std::string_view t) {
  const auto blanco = t.find_first_of(" \t");
  const auto palabra = t.substr(0, blanco);
  double s = 0;
  // from_chars also accepts "inf" and "nan", hence the finite check below.
  const auto [p, ec] = std::from_chars(palabra.data(), palabra.data() + palabra.size(), s);
  if (palabra.empty() || ec != std::errc() || p != palabra.data() + palabra.size() || !std::isfinite(s))
    return std::nullopt;
  // The limits lie between the nominal rates 2.5, 5, 8, 16, 32 and 64 GT/s, so "8.0 GT/s PCIe"
  // falls below 10 and gives 3.
  if (s < 3)
    return 1;
  if (s < 6)
    return 2;
  if (s < 10)
    return 3;
  if (s < 20)
    return 4;
  if (s < 40)
    return 5;
  return 6;
}

std::optional<LecturaAmd> leer_sensores_amd_de(const TarjetaAmd& t) {
  const auto& f = t.carpeta_tarjeta;
  const auto& h = t.carpeta_hwmon;
  LecturaAmd r;
  const auto velocidad = sensores::leer_archivo_texto(f / "current_link_speed");
  const auto generacion = velocidad ? generacion_pcie(*velocidad) : std::nullopt;
  const auto ancho = sensores::leer_archivo_numero(f / "current_link_width");
  if (generacion && ancho && acotado(*ancho) != 0)
    r.enlace = EnlacePcie{*generacion, acotado(*ancho)};
  r.temp_borde = en_unidades(sensores::buscar_sensor_hwmon(h, "temp", "edge"), 1000);
  if (const auto v = sensores::buscar_sensor_hwmon(h, "fan", std::nullopt); v && acotado(*v) != 0)
    r.ventilador = acotado(*v);
  r.temp_union = en_unidades(sensores::buscar_sensor_hwmon(h, "temp", "junction"), 1000);
  r.temp_memoria = en_unidades(sensores::buscar_sensor_hwmon(h, "temp", "mem"), 1000);
  r.vddgfx = en_unidades(voltaje_grafica(h), 1000);
  // Either file may be the one present; both count microwatts, so 45,000,000 becomes 45 W.
  auto potencia = sensores::leer_archivo_numero(h / "power1_average");
  if (!potencia)
    potencia = sensores::leer_archivo_numero(h / "power1_input");
  r.vatios = en_unidades(potencia, 1'000'000);
  if (const auto v = en_unidades(sensores::buscar_sensor_hwmon(h, "freq", "sclk"), 1'000'000); v && *v > 0)
    r.mhz_nucleo = v;
  // Hertz to MHz, then doubled: 1,250,000,000 gives 2500.
  if (const auto v = en_unidades(sensores::buscar_sensor_hwmon(h, "freq", "mclk"), 1'000'000); v && *v > 0)
    r.mhz_memoria = *v * 2;
  if (!r.temp_borde && !r.temp_union && !r.temp_memoria && !r.vddgfx && !r.ventilador && !r.vatios && !r.enlace &&
      !r.mhz_nucleo && !r.mhz_memoria)
    return std::nullopt;
  return r;
}

std::optional<LecturaAmd> leer_sensores_amd() {
  // Has to come before the lock, because the first call takes the same non-recursive mutex inside.
  // The lock then stays held during the file reads, so concurrent readings run one after another.
  llenar_tarjeta();
  std::lock_guard l(m_tarjeta);
  if (!la_tarjeta)
    return std::nullopt;
  return leer_sensores_amd_de(*la_tarjeta);
}

// Bytes outside ASCII go as well: "Card-12 (b)" becomes "Card12b".
std::string solo_alfanumericos(std::string_view texto) {
  std::string r;
  for (const char c : texto)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      r += c;
  return r;
}

}  // namespace zidivur::bench
