#include "app/feed_actualizacion.h"

#include "nucleo/json.h"

namespace zidivur::app::actualizador {
namespace {

// root → platforms → an entry: three levels; a little room, nothing more.
constexpr std::size_t profundidad_feed = 8;

Resultado<std::string> texto_de(const json::Valor& objeto, const char* clave, bool obligatorio) {
  const auto it = objeto.find(clave);
  if (it == objeto.end() || (!obligatorio && it->is_null())) {
    if (obligatorio)
      return fallo(std::string("the update feed has no \"") + clave + "\"");
    return std::string();
  }
  if (!it->is_string())
    return fallo(std::string("the update feed's \"") + clave + "\" is not a string");
  return it->get<std::string>();
}

}  // namespace

Resultado<Feed> leer_feed(std::string_view texto) {
  if (texto.size() > limite_feed)
    return fallo("the update feed is too large");
  if (json::anida_mas_de(texto, profundidad_feed))
    return fallo("the update feed is nested too deeply");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return fallo("the update feed is not valid JSON: " + v.error());
  if (!v->is_object())
    return fallo("the update feed is not a JSON object");
  Feed f;
  auto version = texto_de(*v, "version", true);
  if (!version)
    return std::unexpected(version.error());
  if (version->empty())
    return fallo("the update feed's \"version\" is empty");
  f.version = std::move(*version);
  auto notas = texto_de(*v, "notes", false);
  if (!notas)
    return std::unexpected(notas.error());
  f.notas = std::move(*notas);
  if (const auto it = v->find("pub_date"); it != v->end() && !it->is_null()) {
    if (!it->is_string())
      return fallo("the update feed's \"pub_date\" is not a string");
    f.fecha = it->get<std::string>();
  }
  const auto plataformas = v->find("platforms");
  if (plataformas == v->end())
    return fallo("the update feed has no \"platforms\"");
  if (!plataformas->is_object())
    return fallo("the update feed's \"platforms\" is not an object");
  for (const auto& [clave, entrada] : plataformas->items()) {
    if (!entrada.is_object())
      return fallo("the update feed's platform \"" + clave + "\" is not an object");
    auto url = texto_de(entrada, "url", true);
    if (!url)
      return fallo("platform \"" + clave + "\": " + url.error());
    auto firma = texto_de(entrada, "signature", true);
    if (!firma)
      return fallo("platform \"" + clave + "\": " + firma.error());
    f.plataformas.emplace_back(clave, EntradaFeed{std::move(*url), std::move(*firma)});
  }
  return f;
}

const EntradaFeed* entrada_de_esta_plataforma(const Feed& feed) {
  for (const auto clave : {clave_plataforma, clave_plataforma_alternativa})
    for (const auto& [nombre, entrada] : feed.plataformas)
      if (nombre == clave)
        return &entrada;
  return nullptr;
}

bool comentario_nombra_version(std::string_view comentario, std::string_view version) {
  if (version.empty())
    return false;
  constexpr std::string_view prefijo = "version:";
  std::size_t i = 0;
  while (i < comentario.size()) {
    while (i < comentario.size() && (comentario[i] == ' ' || comentario[i] == '\t'))
      ++i;
    std::size_t fin = i;
    while (fin < comentario.size() && comentario[fin] != ' ' && comentario[fin] != '\t')
      ++fin;
    const auto ficha = comentario.substr(i, fin - i);
    if (ficha.size() == prefijo.size() + version.size() && ficha.starts_with(prefijo) && ficha.ends_with(version))
      return true;
    i = fin;
  }
  return false;
}

}  // namespace zidivur::app::actualizador
