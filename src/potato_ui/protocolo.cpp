/*
 * Turns the JSON lines between the parent and its window child into records and back. A message
 * from the parent is read by handing LectorMensaje to the JSON library's event parser: it keeps a
 * stack of the open containers, stores each value as its event arrives and stops the parse at the
 * first thing it refuses. The child's requests are short, so they are read leniently from a parsed
 * tree instead. On the way out, small JSON values go through escribir_linea, and potato_responder
 * adds the lock that keeps whole lines apart on standard output.
 */
#include "potato_ui/protocolo.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <span>
#include <unordered_set>
#include <utility>

#include "nucleo/proceso.h"

namespace zidivur::potato_ui {

void to_json(json::Valor& j, const JuegoPotato& juego) {
  j = json::Valor::object();
  j["id"] = juego.id;
  j["nombre"] = juego.nombre;
  j["tienda"] = juego.tienda;
  j["tienda_nombre"] = juego.tienda_nombre;
  j["color"] = juego.color;
  // An empty optional becomes null, which LectorMensaje::null reads back as an absent time, so a
  // game survives the round trip unchanged.
  j["ultima_vez"] = juego.ultima_vez;
}

void to_json(json::Valor& j, const AvanceBench& avance) {
  j = json::Valor::object();
  j["fase"] = avance.fase;
  j["avance"] = avance.avance;
}

void to_json(json::Valor& j, const Mensaje& mensaje) {
  j = json::Valor::object();
  // The test is on presence, not on content: an empty list that is present is still written as [],
  // which clears the receiver's list, while an absent one writes no key and changes nothing.
  if (mensaje.juegos)
    j["juegos"] = *mensaje.juegos;
  if (mensaje.jugando)
    j["jugando"] = *mensaje.jugando;
  if (mensaje.bench)
    j["bench"] = *mensaje.bench;
}

namespace {

// The message is built straight from the parser's events: no tree of the whole line is kept (the game
// list is the line), each object of the message checks its own keys, and a skipped value costs a counter.

// What the next value is for.
enum class Destino : std::uint8_t {
  // The whole line's value, expected while no container is open.
  mensaje,
  juegos,
  jugando,
  bench,
  juego,       // one element of "juegos"
  id_jugando,  // one element of "jugando"
  id,
  nombre,
  tienda,
  tienda_nombre,
  color,
  ultima_vez,
  fase,
  avance,
  nada,  // an unknown key's value
};

// The containers that get an entry on the stack. `mensaje_lista` is the array form of the message;
// containers inside skipped values have no entry and are only counted.
enum class Marco : std::uint8_t { mensaje, mensaje_lista, juegos, jugando, juego, bench };

// An entry's index in its table is also its bit in Nivel::vistas, so a table can hold at most 32
// keys.
struct Clave {
  std::string_view nombre;
  Destino destino;
  bool requerida;
};

// None is required, so {} is a valid message that changes nothing.
constexpr std::array<Clave, 3> claves_mensaje{{
    {"juegos", Destino::juegos, false},
    {"jugando", Destino::jugando, false},
    {"bench", Destino::bench, false},
}};
constexpr std::array<Clave, 6> claves_juego{{
    {"id", Destino::id, true},
    {"nombre", Destino::nombre, true},
    {"tienda", Destino::tienda, true},
    {"tienda_nombre", Destino::tienda_nombre, true},
    {"color", Destino::color, true},
    {"ultima_vez", Destino::ultima_vez, false},
}};
constexpr std::array<Clave, 2> claves_bench{{
    {"fase", Destino::fase, true},
    {"avance", Destino::avance, true},
}};

// Array frames give an empty span, since the parser reports keys only inside objects.
std::span<const Clave> claves_de(Marco marco) {
  switch (marco) {
    case Marco::mensaje:
      return claves_mensaje;
    case Marco::juego:
      return claves_juego;
    case Marco::bench:
      return claves_bench;
    default:
      return {};
  }
}

// The hash affects only speed: the set still compares the strings, so two different keys with
// equal hashes are not taken for a repetition.
struct HashClave {
  std::size_t operator()(const std::string& s) const noexcept { return json::resumen_clave(s); }
};

// State of one open container of the message. It dies with the container, so repeated keys are
// looked for within one object only: two games may both have an "id".
struct Nivel {
  Marco marco;
  Destino siguiente = Destino::nada;  // objects: set by each key
  std::uint32_t vistas = 0;           // objects: one bit per known key read
  std::size_t elementos = 0;          // the message's array form: values read
  std::unordered_set<std::string, HashClave> desconocidas{};  // objects: unknown keys read
};

// Handler for the parser's events, where returning false stops the parse. Each value event first
// tests `saltando_`, then calls destino_del_valor exactly once, because that call advances the
// position in the array form; a second call for the same value would shift all that follow.
class LectorMensaje {
 public:
  using Valor = json::Valor;

