// What the kernel's files and UPower's properties say, turned into battery records; no input or output here.
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "sensores/baterias_internas.h"

namespace zidivur::sensores {
namespace {

struct Palabras {
  std::string_view tipo;
  std::vector<std::string_view> palabras;
};

// Tried in this order when UPower's kind says nothing more precise than "other": a controller's model that
// also names a keyboard ("Pro Controller Keyboard") is a controller.
const std::vector<Palabras>& palabras_por_tipo() {
  static const std::vector<Palabras> lista = {
      {"mando", {"controller", "gamepad", "mando", "dualsense", "dualshock", "xbox", "joy-con", "pro controller"}},
      {"cascos", {"headset",   "headphone", "auricular", "cascos", "buds",        "airpods",  "void",
                  "hs70",      "hs80",      "kraken",    "barracuda", "blackshark", "arctis", "cloud",
                  "wh-",       "wf-",       "earbuds",   "hands-free", "handsfree"}},
      {"teclado", {"keyboard", "teclado", "keys", "blackwidow", "huntsman", "deathstalker", "ornata", "cynosa", "k70",
                   "k100", "apex"}},
      {"raton", {"mouse",     "ratón",     "raton",      "basilisk", "deathadder", "viper",    "naga",
                 "orochi",    "cobra",     "mamba",      "lancehead", "atheris",   "pro click", "mx master",
                 "mx anywhere", "g pro",   "g502",       "g305",     "superlight", "harpoon",  "dark core",
                 "m65"}},
  };
  return lista;
}

std::string tipo_de(std::uint32_t tipo, std::string_view modelo) {
  // UPower's device kinds: 5 mouse, 6 keyboard, 12 gaming input, 17 headset, 19 headphones.
  switch (tipo) {
    case 5: return "raton";
    case 6: return "teclado";
    case 12: return "mando";
    case 17:
    case 19: return "cascos";
    default: break;
  }
  const auto bajo = texto::minusculas(modelo);
  for (const auto& [nombre, palabras] : palabras_por_tipo())
    for (const auto p : palabras)
      if (bajo.find(p) != std::string::npos)
        return std::string(nombre);
  return "otro";
}

}  // namespace

std::optional<std::uint8_t> leer_capacidad(std::string_view texto) {
  if (texto.starts_with('+'))
    texto.remove_prefix(1);
  std::uint8_t valor = 0;
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (texto.empty() || error != std::errc{} || fin != texto.data() + texto.size())
    return std::nullopt;
  return valor;
}

std::optional<Bateria> bateria_upower(const PropiedadesUpower& p) {
  // Kinds 0 to 3 are an unknown device, line power, the system's battery and a UPS: none is a wireless
  // device, and neither is anything that powers the system.
  if (!p.tipo || *p.tipo <= 3 || p.alimenta || !p.presente)
    return std::nullopt;
  Bateria b;
  const auto recortado = texto::recortar(p.modelo);
  const std::string modelo = recortado.empty() ? "?" : std::string(recortado);
  b.nombre = modelo;
  b.tipo = tipo_de(*p.tipo, modelo);
  const auto serie = texto::recortar(p.serie);
  b.id = "upower:" + texto::minusculas(serie.empty() ? modelo : modelo + " " + std::string(serie));
  // The range is checked before rounding: 100.4 is not a level, 99.5 is 100.
  if (p.porcentaje >= 0 && p.porcentaje <= 100)
    b.nivel = static_cast<std::uint8_t>(std::round(p.porcentaje));
  b.cargando = p.estado == 1 || p.estado == 5;  // charging, pending charge
  return b;
}

std::string nombre_dispositivo_bateria(const std::vector<hud::Pila>& pilas, const Bateria& b) {
  for (const auto& p : pilas) {
    if (p.id != b.id)
      continue;
    if (const auto propio = texto::recortar(p.nombre); !propio.empty())
      return std::string(propio);
    break;
  }
  if (b.tipo == "raton")
    return std::string(tr("Ratón"));
  if (b.tipo == "mando")
    return std::string(tr("Mando"));
  if (b.tipo == "cascos")
    return std::string(tr("Cascos"));
  if (b.tipo == "teclado")
    return std::string(tr("Teclado"));
  return std::string(texto::cortar(b.nombre, 12));
}

}  // namespace zidivur::sensores
