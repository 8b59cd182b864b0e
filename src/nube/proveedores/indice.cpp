// The index's text form. Only nucleo: the fuzz target builds this file alone.
#include "nube/proveedores/indice.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "nucleo/fechas.h"
#include "nucleo/json.h"

namespace zidivur::nube {

// Records in the order their members are written. Reading keeps the zero value of a missing member, skips an
// unknown one and throws on a wrong type or a number out of its type's range.
ZIDIVUR_REGISTRO(Equipo, nombre, visto)
ZIDIVUR_REGISTRO(Remota, archivo, carpeta, fecha, equipo, equipo_nombre, tamano)
ZIDIVUR_REGISTRO(HuecoRemoto, n, nombre, fecha, tamano, equipo, equipo_nombre)
// A deleted slot is the pair [n, fecha].
[[maybe_unused]] inline void to_json(json::Valor& j, const HuecoBorrado& b) {
  j = json::Valor::array({b.n, b.fecha});
}

[[maybe_unused]] inline void from_json(const json::Valor& j, HuecoBorrado& b) {
  if (!j.is_array() || j.size() != 2)
    throw json::ErrorRegistro("se esperaba [hueco, fecha]");
  json::convertir(j[0], b.n);
  json::convertir(j[1], b.fecha);
}

ZIDIVUR_REGISTRO(HuecosRemotos, carpeta, lista, borrados)
ZIDIVUR_REGISTRO(Indice, version, equipos, juegos, huecos, fijadas)

namespace {

// The deepest index is five levels (huecos → game → borrados → entry); a member of a later version may nest
// a little more, and is skipped.
constexpr std::size_t profundidad_maxima = 32;

bool mismo_nombre(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

Indice indice_nuevo() {
  Indice i;
  i.version = 1;
  return i;
}

Resultado<Indice> interpretar_indice(std::string_view texto) {
  if (texto.size() > tamano_maximo_indice)
    return fallo("más de " + std::to_string(tamano_maximo_indice) + " bytes");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("JSON anidado a más de " + std::to_string(profundidad_maxima) + " niveles");
  auto valor = json::parsear(texto);
  if (!valor)
    return std::unexpected(std::move(valor.error()));
  try {
    Indice indice;
    json::convertir(*valor, indice);
    return indice;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

std::string serializar_indice_nube(const Indice& indice) {
  return json::bonito(json::Valor(indice));
}

std::vector<ArchivoRemoto> copias_restantes(const std::vector<ArchivoRemoto>& listado, std::string_view borrada) {
  std::vector<ArchivoRemoto> quedan;
  for (const auto& a : listado)
    if (a.nombre.ends_with(".zip") && a.nombre != borrada)
      quedan.push_back(a);
  return quedan;
}

std::optional<std::int64_t> desfase_de_cabeceras(const http::Cabeceras& cabeceras, std::int64_t ahora) {
  for (const auto& [nombre, valor] : cabeceras) {
    if (!mismo_nombre(nombre, "date"))
      continue;
    if (const auto fecha = fechas::leer_fecha_http(valor))
      return *fecha - ahora;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zidivur::nube
