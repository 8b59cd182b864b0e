/*
 * Converts the cloud state between its JSON text and the Local record. Reading goes in stages:
 * size, nesting depth, a parse that watches for repeated keys, then a conversion member by member,
 * and a fault at any stage discards the whole result. Conversion helpers signal a fault by
 * throwing Defecto, which leer_local turns into a failed Resultado, so that exception does not
 * reach the caller. Writing puts out each member of the record, with null for an absent token or
 * account, which the reader accepts back as absent. The provider table serves both directions.
 */
#include "nube/local.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <random>
#include <set>
#include <stdexcept>

#include "nucleo/json.h"

namespace zidivur::nube {
namespace {

struct Nombres {
  Proveedor proveedor;
  std::string_view identificador;
  std::string_view visible;
};
// The one mapping between enumerators and texts, searched in both directions. A provider without a
// row here would be written with an empty identifier, which leer_token then rejects, failing the
// whole record on the next read.
constexpr std::array<Nombres, 3> nombres{{
    {Proveedor::google, "google", "Google Drive"},
    {Proveedor::onedrive, "onedrive", "OneDrive"},
    {Proveedor::dropbox, "dropbox", "Dropbox"},
}};

// The record is three levels deep; a member this version does not know may bring a little more.
constexpr std::size_t profundidad_maxima = 32;

// Thrown while converting; its text names members only.
struct Defecto : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Thrown out of the parser callback to stop the parse at once. It carries no data, so the repeated
// key cannot end up in a message.
struct Repetido {};

std::string texto(const json::Valor& v, const char* miembro) {
  if (!v.is_string())
    throw Defecto(std::string(miembro) + ": se esperaba un texto");
  return v.get<std::string>();
}

// Accepts whole numbers from 0 up to the 64-bit unsigned maximum. 5 passes; -1, 1.0 and "5" fail,
// and so does an integer too large for 64 bits, because the parser stores it as floating point.
std::uint64_t natural(const json::Valor& v, const char* miembro) {
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>();
  // A non-negative value held as signed is equally valid; the sign check comes before the cast
  // because -1 would otherwise become a huge number.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  throw Defecto(std::string(miembro) + ": se esperaba un número entero sin signo");
}

void exigir_objeto(const json::Valor& v, const char* miembro) {
  if (!v.is_object())
    throw Defecto(std::string(miembro) + ": se esperaba un objeto");
}

// Returns a reference into `objeto`, valid only while that object lives and is not changed.
// `dueno` names the containing member, so the message reads like "token: falta acceso".
const json::Valor& exigido(const json::Valor& objeto, const char* miembro, const char* dueno) {
  const auto it = objeto.find(miembro);
  if (it == objeto.end())
    throw Defecto(std::string(dueno) + ": falta " + miembro);
  return *it;
}

// Every member is required, even when its text is empty: a token without a refresh token still
// needs "renovar" present as "".
Token leer_token(const json::Valor& v) {
  exigir_objeto(v, "token");
  Token t;
  const auto p = proveedor_de_nombre(texto(exigido(v, "proveedor", "token"), "token.proveedor"));
  if (!p)
    throw Defecto("token.proveedor: proveedor desconocido");
  t.proveedor = *p;
  t.acceso = texto(exigido(v, "acceso", "token"), "token.acceso");
  t.renovar = texto(exigido(v, "renovar", "token"), "token.renovar");
  t.caduca = natural(exigido(v, "caduca", "token"), "token.caduca");
  return t;
}

Cuenta leer_cuenta(const json::Valor& v) {
  exigir_objeto(v, "cuenta");
  Cuenta c;
  c.nombre = texto(exigido(v, "nombre", "cuenta"), "cuenta.nombre");
  c.usado = natural(exigido(v, "usado", "cuenta"), "cuenta.usado");
  c.total = natural(exigido(v, "total", "cuenta"), "cuenta.total");
  return c;
}

std::vector<Pendiente> leer_pendientes(const json::Valor& v) {
  if (!v.is_array())
    throw Defecto("pendientes: se esperaba una lista");
  std::vector<Pendiente> lista;
  lista.reserve(v.size());
  for (const auto& e : v) {
    exigir_objeto(e, "pendientes");
    Pendiente p;
    p.juego_id = texto(exigido(e, "juego_id", "pendientes"), "pendientes.juego_id");
    p.carpeta = texto(exigido(e, "carpeta", "pendientes"), "pendientes.carpeta");
    p.archivo = texto(exigido(e, "archivo", "pendientes"), "pendientes.archivo");
    lista.push_back(std::move(p));
  }
  return lista;
}

std::vector<Subida> leer_subidas(const json::Valor& v) {
  if (!v.is_array())
    throw Defecto("subidas: se esperaba una lista");
  std::vector<Subida> lista;
  lista.reserve(v.size());
  for (const auto& e : v) {
    exigir_objeto(e, "subidas");
    Subida s;
    s.juego_id = texto(exigido(e, "juego_id", "subidas"), "subidas.juego_id");
    s.nombre = texto(exigido(e, "nombre", "subidas"), "subidas.nombre");
    s.ruta = texto(exigido(e, "ruta", "subidas"), "subidas.ruta");
    lista.push_back(std::move(s));
  }
  return lista;
}

// The parser's own messages quote the bytes around a fault ("last read: ..."), which here may be a token:
// only the position goes out.
Resultado<json::Valor> parsear_sin_citar(std::string_view texto) {
  // Checked on the raw text, before the parser builds any value from it.
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("anidamiento de más de " + std::to_string(profundidad_maxima) + " niveles");
  // One set of keys for each object still open, innermost last. {"a":{"x":1},"b":{"x":2}} passes
  // because each "x" falls in its own set; {"a":1,"a":2} stops at the second "a". Without this the
  // parser would accept the repeat silently.
  std::vector<std::set<std::string, std::less<>>> abiertos;
  const json::Valor::parser_callback_t vigilar = [&](int, json::Valor::parse_event_t evento, json::Valor& leido) {
    switch (evento) {
      case json::Valor::parse_event_t::object_start:
        abiertos.emplace_back();
        break;
      case json::Valor::parse_event_t::object_end:
        abiertos.pop_back();
        break;
      case json::Valor::parse_event_t::key:
        // A key event comes only inside an open object, so there is a set at the back to insert
        // into.
        if (!abiertos.back().insert(leido.get<std::string>()).second)
          throw Repetido{};
        break;
      default:
        break;
    }
    // True keeps the element just read; false would make the parser drop it from the result.
    return true;
  };
  try {
    return json::Valor::parse(texto.begin(), texto.end(), vigilar);
  } catch (const json::Valor::parse_error& e) {
    // parse_error derives from the general library exception, so it has to be caught first or the
    // byte position would be lost.
    return fallo("JSON no válido cerca del byte " + std::to_string(e.byte));
  } catch (const json::Valor::exception&) {
    return fallo("JSON no válido");
  } catch (const Repetido&) {
    return fallo("miembro repetido");
  }
}

}  // namespace

std::string_view nombre_de_proveedor(Proveedor p) {
  for (const auto& n : nombres)
    if (n.proveedor == p)
      return n.identificador;
  return {};
}

std::string_view nombre_visible(Proveedor p) {
  for (const auto& n : nombres)
    if (n.proveedor == p)
      return n.visible;
  return {};
}

std::optional<Proveedor> proveedor_de_nombre(std::string_view texto) {
  for (const auto& n : nombres)
    if (n.identificador == texto)
      return n.proveedor;
  return std::nullopt;
}

std::string nueva_identidad_equipo() {
  std::array<unsigned char, 8> bytes{};
  std::size_t hechos = 0;
  // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each round asks
  // only for the rest and EINTR tries again.
  while (hechos < bytes.size()) {
    const auto n = ::getrandom(bytes.data() + hechos, bytes.size() - hechos, 0);
    if (n > 0)
      hechos += static_cast<std::size_t>(n);
    else if (errno != EINTR)
      break;
  }
  if (hechos < bytes.size()) {
    // A kernel without getrandom: the library's device, which the system seeds too.
    std::random_device azar;
    // Redraws all eight bytes, including any that getrandom had already filled, keeping the low
    // byte of each draw.
    for (auto& b : bytes)
      b = static_cast<unsigned char>(azar());
  }
  static constexpr char cifras[] = "0123456789abcdef";
  std::string id;
  id.reserve(16);
  // High half first: the byte 0x3f gives "3" then "f", so eight bytes make sixteen digits with
  // leading zeros kept.
  for (const auto b : bytes) {
    id.push_back(cifras[b >> 4]);
    id.push_back(cifras[b & 0xF]);
  }
  return id;
}

Local estado_nube_inicial() {
  Local l;
  l.equipo_id = nueva_identidad_equipo();
  return l;
}

Resultado<Local> leer_local(std::string_view bytes) {
  // The limit itself is allowed: 4194304 bytes pass and 4194305 fail, before any parsing work.
  if (bytes.size() > tamano_maximo_local)
    return fallo("más de " + std::to_string(tamano_maximo_local) + " bytes");
  auto valor = parsear_sin_citar(bytes);
  if (!valor)
    return std::unexpected(valor.error());
  if (!valor->is_object())
    return fallo("se esperaba un objeto");
  Local l;
  // Tracks presence rather than content: an "equipo_id" that is present but empty is kept as it
  // stands, and only a missing one gets a new identity.
  bool con_identidad = false;
  try {
    // Keys that match no branch are not stored in the record, so they disappear from the file the
    // next time it is written.
    for (const auto& [clave, v] : valor->items()) {
      if (clave == "token") {
        // Null and a missing member both mean no token; any other value must be a complete token
        // object.
        l.token = v.is_null() ? std::nullopt : std::optional<Token>(leer_token(v));
      } else if (clave == "cuenta") {
        l.cuenta = v.is_null() ? std::nullopt : std::optional<Cuenta>(leer_cuenta(v));
      } else if (clave == "sincronizar") {
        if (!v.is_boolean())
          throw Defecto("sincronizar: se esperaba true o false");
        l.sincronizar = v.get<bool>();
      } else if (clave == "equipo_id") {
        l.equipo_id = texto(v, "equipo_id");
        con_identidad = true;
      } else if (clave == "pendientes") {
        l.pendientes = leer_pendientes(v);
      } else if (clave == "subidas") {
        l.subidas = leer_subidas(v);
      }
    }
  } catch (const Defecto& d) {
    // The partly filled record is dropped here, so a fault in one queued upload also loses the
    // token read before it.
    return fallo(d.what());
  } catch (const json::Valor::exception&) {
    return fallo("JSON no válido");
  }
  if (!con_identidad)
    l.equipo_id = nueva_identidad_equipo();
  return l;
}

// Reading this text back gives an equal record as long as the provider has a row in the table. The
// result contains the tokens in plain text, so it must not be logged.
std::string escribir_local(const Local& local) {
  using json::Valor;
  Valor j = Valor::object();
  if (local.token) {
    Valor t = Valor::object();
    t["proveedor"] = std::string(nombre_de_proveedor(local.token->proveedor));
    t["acceso"] = local.token->acceso;
    t["renovar"] = local.token->renovar;
    t["caduca"] = local.token->caduca;
    j["token"] = std::move(t);
  } else {
    // Written as null instead of left out, so the file has the same top-level members whether
    // connected or not.
    j["token"] = nullptr;
  }
  if (local.cuenta) {
    Valor c = Valor::object();
    c["nombre"] = local.cuenta->nombre;
    c["usado"] = local.cuenta->usado;
    c["total"] = local.cuenta->total;
    j["cuenta"] = std::move(c);
  } else {
    j["cuenta"] = nullptr;
  }
  j["sincronizar"] = local.sincronizar;
  j["equipo_id"] = local.equipo_id;
  Valor lista = Valor::array();
  for (const auto& p : local.pendientes) {
    Valor e = Valor::object();
    e["juego_id"] = p.juego_id;
    e["carpeta"] = p.carpeta;
    e["archivo"] = p.archivo;
    lista.push_back(std::move(e));
  }
  j["pendientes"] = std::move(lista);
  Valor subidas = Valor::array();
  for (const auto& s : local.subidas) {
    Valor e = Valor::object();
    e["juego_id"] = s.juego_id;
    e["nombre"] = s.nombre;
    e["ruta"] = s.ruta;
    subidas.push_back(std::move(e));
  }
  j["subidas"] = std::move(subidas);
  return json::compacto(j);
}

}  // namespace zidivur::nube