  Mensaje mensaje;
  std::string motivo;

  bool null() {
    if (saltando_ > 0)
      return true;
    switch (destino_del_valor()) {
      case Destino::nada:
      case Destino::juegos:
      case Destino::jugando:
      case Destino::bench:
        return true;  // a part of the message left as it is
      case Destino::ultima_vez:
        juego().ultima_vez.reset();
        return true;
      // Also reached by a null as the whole line, among the games or ids, or for a required key.
      default:
        return tipo_inesperado();
    }
  }

  bool boolean(bool) { return saltando_ > 0 || escalar_sin_uso(); }

  bool number_integer(Valor::number_integer_t v) {
    // The parser gives this event for negative integers only.
    if (saltando_ > 0)
      return true;
    const auto d = destino_del_valor();
    if (d == Destino::avance) {
      mensaje.bench->avance = static_cast<float>(v);
      return true;
    }
    // A negative `ultima_vez` ends here and is refused.
    return d == Destino::nada || tipo_inesperado();
  }

  bool number_unsigned(Valor::number_unsigned_t v) {
    if (saltando_ > 0)
      return true;
    switch (destino_del_valor()) {
      case Destino::nada:
        return true;
      case Destino::ultima_vez:
        juego().ultima_vez = v;
        return true;
      case Destino::avance:
        mensaje.bench->avance = static_cast<float>(v);
        return true;
      default:
        return tipo_inesperado();
    }
  }

  bool number_float(Valor::number_float_t v, const Valor::string_t&) {
    // A fraction, an exponent or an integer beyond 64 bits: a number, but never a time in seconds.
    if (saltando_ > 0)
      return true;
    const auto d = destino_del_valor();
    if (d == Destino::avance) {
      mensaje.bench->avance = static_cast<float>(v);
      return true;
    }
    return d == Destino::nada || tipo_inesperado();
  }

  bool string(Valor::string_t& v) {
    if (saltando_ > 0)
      return true;
    switch (destino_del_valor()) {
      case Destino::nada:
        return true;
      case Destino::id_jugando:
        // The list exists already: start_array created it before the parser could report any
        // element. The parser lets handlers move the string out of its buffer.
        mensaje.jugando->push_back(std::move(v));
        return true;
      case Destino::id:
        juego().id = std::move(v);
        return true;
      case Destino::nombre:
        juego().nombre = std::move(v);
        return true;
      case Destino::tienda:
        juego().tienda = std::move(v);
        return true;
      case Destino::tienda_nombre:
        juego().tienda_nombre = std::move(v);
        return true;
      case Destino::color:
        juego().color = std::move(v);
        return true;
      case Destino::fase:
        mensaje.bench->fase = std::move(v);
        return true;
      default:
        return tipo_inesperado();
    }
  }

  bool binary(Valor::binary_t&) { return tipo_inesperado(); }  // JSON text has none

  bool start_object(std::size_t) {
    if (saltando_ > 0)
      return entrar_saltando();
    switch (destino_del_valor()) {
      case Destino::nada:
        return entrar_saltando();
      case Destino::mensaje:
        return entrar(Marco::mensaje);
      case Destino::bench:
        // Created on opening, so the events for its keys can write through the optional without
        // testing it. Whether both keys came is checked in end_object.
        mensaje.bench.emplace();
        return entrar(Marco::bench);
      case Destino::juego:
        // The game is appended empty and filled in place through juego(), which avoids a later
        // copy.
        mensaje.juegos->emplace_back();
        return entrar(Marco::juego);
      default:
        return tipo_inesperado();
    }
  }

