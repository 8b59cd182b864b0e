/*
 * Chooses the main graphics adapter and fills the record's graphics fields. The real adapters are
 * sorted with cards ahead of integrated graphics, and the first one's name as the probe wrote it
 * becomes the key that finds its device id and its memory window in the same document. The names
 * shown in the record pass through a separate step that uses the processor model, so that field
 * must be filled beforehand. An NVIDIA card's power limit comes from a callback; the reader here
 * runs nvidia-smi as a child process, polls it under a deadline and parses its first line.
 */
#include "hw/graficas.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "hw/documento.h"
#include "hw/linux/ayudas.h"
#include "igpu/igpu.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::hw {
namespace {

using namespace std::chrono_literals;
using documento::lista_de;
using documento::miembro;
using documento::texto;

// Only the first line is read; nvidia-smi prints one line per card, a few dozen bytes each.
constexpr std::size_t limite_salida_nvidia = std::size_t{64} << 10;
constexpr auto plazo_nvidia = 10s;
// The pause between rounds, and so the longest that a finished program normally waits to be
// noticed.
constexpr auto paso_nvidia = 100ms;

struct Ensamblador {
  std::uint16_t sub_vendedor;
  std::string_view nombre;
  std::optional<std::uint16_t> solo_con_vendedor;  // a chip maker's own boards: only on its own chips
};

// Looked up by subsystem vendor. The rows with a third value apply only when the chip's vendor is
// that same one.
constexpr std::array<Ensamblador, 29> ensambladores = {{
    {0x1002, "AMD (referencia)", 0x1002}, {0x1025, "Acer", {}},       {0x1028, "Dell", {}},
    {0x103C, "HP", {}},                   {0x1043, "ASUS", {}},       {0x10B0, "Gainward", {}},
    {0x10DE, "NVIDIA Founders Edition", 0x10DE},                      {0x1414, "Microsoft", {}},
    {0x144D, "Samsung", {}},              {0x1458, "Gigabyte", {}},   {0x1462, "MSI", {}},
    {0x148C, "PowerColor", {}},           {0x152D, "Quanta", {}},     {0x1558, "Clevo", {}},
    {0x1565, "Biostar", {}},              {0x1569, "Palit", {}},      {0x1682, "XFX", {}},
    {0x174B, "PC Partner", {}},           {0x17AA, "Lenovo", {}},     {0x1849, "ASRock", {}},
    {0x196E, "PNY", {}},                  {0x19DA, "Zotac", {}},      {0x1A58, "Razer", {}},
    {0x1B4C, "Galax/KFA2", {}},           {0x1D05, "Tongfang", {}},   {0x1DA2, "Sapphire", {}},
    {0x3842, "EVGA", {}},                 {0x7377, "Colorful", {}},   {0x8086, "Intel (Limited Edition)", 0x8086},
}};

// Exactly four hexadecimal digits at `pos`.
std::optional<std::uint16_t> cuatro_hex(std::string_view s, std::size_t pos) {
  // The position is checked against the size first, because the unsigned subtraction would
  // otherwise wrap to a huge number.
  if (pos == std::string_view::npos || pos > s.size() || s.size() - pos < 4)
    return std::nullopt;
  std::uint16_t v = 0;
  for (std::size_t i = pos; i < pos + 4; ++i) {
    const char c = s[i];
    // Lower-case digits are refused; ids_pnp upper-cases its text before it comes here.
    const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0)
      return std::nullopt;
    v = static_cast<std::uint16_t>(v * 16 + d);
  }
  return v;
}

// Reads the four digits after the first `marca`, passing over `salto` characters more.
std::optional<std::uint16_t> tras(std::string_view s, std::string_view marca, std::size_t salto = 0) {
  const auto pos = s.find(marca);
  if (pos == std::string_view::npos)
    return std::nullopt;
  return cuatro_hex(s, pos + marca.size() + salto);
}

// Halves away from zero, to one decimal, as the record's floats are kept.
float una_decimal(double v) {
  return static_cast<float>(std::round(v * 10.0) / 10.0);
}

std::string unir_nombres(const std::vector<std::string>& nombres) {
  std::string r;
  for (const auto& n : nombres)
    r += (r.empty() ? "" : " + ") + n;
  return r;
}

}  // namespace

