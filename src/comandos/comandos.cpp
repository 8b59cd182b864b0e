/*
 * Finds commands by name, keeps their bodies and dispatches the page's calls. A call goes from
 * buscar to a Declaracion, whose address then identifies the command when cuerpo_de fetches its
 * body. Asynchronous bodies are invoked directly, synchronous ones through a serial queue. Bodies
 * must be registered before a call arrives, or atender_invocacion returns false. The functions in
 * detalle store bodies and build the error texts for the decoding templates in the header.
 */
#include "comandos/comandos.h"

#include <array>
#include <deque>
#include <mutex>

#include "nucleo/hilos.h"

namespace zidivur::comandos {
namespace {

// Indices of the declared commands of each name length.
const std::array<std::vector<std::uint16_t>, largo_maximo + 1>& por_largo() {
  // Built once, on first use. The 15 letters of "general_cambiar" would put its index in slot 15,
  // so a lookup compares only names of equal length.
  static const auto t = [] {
    std::array<std::vector<std::uint16_t>, largo_maximo + 1> r;
    for (std::size_t i = 0; i < declaradas.size(); ++i)
      r[declaradas[i].nombre.size()].push_back(static_cast<std::uint16_t>(i));
    return r;
  }();
  return t;
}

// A longer name would index past the end of por_largo's array, and a shorter one would be rejected
// by buscar_declarado before any comparison.
static_assert([] {
  for (const auto& d : declaradas)
    if (d.nombre.size() < largo_minimo || d.nombre.size() > largo_maximo)
      return false;
  return true;
}());

// Commands declared at run time, with the texts their declarations point into.
struct Extra {
  std::string nombre;
  std::vector<std::string> claves;
  std::vector<Parametro> parametros;
  // Its views point into this same object's nombre and parametros, so a copied Extra would still
  // refer to the original.
  Declaracion declaracion;
  detalle::Envoltura cuerpo;
};

// m guards both containers. Bodies are copied out and run after it is released.
struct Registro {
  std::mutex m;
  // Parallel to declaradas, one slot per index; an empty function means no body. The braces still
  // select the size constructor, since a size_t cannot become an Envoltura.
  std::vector<detalle::Envoltura> declarados{declaradas.size()};
  std::deque<Extra> extras;  // a deque keeps every element in place as it grows
};

Registro& registro() {
  static Registro r;
  return r;
}

// Synchronous bodies run here, one after another in call order, so that the GUI thread never waits on
// their files, locks or sleeps.
hilos::Cola& cola_sincronos() {
  // Allocated and not freed, so no static destructor tears the queue down at exit.
  static hilos::Cola& c = *new hilos::Cola("comandos", 1);
  return c;
}

const Declaracion* buscar_declarado(std::string_view nombre) {
  // Also keeps the index into por_largo in range: lengths 7 and 31 both stop here.
  if (nombre.size() < largo_minimo || nombre.size() > largo_maximo)
    return nullptr;
  for (const auto i : por_largo()[nombre.size()])
    if (declaradas[i].nombre == nombre)
      return &declaradas[i];
  return nullptr;
}

bool es_declarado(const Declaracion* d) {
  return d >= declaradas.data() && d < declaradas.data() + declaradas.size();
}

// Returns a copy, so the body runs without the lock and survives olvidar_comandos clearing its
// slot. An empty function means that none is registered.
detalle::Envoltura cuerpo_de(const Declaracion* d) {
  auto& r = registro();
  std::lock_guard l(r.m);
  if (es_declarado(d))
    return r.declarados[static_cast<std::size_t>(d - declaradas.data())];
  for (const auto& e : r.extras)
    if (&e.declaracion == d)
      return e.cuerpo;
  return nullptr;
}

}  // namespace

const Declaracion* buscar(std::string_view nombre) {
  if (const auto* d = buscar_declarado(nombre))
    return d;
  return detalle::buscar_extra(nombre);
}

bool atender_invocacion(std::string_view nombre, json::Valor args, Llamante llamante, Responder responder) {
  const auto* d = buscar(nombre);
  if (!d)
    return false;
  // Both false returns leave the responder uncalled; the caller has to answer.
  auto cuerpo = cuerpo_de(d);
  if (!cuerpo)
    return false;
  // With null or an array as arguments, decoding then sees an empty object: required keys are
  // reported missing and optional ones are absent.
  if (!args.is_object())
    args = json::Valor::object();
  if (d->modo == Modo::asincrono) {
    cuerpo(std::move(args), std::move(llamante), std::move(responder));
    return true;
  }
  // Without mutable the captures would be const and these moves would turn into copies.
  cola_sincronos().poner([cuerpo = std::move(cuerpo), args = std::move(args), llamante = std::move(llamante),
                          responder = std::move(responder)]() mutable {
    cuerpo(std::move(args), std::move(llamante), std::move(responder));
  });
  return true;
}

void olvidar_comandos() {
  auto& r = registro();
  std::lock_guard l(r.m);
  for (auto& c : r.declarados)
    c = nullptr;
  // Extras lose only their bodies. Their declarations stay, so pointers to them remain valid and
  // their names still count as taken.
  for (auto& e : r.extras)
    e.cuerpo = nullptr;
}

void esperar_sincronos() {
  cola_sincronos().esperar_vacia();
}

void declarar_extra(std::string nombre, Modo modo, std::vector<ClaveExtra> claves) {
  if (buscar_declarado(nombre))
    throw std::logic_error("ese nombre ya es de un comando declarado: " + nombre);
  auto& r = registro();
  std::lock_guard l(r.m);
  // Searched here directly because detalle::buscar_extra locks the same non-recursive mutex.
  for (const auto& e : r.extras)
    if (e.nombre == nombre)
      throw std::logic_error("comando extra repetido: " + nombre);
  auto& e = r.extras.emplace_back();
  e.nombre = std::move(nombre);
  e.claves.reserve(claves.size());
  for (auto& c : claves)
    e.claves.push_back(std::move(c.clave));
  // Runs only once claves is complete: each Parametro views a string in it, and short strings
  // would move if the vector reallocated.
  for (std::size_t i = 0; i < claves.size(); ++i)
    e.parametros.push_back({e.claves[i], claves[i].tipo, claves[i].opcional});
  // Comes last because the span must see parametros at its final size and address.
  e.declaracion = {e.nombre, modo, "pruebas", e.parametros, false};
}

// Covers the table's commands only; an extra without a body is not listed.
std::vector<std::string> sin_cuerpo() {
  auto& r = registro();
  std::lock_guard l(r.m);
  std::vector<std::string> faltan;
  for (std::size_t i = 0; i < declaradas.size(); ++i)
    if (!r.declarados[i])
      faltan.emplace_back(declaradas[i].nombre);
  return faltan;
}

namespace detalle {

// The pointer stays valid after the lock is released, since extras are only appended and the deque
// does not move them.
const Declaracion* buscar_extra(std::string_view nombre) {
  auto& r = registro();
  std::lock_guard l(r.m);
  for (const auto& e : r.extras)
    if (e.nombre == nombre)
      return &e.declaracion;
  return nullptr;
}

// Replaces any earlier body. A pointer that matches neither the table nor an extra changes
// nothing.
void poner_cuerpo(const Declaracion* d, Envoltura e) {
  auto& r = registro();
  std::lock_guard l(r.m);
  if (es_declarado(d)) {
    r.declarados[static_cast<std::size_t>(d - declaradas.data())] = std::move(e);
    return;
  }
  for (auto& x : r.extras)
    if (&x.declaracion == d)
      x.cuerpo = std::move(e);
}

// Rethrowing is the way to reach the exception's type. The pointer must not be null.
std::string motivo_de(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "excepción desconocida";
  }
}

// Scalars show their value and containers only their kind: 5 gives integer `5`, while [1,2] gives
// sequence. The default covers the library's binary and discarded kinds.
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

// decodificar_clave puts prefijo_args in front, so key "id" reads: invalid args `id` for command
// `general_cambiar`: command general_cambiar missing required key id.
std::string falta_clave(std::string_view clave, std::string_view comando) {
  return "command " + std::string(comando) + " missing required key " + std::string(clave);
}

// Used when a body takes a declared state whose slot is still null; campo is the state's
// nombre_estado.
std::string estado_no_registrado(std::string_view campo, std::string_view comando) {
  return "state not managed for field `" + std::string(campo) + "` on command `" + std::string(comando) +
         "`. You must call `.manage()` before using this command";
}

// For key "id" holding 5 where an object is due, the text after the prefix is: invalid type:
// integer `5`, expected a map.
std::string forma_equivocada(std::string_view clave, std::string_view comando, const json::Valor& v,
                             std::string_view esperado) {
  return prefijo_args(clave, comando) + "invalid type: " + describir_valor(v) + ", expected " + std::string(esperado);
}

}  // namespace detalle
}  // namespace zidivur::comandos
