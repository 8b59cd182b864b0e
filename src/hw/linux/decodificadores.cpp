/*
 * Decodes raw identification data into display text by fixed offsets and list lookups, keeping no
 * state between calls. The GPU lookup tries the AMD list, falls back to the PCI list, then
 * shortens the text it found and prefixes the vendor. The EDID reader gathers descriptor positions
 * from the base block and its extensions first, then walks them once for timings and the name, so
 * base descriptors take precedence. The SPD reader checks the part number before it looks up the
 * maker. Each reader tests the length before it touches a fixed offset.
 */
#include "hw/linux/decodificadores.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "hw/linux/ayudas.h"
#include "hw/linux/lineas.h"
#include "nucleo/texto.h"

namespace zidivur::hw {
namespace {

// The first matching line wins. Ids are compared as numbers, so "0C" and "c" are the same
// revision. An empty result, even from a matching line, sends the caller on to the PCI list.
std::string buscar_en_lista_amd(std::uint32_t dispositivo, std::uint32_t revision, std::string_view lista) {
  // Ids are hexadecimal, one leading "+" allowed, 32 bits at most.
  for (const auto linea : lineas::partir(lista, true)) {
    const auto campos = campos_linea_ids(linea);
    if (campos.size() < 3 || campos[0].empty() || campos[1].empty())
      continue;
    const auto d = lineas::hex<std::uint32_t>(campos[0]);
    const auto v = lineas::hex<std::uint32_t>(campos[1]);
    if (d && v && *d == dispositivo && *v == revision)
      return std::string(campos[2]);
  }
  return {};
}

// The device line's text in the vendor's block of pci.ids; the block ends at the first line that is neither
// a comment nor indented (an empty line too).
std::string buscar_en_lista_pci(std::uint32_t vendedor, std::uint32_t dispositivo, std::string_view lista) {
  // PCI ids are 16 bits: no line of the list begins with a longer one.
  if (vendedor > 0xffff || dispositivo > 0xffff)
    return {};
  // Both keys end in two spaces, as the list writes them. The device key has a single tab, so
  // subsystem lines, which start with two, cannot match it.
  const auto clave_vendedor = fmt::format("{:04x}  ", vendedor);
  const auto clave_dispositivo = fmt::format("\t{:04x}  ", dispositivo);
  bool en_bloque = false;
  for (const auto linea : lineas::partir(lista, true)) {
    if (!en_bloque) {
      en_bloque = linea.starts_with(clave_vendedor);
      continue;
    }
    // Leaving at the block's end keeps the same device id under another vendor from being
    // returned. The empty test must come first, since front() needs a character.
    if (linea.empty() || !(linea.front() == '#' || linea.front() == '\t'))
      return {};
    if (linea.starts_with(clave_dispositivo))
      return std::string(texto::recortar(linea.substr(clave_dispositivo.size())));
  }
  return {};
}

std::string_view palabra_de_vendedor(std::uint32_t vendedor) {
  switch (vendedor) {
    case 0x8086:
      return "Intel";
    case 0x10de:
      return "NVIDIA";
    case 0x1002:
      return "AMD";
    default:
      return {};
  }
}

// Takes each byte as one code point and writes it as UTF-8: 0xE9 becomes the two bytes of "é".
// Without the cast a signed char above 0x7F would turn into a huge code point.
std::string latin1(std::string_view bytes) {
  std::string r;
  for (const char c : bytes)
    texto::anadir_utf8(r, static_cast<unsigned char>(c));
  return r;
}

struct Fabricante {
  std::uint8_t banco;
  std::uint8_t codigo;
  std::string_view nombre;
};
constexpr std::array<Fabricante, 9> fabricantes_memoria = {{{0, 0x2C, "Micron"},
                                                            {0, 0xAD, "SK hynix"},
                                                            {0, 0xCE, "Samsung"},
                                                            {1, 0x98, "Kingston"},
                                                            {2, 0x9E, "Corsair"},
                                                            {4, 0xCB, "ADATA"},
                                                            {4, 0xCD, "G.Skill"},
                                                            {4, 0xEF, "TeamGroup"},
                                                            {5, 0x9B, "Crucial"}}};

// The cast stops sign extension, so 0xFF reads as 255. There is no bounds check here: callers must
// have tested the length.
std::uint32_t byte(std::string_view b, std::size_t i) {
  return static_cast<unsigned char>(b[i]);
}

}  // namespace

std::string buscar_nombre_gpu(std::uint32_t vendedor, std::uint32_t dispositivo, std::uint32_t revision,
                              std::string_view lista_amd, std::string_view lista_pci) {
  if (vendedor == 0x1002)
    if (auto nombre = buscar_en_lista_amd(dispositivo, revision, lista_amd); !nombre.empty())
      return nombre;
  const auto linea = buscar_en_lista_pci(vendedor, dispositivo, lista_pci);
  std::string_view nombre = linea;
  // "Navi 21 [Radeon RX 6800/6800 XT]" becomes "Radeon RX 6800" here, and "AMD Radeon RX 6800"
  // below. The last "[" counts, and text without a closed bracket is kept whole. The view points
  // into `linea`, which must outlive it.
  if (const auto abre = nombre.rfind('['); abre != std::string_view::npos) {
    const auto cierra = nombre.find(']', abre);
    if (cierra != std::string_view::npos)
      nombre = nombre.substr(abre + 1, cierra - abre - 1);
  }
  nombre = texto::recortar(nombre.substr(0, nombre.find('/')));
  std::string r(nombre);
  const auto palabra = palabra_de_vendedor(vendedor);
  if (!r.empty() && !palabra.empty() &&
      texto::minusculas(r).find(texto::minusculas(palabra)) == std::string::npos)
    r = std::string(palabra) + " " + r;
  return r;
}

std::optional<Edid> leer_edid(std::string_view b) {
  static constexpr std::array<unsigned char, 8> cabecera = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  // The length test also covers the fixed reads below: the last base descriptor starts at 108 and
  // ends at 125.
  if (b.size() < 128 || !std::equal(cabecera.begin(), cabecera.end(), b.begin(),
                                    [](unsigned char a, char c) { return a == static_cast<unsigned char>(c); }))
    return std::nullopt;
  Edid e;
  // Three letters of five bits, 1 standing for "A", high byte first: 0x10AC holds 4, 5 and 12,
  // which gives "DEL".
  const auto letras = byte(b, 8) << 8 | byte(b, 9);
  for (const int desplazamiento : {10, 5, 0})
    e.fabricante += static_cast<char>(((letras >> desplazamiento) & 31) + 64);
  e.producto = fmt::format("{}{:04X}", e.fabricante, byte(b, 10) | byte(b, 11) << 8);
  e.ancho_cm = byte(b, 21);
  e.alto_cm = byte(b, 22);

  std::vector<std::size_t> descriptores = {54, 72, 90, 108};
  for (std::size_t bloque = 128; bloque + 128 <= b.size(); bloque += 128) {
    // Byte 2 is where the block's timing descriptors start. With 4 they lie at 4, 22, 40, 58, 76
    // and 94; a further one at 112 would run past the block.
    const auto d = byte(b, bloque + 2);
    if (byte(b, bloque) != 2 || d < 4 || d > 126)
      continue;
    for (std::size_t inicio = d; inicio + 17 <= 127; inicio += 18)
      descriptores.push_back(bloque + inicio);
  }

  struct Tiempo {
    std::uint32_t ancho, alto;
    double hz;
  };
  std::vector<Tiempo> tiempos;
  for (const auto p : descriptores) {
    const auto reloj = byte(b, p) | byte(b, p + 1) << 8;
    // A pixel clock of zero marks a descriptor that holds something other than a timing, such as
    // the name (tag 0xFC). Zero padding has neither and is passed over.
    if (reloj != 0) {
      const auto ha = (byte(b, p + 4) >> 4) * 256 + byte(b, p + 2);
      const auto hb = (byte(b, p + 4) & 15) * 256 + byte(b, p + 3);
      const auto va = (byte(b, p + 7) >> 4) * 256 + byte(b, p + 5);
      const auto vb = (byte(b, p + 7) & 15) * 256 + byte(b, p + 6);
      // Besides dropping useless sizes, this keeps the divisor below from being zero.
      if (ha == 0 || va == 0)
        continue;
      // The clock counts units of 10 kHz, and the divisor is the whole frame with blanking: 14850
      // over 2200 x 1125 gives 60 Hz.
      tiempos.push_back({ha, va, reloj * 10000.0 / (static_cast<double>(ha + hb) * (va + vb))});
    } else if (byte(b, p + 3) == 0xFC && e.nombre.empty()) {
      auto texto_nombre = b.substr(p + 5, 13);
      texto_nombre = texto_nombre.substr(0, texto_nombre.find('\x0a'));
      e.nombre = std::string(texto::recortar(latin1(texto_nombre)));
    }
  }
  // The native mode is the first timing's size at the highest rate any timing gives it.
  if (!tiempos.empty()) {
    const auto& primero = tiempos.front();
    double mayor_hz = 0;
    for (const auto& t : tiempos)
      if (t.ancho == primero.ancho && t.alto == primero.alto)
        mayor_hz = std::max(mayor_hz, t.hz);
    e.modo = fmt::format("{}x{}@{}", primero.ancho, primero.alto, static_cast<std::uint64_t>(std::round(mayor_hz)));
  }
  return e;
}

ModuloSpd leer_spd_ddr5(std::string_view b) {
  if (b.size() < 551)
    return {};
  // The top bit is parity and not part of the bank: 0x80 gives bank 0, which with code 0xCE is
  // Samsung.
  const auto banco = byte(b, 512) & 0x7F;
  const auto codigo = byte(b, 513);
  auto parte = b.substr(521, 30);
  parte = parte.substr(0, parte.find('\0'));
  auto modelo = std::string(texto::recortar(latin1(parte)));
  // Bytes above 0x7F have become multi-byte UTF-8 by now and fail this test, so a field filled
  // with 0xFF yields no module.
  if (modelo.empty() || std::any_of(modelo.begin(), modelo.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 32 || u > 126;
      }))
    return {};
  ModuloSpd m;
  for (const auto& f : fabricantes_memoria)
    if (f.banco == banco && f.codigo == codigo)
      m.marca = f.nombre;
  m.modelo = std::move(modelo);
  return m;
}

}  // namespace zidivur::hw
