/*
 * Builds an Hw record from the JSON document that detectar_hw_linux returns. detectar_hw_de first
 * requires a processor name, then passes the one record through a series of functions that read
 * parts of the document and fill in fields; a missing network section or module list does not fail
 * the whole. The public cleaning functions turn raw model, date and maker texts into short display
 * forms and depend on nothing but their argument.
 */
#include "hw/deteccion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "hw/documento.h"
#include "hw/entrada.h"
#include "hw/graficas.h"
#include "hw/linux/ayudas.h"
#include "hw/linux/sonda.h"
#include "hw/pantallas.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::hw {
namespace {

using documento::contar;
using documento::lista_de;
using documento::miembro;
using documento::texto;

const json::Valor vacio;

const json::Valor& objeto_o_vacio(const json::Valor* v) {
  return v ? *v : vacio;
}

// The search resumes after the inserted text, so a replacement containing que is not matched
// again. que must not be empty: an empty text is found at every position.
std::string reemplazar_todo(std::string s, std::string_view que, std::string_view por) {
  for (auto pos = s.find(que); pos != std::string::npos; pos = s.find(que, pos + por.size()))
    s.replace(pos, que.size(), por);
  return s;
}

std::string cortar_en(std::string s, std::string_view marca) {
  if (const auto pos = s.find(marca); pos != std::string::npos)
    s.erase(pos);
  return s;
}

std::string mayusculas_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return s;
}

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  return mayusculas_ascii(std::string(a)) == mayusculas_ascii(std::string(b));
}

