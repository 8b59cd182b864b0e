/*
 * Answers a request word with JSON text holding processor and memory readings, taken through a
 * Fuente that offers SMN registers and driver files. The first request that finds a supported
 * processor and the driver fills the Deteccion with the table layout, the chip's identity and the
 * memory timings; later requests reuse it and read only the changing values. Registers are read
 * first and the power table is laid over them, so that order decides which voltage wins. Processor
 * readings that fail or fall outside their range are left out. Respondedor adds a lock and a brief
 * reuse of the last reply, and FuenteDriver reads the driver's folder.
 */
#include "lectura.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "nucleo/descriptor.h"
#include "nucleo/json.h"

namespace zidivur::servicio_sensores {
namespace {

// --- The power-metrics table's layouts, as the SMU firmware of each generation lays them out ---------------

constexpr int x = -1;  // the layout has no such value
// The values index Fila::desplazamiento, so their order must match the table's columns; columnas,
// kept last, is the number of columns.
enum Columna { c62, c54, c38, c2D, c24_2, c24_3, c24_otra, columnas };

// The pointer to member lets disposicion_pm fill every field with one loop: a new value needs a
// row here and no new code.
struct Fila {
  std::optional<std::uint32_t> DisposicionPm::*campo;
  std::array<int, columnas> desplazamiento;
};

// Rows are values, columns the upper 16 bits of the table version (0x24 split by its lowest 3 bits).
constexpr Fila tabla_disposiciones[] = {
    //                                0x62   0x54   0x38   0x2D   0x24/2 0x24/3 0x24
    {&DisposicionPm::ppt_limite,    {0x008, x,     0x000, 0x000, 0x000, 0x000, 0x000}},
    {&DisposicionPm::ppt_valor,     {0x00C, x,     0x004, 0x004, 0x004, 0x004, 0x004}},
    {&DisposicionPm::tdc_limite,    {0x020, x,     0x008, 0x008, 0x008, 0x008, 0x008}},
    {&DisposicionPm::tdc_valor,     {0x024, x,     0x00C, 0x00C, 0x00C, 0x00C, 0x00C}},
    {&DisposicionPm::edc_limite,    {0x0FC, x,     0x020, 0x020, 0x020, 0x020, 0x020}},
    {&DisposicionPm::edc_valor,     {0x100, x,     0x024, 0x024, 0x024, 0x024, 0x024}},
    {&DisposicionPm::fclk,          {0x11C, 0x118, 0x0C0, 0x0BC, 0x0BC, 0x0C0, 0x0B0}},
    {&DisposicionPm::uclk,          {0x12C, 0x128, 0x0C8, 0x0C4, 0x0C4, 0x0C8, 0x0B8}},
    {&DisposicionPm::mclk,          {0x13C, 0x138, 0x0CC, 0x0C8, 0x0C8, 0x0CC, 0x0BC}},
    {&DisposicionPm::soc_v,         {0x0D8, 0x0D0, 0x0B4, 0x0B0, 0x0B0, 0x0B4, 0x0A4}},
    {&DisposicionPm::vddp,          {0x434, 0x430, 0x224, 0x220, 0x1F0, 0x1F4, 0x1E4}},
    {&DisposicionPm::vddg_iod,      {0x40C, x,     0x228, 0x224, 0x1F4, 0x1F8, 0x1E8}},
    {&DisposicionPm::vddg_ccd,      {0x414, x,     0x22C, x,     x,     x,     x    }},
    {&DisposicionPm::misc_v,        {0x0EC, 0x0E4, x,     x,     x,     x,     x    }},
    {&DisposicionPm::bloque_nucleo, {0x0C0, 0x0B8, x,     x,     x,     x,     x    }},
};

// Distances from the core block's offset.
constexpr std::uint32_t nucleo_vid = 0, nucleo_vcore = 4, nucleo_amperios = 8, nucleo_vrm_temp = 16, nucleo_soc_v = 24;

// Version 0x240903, for example, has 0x24 in its upper half and 3 in its lowest three bits, so it
// gets c24_3. An unlisted generation gives nothing, and its table is then never interpreted.
std::optional<Columna> columna_de(std::uint32_t version) {
  switch (version >> 16) {
    case 0x62: return c62;
    case 0x54: return c54;
    case 0x38: return c38;
    case 0x2D: return c2D;
    case 0x24:
      switch (version & 7) {
        case 2: return c24_2;
        case 3: return c24_3;
        default: return c24_otra;
      }
    default: return std::nullopt;
  }
}

// --- SMN registers --------------------------------------------------------------------------------------

constexpr std::uint32_t smn_tctl = 0x00059800;
constexpr std::uint32_t smn_ccd_antiguo = 0x00059954;  // 17h, 18h, 19h below model 60h
constexpr std::uint32_t smn_ccd_nuevo = 0x00059B08;    // 19h from model 60h, 1Ah
// Which of the two carries the core voltage and which the SoC's depends on the model; leer_cpu
// chooses.
constexpr std::uint32_t smn_svi2_a = 0x0005A00C, smn_svi2_b = 0x0005A010;
// Channel 1's words, for example, start at 0x00150200.
constexpr std::uint32_t smn_canal_memoria = 0x00050200, paso_canal_memoria = 0x100000;
// Offsets from the channel's base, tried in this order until one holds a real timing.
constexpr std::uint32_t palabras_refresco[] = {0x60, 0x64, 0x68, 0x6C};
// The timings in the channel's words W0 to W6: word, first and last bit.
struct CampoMemoria {
  std::uint32_t sensores::Ram::*campo;
  int palabra, desde, hasta;
};
// The entry {tras, 1, 8, 14} takes bits 8 to 14 of W1, the word 4 bytes after the channel's base.
constexpr CampoMemoria campos_memoria[] = {
    {&sensores::Ram::cl, 1, 0, 5},     {&sensores::Ram::tras, 1, 8, 14},  {&sensores::Ram::trcd, 1, 16, 21},
    {&sensores::Ram::trc, 2, 0, 7},    {&sensores::Ram::trp, 2, 16, 21},  {&sensores::Ram::trrds, 3, 0, 4},
    {&sensores::Ram::trrdl, 3, 8, 12}, {&sensores::Ram::trtp, 3, 24, 28}, {&sensores::Ram::tfaw, 4, 0, 7},
    {&sensores::Ram::cwl, 5, 0, 5},    {&sensores::Ram::twtrs, 5, 8, 12}, {&sensores::Ram::twtrl, 5, 16, 22},
    {&sensores::Ram::twr, 6, 0, 7},
};
// Refresh words that some firmware leaves with a placeholder instead of the timing.
constexpr std::uint32_t refresco_de_relleno[] = {0, 0x21060138, 0x00C00138};

// Both ends are included: bits 16 to 23 of 0x00480000 give 0x48. The field must be narrower than
// 32 bits, since shifting 1u by 32 is undefined.
std::uint32_t bits(std::uint32_t palabra, int desde, int hasta) {
  const int ancho = hasta - desde + 1;
  return (palabra >> desde) & ((1u << ancho) - 1);
}

// Needs at least four bytes, which callers ensure. The bytes 08 02 54 00 give 0x00540208. Without
// the cast to unsigned char, a byte from 0x80 up could be sign-extended and spoil the bits above
// it.
std::uint32_t le32(std::string_view b) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = (v << 8) | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
  return v;
}

// The service's numbers are 32-bit floats: written in the float's shortest form.
double como_float(float f) {
  return json::flotante(f);
}

// Decides two things in leer_cpu: whether the SVI2 voltage registers are read, and which bank
// holds the CCD temperatures.
bool grupo_svi2(std::uint32_t familia, std::uint32_t modelo) {
  return familia == 0x17 || familia == 0x18 || (familia == 0x19 && modelo < 0x60);
}

// Leftover bytes that don't complete a float are dropped: 10 bytes give 2 values.
std::vector<float> flotantes(std::string_view bytes) {
  std::vector<float> r(bytes.size() / 4);
  for (std::size_t i = 0; i < r.size(); ++i)
    r[i] = std::bit_cast<float>(le32(bytes.substr(i * 4, 4)));
  return r;
}

std::optional<double> tension_svi2(Fuente& f, std::uint32_t direccion) {
  const auto w = f.leer_smn(direccion);
  if (!w || *w == 0 || *w == 0xFFFFFFFF)
    return std::nullopt;
  // Each step of the field lowers the voltage by 6.25 mV from 1.55 V: a field of 72 gives 1.55 -
  // 0.45 = 1.1 V. The result is rounded to the millivolt.
  const double v = std::round((1.55 - 0.00625 * bits(*w, 16, 23)) * 1000) / 1000;
  if (!(v >= 0.2 && v <= 2.0))
    return std::nullopt;
  return como_float(static_cast<float>(v));
}

// Turns byte offsets into checked values, so a layout that lacks a field, a table that is too
// short and a float that isn't finite all end as an empty optional.
class Tabla {
 public:
  explicit Tabla(std::vector<float> valores) : valores_(std::move(valores)) {}
  std::optional<float> en(std::optional<std::uint32_t> desplazamiento, std::uint32_t mas = 0) const {
    if (!desplazamiento)
      return std::nullopt;
    // Offsets are in bytes and the vector holds floats: 0x0C0 plus 8 is byte 200, element 50. The
    // sum is made in 64 bits so that it can't wrap round to a valid index.
    const auto i = (std::uint64_t{*desplazamiento} + mas) / 4;
    if (i >= valores_.size() || !std::isfinite(valores_[i]))
      return std::nullopt;
    return valores_[i];
  }
  std::optional<double> valor(std::optional<std::uint32_t> desplazamiento, float menor, float mayor,
                              std::uint32_t mas = 0) const {
    const auto v = en(desplazamiento, mas);
    // Zero is refused even when the lower bound is 0, as it is for the amperes; the bounds
    // themselves are accepted.
    if (!v || !(*v > 0) || *v < menor || *v > mayor)
      return std::nullopt;
    return como_float(*v);
  }
  std::optional<sensores::Limite> limite(std::optional<std::uint32_t> de_limite,
                                         std::optional<std::uint32_t> de_valor) const {
    const auto l = en(de_limite), v = en(de_valor);
    // Both halves must be plausible or neither is given. With a limit of 142, values from 0 to 284
    // pass; here, unlike in valor, a reading of zero is valid.
    if (!l || !v || !(*l > 1 && *l < 2000) || !(*v >= 0 && *v <= 2 * *l))
      return std::nullopt;
    return sensores::Limite{como_float(*v), como_float(*l)};
  }

