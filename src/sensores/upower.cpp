// UPower's devices over the system bus: one enumeration, then seven property reads per device.
#include <string>
#include <variant>

#include "plataforma/bus_sistema.h"
#include "sensores/baterias_internas.h"

namespace zidivur::sensores {
namespace {

constexpr const char* servicio_upower = "org.freedesktop.UPower";
constexpr const char* interfaz_dispositivo = "org.freedesktop.UPower.Device";
// A machine pairs a handful of devices; a list longer than this is not one to walk property by property.
constexpr std::size_t maximo_dispositivos = 64;

// One property of type V into `destino`; a property that cannot be read, or has another type, leaves the
// default there. False when UPower did not answer in time.
template <class V, class T>
bool leer(const plataforma::BusSistema& bus, const plataforma::ObjetoBus& objeto, const char* nombre, T& destino) {
  const auto v = bus.propiedad(objeto, interfaz_dispositivo, nombre);
  if (!v)
    return v.error() != plataforma::FalloBus::sin_respuesta;
  if (const auto* valor = std::get_if<V>(&*v))
    destino = *valor;
  return true;
}

// One device, or nothing; `sin_respuesta` is set when UPower stopped answering midway.
std::optional<Bateria> leer_dispositivo_upower(const plataforma::BusSistema& bus, const std::string& ruta,
                                               bool& sin_respuesta) {
  const plataforma::ObjetoBus objeto{servicio_upower, ruta};
  PropiedadesUpower p;
  const bool respondio = leer<std::uint32_t>(bus, objeto, "Type", p.tipo) &&
                         leer<bool>(bus, objeto, "PowerSupply", p.alimenta) &&
                         leer<bool>(bus, objeto, "IsPresent", p.presente) &&
                         leer<std::string>(bus, objeto, "Model", p.modelo) &&
                         leer<std::string>(bus, objeto, "Serial", p.serie) &&
                         leer<double>(bus, objeto, "Percentage", p.porcentaje) &&
                         leer<std::uint32_t>(bus, objeto, "State", p.estado);
  if (!respondio) {
    sin_respuesta = true;
    return std::nullopt;
  }
  return bateria_upower(p);
}

}  // namespace

std::vector<Bateria> baterias_upower(std::chrono::milliseconds plazo) {
  auto bus = plataforma::BusSistema::conectar(plazo);
  if (!bus)
    return {};
  const auto rutas = bus->llamar_rutas({servicio_upower, "/org/freedesktop/UPower"}, "org.freedesktop.UPower",
                                       "EnumerateDevices");
  if (!rutas)
    return {};
  std::vector<Bateria> baterias;
  for (std::size_t i = 0; i < rutas->size() && i < maximo_dispositivos; ++i) {
    bool sin_respuesta = false;
    if (auto b = leer_dispositivo_upower(*bus, (*rutas)[i], sin_respuesta))
      baterias.push_back(std::move(*b));
    if (sin_respuesta)
      break;
  }
  return baterias;
}

}  // namespace zidivur::sensores
