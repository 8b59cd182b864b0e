/*
 * Holds the command table and, in a vector parallel to it, the body given to each command.
 * registrar checks a body against its table entry and fills the slot; atender_invocacion looks the
 * name up and runs what the slot holds. A command can be called only once it is registered: until
 * then its slot is empty and the call returns false.
 */
#include "app/comandos.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace zidivur::app {
namespace {

constexpr DefComando lista[] = {
#include "app/lista_comandos.inc"
};

// Longest name that can be found. The index skips a longer one, so its lookup and its registration
// both fail; raise this before adding such a name.
constexpr std::size_t largo_maximo = 30;

// Indices of the commands of each name length.
const std::array<std::vector<std::uint16_t>, largo_maximo + 1>& por_largo() {
  // Built on the first lookup and constant afterwards; C++ makes the initialisation of a local
  // static thread-safe.
  static const auto t = [] {
    std::array<std::vector<std::uint16_t>, largo_maximo + 1> r;
    for (std::size_t i = 0; i < std::size(lista); ++i)
      if (lista[i].nombre.size() <= largo_maximo)
        r[lista[i].nombre.size()].push_back(static_cast<std::uint16_t>(i));
    return r;
  }();
  return t;
}

std::vector<detalle::Envoltura>& cuerpos() {
  static std::vector<detalle::Envoltura> c(std::size(lista));
  return c;
}

// Position by pointer difference, so d must point into lista, as the results of buscar_comando do;
// a copy of an entry would give a meaningless index.
std::size_t indice(const DefComando* d) {
  return static_cast<std::size_t>(d - lista);
}

}  // namespace

std::span<const DefComando> lista_comandos() {
  return lista;
}

const DefComando* buscar_comando(std::string_view nombre) {
  if (nombre.size() > largo_maximo)
    return nullptr;
  for (const auto i : por_largo()[nombre.size()])
    if (lista[i].nombre == nombre)
      return &lista[i];
  return nullptr;
}

bool atender_invocacion(std::string_view nombre, const json::Valor& args, const Llamante& llamante,
                        Responder responder) {
  const auto* d = buscar_comando(nombre);
  if (!d)
    return false;
  const auto& cuerpo = cuerpos()[indice(d)];
  if (!cuerpo)
    return false;
  // Arguments that are not an object count as an empty one, so the body reports a missing key
  // instead of searching a value without keys.
  static const json::Valor vacio = json::Valor::object();
  cuerpo(args.is_object() ? args : vacio, llamante, std::move(responder));
  return true;
}

void olvidar_comandos() {
  for (auto& c : cuerpos())
    c = nullptr;
}

namespace detalle {

// Page keys in declared order, which is how decodificar_todos pairs them with parameters. For
// example "ruta @ts modo?" gives "ruta" and "modo": "@" names are skipped and the "?" is cut off.
std::vector<std::string_view> claves_de(std::string_view nombre) {
  std::vector<std::string_view> r;
  const auto* d = buscar_comando(nombre);
  if (!d)
    return r;
  std::string_view resto = d->parametros;
  while (!resto.empty()) {
    const auto blanco = resto.find(' ');
    auto p = resto.substr(0, blanco);
    resto = blanco == std::string_view::npos ? std::string_view() : resto.substr(blanco + 1);
    if (p.empty() || p.front() == '@')
      continue;
    if (p.back() == '?')
      p.remove_suffix(1);
    r.push_back(p);
  }
  return r;
}

// The checks come before the slot is written, so a refused registration leaves the earlier body in
// place. Registering the same name again replaces its body.
void registrar(std::string_view nombre, Modo modo, std::size_t claves_pagina, Envoltura e) {
  const auto* d = buscar_comando(nombre);
  if (!d)
    throw std::logic_error("comando desconocido: " + std::string(nombre));
  if (d->modo != modo)
    throw std::logic_error("modo equivocado para " + std::string(nombre));
  if (claves_de(nombre).size() != claves_pagina)
    throw std::logic_error("número de argumentos equivocado para " + std::string(nombre));
  cuerpos()[indice(d)] = std::move(e);
}

std::string describir_valor(const json::Valor& j) {
  switch (j.type()) {
    case json::Valor::value_t::null: return "null";
    case json::Valor::value_t::boolean: return std::string("boolean `") + (j.get<bool>() ? "true" : "false") + "`";
    case json::Valor::value_t::number_integer:
    case json::Valor::value_t::number_unsigned: return "integer `" + json::compacto(j) + "`";
    case json::Valor::value_t::number_float: return "floating point `" + json::compacto(j) + "`";
    case json::Valor::value_t::string: return "string " + json::compacto(j);
    case json::Valor::value_t::array: return "sequence";
    case json::Valor::value_t::object: return "map";
    default: return "value";
  }
}

std::string prefijo_args(std::string_view clave, std::string_view comando) {
  return "invalid args `" + std::string(clave) + "` for command `" + std::string(comando) + "`: ";
}

std::string falta_clave(std::string_view clave, std::string_view comando) {
  return "command " + std::string(comando) + " missing required key " + std::string(clave);
}

std::string estado_no_registrado(std::string_view campo, std::string_view comando) {
  return "state not managed for field `" + std::string(campo) + "` on command `" + std::string(comando) +
         "`. You must call `.manage()` before using this command";
}

}  // namespace detalle
}  // namespace zidivur::app
