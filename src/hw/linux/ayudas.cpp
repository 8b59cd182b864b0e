/*
 * Turns raw text from firmware, device ids, part numbers and system files into clean values for
 * the hardware inventory. Most rules follow one path: trim or fold the case, split into words,
 * lines or fields, then keep a piece only if it has the expected shape. What does not fit comes
 * back as an empty text, an empty optional or a missing element. The rules share only constant
 * tables, so they can be called in any order.
 */
#include "hw/linux/ayudas.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "hw/linux/lineas.h"
#include "nucleo/ajenos.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "sensores/linux/archivos.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;

// Compared with the whole lower-cased text, so entries must be lower case. "oem" alone is dropped,
// while a longer name containing it stays.
constexpr std::array<std::string_view, 10> marcadores_dmi = {
    "to be filled", "default string",      "not applicable", "not available", "system product name",
    "system manufacturer", "base board", "none", "n/a", "oem"};

// Searched for anywhere in the lower-cased name, even inside a longer word. The space that ends
// "meta " keeps it from matching "metal".
constexpr std::array<std::string_view, 16> palabras_virtuales = {
    "basic", "remote", "virtual", "parsec", "playcast", "shadowdisplay", "meta ", "citrix", "vmware", "hyper-v",
    "idd", "spacedesk", "displaylink", "indirect display", "skypc", "accessibility display"};

bool es_digito(char c) {
  return c >= '0' && c <= '9';
}