  bool start_array(std::size_t) {
    if (saltando_ > 0)
      return entrar_saltando();
    switch (destino_del_valor()) {
      case Destino::nada:
        return entrar_saltando();
      case Destino::mensaje:
        return entrar(Marco::mensaje_lista);
      case Destino::juegos:
        mensaje.juegos.emplace();
        return entrar(Marco::juegos);
      case Destino::jugando:
        mensaje.jugando.emplace();
        return entrar(Marco::jugando);
      default:
        return tipo_inesperado();
    }
  }

  bool key(Valor::string_t& k) {
    if (saltando_ > 0)
      return true;
    auto& n = pila_.back();
    const auto claves = claves_de(n.marco);
    for (std::size_t i = 0; i < claves.size(); ++i) {
      if (claves[i].nombre != k)
        continue;
      // For example "tienda" is entry 2 of claves_juego, so its bit is 4; a second "tienda" in the
      // same game finds that bit set and refuses the message.
      if (n.vistas & (1u << i))
        return fallar("clave repetida: " + k);
      n.vistas |= 1u << i;
      n.siguiente = claves[i].destino;
      return true;
    }
    // Only unknown keys are copied into the set, so an ordinary message allocates nothing here.
    if (!n.desconocidas.insert(k).second)
      return fallar("clave repetida: " + k);
    n.siguiente = Destino::nada;
    return true;
  }

  bool end_object() {
    if (saltando_ > 0) {
      --saltando_;
      return true;
    }
    const auto& n = pila_.back();
    const auto claves = claves_de(n.marco);
    // A game with only "id" and "nombre" has `vistas` equal to 3, and the check fails at entry 2,
    // "tienda".
    for (std::size_t i = 0; i < claves.size(); ++i)
      if (claves[i].requerida && !(n.vistas & (1u << i)))
        return fallar("falta la clave " + std::string(claves[i].nombre));
    pila_.pop_back();
    return true;
  }

  bool end_array() {
    if (saltando_ > 0) {
      --saltando_;
      return true;
    }
    // destino_del_valor counted the elements, nulls included: [null,null] has two and is refused,
    // [null,null,null] is valid and changes nothing.
    if (pila_.back().marco == Marco::mensaje_lista && pila_.back().elementos != 3)
      return fallar("la lista del mensaje no tiene tres valores");
    pila_.pop_back();
    return true;
  }

  // Receives syntax errors, including text after the value; a reason already recorded is kept.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (motivo.empty())
      motivo = e.what();
    return false;
  }

 private:
  // Consumes the place of the value that starts now and says what it is for.
  Destino destino_del_valor() {
    if (pila_.empty())
      return Destino::mensaje;
    auto& n = pila_.back();
    switch (n.marco) {
      case Marco::juegos:
        return Destino::juego;
      case Marco::jugando:
        return Destino::id_jugando;
      case Marco::mensaje_lista: {
        // In [null,["a"],null] the null is taken for the games, the array for the running ids and
        // the last null for the progress.
        static constexpr Destino orden[] = {Destino::juegos, Destino::jugando, Destino::bench};
        // A fourth value is refused at the array's end; meanwhile it is skipped.
        const auto i = n.elementos++;
        return i < 3 ? orden[i] : Destino::nada;
      }
      // In an object, key() has just set this for the value that follows.
      default:
        return n.siguiente;
    }
  }

  // Valid only between the opening and the closing of a game's object, when the last element is
  // the one being read.
  JuegoPotato& juego() { return mensaje.juegos->back(); }

  bool profundidad_excedida() const { return pila_.size() + saltando_ > profundidad_maxima; }

  bool entrar(Marco marco) {
    // The container is pushed before the test and so counts itself: with a limit of 512, the 512th
    // level passes and the 513th is refused.
    pila_.push_back(Nivel{marco});
    return !profundidad_excedida() || fallar("anidamiento demasiado profundo");
  }

  // Skipping needs no stack: opening events add one, closing events take one away, and the other
  // events are ignored until the count is back at zero.
  bool entrar_saltando() {
    ++saltando_;
    return !profundidad_excedida() || fallar("anidamiento demasiado profundo");
  }