 private:
  std::vector<float> valores_;
};

// Writes over what leer_cpu took from the registers, so it must run after them. If the layout is
// unknown or the table can't be read, it returns early and the SVI2 voltages stay.
void leer_tabla(const Deteccion& d, Fuente& f, sensores::Cpu& c) {
  if (d.estado != Deteccion::Estado::conocida)
    return;
  const auto bytes = f.leer_archivo("pm_table");
  if (!bytes)
    return;
  const Tabla t(flotantes(*bytes));
  const auto& p = d.disposicion;
  c.fclk = t.valor(p.fclk, 300, 4000);
  c.uclk = t.valor(p.uclk, 300, 5000);
  c.mclk = t.valor(p.mclk, 300, 5000);
  c.vddp = t.valor(p.vddp, 0.3f, 2.0f);
  c.vddg_iod = t.valor(p.vddg_iod, 0.3f, 2.0f);
  c.vddg_ccd = t.valor(p.vddg_ccd, 0.3f, 2.0f);
  c.misc_v = t.valor(p.misc_v, 0.3f, 2.0f);
  // The SoC voltage has no range of its own: it is held to the other rails' 0.3 to 2.0 V.
  const auto soc_tabla = t.valor(p.soc_v, 0.3f, 2.0f);
  if (p.bloque_nucleo) {
    c.vid = t.valor(p.bloque_nucleo, 0.2f, 2.0f, nucleo_vid);
    // The table's core voltage replaces the SVI2 one even when it is not valid: the two disagree on such chips.
    c.vcore = t.valor(p.bloque_nucleo, 0.2f, 2.0f, nucleo_vcore);
    c.amperios = t.valor(p.bloque_nucleo, 0, 1000, nucleo_amperios);
    c.vrm_temp = t.valor(p.bloque_nucleo, 1, 150, nucleo_vrm_temp);
    const auto soc_bloque = t.valor(p.bloque_nucleo, 0.3f, 2.0f, nucleo_soc_v);
    // The core block's SoC voltage is preferred to the table's own field. When neither is valid,
    // the result is empty, even if SVI2 had given one.
    c.soc_v = soc_bloque ? soc_bloque : soc_tabla;
  } else if (soc_tabla) {
    // Without a core block, an invalid table value leaves the SVI2 reading in place.
    c.soc_v = soc_tabla;
  }
  c.ppt = t.limite(p.ppt_limite, p.ppt_valor);
  c.tdc = t.limite(p.tdc_limite, p.tdc_valor);
  c.edc = t.limite(p.edc_limite, p.edc_valor);
}

sensores::Cpu leer_cpu(const Deteccion& d, Fuente& f) {
  sensores::Cpu c;
  c.marca = "AMD";
  if (const auto w = f.leer_smn(smn_tctl)) {
    // The top 11 bits count eighths of a degree. Bit 19 marks the range that starts at -49: a
    // count of 792 is 99 degrees, or 50 with the bit set.
    float t = static_cast<float>(*w >> 21) * 0.125f;
    if (*w & (1u << 19))
      t -= 49;
    if (t >= 1 && t < 150)
      c.temp = como_float(t);
  }
  if (grupo_svi2(d.familia, d.modelo)) {
    // On these models the two SVI2 registers swap roles, so the core voltage comes from B and the
    // SoC's from A.
    const bool nucleo_en_b = (d.familia == 0x17 && (d.modelo == 0x11 || d.modelo == 0x18 || d.modelo == 0x20 ||
                                                    d.modelo == 0x60 || d.modelo == 0x68)) ||
                             (d.familia == 0x19 && d.modelo == 0x50);
    c.vcore = tension_svi2(f, nucleo_en_b ? smn_svi2_b : smn_svi2_a);
    c.soc_v = tension_svi2(f, nucleo_en_b ? smn_svi2_a : smn_svi2_b);
  }
  const auto banco = grupo_svi2(d.familia, d.modelo) ? smn_ccd_antiguo : smn_ccd_nuevo;
  for (std::uint32_t i = 0; i < 8; ++i) {
    const auto w = f.leer_smn(banco + 4 * i);
    // Bit 11 marks a register that holds a reading. Those without it are skipped and leave no gap,
    // so a position in temps is not a register number.
    if (!w || !(*w & (1u << 11)))
      continue;
    const float t = static_cast<float>(*w & 0x7FF) * 0.125f - 49;
    if (t >= 1 && t < 150)
      c.temps.push_back(como_float(t));
  }
  leer_tabla(d, f, c);
  c.ram = d.ram;
  return c;
}

// An early return leaves the state at sin_detectar, so the next request tries again, for instance
// once the driver is loaded. Past that check the state changes for good and detection is not
// repeated.
void detectar(Deteccion& d, Fuente& f) {
  const auto p = f.procesador();
  if (!procesador_medido(p) || !f.driver_presente())
    return;
  d.estado = Deteccion::Estado::desconocida;
  // le32 reads four bytes without checking, hence the size test. The version is kept even when no
  // layout matches it.
  if (const auto v = f.leer_archivo("pm_table_version"); v && v->size() >= 4) {
    d.version_tabla = le32(*v);
    if (const auto disposicion = disposicion_pm(d.version_tabla)) {
      d.estado = Deteccion::Estado::conocida;
      d.disposicion = *disposicion;
    }
  }
  d.familia = p.familia;
  d.modelo = p.modelo;
  d.ram = leer_memoria(f, memoria_ddr5(p.familia, p.modelo));
}

std::string hexadecimal(std::uint32_t v) {
  char b[16] = "0x";
  // to_chars writes no terminating zero, so the string is built up to the end pointer it returns.
  // The digits are lower case without padding, as in 0x19.
  const auto fin = std::to_chars(b + 2, b + sizeof b, v, 16).ptr;
  return std::string(b, fin);
}

// Null means that the file could not be read; an empty string means that it held nothing but white
// space.
json::Valor texto_driver(Fuente& f, std::string_view nombre) {
  const auto bytes = f.leer_archivo(nombre);
  if (!bytes)
    return nullptr;
  // ASCII white space at both ends; invalid UTF-8 is replaced when the reply is written.
  constexpr std::string_view blancos = " \t\n\v\f\r";
  const auto desde = bytes->find_first_not_of(blancos);
  if (desde == std::string::npos)
    return "";
  return bytes->substr(desde, bytes->find_last_not_of(blancos) - desde + 1);
}

// Reads the files afresh and ignores the Deteccion, so the raw table is reported even when its
// version has no known layout.
json::Valor diagnostico(Fuente& f) {
  const auto p = f.procesador();
  json::Valor d = json::Valor::object();
  // Keys in ascending byte order.
  d["codename"] = texto_driver(f, "codename");
  d["driver"] = texto_driver(f, "drv_version");
  d["familia"] = hexadecimal(p.familia);
  d["modelo"] = hexadecimal(p.modelo);
  d["pm_table"] = nullptr;
  if (const auto t = f.leer_archivo("pm_table"); t && t->size() >= 4) {
    auto lista = json::Valor::array();
    // Values that aren't finite become null instead of being skipped, so element n still stands
    // for byte offset 4n.
    for (const float v : flotantes(*t))
      lista.push_back(std::isfinite(v) ? json::Valor(static_cast<double>(v)) : json::Valor());
    d["pm_table"] = std::move(lista);
  }
  d["pm_table_version"] = nullptr;
  if (const auto v = f.leer_archivo("pm_table_version"); v && v->size() >= 4)
    d["pm_table_version"] = hexadecimal(le32(*v));
  d["smu"] = texto_driver(f, "version");
  return d;
}

}  // namespace