bool es_hex(char c) {
  return es_digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

char mayuscula(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

using lineas::palabras;

}  // namespace

std::string dmi_valido(std::string_view texto) {
  const auto recortado = texto::recortar(texto);
  if (recortado.empty())
    return {};
  const auto bajo = texto::minusculas(recortado);
  // The prefix test covers the endings that vary, such as "to be filled by o.e.m.", which equality
  // with the table would miss.
  if (bajo.starts_with("to be filled") ||
      std::find(marcadores_dmi.begin(), marcadores_dmi.end(), bajo) != marcadores_dmi.end())
    return {};
  return std::string(recortado);
}

bool letra_con_digitos(std::string_view palabra, char letra, std::size_t n) {
  // The size test comes first so that the loop below can index n digits without leaving the word.
  if (palabra.empty() || palabra.front() != letra || palabra.size() < 1 + n)
    return false;
  for (std::size_t i = 1; i <= n; ++i)
    if (!es_digito(palabra[i]))
      return false;
  return palabra.size() == 1 + n || !es_digito(palabra[1 + n]);
}

std::optional<std::uint16_t> hex_tras_marca(std::string_view texto, std::string_view marca) {
  const auto pos = texto.find(marca);
  if (pos == std::string_view::npos)
    return std::nullopt;
  const auto inicio = pos + marca.size();
  auto fin = inicio;
  while (fin < texto.size() && es_hex(texto[fin]))
    ++fin;
  if (fin == inicio)
    return std::nullopt;
  auto digitos = texto.substr(inicio, fin - inicio);
  // Some ids put extra digits before the vendor: "VID&0002046D" gives the run "0002046D", cut to
  // "046D". Four hexadecimal digits also always fit the 16-bit result.
  if (digitos.size() > 4)
    digitos.remove_prefix(digitos.size() - 4);
  std::uint16_t v = 0;
  std::from_chars(digitos.data(), digitos.data() + digitos.size(), v, 16);
  return v;
}

std::optional<std::pair<std::uint16_t, std::uint16_t>> ids_usb(std::string_view texto) {
  // The markers are matched in upper case, so the text is folded once before the searches.
  const auto alto = texto::mayusculas(texto);
  auto vendedor = hex_tras_marca(alto, "VID_");
  if (!vendedor)
    vendedor = hex_tras_marca(alto, "VID&");
  if (!vendedor)
    return std::nullopt;
  auto producto = hex_tras_marca(alto, "PID_");
  if (!producto)
    producto = hex_tras_marca(alto, "PID&");
  if (!producto)
    return std::nullopt;
  return std::pair{*vendedor, *producto};
}

std::vector<std::string> palabras_modelo_disco(std::string_view modelo) {
  std::vector<std::string> r;
  for (const auto palabra : palabras(modelo)) {
    std::string alta(palabra);
    for (auto& c : alta)
      c = mayuscula(c);
    if (alta == "NVME")
      continue;
    // A capacity: digits and dots, then G or T letters, then B letters ("1TB", "960G", "12B").
    std::string_view resto = alta;
    // Suffixes come off in this order, B first and then G or T: "1.92TB" becomes "1.92T" and then
    // "1.92".
    while (resto.ends_with('B'))
      resto.remove_suffix(1);
    while (resto.ends_with('G') || resto.ends_with('T'))
      resto.remove_suffix(1);
    // Something must have been stripped and something must be left, so a bare number such as "970"
    // stays as part of the model, and so does "GB" alone.
    if (resto.size() < alta.size() && !resto.empty() &&
        std::all_of(resto.begin(), resto.end(), [](char c) { return es_digito(c) || c == '.'; }))
      continue;
    if (std::any_of(palabra.begin(), palabra.end(), [](char c) {
          const auto u = static_cast<unsigned char>(c);
          return u < 33 || u > 126;
        }))
      continue;
    r.emplace_back(palabra);
  }
  return r;
}

std::vector<std::string> partes_id_dispositivo(std::string_view id) {
  std::vector<std::string> r;
  while (true) {
    const auto amp = id.find('&');
    // Without another "&", `amp` is npos and this takes the whole remainder, so the last piece is
    // handled before the return. An empty id yields one empty piece.
    const auto parte = id.substr(0, amp);
    if (!parte.starts_with("MI_") && !parte.starts_with("COL"))
      r.emplace_back(parte);
    if (amp == std::string_view::npos)
      return r;
    id.remove_prefix(amp + 1);
  }
}

// `falta` is only ever set to true, so the caller must start it at false.
std::vector<std::uint32_t> latencia_de_modulos(std::span<const std::string> partes, bool& falta) {
  std::vector<std::uint32_t> r;
  for (const auto& parte : partes) {
    const auto alta = texto::mayusculas(parte);
    std::optional<std::uint32_t> cl;
    // Starts at 1 because the character before the "C" decides. In "F4-3600C16D" the "C" follows a
    // 0 and gives 16.
    for (std::size_t i = 1; i < alta.size() && !cl; ++i) {
      const char previo = alta[i - 1];
      if (alta[i] != 'C' || !(es_digito(previo) || previo == 'L' || previo == 'H'))
        continue;
      std::size_t fin = i + 1;
      while (fin < alta.size() && es_digito(alta[fin]))
        ++fin;
      // A run of any other length is not a latency, and the search moves on to the next "C". A
      // value outside the range does the same.
      if (fin - i - 1 != 2)
        continue;
      const auto v = static_cast<std::uint32_t>((alta[i + 1] - '0') * 10 + (alta[i + 2] - '0'));
      if (v >= 9 && v <= 60)
        cl = v;
    }
    if (!cl) {
      falta = true;
      return r;
    }
    r.push_back(*cl);
  }
  return r;
}

std::vector<std::pair<std::string, float>> graficas_reales(const json::Valor& gpus) {
  std::vector<std::pair<std::string, float>> r;
  if (!gpus.is_array())
    return r;
  for (const auto& g : gpus) {
    if (!g.is_object())
      continue;
    std::string nombre;
    if (const auto it = g.find("nombre"); it != g.end() && it->is_string())
      nombre = std::string(texto::recortar(it->get_ref<const std::string&>()));
    float memoria = 0;
    // Bytes to GiB: 8589934592 gives 8. An entry without a numeric "vram" is kept with 0.
    if (const auto it = g.find("vram"); it != g.end() && it->is_number())
      memoria = static_cast<float>(it->get<double>() / 1073741824.0);
    if (nombre.empty())
      continue;
    const auto bajo = texto::minusculas(nombre);
    if (std::any_of(palabras_virtuales.begin(), palabras_virtuales.end(),
                    [&](std::string_view p) { return bajo.find(p) != std::string::npos; }))
      continue;
    r.emplace_back(std::move(nombre), memoria);
  }
  return r;
}

std::string leer_primero(std::initializer_list<fs::path> rutas) {
  // The order of the paths is their priority, and later files are not opened once one reads.
  for (const auto& ruta : rutas)
    if (auto t = ajenos::leer_texto(ruta, limite_lista_nombres))
      return std::move(*t);
  return {};
}

// The fields are views into the line, so its text must outlive them. A line with fewer separators
// gives fewer than n fields, so check the size before indexing.
std::vector<std::string_view> partir_campos(std::string_view linea, char separador, std::size_t n) {
  std::vector<std::string_view> r;
  while (n > 0) {
    // The last allowed field ignores separators: with n = 3, "A, B, C, D" gives "A", "B" and "C,
    // D".
    const auto pos = n == 1 ? std::string_view::npos : linea.find(separador);
    r.push_back(texto::recortar(linea.substr(0, pos)));
    if (pos == std::string_view::npos)
      break;
    linea.remove_prefix(pos + 1);
    --n;
  }
  return r;
}

std::vector<std::string_view> campos_linea_ids(std::string_view linea) {
  return partir_campos(linea, ',', 3);
}

std::optional<std::uint64_t> tamano_bar_mib(std::string_view linea) {
  const auto p = palabras(linea);
  if (p.size() < 2)
    return std::nullopt;
  auto sin_0x = [](std::string_view s) { return s.starts_with("0x") ? s.substr(2) : s; };
  const auto inicio = lineas::hex<std::uint64_t>(sin_0x(p[0]));
  const auto fin = lineas::hex<std::uint64_t>(sin_0x(p[1]));
  // An unused window is listed as zeros, which the test on the start rejects.
  if (!inicio || !fin || *inicio == 0 || *fin <= *inicio)
    return std::nullopt;
  // The end address is inclusive, hence the 1: 0xe0000000 to 0xefffffff is 0x10000000 bytes, or
  // 256 MiB. A window under 1 MiB gives 0.
  return (*fin - *inicio + 1) >> 20;
}

std::string campo_cpuinfo(std::string_view texto, std::string_view clave) {
  for (const auto linea : lineas::partir(texto)) {
    const auto dos_puntos = linea.find(':');
    // Keys are padded before the colon, so they are trimmed before comparing. Only the first colon
    // splits, and later ones stay in the value.
    if (dos_puntos != std::string_view::npos && texto::recortar(linea.substr(0, dos_puntos)) == clave)
      return std::string(texto::recortar(linea.substr(dos_puntos + 1)));
  }
  return {};
}

std::string campo_os_release(std::string_view texto, std::string_view clave) {
  for (const auto linea : lineas::partir(texto)) {
    // Requiring "=" right after the key keeps "VERSION" from matching "VERSION_ID=". The size test
    // guards the index.
    if (!linea.starts_with(clave) || linea.size() <= clave.size() || linea[clave.size()] != '=')
      continue;
    auto valor = texto::recortar(linea.substr(clave.size() + 1));
    while (valor.starts_with('"'))
      valor.remove_prefix(1);
    while (valor.ends_with('"'))
      valor.remove_suffix(1);
    return std::string(valor);
  }
  return {};
}

std::vector<fs::path> conectores_conectados() {
  std::vector<fs::path> r;
  // Compared whole, because "disconnected" also contains "connected".
  for (auto& e : sensores::entradas_de(raices::sys() / "class" / "drm"))
    if (sensores::leer_archivo_texto(e / "status") == "connected")
      r.push_back(std::move(e));
  return r;
}

}  // namespace zidivur::hw