// The first group that matches wins, and an empty name gives "Otra". The blank in "ati " keeps
// words such as "compatible" from counting as AMD.
std::string marca_gpu(std::string_view nombre) {
  const auto n = texto::minusculas(nombre);
  const auto tiene = [&](std::string_view p) { return n.find(p) != std::string::npos; };
  if (tiene("nvidia") || tiene("geforce") || tiene("quadro"))
    return "NVIDIA";
  if (tiene("amd") || tiene("radeon") || tiene("ati "))
    return "AMD";
  if (tiene("intel"))
    return "Intel";
  return "Otra";
}

// All four ids or nothing. The eight digits after SUBSYS_ hold the subsystem device first and its
// vendor second: "VEN_1002&DEV_7550&SUBSYS_E4901DA2" gives sub-vendor 1DA2 and sub-device E490.
std::optional<IdsPci> ids_pnp(std::string_view pnp) {
  const auto alto = texto::mayusculas(pnp);
  const auto vendedor = tras(alto, "VEN_");
  const auto dispositivo = tras(alto, "DEV_");
  const auto sub_dispositivo = tras(alto, "SUBSYS_");
  const auto sub_vendedor = tras(alto, "SUBSYS_", 4);
  if (!vendedor || !dispositivo || !sub_dispositivo || !sub_vendedor)
    return std::nullopt;
  return IdsPci{*vendedor, *dispositivo, *sub_vendedor, *sub_dispositivo};
}

std::string ensamblador(const IdsPci& ids) {
  for (const auto& e : ensambladores)
    if (e.sub_vendedor == ids.sub_vendedor)
      return !e.solo_con_vendedor || *e.solo_con_vendedor == ids.vendedor ? std::string(e.nombre) : std::string();
  return {};
}

std::optional<std::uint32_t> vatios_de_nvidia_smi(std::string_view salida) {
  const auto linea = texto::reparar_utf8(salida.substr(0, salida.find('\n')));
  std::string_view resto = linea;
  // Tries the comma-separated fields in turn and takes the first positive number: "[N/A], 304.50"
  // skips the first field and gives 305.
  while (true) {
    const auto coma = resto.find(',');
    const auto campo = texto::recortar(resto.substr(0, coma));
    float v = 0;
    const auto [fin, ec] = std::from_chars(campo.data(), campo.data() + campo.size(), v);
    // The number must fill the whole field, so "320 W" does not count; NaN fails the last
    // comparison.
    if (!campo.empty() && ec == std::errc() && fin == campo.data() + campo.size() && v > 0) {
      const double redondo = std::round(static_cast<double>(v));
      // The cast is only defined within 32 bits, so larger values, infinity included, are
      // saturated.
      return redondo >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(redondo);
    }
    if (coma == std::string_view::npos)
      return std::nullopt;
    resto.remove_prefix(coma + 1);
  }
}

std::optional<std::uint32_t> limite_potencia_nvidia() {
  auto hijo = proceso::Hijo::lanzar({.argumentos = {"nvidia-smi", "--query-gpu=power.default_limit,power.limit",
                                                    "--format=csv,noheader,nounits"},
                                     .sin_error = true});
  if (!hijo)
    return std::nullopt;
  // A program that reads its input sees the end at once instead of waiting for it.
  hijo->cerrar_entrada();
  std::string salida;
  bool cerrada = false;
  // What the pipe holds now, a bounded amount per round so that a program that never stops writing still
  // meets the deadline; beyond the first 64 KiB it is read and dropped, so the program never blocks on a
  // full pipe.
  const auto vaciar = [&] {
    for (int i = 0; i < 16 && !cerrada; ++i) {
      // No value means the pipe is closed; an empty one means that nothing is waiting at the
      // moment.
      const auto parte = hijo->leer(0ms);
      if (!parte) {
        cerrada = true;
        return;
      }
      if (parte->empty())
        return;
      if (salida.size() < limite_salida_nvidia)
        salida.append(*parte, 0, std::min(parte->size(), limite_salida_nvidia - salida.size()));
    }
  };
  const auto fin = reloj::monotono() + plazo_nvidia;
  while (true) {
    vaciar();
    if (const auto estado = hijo->terminado()) {
      // The program may have written between the last read and its exit; without this second round
      // that output would be lost.
      vaciar();
      // The exit code has a meaning only after a normal exit, so that is tested first; a program
      // ended by a signal gives nothing.
      if (!WIFEXITED(*estado) || WEXITSTATUS(*estado) != 0)
        return std::nullopt;
      return vatios_de_nvidia_smi(salida);
    }
    // Tested after the exit check, so a program that has just finished still counts at the
    // deadline.
    if (reloj::monotono() >= fin) {
      // Waiting after the kill collects the child, which would otherwise remain as a zombie.
      hijo->matar();
      (void)hijo->esperar();
      return std::nullopt;
    }
    reloj::dormir(paso_nvidia);
  }
}

