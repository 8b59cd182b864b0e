#include "igpu/expresiones.h"

#include <algorithm>
#include <memory>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zidivur::igpu {
namespace {

// In the order of `Patron`. Byte mode, without UTF: the model numbers are ASCII, \b, \s and \d mean their ASCII
// classes, and a name with invalid UTF-8 is searched like any other instead of failing the match.
constexpr std::array<std::string_view, numero_patrones> patrones = {
    R"(\bradeon\s+(\d{3,4})([ms])\b)",
    R"(\bradeon\s+vega\s+(\d{1,2})\b)",
    R"(\bryzen\s+ai\s+(?:(max\+?)\s+|[579]\s+)(?:pro\s+)?(?:hx\s+)?(\d{3})\b)",
    R"(\bryzen\s+z([12])(?:\s+(extreme|go))?\b)",
    R"(\bathlon\s+(?:gold\s+|silver\s+|pro\s+)?(\d{3,4}[a-z]*)\b)",
    R"(\bryzen\s+[3579]\s+(?:pro\s+)?(\d{4})([a-z0-9]*)\b)",
    R"(\bcore\s+ultra\s+x?([3579])\s+(\d)(\d{2})([a-z]*)\b)",
    R"(\bcore\s+([357])\s+(\d)(\d{2})([a-z]*)\b)",
    R"(\b(?:i3\s*-?\s*)?n(\d{2,3})\b)",
    R"(\b(?:pentium|celeron)\s+(?:gold\s+|silver\s+)?g(\d{4}))",
    R"(\bi([3579])\s*-?\s*(\d{4,5})([a-z]*\d?)\b)",
    R"(\barc\s*(a\d{3}|b[5-9]\d{2}))",
};

// Compiled on first use and never changed again, so every thread matches against the same codes.
struct Compiladas {
  std::array<pcre2_code*, numero_patrones> codigos{};
  pcre2_match_context* contexto = nullptr;
  Compiladas() {
    for (std::size_t i = 0; i < numero_patrones; ++i) {
      int error = 0;
      PCRE2_SIZE donde = 0;
      codigos[i] = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(patrones[i].data()), patrones[i].size(), 0, &error,
                                 &donde, nullptr);
    }
    // These expressions never backtrack far on a name; the limit only bounds a hostile text.
    contexto = pcre2_match_context_create(nullptr);
    if (contexto)
      pcre2_set_match_limit(contexto, 100'000);
  }
};

const Compiladas& compiladas() {
  static const Compiladas c;
  return c;
}

struct LiberarDatos {
  void operator()(pcre2_match_data* d) const { pcre2_match_data_free(d); }
};

// One per thread, large enough for any of the twelve: a match allocates nothing.
pcre2_match_data* datos_del_hilo() {
  thread_local const std::unique_ptr<pcre2_match_data, LiberarDatos> datos(pcre2_match_data_create(8, nullptr));
  return datos.get();
}

}  // namespace

std::optional<Grupos> buscar(Patron patron, std::string_view texto) {
  const auto& c = compiladas();
  const auto* codigo = c.codigos[static_cast<std::size_t>(patron)];
  auto* datos = datos_del_hilo();
  if (!codigo || !datos)
    return std::nullopt;
  const int r = pcre2_match(codigo, reinterpret_cast<PCRE2_SPTR>(texto.data()), texto.size(), 0, 0, datos,
                            c.contexto);
  if (r <= 0)
    return std::nullopt;
  const auto* ov = pcre2_get_ovector_pointer(datos);
  const auto pares = std::min<std::size_t>(pcre2_get_ovector_count(datos), Grupos{}.size());
  Grupos g;
  for (std::size_t i = 0; i < pares && i < static_cast<std::size_t>(r); ++i)
    if (ov[2 * i] != PCRE2_UNSET)
      g[i] = texto.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
  return g;
}

}  // namespace zidivur::igpu