// Fields marked x stay empty. The mark is -1 because 0 is a real offset, that of ppt_limite in
// several columns. For 0x540208, fclk moves from 0x118 to 0x11C.
std::optional<DisposicionPm> disposicion_pm(std::uint32_t version) {
  const auto columna = columna_de(version);
  if (!columna)
    return std::nullopt;
  // Firmware 0x540208 moved every value of its generation one float further.
  const int mas = version == 0x540208 ? 4 : 0;
  DisposicionPm d;
  for (const auto& fila : tabla_disposiciones)
    if (const int desplazamiento = fila.desplazamiento[*columna]; desplazamiento != x)
      d.*fila.campo = static_cast<std::uint32_t>(desplazamiento + mas);
  return d;
}

// Family 0x19 has both kinds of memory, so there the model decides: 0x61 gives true and 0x21
// false.
bool memoria_ddr5(std::uint32_t familia, std::uint32_t modelo) {
  if (familia > 0x19)
    return true;
  if (familia < 0x19)
    return false;
  return (modelo >= 0x10 && modelo <= 0x1F) || (modelo >= 0x60 && modelo <= 0x7F) || (modelo >= 0xA0 && modelo <= 0xAF);
}

// Returns the timings of the first channel that can be read in full and whose W1 is neither all
// zeros nor all ones; the channels after it are not looked at.
std::optional<sensores::Ram> leer_memoria(Fuente& f, bool ddr5) {
  const std::uint32_t mascara = ddr5 ? 0xFFFF : 0x7FF;
  const int bit_gdm = ddr5 ? 18 : 11, bit_2t = ddr5 ? 17 : 10;
  for (std::uint32_t canal = 0; canal < 8; ++canal) {
    const std::uint32_t base = smn_canal_memoria + canal * paso_canal_memoria;
    std::uint32_t w[7];
    bool completo = true;
    // Stops at the first failed word. The rest of w is then uninitialized, but the check on
    // completo moves on before anything uses it.
    for (std::uint32_t i = 0; i < 7 && completo; ++i) {
      const auto v = f.leer_smn(base + 4 * i);
      completo = v.has_value();
      w[i] = v.value_or(0);
    }
    if (!completo || w[1] == 0 || w[1] == 0xFFFFFFFF)
      continue;
    sensores::Ram r;
    r.ddr5 = ddr5;
    if (ddr5) {
      r.mts = (w[0] & 0xFFFF) * 2;
    } else {
      // The field counts thirds of 200 MT/s: 48 gives 3200, and 55 gives 3666.67, which rounds to
      // 3667 where a bare cast would cut it to 3666.
      const double mts = std::round(static_cast<double>(w[0] & 0x7F) / 3 * 200);
      r.mts = static_cast<std::uint32_t>(mts);
    }
    for (const auto& c : campos_memoria)
      r.*c.campo = bits(w[c.palabra], c.desde, c.hasta);
    for (const auto desplazamiento : palabras_refresco) {
      const auto v = f.leer_smn(base + desplazamiento);
      if (!v || std::find(std::begin(refresco_de_relleno), std::end(refresco_de_relleno), *v) !=
                    std::end(refresco_de_relleno))
        continue;
      // The first word without a placeholder wins; if all four fail or hold one, trfc keeps its
      // default.
      r.trfc = *v & mascara;
      break;
    }
    r.gdm = (w[0] >> bit_gdm) & 1;
    r.cmd2t = (w[0] >> bit_2t) & 1;
    return r;
  }
  return std::nullopt;
}

