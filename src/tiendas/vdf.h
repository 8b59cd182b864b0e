// Steam's text key-value format (libraryfolders.vdf, appmanifest_*.acf, localconfig.vdf, …): a lenient
// reader that never fails, as a tree or as a stream of entries, and a case-insensitive key lookup.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zidivur::tiendas {

struct ValorVdf;
using EntradaVdf = std::pair<std::string, ValorVdf>;

struct ValorVdf {
  // Text, or an ordered list of entries (repeated keys all kept, in file order).
  std::variant<std::string, std::vector<EntradaVdf>> v = std::vector<EntradaVdf>{};

  bool es_texto() const { return v.index() == 0; }
  const std::string* texto() const { return std::get_if<std::string>(&v); }
  const std::vector<EntradaVdf>* objeto() const { return std::get_if<std::vector<EntradaVdf>>(&v); }
};

// The tree of parsear_vdf as a stream, built from nothing: each entry as it is met, so a reader that wants a
// few keys of a large file skips the rest without allocating. The tree is built from this stream, so both
// always agree. One thread; the views of an event stay valid until the next call.
class LectorVdf {
 public:
  enum class Tipo : std::uint8_t { par, abre, cierra };
  struct Evento {
    Tipo tipo = Tipo::cierra;
    std::string_view clave;  // par and abre
    std::string_view valor;  // par
  };

  explicit LectorVdf(std::string_view texto) : t_(texto) {}

  // The next entry: a key with its text, a key opening an object (the level grows by one), or the end of the
  // current object (the level shrinks by one). False once the root ends, at its own close brace or at the end
  // of the text.
  bool siguiente(Evento& e);

  // Right after an `abre`: reads the rest of that object, its end included.
  void saltar();

  // 0 at the root; the objects opened and not yet ended.
  int nivel() const { return nivel_; }

 private:
  enum class Ficha : std::uint8_t { nada, cadena, abre, cierra };
  Ficha leer_ficha(std::string_view& texto);
  std::string_view entre_comillas();

  std::string_view t_;
  std::size_t i_ = 0;
  int nivel_ = 0;
  bool fin_ = false;
  Ficha pendiente_ = Ficha::nada;  // a brace seen after a key and left for the next call
  // Quoted strings with escapes are decoded into these, in turn: a key and its value may both need one.
  std::string buf_[2];
  int turno_ = 0;
};

// Moves the reader into the object at `ruta` as buscar_vdf follows it: at each level the first entry whose
// key matches must open an object. False when a step is missing or is text. The reader is then inside that
// object, at level ruta.size().
bool entrar_vdf(LectorVdf& l, std::initializer_list<std::string_view> ruta);

// The whole text as a tree; the root is always an object. Objects deeper than 64 levels are flattened
// into the levels above them, so hostile input cannot recurse without bound.
ValorVdf parsear_vdf(std::string_view texto);

// Key comparison of the format: same length, ASCII letters folded, other bytes exact.
bool igual_clave_vdf(std::string_view a, std::string_view b);

// The value of the first entry whose key equals `clave` with ASCII letters folded; nullptr when there is
// none or `v` is text.
const ValorVdf* buscar_vdf(const ValorVdf& v, std::string_view clave);

// Follows a path of keys; nullptr when a step is missing.
const ValorVdf* buscar_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta);

// The text at a path of keys, when there is text there.
const std::string* texto_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta);

}  // namespace zidivur::tiendas