void detectar_graficas(const json::Valor& doc, Hw& hw, const LectorPotencia& potencia) {
  const auto* gpus = miembro(doc, "gpus");
  // Every adapter's device id by name, the virtual ones too; a later entry of the same name wins.
  std::map<std::string, std::string> pnp;
  for (const auto* g : lista_de(gpus))
    pnp[texto(*g, "nombre")] = texto(*g, "pnp");

  struct Candidata {
    std::string nombre;
    float memoria;
    bool integrada;
  };
  std::vector<Candidata> candidatas;
  if (gpus)
    for (auto& [nombre, memoria] : graficas_reales(*gpus)) {
      // Must be worked out before the next line moves the name away.
      const bool integrada = igpu::marca_grafica(nombre);
      candidatas.push_back({std::move(nombre), memoria, integrada});
    }
  // Cards before integrated graphics, more memory first; the probe's order between equals.
  std::stable_sort(candidatas.begin(), candidatas.end(), [](const Candidata& a, const Candidata& b) {
    // An integrated adapter with 16 GB still sorts after a card with 8.
    if (a.integrada != b.integrada)
      return !a.integrada;
    return a.memoria > b.memoria;
  });

  std::vector<std::string> nombres;
  for (const auto& c : candidatas)
    nombres.push_back(igpu::grafica_integrada_de_cpu(c.nombre, hw.cpu_modelo));
  // Keeps the probe's own spelling, because the lookups below compare with names from the
  // document; `nombres` may hold a changed text for the same adapter.
  const std::string principal = candidatas.empty() ? std::string() : candidatas.front().nombre;
  hw.gpu_modelo = nombres.empty() ? std::string() : nombres.front();
  hw.gpu_marca = marca_gpu(principal);
  hw.gpu_vram_gb = candidatas.empty() ? 0.0f : una_decimal(candidatas.front().memoria);
  hw.gpus = unir_nombres(nombres);
  // Without a main GPU nothing below belongs to one: an adapter that no name list knows has the empty name
  // too, and its ids or memory window would be passed off as the missing main card's.
  if (candidatas.empty())
    return;

  if (const auto it = pnp.find(principal); it != pnp.end())
    if (const auto ids = ids_pnp(it->second)) {
      // Vendor first, the reverse of the device id text: SUBSYS_E4901DA2 is kept as "1DA2:E490".
      hw.gpu_subsys = fmt::format("{:04X}:{:04X}", ids->sub_vendedor, ids->sub_dispositivo);
      hw.gpu_ensamblador = ensamblador(*ids);
      // The board's model is set for this one combination of four ids only.
      if (ids->vendedor == 0x1002 && ids->dispositivo == 0x7550 && ids->sub_vendedor == 0x1DA2 &&
          ids->sub_dispositivo == 0xE490)
        hw.gpu_ensamblador_modelo = "Pulse";
    }

  // An empty callback leaves the power limit untouched; a given one may block while it asks.
  if (hw.gpu_marca == "NVIDIA" && potencia)
    hw.gpu_w = potencia();

  // The first entry with the main adapter's name decides and ends the search, even if its size is
  // unusable.
  for (const auto* b : lista_de(miembro(doc, "bars"))) {
    if (texto(*b, "nombre") != principal)
      continue;
    const auto* mb = miembro(*b, "mb");
    const double tamano = mb && mb->is_number() ? mb->get<double>() : 0.0;
    // A missing or non-positive size leaves the field unset rather than false; 256 gives false and
    // 1024 gives true.
    if (tamano > 0)
      hw.gpu_rebar = tamano >= 1024;
    break;
  }
}

}  // namespace zidivur::hw
