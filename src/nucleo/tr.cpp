/*
 * Looks up Spanish texts in embedded JSON tables and keeps the language of the process as one
 * atomic position in codigos. At start-up, elegir_idioma_inicial turns the desktop's locale into a
 * code and lets a stored choice replace it; tr then reads the position on each call. The tables
 * are parsed once, on first need, and not changed afterwards, so views into them stay valid when
 * the language changes.
 */
#include "nucleo/tr.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "nucleo/incrustado.h"
#include "nucleo/json.h"

extern "C" const zidivur_incrustado zidivur_tablas_tr[];

namespace zidivur {
namespace idioma {
namespace {

// A position in codigos, not in porIdioma: 0 is Spanish, which has no table, so position i uses
// table i - 1 and English is table 0.
std::atomic<unsigned> actual{0};

struct Tablas {
  std::array<Tabla, 7> porIdioma;
};

// The static local makes concurrent first callers wait for a single parse, after which reads need
// no lock.
const Tablas& tablas() {
  static const Tablas t = [] {
    Tablas r;
    // The build lists the files in the order of the codes, after "es".
    for (std::size_t i = 0; i < r.porIdioma.size() && zidivur_tablas_tr[i].nombre; ++i) {
      const auto& f = zidivur_tablas_tr[i];
      auto valor = json::parsear(std::string_view(f.datos, f.tam));
      if (!valor || !valor->is_object())
        continue;  // an unreadable table is empty: its language falls back to English
      auto& tabla = r.porIdioma[i];
      tabla.reserve(valor->size());
      for (auto& [k, v] : valor->items())
        if (v.is_string())
          tabla.emplace(k, v.get<std::string>());
    }
    return r;
  }();
  return t;
}

std::optional<std::size_t> posicion(std::string_view codigo) {
  const auto it = std::find(codigos.begin(), codigos.end(), codigo);
  if (it == codigos.end())
    return std::nullopt;
  return static_cast<std::size_t>(it - codigos.begin());
}

}  // namespace

// Gives nullptr for an unknown code as well as for "es"; a table that could not be parsed comes
// back empty, not null.
const Tabla* traducciones_idioma(std::string_view codigo) {
  const auto pos = posicion(codigo);
  if (!pos || *pos == 0)
    return nullptr;
  return &tablas().porIdioma[*pos - 1];
}

std::string_view idioma_actual() {
  // Relaxed order is enough because the number stands alone: the tables are guarded by their own
  // static initialisation.
  const auto i = actual.load(std::memory_order_relaxed);
  return i < codigos.size() ? codigos[i] : codigos[0];
}

void fijar_idioma(std::string_view codigo) {
  const auto pos = posicion(codigo).value_or(1);
  actual.store(static_cast<unsigned>(pos), std::memory_order_relaxed);
}

std::string_view buscar(const Tabla* tabla_actual, const Tabla* ingles, std::string_view texto) {
  for (const Tabla* t : {tabla_actual, ingles}) {
    if (!t || t->empty())
      continue;
    if (const auto it = t->find(texto); it != t->end())
      return it->second;
  }
  return texto;
}

Entorno entorno_del_proceso() {
  return [](const char* nombre) -> std::optional<std::string> {
    if (const char* v = std::getenv(nombre))
      return std::string(v);
    return std::nullopt;
  };
}

std::string idioma_del_escritorio(const Entorno& entorno) {
  std::vector<std::string> valores;
  if (auto language = entorno("LANGUAGE")) {
    std::string_view resto = *language;
    while (true) {
      const auto dos_puntos = resto.find(':');
      // "pt_BR:en" gives "pt_BR" and then "en". Empty pieces are kept here and skipped below.
      valores.emplace_back(resto.substr(0, dos_puntos));
      if (dos_puntos == std::string_view::npos)
        break;
      resto.remove_prefix(dos_puntos + 1);
    }
  }
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (auto v = entorno(variable))
      valores.push_back(*v);
  for (auto& v : valores) {
    if (v.empty())
      continue;
    // Drops the encoding and the modifier: "de_AT@euro" becomes "de-AT".
    std::string etiqueta = v.substr(0, v.find_first_of(".@"));
    std::replace(etiqueta.begin(), etiqueta.end(), '_', '-');
    return etiqueta;  // later tags only matter as a list; the first one is the desktop's language
  }
  return {};
}

std::string_view codigo_para(std::string_view etiqueta) {
  std::string normal(etiqueta);
  std::replace(normal.begin(), normal.end(), '_', '-');
  // "de-AT" starts with "de" and is settled here. "pt-PT" matches no code in full, so the next
  // loop compares only "pt" and returns "pt-BR".
  for (auto c : codigos)
    if (std::string_view(normal).starts_with(c))
      return c;
  const auto base = etiqueta.substr(0, etiqueta.find_first_of("-_"));
  for (auto c : codigos)
    if (c.substr(0, c.find('-')) == base)
      return c;
  return "en";
}

void elegir_idioma_inicial(const std::optional<std::string>& guardado, const Entorno& entorno) {
  // The stored choice is applied last and wins. A stored code outside the list gives English, not
  // the desktop's language.
  fijar_idioma(codigo_para(idioma_del_escritorio(entorno)));
  if (guardado)
    fijar_idioma(*guardado);
}

}  // namespace idioma

std::string_view tr(std::string_view texto) {
  const auto i = idioma::actual.load(std::memory_order_relaxed);
  // Spanish returns the argument itself, without ever parsing the tables.
  if (i == 0 || i >= idioma::codigos.size())
    return texto;
  const auto& t = idioma::tablas().porIdioma;
  return idioma::buscar(&t[i - 1], &t[0], texto);
}

}  // namespace zidivur
