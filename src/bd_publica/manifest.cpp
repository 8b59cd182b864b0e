// The public database's manifest, its signed message, its name and the verifying key.
#include <cstdlib>

#include "nucleo/http.h"
#include "bd_publica/descarga.h"
#include "bd_publica/firma.h"

#ifndef ZIDIVUR_BD_CLAVE
#error "ZIDIVUR_BD_CLAVE debe venir de la configuración de CMake"
#endif
#ifndef ZIDIVUR_BD_CONTEXTO
#error "ZIDIVUR_BD_CONTEXTO debe venir de la configuración de CMake"
#endif

namespace zidivur::bd_publica {
namespace {

using namespace std::chrono_literals;

// A manifest is a few hundred bytes; anything far larger is not one.
constexpr std::uint64_t limite_manifest = 64 * 1024;

template <class T>
bool campo(const json::Valor& o, const char* clave, T& destino, bool requerido) {
  const auto it = o.find(clave);
  if (it == o.end())
    return !requerido;
  try {
    json::convertir(*it, destino);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string minusculas_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::optional<Manifest> leer_manifest(std::string_view cuerpo) {
  const auto v = json::parsear_estricto(cuerpo);
  if (!v || !v->is_object())
    return std::nullopt;
  Manifest m;
  // A null "firma" or "nombre" is a value of the wrong type, not an absent key (convertir refuses it).
  if (!campo(*v, "url", m.url, true) || !campo(*v, "sha256", m.sha256, true) || !campo(*v, "size", m.size, true) ||
      !campo(*v, "version", m.version, true) || !campo(*v, "firma", m.firma, false) ||
      !campo(*v, "nombre", m.nombre, false))
    return std::nullopt;
  return m;
}

std::optional<Manifest> obtener_manifest(const std::string& direccion) {
  if (!direccion.starts_with("https://"))
    return std::nullopt;
  http::Peticion p;
  p.url = direccion;
  p.total = 15s;
  p.limite_cuerpo = limite_manifest;
  const auto r = http::enviar(p);
  if (!r || !r->exito() || r->cortado)
    return std::nullopt;
  return leer_manifest(r->cuerpo);
}

std::string mensaje_firmado(const Manifest& m, std::string_view contexto) {
  return std::string(contexto) + "\n" + std::to_string(m.version) + "\n" + minusculas_ascii(m.sha256) + "\n" +
         std::to_string(m.size);
}

bool nombre_aceptado(std::string_view nombre) {
  if (!nombre.starts_with("BD-"))
    return false;
  nombre.remove_prefix(3);
  int grupos = 0;
  while (true) {
    const auto p = nombre.find('.');
    const auto grupo = nombre.substr(0, p);
    if (grupo.empty() || grupo.size() > 4 || grupo.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    ++grupos;
    if (p == std::string_view::npos)
      break;
    nombre.remove_prefix(p + 1);
  }
  return grupos == 3;
}

std::optional<std::string> clave_bd() {
  const char* entorno = std::getenv("ZIDIVUR_BD_CLAVE");
  return desde_base64(entorno && *entorno ? std::string_view(entorno) : std::string_view(ZIDIVUR_BD_CLAVE));
}

std::string_view contexto_bd() {
  return ZIDIVUR_BD_CONTEXTO;
}

}  // namespace zidivur::bd_publica
