#include "app/ajustes_remotos.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <utility>

#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"
#include "nucleo/texto.h"

namespace zidivur::app {
namespace {

using namespace std::chrono_literals;

// Late enough that the first fetch does not compete with the start for the network.
constexpr reloj::Duracion primera_espera = 10s;
constexpr reloj::Duracion intervalo = 6h;

// Empty until the setup step runs. Holds the whole document, always an object.
Protegido<std::optional<json::Valor>>& ranura() {
  static Protegido<std::optional<json::Valor>> r;
  return r;
}

void reemplazar(std::optional<json::Valor> documento) {
  (void)ranura().con([&](std::optional<json::Valor>& actual) { actual = std::move(documento); });
}

// The backend's first row for the key, nothing when there is no such row, or why the question failed.
Resultado<std::optional<json::Valor>> consultar_fila() {
  return contribuir::consultar_backend("ajustes", "datos");
}

// No row, or a row without an object of settings, means the maker removed them: an empty document, so
// old addresses stop applying. It is also what the file can hold and a start read back.
json::Valor documento_de(std::optional<json::Valor> fila) {
  if (fila && fila->is_object())
    if (auto it = fila->find("datos"); it != fila->end() && it->is_object())
      return std::move(*it);
  return json::Valor::object();
}

void actualizar(const std::filesystem::path& archivo) {
  auto fila = consultar_fila();
  if (!fila)
    return;  // the settings in force stay; the next attempt is the next interval
  auto documento = documento_de(std::move(*fila));
  // A failed write still updates memory: this run uses the new settings, the next start the old ones.
  (void)archivos::escribir_atomico(archivo, json::compacto(documento));
  reemplazar(std::move(documento));
}

bool solo_digitos(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Up to `maximo`, written without sign or blanks.
bool numero_hasta(std::string_view s, int maximo) {
  int n = 0;
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  return solo_digitos(s) && error == std::errc{} && fin == s.data() + s.size() && n <= maximo;
}

// Letters, digits, "-", "." and "_" only; "@" is not one of them, so credentials before the host are refused.
// A host whose last label is a number is read as an IPv4 address; we take only the dotted form of four.
bool nombre_valido(std::string_view anfitrion) {
  if (anfitrion.empty())
    return false;
  for (const char c : anfitrion)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_')
      return false;
  if (anfitrion.ends_with('.'))
    anfitrion.remove_suffix(1);
  if (!solo_digitos(anfitrion.substr(anfitrion.rfind('.') + 1)))
    return true;
  int partes = 0;
  for (std::size_t inicio = 0; inicio <= anfitrion.size(); ++partes) {
    const auto fin = std::min(anfitrion.find('.', inicio), anfitrion.size());
    if (!numero_hasta(anfitrion.substr(inicio, fin - inicio), 255))
      return false;
    inicio = fin + 1;
  }
  return partes == 4;
}

// The inside of "[...]".
bool ipv6_valida(std::string_view dentro) {
  if (dentro.find(':') == std::string_view::npos)
    return false;
  for (const char c : dentro)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
      return false;
  return true;
}

// A base address we are willing to put paths after: https, a host, an optional port and path. Refused as
// well: anything a URL parser would have to repair (blanks, controls, backslashes, non-ASCII), a query or
// a fragment (the appended path would land inside it), credentials before the host, and the short forms
// of IPv4 ("10.1").
bool es_base_https(std::string_view d) {
  for (const unsigned char c : d)
    if (c <= 0x20 || c >= 0x7f || c == '\\' || c == '?' || c == '#')
      return false;
  constexpr std::string_view esquema = "https://";
  if (d.size() < esquema.size())
    return false;
  for (std::size_t i = 0; i < esquema.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(d[i])) != esquema[i])
      return false;
  d.remove_prefix(esquema.size());
  const auto autoridad = d.substr(0, d.find('/'));

  std::string_view puerto;
  bool con_puerto = false;
  if (autoridad.starts_with('[')) {
    const auto cierre = autoridad.find(']');
    if (cierre == std::string_view::npos || !ipv6_valida(autoridad.substr(1, cierre - 1)))
      return false;
    const auto resto = autoridad.substr(cierre + 1);
    if (!resto.empty() && !resto.starts_with(':'))
      return false;
    con_puerto = !resto.empty();
    puerto = con_puerto ? resto.substr(1) : resto;
  } else {
    const auto dos_puntos = autoridad.find(':');
    if (!nombre_valido(autoridad.substr(0, dos_puntos)))
      return false;
    con_puerto = dos_puntos != std::string_view::npos;
    puerto = con_puerto ? autoridad.substr(dos_puntos + 1) : std::string_view{};
  }
  return !con_puerto || numero_hasta(puerto, 65535);
}

}  // namespace

void cargar_ajustes_remotos(const std::filesystem::path& archivo) {
  auto leido = archivos::leer_json_datos(archivo);
  if (leido && !leido->is_object()) {
    archivos::apartar_danado(archivo, "se esperaba un objeto");
    leido.reset();
  }
  reemplazar(std::move(leido));
}

void ajustes_remotos_bucle(std::filesystem::path archivo) {
  reloj::dormir(primera_espera);
  for (;;) {
    // One bad attempt must not end the thread: the settings would then never change again in this run.
    try {
      actualizar(archivo);
    } catch (const std::exception& e) {
      std::cerr << "[ajustes_remotos] " << e.what() << '\n';
    }
    reloj::dormir(intervalo);
  }
}

std::optional<json::Valor> leer_config_remota(std::span<const std::string_view> ruta) {
  auto guardia = ranura().bloquear();
  if (!guardia)
    return std::nullopt;
  const std::optional<json::Valor>& documento = **guardia;
  if (!documento)
    return std::nullopt;
  const json::Valor* valor = &*documento;
  for (const auto nombre : ruta) {
    if (!valor->is_object())
      return std::nullopt;
    const auto it = valor->find(nombre);
    if (it == valor->end())
      return std::nullopt;
    valor = &*it;
  }
  return std::optional<json::Valor>(std::in_place, *valor);
}

std::optional<std::string> direccion_remota(std::string_view nombre) {
  const auto valor = leer_config_remota({"direcciones", nombre});
  if (!valor || !valor->is_string())
    return std::nullopt;
  std::string direccion(texto::recortar(valor->get_ref<const std::string&>()));
  if (!es_base_https(direccion))
    return std::nullopt;
  if (!direccion.ends_with('/'))
    direccion += '/';
  return direccion;
}

}  // namespace zidivur::app