// Without a detected processor the reply still carries the version and the driver's presence, but
// no cpu. The word diagnostico adds its section to the usual readings, and every other word gets
// the readings alone.
std::string responder(std::string_view palabra, Deteccion& deteccion, Fuente& fuente) {
  if (deteccion.estado == Deteccion::Estado::sin_detectar)
    detectar(deteccion, fuente);
  sensores::Datos d;
  d.version = 11;
  d.pawnio = fuente.driver_presente();
  if (deteccion.estado != Deteccion::Estado::sin_detectar)
    d.cpu = leer_cpu(deteccion, fuente);
  if (palabra == "diagnostico")
    d.diagnostico = diagnostico(fuente);
  return json::compacto(json::Valor(d));
}

Respondedor::Respondedor(Fuente& fuente, std::chrono::milliseconds reuso, std::function<Reloj::time_point()> ahora)
    : fuente_(fuente), reuso_(reuso), ahora_(std::move(ahora)) {}

std::string Respondedor::responder(std::string_view palabra) {
  // Held through the whole reading, so simultaneous requests share neither a half-filled Deteccion
  // nor a half-written last reply; one that waited may then reuse the reply just made.
  std::lock_guard l(m_);
  // Other words always read afresh, and their replies are not kept for leer.
  if (palabra != "leer")
    return servicio_sensores::responder(palabra, deteccion_, fuente_);
  const auto ahora = ahora_();
  if (momento_ && ahora - *momento_ < reuso_)
    return ultima_;
  ultima_ = servicio_sensores::responder(palabra, deteccion_, fuente_);
  // The stamp is the time taken before the reading, so a slow reading counts towards the reply's
  // age.
  momento_ = ahora;
  return ultima_;
}

