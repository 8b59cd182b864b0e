/*
 * Compiles the requirement patterns and runs them over text. The constructor fills Estado with one
 * compiled pattern per Patron value; todas and primera pick theirs by that index and match with
 * the set's limits and a data block owned by the calling thread. That split lets threads share one
 * set, since matching only reads the compiled patterns. The captured groups are views into the
 * caller's text, which must outlive them.
 */
#include "requisitos/expresiones.h"

#include <mutex>

// Must precede the include: it makes the plain pcre2_ names stand for the 8-bit library, the one
// that reads UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zidivur::requisitos {
namespace {

// In the order of `Patron`. All are applied to lower-cased text.
constexpr std::array<std::string_view, numero_patrones> patrones = {
    R"((\d+(?:[.,]\d+)?)\s*(gb|mb|g\b))",
    R"(\bi([3579])\s*-?\s*(\d{3,5})([a-z]{0,2}\d?)\b)",
    R"(\bultra\s*([579])\s*(\d{3}))",
    R"(\bryzen\s*([3579])\s*(?:pro\s*)?(\d{4})([a-z0-9]{0,3})\b)",
    R"(\bfx\s*-?\s*(\d)(\d{3}))",
    R"(\bi([3579])\b)",
    R"(\bryzen\s*([3579])\b)",
    R"(\b(rtx|gtx|gts|gt)\s*-?\s*(\d{3,4})\s*(ti|super)?\b)",
    R"(\brx\s*-?\s*(\d{3,4})\s*(xtx|xt|gre)?\b)",
    R"(\br([79])\s*-?\s*(\d{3})\s*(x)?\b)",
    R"(\buhd\s*(?:graphics\s*)?(\d{3})\b)",
    R"(\bhd\s*(?:graphics\s*)?(\d{3,4})\b)",
    R"(\barc\s*([ab])\s*(\d{3})\b)",
    R"(\bvega\s*(\d{1,2})\b)",
    R"(\bmx\s*(\d{3})\b)",
    R"(\bradeon\s*(\d{3})m\b)",
};

struct LiberarDatos {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// One per thread, large enough for any of the sixteen: a match allocates nothing.
pcre2_match_data* datos_del_hilo() {
  // Eight pairs hold the whole match and seven groups; the patterns use three groups at most. Were
  // there too few, pcre2_match would return 0, which the callers take as no match.
  thread_local const std::unique_ptr<pcre2_match_data, LiberarDatos> datos(pcre2_match_data_create(8, nullptr));
  return datos.get();
}

}  // namespace

struct Expresiones::Estado {
  // Indexed by Patron, so both orders must agree. A null entry is a pattern that did not compile,
  // and it matches nothing.
  std::array<pcre2_code*, numero_patrones> codigos{};
  pcre2_match_context* contexto = nullptr;
};

Expresiones::Expresiones() : estado_(std::make_unique<Estado>()) {
  for (std::size_t i = 0; i < numero_patrones; ++i) {
    int error = 0;
    PCRE2_SIZE donde = 0;
    estado_->codigos[i] = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patrones[i].data()), patrones[i].size(),
                                        PCRE2_UTF | PCRE2_UCP, &error, &donde, nullptr);
    // Machine code where the library has it: matching is most of the analysis. Without it the interpreter runs.
    if (estado_->codigos[i])
      pcre2_jit_compile(estado_->codigos[i], PCRE2_JIT_COMPLETE);
  }
  // None of these backtracks far on a requirement line; the limits only bound a hostile text.
  estado_->contexto = pcre2_match_context_create(nullptr);
  if (estado_->contexto) {
    pcre2_set_match_limit(estado_->contexto, 200'000);
    pcre2_set_depth_limit(estado_->contexto, 1'000);
  }
}

Expresiones::~Expresiones() {
  for (auto* c : estado_->codigos)
    pcre2_code_free(c);
  pcre2_match_context_free(estado_->contexto);
}

void Expresiones::todas(Patron p, std::string_view texto, const std::function<void(const Coincidencia&)>& f) const {
  const auto* codigo = estado_->codigos[static_cast<std::size_t>(p)];
  auto* datos = datos_del_hilo();
  if (!codigo || !datos)
    return;
  std::size_t desde = 0;
  while (desde <= texto.size()) {
    const int r = pcre2_match(codigo, reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), desde,
                              PCRE2_NO_UTF_CHECK, datos, estado_->contexto);
    if (r <= 0)
      return;
    const auto* ov = pcre2_get_ovector_pointer(datos);
    Coincidencia c;
    c.inicio = ov[0];
    // `r` is one more than the last group that took part: "gtx 970" gives 3, leaving the variant
    // group empty. Group 1 lands in grupos[0]; the whole match is not stored.
    const auto pares = std::min<std::size_t>(static_cast<std::size_t>(r), c.grupos.size() + 1);
    for (std::size_t i = 1; i < pares; ++i)
      if (ov[2 * i] != PCRE2_UNSET)
        c.grupos[i - 1] = texto.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
    // `f` must not start another match on this thread: it would overwrite `ov`, which is read
    // again just below to find where the search goes on.
    f(c);
    if (ov[1] > ov[0]) {
      desde = ov[1];
    } else {
      // None of the sixteen matches empty; were one to, the search moves past the next character.
      desde = ov[1] + 1;
      while (desde < texto.size() && (static_cast<unsigned char>(texto[desde]) & 0xC0) == 0x80)
        ++desde;
    }
  }
}

std::optional<Coincidencia> Expresiones::primera(Patron p, std::string_view texto) const {
  const auto* codigo = estado_->codigos[static_cast<std::size_t>(p)];
  auto* datos = datos_del_hilo();
  if (!codigo || !datos)
    return std::nullopt;
  const int r = pcre2_match(codigo, reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), 0,
                            PCRE2_NO_UTF_CHECK, datos, estado_->contexto);
  if (r <= 0)
    return std::nullopt;
  const auto* ov = pcre2_get_ovector_pointer(datos);
  Coincidencia c;
  c.inicio = ov[0];
  const auto pares = std::min<std::size_t>(static_cast<std::size_t>(r), c.grupos.size() + 1);
  for (std::size_t i = 1; i < pares; ++i)
    if (ov[2 * i] != PCRE2_UNSET)
      c.grupos[i - 1] = texto.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  return c;
}

const Expresiones& expresiones() {
  // The set is never freed, so the reference stays valid even while static objects are destroyed
  // at exit.
  static std::once_flag una;
  static const Expresiones* compartidas = nullptr;
  std::call_once(una, [] { compartidas = new Expresiones(); });
  return *compartidas;
}

}  // namespace zidivur::requisitos