// Stops at 4294967295 instead of wrapping: the test subtracts b from the maximum, since a + b
// could already have wrapped.
std::uint32_t sumar(std::uint32_t a, std::uint32_t b) {
  return a > std::numeric_limits<std::uint32_t>::max() - b ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

// A real converted like a count value.
std::uint32_t a_cuenta(double d) {
  const json::Valor v = d;
  return contar(&v);
}

void procesador(const json::Valor& doc, Hw& hw) {
  const auto& cpu = objeto_o_vacio(miembro(doc, "cpu"));
  hw.cpu_modelo = limpiar_modelo_cpu(texto(cpu, "nombre"));
  hw.cpu_marca = texto(cpu, "marca");
  if (hw.cpu_marca == "GenuineIntel")
    hw.cpu_marca = "Intel";
  else if (hw.cpu_marca == "AuthenticAMD")
    hw.cpu_marca = "AMD";
  hw.cpu_nucleos = contar(cpu, "nucleos");
  hw.cpu_hilos = contar(cpu, "hilos");
}

std::string tipo_de_codigo(std::uint32_t codigo) {
  switch (codigo) {
    case 24: return "DDR3";
    case 26: return "DDR4";
    case 29: return "LPDDR3";
    case 30: return "LPDDR4";
    case 34: return "DDR5";
    case 35:
    case 36: return "LPDDR5";
    default: return {};
  }
}

// The total is the sum of the modules' sizes, 16 and 16 giving 32. Only when that comes to 0 is
// ram_kb used, divided by 1048576 and rounded: 32768000 becomes 31.25, then 31.
void memoria(const json::Valor& doc, Hw& hw) {
  const auto modulos = lista_de(miembro(doc, "ram"));
  hw.ram_modulos = static_cast<std::uint32_t>(std::min<std::size_t>(modulos.size(), 4294967295u));
  double suma = 0;
  for (const auto* m : modulos)
    if (const auto* gb = miembro(*m, "gb"); gb && gb->is_number())
      suma += gb->get<double>();
  hw.ram_gb = a_cuenta(suma);
  if (hw.ram_gb == 0)
    if (const auto* kb = miembro(doc, "ram_kb"); kb && kb->is_number())
      hw.ram_gb = a_cuenta(std::round(kb->get<double>() / 1048576.0));
  // The total above is still filled without a module list; everything below needs at least one
  // module, front() included.
  if (modulos.empty())
    return;

  for (const auto* m : modulos) {
    const auto* mts = miembro(*m, "mts");
    const bool con_mts = mts && mts->is_number() && mts->get<double>() > 0;
    const auto velocidad = con_mts ? contar(mts) : contar(*m, "max");
    // The slowest known speed wins: 6000 and 5600 give 5600. 0 means unknown and never takes the
    // place of a real speed.
    if (velocidad != 0 && (hw.ram_mts == 0 || velocidad < hw.ram_mts))
      hw.ram_mts = velocidad;
  }
  const auto& primero = *modulos.front();
  if (const auto* tipo = miembro(primero, "tipo"); tipo && tipo->is_number())
    hw.ram_tipo = tipo_de_codigo(contar(tipo));
  // No usable type code, so the speed decides: 5600 gives DDR5, 3200 DDR4, 1600 DDR3, and 0 leaves
  // it empty.
  if (hw.ram_tipo.empty())
    hw.ram_tipo = hw.ram_mts >= 4800 ? "DDR5" : hw.ram_mts >= 2133 ? "DDR4" : hw.ram_mts >= 1 ? "DDR3" : "";
  hw.ram_marca = texto(primero, "marca");
  hw.ram_modelo = texto(primero, "modelo");
  // Upper case and a set reduce equal part numbers to one, so two identical modules are not
  // reported as mixed, and the latency is asked once per model.
  std::set<std::string> distintos;
  for (const auto* m : modulos)
    distintos.insert(texto::mayusculas(texto(*m, "modelo")));
  hw.ram_mezclada = distintos.size() >= 2;
  const std::vector<std::string> partes(distintos.begin(), distintos.end());
  bool falta = false;
  const auto latencias = latencia_de_modulos(partes, falta);
  // With several models the highest latency is kept. If falta is set or the list is empty, ram_cl
  // stays at its initial value; max_element needs an element to point at.
  if (!falta && !latencias.empty())
    hw.ram_cl = *std::max_element(latencias.begin(), latencias.end());
}

void sistema_operativo(const json::Valor& doc, Hw& hw) {
  hw.so = reemplazar_todo(texto(doc, "so"), "Microsoft ", "");
  hw.sistema = texto(doc, "sistema");
  // A build stored as a number is written out as text, so 22631 and "22631" end up equal.
  if (const auto* build = miembro(doc, "build"))
    hw.so_build = build->is_string() ? build->get<std::string>() : json::compacto(*build);
}

void discos(const json::Valor& doc, Hw& hw) {
  for (const auto* d : lista_de(miembro(doc, "discos"))) {
    const auto gb = contar(*d, "gb");
    std::string tipo;
    // The bus is looked at before the medium, so an NVMe drive whose medium says SSD counts as
    // NVMe. A disk that matches neither is skipped altogether: not counted and not listed.
    if (igual_sin_mayusculas(texto(*d, "bus"), "NVMe"))
      tipo = "NVMe";
    else if (const auto medio = texto(*d, "medio"); igual_sin_mayusculas(medio, "SSD"))
      tipo = "SSD";
    else if (igual_sin_mayusculas(medio, "HDD"))
      tipo = "HDD";
    else
      continue;
    auto& n = tipo == "NVMe" ? hw.nvme_n : tipo == "SSD" ? hw.ssd_n : hw.hdd_n;
    auto& total = tipo == "NVMe" ? hw.nvme_gb : tipo == "SSD" ? hw.ssd_gb : hw.hdd_gb;
    n = sumar(n, 1);
    total = sumar(total, gb);
    hw.discos.push_back({tipo, limpiar_modelo_disco(texto(*d, "modelo")), gb});
  }
}

// Evidence is tried in order: tipo 2 or a Steam Deck settles it, then a listed chassis code, and
// last a battery, which counts only when tipo is neither 1 nor 3. So tipo 1 with a battery is not
// portable, unless its chassis is listed.
void tipo_de_equipo(const json::Valor& doc, Hw& hw) {
  const auto fabricante = texto::minusculas(texto(doc, "fabricante"));
  const auto modelo = texto::minusculas(texto(doc, "modelo"));
  hw.steam_deck = fabricante.find("valve") != std::string::npos &&
                  (modelo.find("jupiter") != std::string::npos || modelo.find("galileo") != std::string::npos);
  const auto tipo = contar(doc, "tipo");
  const auto* bateria = miembro(doc, "bateria");
  const bool con_bateria = bateria && bateria->is_number() && bateria->get<double>() > 0;
  if (tipo == 2 || hw.steam_deck) {
    hw.portatil = true;
    return;
  }
  static constexpr std::array<std::uint64_t, 7> portatiles = {8, 9, 10, 14, 30, 31, 32};
  for (const auto* c : lista_de(miembro(doc, "chasis"))) {
    // Negative and fractional values are passed over before the conversion to unsigned, which
    // would wrap a -1 into a huge code.
    const bool entero_positivo = c->is_number_unsigned() || (c->is_number_integer() && c->get<std::int64_t>() >= 0);
    if (entero_positivo && std::find(portatiles.begin(), portatiles.end(), c->get<std::uint64_t>()) != portatiles.end()) {
      hw.portatil = true;
      return;
    }
  }
  hw.portatil = con_bateria && tipo != 1 && tipo != 3;
}

void pais_memoria_red(const json::Valor& doc, Hw& hw) {
  hw.pais = texto::mayusculas(texto(doc, "pais"));
  // Divided by 1024 and rounded to one decimal: 5000 gives 4.88, then 4.9.
  if (const auto* p = miembro(doc, "paginacion"); p && p->is_number())
    hw.memoria_virtual_gb = static_cast<float>(std::round(p->get<double>() / 1024.0 * 10.0) / 10.0);
  if (const auto* a = miembro(doc, "paginacion_auto"); a && a->is_boolean())
    hw.memoria_virtual_auto = a->get<bool>();
  const auto* red = miembro(doc, "red");
  if (!red || !red->is_object())
    return;
  const auto medio = texto::minusculas(texto(*red, "medio"));
  hw.red_tipo = medio.find("802.11") != std::string::npos || medio.find("wireless") != std::string::npos ? "Wi-Fi"
                : medio.find("802.3") != std::string::npos                                                  ? "Ethernet"
                                                                                                            : "Otra";
  hw.red_enlace_mbps = contar(*red, "enlace");
}

void placa_y_firmware(const json::Valor& doc, Hw& hw) {
  const auto& placa = objeto_o_vacio(miembro(doc, "placa"));
  const auto& bios = objeto_o_vacio(miembro(doc, "bios"));
  hw.placa_marca = marca_placa(dmi_valido(texto(placa, "marca")));
  hw.placa_modelo = hw.placa_marca.empty() ? std::string() : dmi_valido(texto(placa, "modelo"));
  hw.bios_version = dmi_valido(texto(bios, "version"));
  hw.bios_fecha = fecha_bios(texto(bios, "fecha"));
}

}  // namespace