// --- FuenteDriver -------------------------------------------------------------------------------------

FuenteDriver::FuenteDriver(std::filesystem::path carpeta, std::function<Procesador()> procesador)
    : carpeta_(std::move(carpeta)), procesador_(std::move(procesador)) {}

Procesador FuenteDriver::procesador() {
  return procesador_();
}

bool FuenteDriver::driver_presente() {
  struct stat st;
  return ::stat((carpeta_ / "smn").c_str(), &st) == 0;
}

// A read takes two steps on one descriptor: the address is written as four little-endian bytes,
// then, back at offset 0, the value is read into the same buffer. The conditions run left to
// right, so any failure skips the later steps.
std::optional<std::uint32_t> FuenteDriver::leer_smn(std::uint32_t direccion) {
  const Descriptor smn(::open((carpeta_ / "smn").c_str(), O_RDWR | O_CLOEXEC));
  char b[4];
  for (int i = 0; i < 4; ++i)
    b[i] = static_cast<char>(direccion >> (8 * i));
  if (!smn.valido() || !escribir_todo(smn.fd(), std::string_view(b, sizeof b)) || ::lseek(smn.fd(), 0, SEEK_SET) != 0 ||
      !leer_exacto(smn.fd(), b, sizeof b))
    return std::nullopt;
  const auto v = le32(std::string_view(b, sizeof b));
  // All ones is treated as a failed read, so callers get no value instead of a huge number.
  if (v == 0xFFFFFFFF)
    return std::nullopt;
  return v;
}

std::optional<std::string> FuenteDriver::leer_archivo(std::string_view nombre) {
  const Descriptor f(::open((carpeta_ / nombre).c_str(), O_RDONLY | O_CLOEXEC));
  if (!f.valido())
    return std::nullopt;
  return leer_hasta_el_final(f.fd(), tamano_maximo_archivo_driver);
}

}  // namespace zidivur::servicio_sensores
