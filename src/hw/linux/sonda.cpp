/*
 * Gathers facts about the machine from /proc, /sys, /etc, the name lists and the environment into
 * one JSON document. The entry point first creates every key with an empty value, then runs one
 * step per source, and each step overwrites or appends to its own keys. Steps share nothing but
 * the document, except that the installed memory size must be known before the modules are listed.
 * Reading is kept apart from parsing: the public functions take text already read, and the
 * decoders for graphics names, EDID and SPD take bytes. A failed read becomes an empty or zero
 * value on the spot, so no step stops the ones after it.
 */
#include "hw/linux/sonda.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "hw/linux/ayudas.h"
#include "hw/linux/decodificadores.h"
#include "hw/linux/lineas.h"
#include "nucleo/ajenos.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "sensores/linux/archivos.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using sensores::leer_archivo_numero;
using sensores::leer_archivo_texto;
using sensores::leer_hex;

// Must stay in ascending order: gb_instalados takes the first size that is large enough.
constexpr std::array<std::uint64_t, 21> tamanos_memoria = {2,   3,   4,   6,   8,   12,  16,   24,   32,   48,  64,
                                                           96,  128, 192, 256, 384, 512, 768, 1024, 1536, 2048};
// Compared as name prefixes, so "loop" covers "loop0". Device-mapper volumes ("dm-") sit on top of
// other block devices and would count the same storage twice.
constexpr std::array<std::string_view, 8> bloques_fuera = {"loop", "ram", "zram", "dm-", "sr", "md", "fd", "nbd"};
// Decimal gigabytes, compared after rounding, so a disk of 15.6 GB still passes as 16.
constexpr std::uint64_t disco_minimo_gb = 16;
// /proc/cpuinfo holds about 1.5 KiB per processor; a machine with thousands still fits.
constexpr std::size_t limite_cpuinfo = std::size_t{16} << 20;
constexpr std::size_t limite_texto_sistema = std::size_t{1} << 20;

using lineas::palabras;

std::string texto_o_vacio(const fs::path& ruta) {
  return leer_archivo_texto(ruta).value_or("");
}