// Traced: "Intel(R) Core(TM) i7-9700K CPU @ 3.60GHz" loses the marks and " CPU", is cut at " @ "
// and ends as "Intel Core i7-9700K".
std::string limpiar_modelo_cpu(std::string_view nombre) {
  std::string s(nombre);
  for (const std::string_view marca : {"(R)", "(TM)", "(tm)", " CPU"})
    s = reemplazar_todo(std::move(s), marca, "");
  s = cortar_en(std::move(s), " @ ");
  // Goes back to the space before the core count, so "AMD Ryzen 7 5800X 8-Core Processor" becomes
  // "AMD Ryzen 7 5800X". It has to run before " Processor" is removed below, or the text it looks
  // for would be gone.
  if (const auto pos = s.find("-Core Processor"); pos != std::string::npos) {
    const auto espacio = s.rfind(' ', pos);
    s.erase(espacio == std::string::npos ? pos : espacio);
  }
  s = reemplazar_todo(std::move(s), " Processor", "");
  return texto::espacios_simples(s);
}

// Once split into WDC and WDS500G2B0A-00SM50, a name ends as "WD WDS500G2B0A": the part after the
// dash is cut and the maker's word is replaced by its display name. ST1000DM010-2EP102 alone
// becomes "Seagate ST1000DM010", as there the maker is deduced from the prefix and the word stays.
std::string limpiar_modelo_disco(std::string_view modelo) {
  std::string s(modelo);
  std::replace(s.begin(), s.end(), '_', ' ');
  for (const std::string_view corte : {" ATA Device", " SCSI Disk Device", " USB Device"})
    s = cortar_en(std::move(s), corte);
  auto palabras = palabras_modelo_disco(s);
  // Three words or more leave enough to name the disk without "SSD"; with two, dropping it could
  // leave only the maker.
  if (palabras.size() >= 3)
    std::erase_if(palabras, [](const std::string& p) { return igual_sin_mayusculas(p, "SSD"); });
  const auto primera = palabras.empty() ? std::string() : mayusculas_ascii(palabras.front());
  // The digit keeps ordinary words out: ST1000 matches ST, STORAGE does not.
  const auto digito_tras = [](std::string_view p, std::string_view prefijo) {
    return p.size() > prefijo.size() && p.starts_with(prefijo) && p[prefijo.size()] >= '0' &&
           p[prefijo.size()] <= '9';
  };
  for (auto& p : palabras) {
    const auto alta = mayusculas_ascii(p);
    if (alta.starts_with("WD") || digito_tras(alta, "ST"))
      p = cortar_en(std::move(p), "-");
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> exactas = {{{"WD", "WD"},
                                                                                             {"WDC", "WD"},
                                                                                             {"INTEL", "Intel"},
                                                                                             {"KIOXIA", "Kioxia"},
                                                                                             {"MICRON", "Micron"},
                                                                                             {"SAMSUNG", "Samsung"},
                                                                                             {"TOSHIBA", "Toshiba"},
                                                                                             {"CRUCIAL", "Crucial"},
                                                                                             {"SEAGATE", "Seagate"},
                                                                                             {"KINGSTON", "Kingston"}}};
  std::string marca;
  if (!palabras.empty()) {
    // Whole words are tried before prefixes: WDC also starts with WD, and by the prefix rule it
    // would stay in the name as "WD WDC".
    if (const auto it = std::find_if(exactas.begin(), exactas.end(), [&](const auto& e) { return e.first == primera; });
        it != exactas.end()) {
      marca = it->second;
      palabras.erase(palabras.begin());
    } else if (primera.starts_with("WD")) {
      marca = "WD";
    } else if (digito_tras(primera, "ST")) {
      marca = "Seagate";
    } else if (digito_tras(primera, "CT")) {
      marca = "Crucial";
    } else if (primera.starts_with("MZ")) {
      marca = "Samsung";
    } else if (primera.starts_with("HFM") || primera.starts_with("HFS")) {
      marca = "SK hynix";
    } else if (primera.starts_with("SA400") || primera.starts_with("SNV") || primera.starts_with("SKC")) {
      marca = "Kingston";
    }
  }
  std::string r = marca;
  for (const auto& p : palabras)
    r += (r.empty() ? "" : " ") + p;
  return std::string(texto::cortar(r, 60));
}

// Accepts eight leading digits, year first, or month/day/year with exactly two slashes: 20230415
// and 4/15/2023 both give 2023-04-15. Another shape gives an empty text.
std::string fecha_bios(std::string_view fecha) {
  if (fecha.size() >= 8 && std::all_of(fecha.begin(), fecha.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(fecha.substr(0, 4)) + "-" + std::string(fecha.substr(4, 2)) + "-" + std::string(fecha.substr(6, 2));
  const auto primera = fecha.find('/');
  const auto segunda = primera == std::string_view::npos ? primera : fecha.find('/', primera + 1);
  if (segunda == std::string_view::npos || fecha.find('/', segunda + 1) != std::string_view::npos)
    return {};
  const auto mes = fecha.substr(0, primera);
  const auto dia = fecha.substr(primera + 1, segunda - primera - 1);
  const auto anno = fecha.substr(segunda + 1);
  if (texto::longitud(mes) > 2 || texto::longitud(dia) > 2 || texto::longitud(anno) != 4)
    return {};
  const auto dos = [](std::string_view p) { return std::string(2 - std::min<std::size_t>(2, texto::longitud(p)), '0') + std::string(p); };
  return std::string(anno) + "-" + dos(mes) + "-" + dos(dia);
}

// The first key that the lower-case maker begins with wins: "ASUSTeK COMPUTER INC." gives "ASUS".
// Unlisted makers come back unchanged and an empty one stays empty, which placa_y_firmware relies
// on to drop the model.
std::string marca_placa(std::string_view marca) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 31> tabla = {{
      {"asustek", "ASUS"},       {"asus", "ASUS"},         {"micro-star", "MSI"},    {"msi", "MSI"},
      {"gigabyte", "Gigabyte"},  {"asrock", "ASRock"},     {"biostar", "Biostar"},   {"evga", "EVGA"},
      {"nzxt", "NZXT"},          {"supermicro", "Supermicro"}, {"colorful", "Colorful"}, {"maxsun", "Maxsun"},
      {"dell", "Dell"},          {"hewlett", "HP"},        {"hp", "HP"},             {"lenovo", "Lenovo"},
      {"acer", "Acer"},          {"intel", "Intel"},       {"valve", "Valve"},       {"razer", "Razer"},
      {"microsoft", "Microsoft"}, {"samsung", "Samsung"},  {"huawei", "Huawei"},     {"xiaomi", "Xiaomi"},
      {"tongfang", "Tongfang"},  {"clevo", "Clevo"},       {"medion", "Medion"},     {"framework", "Framework"},
      {"apple", "Apple"},        {"toshiba", "Toshiba"},   {"fujitsu", "Fujitsu"},
  }};
  const auto bajo = texto::minusculas(marca);
  for (const auto& [clave, nombre] : tabla)
    if (bajo.starts_with(clave))
      return std::string(nombre);
  return std::string(marca);
}

std::optional<Hw> detectar_hw_de(const json::Valor& doc, std::uint64_t fecha) {
  return detectar_hw_de(doc, fecha, limite_potencia_nvidia);
}

std::optional<Hw> detectar_hw_de(const json::Valor& doc, std::uint64_t fecha, const LectorPotencia& potencia) {
  // Without a non-empty processor name no record is made, whatever else the document holds.
  const auto* cpu = miembro(doc, "cpu");
  const auto* nombre = cpu ? miembro(*cpu, "nombre") : nullptr;
  if (!nombre || !nombre->is_string() || nombre->get_ref<const std::string&>().empty())
    return std::nullopt;
  Hw hw;
  hw.fecha = fecha;
  procesador(doc, hw);
  detectar_graficas(doc, hw, potencia);
  memoria(doc, hw);
  sistema_operativo(doc, hw);
  discos(doc, hw);
  tipo_de_equipo(doc, hw);
  detectar_pantallas(doc, hw);
  pais_memoria_red(doc, hw);
  placa_y_firmware(doc, hw);
  detectar_entrada(doc, hw);
  // Built from hw.monitores, so it has to run after the functions that fill the record.
  hw.pantallas = texto_pantallas(hw.monitores);
  return hw;
}

std::optional<Hw> detectar_hw() {
  const auto doc = detectar_hw_linux();
  // A clock before 1970 gives 0; cast directly, a negative value would become a huge date.
  return detectar_hw_de(doc, static_cast<std::uint64_t>(std::max<std::int64_t>(0, reloj::unix_segundos())));
}

}  // namespace zidivur::hw