  bool escalar_sin_uso() { return destino_del_valor() == Destino::nada || tipo_inesperado(); }

  bool tipo_inesperado() { return fallar("tipo inesperado"); }

  // Always returns false, so a handler can record the reason and stop the parse in one return.
  bool fallar(std::string por_que) {
    motivo = std::move(por_que);
    return false;
  }

  // Outermost first; it does not change while a value is being skipped.
  std::vector<Nivel> pila_;
  std::size_t saltando_ = 0;  // depth inside a skipped value
};

constexpr std::string_view marca_orden = "\xEF\xBB\xBF";  // U+FEFF in UTF-8

}  // namespace

Resultado<Mensaje> leer_mensaje(std::string_view linea) {
  // Tested before anything else, so the marks and white space count towards the limit too.
  if (linea.size() > largo_maximo_linea)
    return fallo("línea demasiado larga");
  while (linea.starts_with(marca_orden))
    linea.remove_prefix(marca_orden.size());
  const auto primero = linea.find_first_not_of(" \t\r\n");
  // A blank line becomes empty here and is then refused by the parser.
  linea.remove_prefix(primero == std::string_view::npos ? linea.size() : primero);
  // The JSON library would skip one more mark here; after white space it is no longer leading.
  if (linea.starts_with(marca_orden))
    return fallo("marca de orden tras espacios");
  LectorMensaje lector;
  if (!json::Valor::sax_parse(linea.begin(), linea.end(), &lector, json::Valor::input_format_t::json,
                              /*strict=*/true)) {
    return fallo(lector.motivo.empty() ? std::string("línea no válida") : lector.motivo);
  }
  // The explicit move matters: a member of a local object would otherwise be copied, game list and
  // all.
  return std::move(lector.mensaje);
}

Peticion leer_peticion(std::string_view linea) {
  Peticion p;
  if (linea.size() > largo_maximo_linea)
    return p;
  const auto valor = json::parsear(linea);
  if (!valor || !valor->is_object())
    return p;
  // A value of another type is passed over without spoiling the rest: {"lanzar":5,"salir":true}
  // still asks to exit.
  if (const auto it = valor->find("lanzar"); it != valor->end() && it->is_string())
    p.lanzar = it->get<std::string>();
  const auto verdadero = [&](const char* clave) {
    const auto it = valor->find(clave);
    return it != valor->end() && it->is_boolean() && it->get<bool>();
  };
  p.bench_cancelar = verdadero("bench_cancelar");
  p.salir = verdadero("salir");
  return p;
}

json::Valor pedir_lanzar(std::string_view id) {
  json::Valor v = json::Valor::object();
  v["lanzar"] = std::string(id);
  return v;
}

json::Valor pedir_salir() {
  json::Valor v = json::Valor::object();
  v["salir"] = true;
  return v;
}

json::Valor pedir_cancelar_bench() {
  json::Valor v = json::Valor::object();
  v["bench_cancelar"] = true;
  return v;
}

bool escribir_linea(int fd, const json::Valor& valor) {
  // JSON escapes line breaks inside strings, so the added "\n" is the only one and ends exactly
  // one line.
  const auto texto = json::compacto(valor) + '\n';
  std::string_view resto = texto;
  // A write may take only part of the text: if 4 of 10 bytes go out, the next turn sends the other
  // 6.
  while (!resto.empty()) {
    const auto escritos = proceso::escribir_sin_sigpipe(fd, resto);
    if (escritos < 0 && errno == EINTR)
      continue;
    // Zero counts as failure too; going round again without progress could loop forever.
    if (escritos <= 0)
      return false;
    resto.remove_prefix(static_cast<std::size_t>(escritos));
  }
  return true;
}

void potato_responder(const json::Valor& valor) {
  // One mutex for the whole process, created safely on first use even if two threads arrive
  // together. It is held across all the partial writes of a line.
  static std::mutex salida;
  std::lock_guard candado(salida);
  (void)escribir_linea(STDOUT_FILENO, valor);
}

}  // namespace zidivur::potato_ui