// A whole number of bytes from a real: 0 when negative or not a number, the largest value above it.
std::uint64_t entero_saturado(double v) {
  // Written as a negation so that NaN, for which every ordering comparison is false, ends here
  // too.
  if (!(v > 0))
    return 0;
  // The limit is 2 to the 64th, the first real that no longer fits. Converting it or anything
  // larger to the integer type would be undefined behaviour.
  if (v >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

json::Valor objeto(std::initializer_list<std::pair<const char*, json::Valor>> miembros) {
  json::Valor o = json::Valor::object();
  for (const auto& [k, v] : miembros)
    o[k] = v;
  return o;
}

void graficas(json::Valor& doc) {
  const auto lista_amd = leer_primero({raices::usr() / "share/libdrm/amdgpu.ids"});
  const auto lista_pci = leer_primero({raices::usr() / "share/hwdata/pci.ids", raices::usr() / "share/misc/pci.ids",
                                       raices::usr() / "share/pci.ids"});
  // Both keys already exist, so taking the second reference inserts nothing that could invalidate
  // the first. The two arrays grow together and name the same card at the same index.
  auto& gpus = doc["gpus"];
  auto& bars = doc["bars"];
  for (const auto& tarjeta : sensores::listar_tarjetas_drm()) {
    const auto hex = [&](const char* archivo) { return leer_hex(tarjeta / archivo).value_or(0); };
    const auto vendedor = hex("vendor"), dispositivo = hex("device"), sub_vendedor = hex("subsystem_vendor"),
               sub_dispositivo = hex("subsystem_device"), revision = hex("revision");
    const auto nombre = buscar_nombre_gpu(vendedor, dispositivo, revision, lista_amd, lista_pci);
    const auto vram = entero_saturado(leer_archivo_numero(tarjeta / "mem_info_vram_total").value_or(0));
    // The subsystem part puts the device before the vendor: device 0x1234 of vendor 0x1043 gives
    // SUBSYS_12341043. Ids that could not be read appear as zeros.
    const auto pnp = fmt::format("PCI\\VEN_{:04X}&DEV_{:04X}&SUBSYS_{:04X}{:04X}&REV_{:02X}", vendedor, dispositivo,
                                 sub_dispositivo, sub_vendedor, revision);
    gpus.push_back(objeto({{"nombre", nombre}, {"vram", vram}, {"pnp", pnp}}));
    std::uint64_t mb = 0;
    const auto recursos = texto_o_vacio(tarjeta / "resource");
    // The pieces are views into `recursos`, so that text must stay a named variable. The first six
    // lines are the card's standard BARs, and the largest size among them is kept.
    const auto ls = lineas::partir(recursos);
    for (std::size_t i = 0; i < ls.size() && i < 6; ++i)
      if (const auto t = tamano_bar_mib(ls[i]))
        mb = std::max(mb, *t);
    bars.push_back(objeto({{"nombre", nombre}, {"mb", mb}}));
  }
}

// Adds one entry per SPD sensor and splits the total evenly, as an integer: 32 GB over two modules
// gives 16 each. The division sits inside the loop, so the count cannot be zero there. A module
// whose EEPROM cannot be read is still listed, with maker and part number empty.
void modulos_memoria(json::Valor& doc, std::uint64_t gb) {
  const auto sensores_spd = sensores::buscar_hwmon_por_nombre({"spd5118"});
  auto& ram = doc["ram"];
  for (const auto& carpeta : sensores_spd) {
    const auto imagen = ajenos::leer_bytes(carpeta / "device/eeprom", limite_spd).value_or("");
    const auto m = leer_spd_ddr5(imagen);
    ram.push_back(objeto({{"gb", gb / sensores_spd.size()},
                          {"mts", 0u},
                          {"max", 0u},
                          {"tipo", 34u},
                          {"marca", m.marca},
                          {"modelo", m.modelo}}));
  }
}

// Batteries of peripherals such as mice report the scope "Device" and are left out. A battery
// without a scope file counts, because a missing value differs from "Device".
std::uint64_t baterias() {
  std::uint64_t n = 0;
  for (const auto& e : sensores::entradas_de(raices::sys() / "class/power_supply"))
    if (leer_archivo_texto(e / "type") == "Battery" && leer_archivo_texto(e / "scope") != "Device")
      ++n;
  return n;
}

// The first variable that is set and not empty decides, even if it names no country: with LC_ALL=C
// the result is empty although LANG may hold es_ES.
std::string pais_del_entorno() {
  for (const char* nombre : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* v = std::getenv(nombre); v && *v)
      return pais_de_locale(v);
  return {};
}

// Writes each readable screen to "monitores" and "tamanos", and to the "pantallas" text if its
// EDID gave a mode. Sorting matters beyond a stable record: no entry is marked as the main screen,
// so detectar_pantallas picks the first one.
void pantallas(json::Valor& doc) {
  auto conectores = conectores_conectados();
  std::sort(conectores.begin(), conectores.end());
  std::string lista;
  for (const auto& conector : conectores) {
    const auto bytes = ajenos::leer_bytes(conector / "edid", limite_edid);
    const auto e = bytes ? leer_edid(*bytes) : std::nullopt;
    if (!e)
      continue;
    const auto nombre_conector = conector.filename().string();
    // The second part, such as DEL4123, is the key by which detectar_pantallas joins the three
    // sources. The first part may differ ("DISPLAY" here, "MONITOR" below), but the product must
    // be the same in both.
    const auto id = "DISPLAY\\" + e->producto + "\\" + nombre_conector;
    doc["monitores"].push_back(objeto({{"id", id}, {"fab", e->fabricante}, {"modelo", e->nombre}}));
    doc["tamanos"].push_back(objeto({{"id", id}, {"ancho", e->ancho_cm}, {"alto", e->alto_cm}}));
    if (!e->modo.empty())
      lista += (lista.empty() ? "" : ",") + e->modo + "|MONITOR\\" + e->producto + "\\" + nombre_conector;
  }
  doc["pantallas"] = lista;
}

// The entry's device lies below a USB controller. The part of the path below the /sys root is looked at, so
// a root elsewhere (a copy of another machine's tree) is judged as that machine's.
bool detras_de_usb(const fs::path& entrada) {
  std::error_code ec;
  // Entries in /sys/block are links, and only the resolved path shows the controllers above the
  // disk, as in ".../usb2/2-1/...". If it cannot be resolved, the disk is treated as internal and
  // stays in the list.
  const auto real = fs::canonical(entrada, ec);
  if (ec)
    return false;
  auto texto_real = real.string();
  if (const auto raiz = fs::canonical(raices::sys(), ec); !ec && texto_real.starts_with(raiz.string()))
    texto_real.erase(0, raiz.string().size());
  return texto_real.find("/usb") != std::string::npos;
}

void discos(json::Valor& doc) {
  auto& discos = doc["discos"];
  // In name order: the folder's own order is its file system's, and the record should not change with it.
  auto entradas = sensores::entradas_de(raices::sys() / "block");
  std::sort(entradas.begin(), entradas.end());
  for (const auto& e : entradas) {
    const auto nombre = e.filename().string();
    if (std::any_of(bloques_fuera.begin(), bloques_fuera.end(), [&](std::string_view p) { return nombre.starts_with(p); }))
      continue;
    if (leer_archivo_numero(e / "removable").value_or(0) > 0)
      continue;
    if (detras_de_usb(e))
      continue;
    // The kernel counts this size in units of 512 bytes whatever the disk's own sector size:
    // 1000215216 units are 512.11 GB, recorded as 512.
    const auto sectores = leer_archivo_numero(e / "size").value_or(0);
    const auto gb = std::round(sectores * 512 / 1e9);
    if (!(gb >= disco_minimo_gb))
      continue;
    // A missing file reads as 0 and therefore as an SSD.
    const bool giratorio = leer_archivo_numero(e / "queue/rotational").value_or(0) > 0;
    discos.push_back(objeto({{"medio", giratorio ? "HDD" : "SSD"},
                             {"bus", nombre.starts_with("nvme") ? "NVMe" : "SATA"},
                             {"gb", gb},
                             {"modelo", texto_o_vacio(e / "device/model")}}));
  }
}

void sistema(json::Valor& doc) {
  const auto dmi = raices::sys() / "class/dmi/id";
  // The value arrives as a real. It must be whole, not negative and below 2 to the 64th before the
  // cast; otherwise the array stays empty.
  if (const auto chasis = leer_archivo_numero(dmi / "chassis_type");
      chasis && *chasis >= 0 && *chasis == std::floor(*chasis) && *chasis < 18446744073709551616.0)
    doc["chasis"].push_back(static_cast<std::uint64_t>(*chasis));
  const auto os_release = ajenos::leer_texto(raices::etc() / "os-release", limite_texto_sistema).value_or("");
  const auto version = texto_o_vacio(raices::proc() / "sys/kernel/osrelease");
  doc["so"] = so_de_os_release(os_release);
  doc["build"] = version;
  doc["sistema"] = sistema_de(os_release, version);
  doc["fabricante"] = texto_o_vacio(dmi / "sys_vendor");
  doc["modelo"] = texto_o_vacio(dmi / "product_name");
  doc["placa"] = objeto({{"marca", texto_o_vacio(dmi / "board_vendor")}, {"modelo", texto_o_vacio(dmi / "board_name")}});
  doc["bios"] = objeto({{"version", texto_o_vacio(dmi / "bios_version")}, {"fecha", texto_o_vacio(dmi / "bios_date")}});
}

// Describes the interface that carries the default route, or gives null without one. Either of two
// entries in the interface's folder marks it as wireless.
json::Valor red() {
  const auto rutas = ajenos::leer_texto(raices::proc() / "net/route", limite_texto_sistema);
  const auto interfaz = rutas ? interfaz_por_defecto(*rutas) : std::nullopt;
  if (!interfaz)
    return nullptr;
  const auto carpeta = raices::sys() / "class/net" / *interfaz;
  std::error_code ec;
  const bool inalambrica = fs::exists(carpeta / "wireless", ec) || fs::exists(carpeta / "phy80211", ec);
  // The kernel may report -1 for an unknown speed, or refuse the read. Both end up as 0.0 in the
  // document.
  const auto velocidad = leer_archivo_numero(carpeta / "speed").value_or(0);
  return objeto({{"medio", inalambrica ? "802.11" : "802.3"}, {"enlace", velocidad > 0 ? velocidad : 0.0}});
}

}  // namespace

CpuLeida cpu_de_cpuinfo(std::string_view texto) {
  CpuLeida c;
  std::string fisico;
  // Core numbers repeat in every socket, hence the pair: two sockets with cores 0 to 7 give 16
  // cores. Threads of one core share a pair and add nothing to the set. The code relies on
  // "physical id" preceding "core id" within a processor's block.
  std::set<std::pair<std::string, std::string>> pares;
  for (const auto linea : lineas::partir(texto)) {
    const auto dos_puntos = linea.find(':');
    const auto clave = texto::recortar(linea.substr(0, dos_puntos));
    const auto valor = dos_puntos == std::string_view::npos ? std::string_view{}
                                                            : texto::recortar(linea.substr(dos_puntos + 1));
    if (clave == "processor")
      ++c.hilos;
    else if (clave == "physical id")
      fisico = std::string(valor);
    else if (clave == "core id")
      pares.emplace(fisico, std::string(valor));
  }
  c.nucleos = pares.empty() ? c.hilos : pares.size();
  c.nombre = campo_cpuinfo(texto, "model name");
  c.marca = campo_cpuinfo(texto, "vendor_id");
  return c;
}

// MemTotal lacks what the kernel and firmware reserve, so it falls short of the modules: 32780000
// kB is 31.26 GiB, which gives 32.
std::uint64_t gb_instalados(std::optional<std::uint64_t> memtotal_kb) {
  const double gib = static_cast<double>(memtotal_kb.value_or(0)) / 1048576.0;
  for (const auto t : tamanos_memoria)
    if (static_cast<double>(t) >= gib)
      return t;
  return static_cast<std::uint64_t>(std::ceil(gib));
}

double paginacion_de_swaps(std::string_view texto) {
  double kb = 0;
  const auto ls = lineas::partir(texto);
  // Starts at 1 to pass over the heading. The third column is the size in KiB, so 4194304 adds
  // 4096 MiB to the result.
  for (std::size_t i = 1; i < ls.size(); ++i) {
    const auto campos = palabras(ls[i]);
    if (campos.size() < 3 || campos[0].starts_with("/dev/zram"))
      continue;
    if (const auto v = sensores::numero_de_texto(campos[2]))
      kb += *v;
  }
  return kb / 1024.0;
}

std::optional<std::string> interfaz_por_defecto(std::string_view texto) {
  const auto ls = lineas::partir(texto);
  for (std::size_t i = 1; i < ls.size(); ++i) {
    const auto campos = palabras(ls[i]);
    // An all-zero destination is the default route. The first such line decides and metrics are
    // not compared; if its name is unusable, later lines are not tried.
    if (campos.size() < 2 || campos[1] != "00000000")
      continue;
    // The name becomes a folder under /sys/class/net: no interface is called "." or ".." or holds a "/".
    if (campos[0] == "." || campos[0] == ".." || campos[0].find('/') != std::string_view::npos)
      return std::nullopt;
    return std::string(campos[0]);
  }
  return std::nullopt;
}

std::string pais_de_locale(std::string_view valor) {
  // The encoding goes first, so "C.UTF-8" leaves "C", which has no "_" and gives an empty country.
  valor = valor.substr(0, valor.find('.'));
  const auto raya = valor.find('_');
  return raya == std::string_view::npos ? std::string() : std::string(valor.substr(raya + 1));
}

std::string so_de_os_release(std::string_view texto) {
  for (const auto linea : lineas::partir(texto)) {
    if (!linea.starts_with("PRETTY_NAME="))
      continue;
    // 12 is the length of "PRETTY_NAME=" and must change with it. A line with an empty value
    // returns empty text; the fallback below is for a missing line.
    auto valor = linea.substr(12);
    while (valor.starts_with('"'))
      valor.remove_prefix(1);
    while (valor.ends_with('"'))
      valor.remove_suffix(1);
    return std::string(valor);
  }
  return "Linux";
}

std::string sistema_de(std::string_view os_release, std::string_view version_nucleo) {
  // Erases every occurrence. The patterns begin with a space, so "Arch Linux" becomes "Arch" while
  // "Linux Mint" keeps its first word.
  auto quitar = [](std::string s, std::string_view que) {
    for (auto pos = s.find(que); pos != std::string::npos; pos = s.find(que, pos))
      s.erase(pos, que.size());
    return s;
  };
  auto nombre = std::string(texto::recortar(quitar(quitar(campo_os_release(os_release, "NAME"), " GNU/Linux"), " Linux")));
  if (nombre.empty())
    nombre = "Linux";
  // The outer trim removes the joining space when there is no version, as rolling distributions
  // may have none.
  auto r = std::string(texto::recortar(nombre + " " + campo_os_release(os_release, "VERSION_ID")));
  const auto numeros = lineas::tramos_de_digitos(version_nucleo);
  if (numeros.size() >= 2)
    r += fmt::format(" / kernel {}.{}", numeros[0], numeros[1]);
  return r;
}

json::Valor detectar_hw_linux() {
  // Every key in the document's order first; the steps then fill them in the order the sources are read.
  json::Valor doc = json::Valor::object();
  // These values are what a reader sees when a source is missing. "tipo" and "paginacion_auto" are
  // not filled by any step below and keep theirs.
  doc["cpu"] = objeto({{"nombre", ""}, {"marca", ""}, {"nucleos", 0u}, {"hilos", 0u}});
  for (const char* clave : {"gpus", "ram", "discos"})
    doc[clave] = json::Valor::array();
  doc["bateria"] = 0u;
  doc["chasis"] = json::Valor::array();
  doc["ram_kb"] = 0u;
  for (const char* clave : {"so", "build", "sistema", "fabricante", "modelo"})
    doc[clave] = "";
  doc["tipo"] = 0u;
  doc["placa"] = objeto({{"marca", ""}, {"modelo", ""}});
  doc["bios"] = objeto({{"version", ""}, {"fecha", ""}});
  doc["pantallas"] = "";
  for (const char* clave : {"bars", "monitores", "tamanos"})
    doc[clave] = json::Valor::array();
  doc["pais"] = "";
  doc["paginacion"] = 0.0;
  doc["paginacion_auto"] = false;
  doc["red"] = nullptr;

  graficas(doc);
  const auto memoria = sensores::leer_meminfo();
  const auto total = memoria.find("MemTotal");
  const auto gb = gb_instalados(total == memoria.end() ? std::nullopt : std::optional(total->second));
  // Derived from the rounded size, not from MemTotal: 32 GB gives 33554432. The comparison comes
  // before the product so that it cannot wrap around.
  doc["ram_kb"] = gb > std::numeric_limits<std::uint64_t>::max() / 1048576 ? std::numeric_limits<std::uint64_t>::max()
                                                                           : gb * 1048576;
  modulos_memoria(doc, gb);
  doc["bateria"] = baterias();
  const auto swaps = ajenos::leer_texto(raices::proc() / "swaps", limite_texto_sistema);
  doc["paginacion"] = swaps ? paginacion_de_swaps(*swaps) : 0.0;
  doc["pais"] = pais_del_entorno();
  pantallas(doc);
  const auto cpuinfo = ajenos::leer_texto(raices::proc() / "cpuinfo", limite_cpuinfo);
  const auto cpu = cpu_de_cpuinfo(cpuinfo.value_or(""));
  doc["cpu"] = objeto({{"nombre", cpu.nombre}, {"marca", cpu.marca}, {"nucleos", cpu.nucleos}, {"hilos", cpu.hilos}});
  discos(doc);
  sistema(doc);
  doc["red"] = red();
  return doc;
}

}  // namespace zidivur::hw
