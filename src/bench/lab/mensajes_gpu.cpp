/*
 * Turns one line of JSON text into a typed message, or into nothing when the line does not fit.
 * The text first becomes a document through a strict event-driven build, then the readers pick out
 * the members they know and check their types. A missing member leaves its field untouched, a
 * wrong type rejects the whole line, and unknown names are ignored. The two public readers share
 * the common members and differ in the result object they look for.
 */
#include "bench/lab/mensajes_gpu.h"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace zidivur::bench {
namespace {

using Json = nlohmann::json;

// Builds the document like the library's own parser, but refuses a member named twice (the library keeps
// the last one silently) and a nesting deeper than any line of the child's.
class Constructor : public nlohmann::json_sax<Json> {
 public:
  // Counts open objects and arrays together: 16 may be open at once, and opening a 17th ends the
  // parse.
  static constexpr std::size_t profundidad_maxima = 16;
  Json raiz;

  bool null() override { return poner(Json(nullptr)) != nullptr; }
  bool boolean(bool v) override { return poner(Json(v)) != nullptr; }
  bool number_integer(number_integer_t v) override { return poner(Json(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) override { return poner(Json(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) override { return poner(Json(v)) != nullptr; }
  bool string(string_t& v) override { return poner(Json(std::move(v))) != nullptr; }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return abrir(Json::object()); }
  bool start_array(std::size_t) override { return abrir(Json::array()); }
  // Answering false from a handler stops the parse. The name is kept in clave_ until its value
  // arrives; a nested container is attached at once, before its own names overwrite it.
  bool key(string_t& v) override {
    if (!claves_.back().insert(v).second)
      return false;
    clave_ = std::move(v);
    return true;
  }
  bool end_object() override { return cerrar(); }
  bool end_array() override { return cerrar(); }
  // Ends a malformed line with a plain false instead of an exception.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // The containers still open, outermost first, as addresses inside raiz. They stay valid because
  // only the innermost one grows: an array may move its elements when it does, but none of those
  // is open at that moment.
  std::vector<Json*> pila_;
  std::vector<std::set<std::string>> claves_;
  std::string clave_;

  Json* poner(Json v) {
    if (pila_.empty()) {
      raiz = std::move(v);
      return &raiz;
    }
    Json& arriba = *pila_.back();
    if (arriba.is_array()) {
      arriba.push_back(std::move(v));
      return &arriba.back();
    }
    // The object's members are a map: the address of one stays while others are added.
    return &(arriba[clave_] = std::move(v));
  }
  bool abrir(Json v) {
    if (pila_.size() >= profundidad_maxima)
      return false;
    Json* nuevo = poner(std::move(v));
    pila_.push_back(nuevo);
    // Arrays get a set as well, though they have no names, so that both stacks keep the same
    // height and cerrar can pop them together.
    claves_.emplace_back();
    return true;
  }
  bool cerrar() {
    pila_.pop_back();
    claves_.pop_back();
    return true;
  }
};

std::optional<Json> documento(std::string_view linea) {
  // The length is checked before any parsing. The last argument of sax_parse makes it strict: text
  // after the document's end also refuses the line.
  if (linea.size() > largo_maximo_linea)
    return std::nullopt;
  Constructor c;
  try {
    if (!Json::sax_parse(linea, &c, Json::input_format_t::json, true))
      return std::nullopt;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  return std::move(c.raiz);
}

// Each reader leaves its member absent when it is missing, and answers false when it has the wrong type.
// `nulo`: whether null stands for absent here (otherwise it makes the line unreadable).
struct Lector {
  // Only a reference, so the document has to outlive the reader.
  const Json& objeto;

  const Json* miembro(const char* nombre, bool nulo, bool& ausente) const {
    const auto it = objeto.find(nombre);
    // A null that is not allowed counts as present, and then fails the caller's type check.
    ausente = it == objeto.end() || (nulo && it->is_null());
    return ausente ? nullptr : &*it;
  }

  bool texto(const char* nombre, std::string& destino) const {
    bool ausente;
    const Json* v = miembro(nombre, false, ausente);
    if (ausente)
      return true;
    if (!v->is_string())
      return false;
    destino = v->get<std::string>();
    return true;
  }
  template <class T>
  bool numero(const char* nombre, T& destino, bool nulo = false) const {
    bool ausente;
    const Json* v = miembro(nombre, nulo, ausente);
    if (ausente)
      return true;
    if (!v->is_number())
      return false;
    destino = static_cast<T>(v->get<double>());
    return true;
  }
  template <class T>
  bool numero(const char* nombre, std::optional<T>& destino) const {
    bool ausente;
    // An optional field accepts null as absent, unlike the plain overload above, where the caller
    // has to ask for it.
    const Json* v = miembro(nombre, true, ausente);
    if (ausente)
      return true;
    if (!v->is_number())
      return false;
    destino = static_cast<T>(v->get<double>());
    return true;
  }
  template <class T>
  bool entero(const char* nombre, T& destino) const {
    bool ausente;
    const Json* v = miembro(nombre, false, ausente);
    return ausente || entero_de(*v, destino);
  }
  bool entero(const char* nombre, std::optional<std::uint64_t>& destino) const {
    bool ausente;
    const Json* v = miembro(nombre, true, ausente);
    if (ausente)
      return true;
    std::uint64_t n = 0;
    if (!entero_de(*v, n))
      return false;
    destino = n;
    return true;
  }
  template <class T>
  static bool entero_de(const Json& v, T& destino) {
    // Only a non-negative whole number: the library reads those as unsigned.
    if (!v.is_number_unsigned())
      return false;
    const auto n = v.get<std::uint64_t>();
    // Checked before the cast, which would silently cut the value: 4294967296 does not fit 32 bits
    // and is refused instead of becoming 0.
    if (n > std::numeric_limits<T>::max())
      return false;
    destino = static_cast<T>(n);
    return true;
  }
};

bool leer_info(const Json& v, InfoGpu& i) {
  if (!v.is_object())
    return false;
  const Lector l{v};
  return l.texto("adaptador", i.adaptador) && l.texto("driver", i.driver) && l.texto("tipo", i.tipo) &&
         l.entero("version", i.version);
}

bool leer_fin(const Json& v, FinGpu& f) {
  if (!v.is_object())
    return false;
  const Lector l{v};
  // A null "fps" is not taken as absent: it is no array, so it rejects the line.
  if (const auto it = v.find("fps"); it != v.end()) {
    if (!it->is_array())
      return false;
    for (const auto& x : *it) {
      if (!x.is_number())
        return false;
      f.fps.push_back(x.get<double>());
    }
  }
  return l.numero("p99_ms", f.p99_ms) && l.numero("p999_ms", f.p999_ms) && l.texto("medida", f.medida) &&
         l.entero("errores", f.errores);
}

bool leer_calculo(const Json& v, CalculoGpu& c) {
  if (!v.is_object())
    return false;
  const Lector l{v};
  if (const auto it = v.find("curva"); it != v.end()) {
    if (!it->is_array())
      return false;
    for (const auto& par : *it) {
      // Each point must be an array of exactly two, such as [32, 1.5]: a whole size and any
      // number. One bad point rejects the line.
      std::uint32_t kib = 0;
      if (!par.is_array() || par.size() != 2 || !Lector::entero_de(par[0], kib) || !par[1].is_number())
        return false;
      c.curva.emplace_back(kib, static_cast<float>(par[1].get<double>()));
    }
  }
  // The field's type picks the overload, and so whether null is allowed. The chain stops at the
  // first wrong member; fields already filled do not matter, because the callers then drop the
  // message.
  return l.numero("lectura", c.lectura) && l.numero("escritura", c.escritura) && l.numero("copia", c.copia) &&
         l.numero("tflops", c.tflops) && l.entero("errores_vram", c.errores_vram) &&
         l.entero("visible_mb", c.visible_mb) && l.entero("vram_mb", c.vram_mb) && l.numero("subida", c.subida) &&
         l.numero("bajada", c.bajada);
}

// The members both modes share; null stands for absent in each of them.
template <class Mensaje>
bool leer_comunes(const Json& d, Mensaje& m) {
  if (const auto it = d.find("info"); it != d.end() && !it->is_null()) {
    // The object is created before it is read, so a present but empty "info" still counts as
    // given.
    if (!leer_info(*it, m.info.emplace()))
      return false;
  }
  if (const auto it = d.find("error"); it != d.end() && !it->is_null()) {
    if (!it->is_string())
      return false;
    m.error = it->template get<std::string>();
  }
  return Lector{d}.numero("avance", m.avance);
}

}  // namespace

std::optional<MensajeGpu> leer_mensaje_gpu(std::string_view linea) {
  const auto d = documento(linea);
  // A valid document that is not an object, such as a bare number or an array, is refused too.
  if (!d || !d->is_object())
    return std::nullopt;
  MensajeGpu m;
  if (!leer_comunes(*d, m))
    return std::nullopt;
  if (const auto it = d->find("fin"); it != d->end() && !it->is_null()) {
    if (!leer_fin(*it, m.fin.emplace()))
      return std::nullopt;
  }
  if (const auto it = d->find("cancelada"); it != d->end() && !it->is_null()) {
    if (!it->is_boolean())
      return std::nullopt;
    m.cancelada = it->get<bool>();
  }
  return m;
}

std::optional<MensajeCalculo> leer_mensaje_calculo(std::string_view linea) {
  const auto d = documento(linea);
  if (!d || !d->is_object())
    return std::nullopt;
  MensajeCalculo m;
  if (!leer_comunes(*d, m))
    return std::nullopt;
  // Without this member, or with null, the message is still valid and calculo stays empty, as in a
  // line that only brings progress.
  if (const auto it = d->find("calculo"); it != d->end() && !it->is_null()) {
    if (!leer_calculo(*it, m.calculo.emplace()))
      return std::nullopt;
  }
  return m;
}

}  // namespace zidivur::bench
