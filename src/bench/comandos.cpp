/*
 * Edits the lab history and the bench nickname for the page and answers with what is now stored.
 * The delete and relabel bodies decode the run's date first, then change the list inside a
 * callback that also copies it out, so the reply is the list as that change left it. An error from
 * the decoding or from the change goes back to the caller in place of the list.
 */
#include "bench/comandos.h"

#include "bench/ajustes.h"
#include "bench/entorno/entorno.h"
#include "comandos/comandos.h"
#include "nucleo/texto.h"

namespace zidivur::bench {
namespace {

// The run a command names, with the shell's own messages for a missing or mistyped argument. The table
// declares "fecha" optional; a missing one still names no run.
Resultado<std::uint64_t> fecha_de(const std::optional<json::Valor>& fecha, std::string_view comando) {
  json::Valor args = json::Valor::object();
  if (fecha)
    args["fecha"] = *fecha;
  return comandos::detalle::decodificar_clave<std::uint64_t>(args, comando, {"fecha", comandos::Tipo::entero, false});
}

}  // namespace

std::string limpiar_apodo(std::string_view apodo) {
  std::string kept;
  for (std::size_t i = 0; i < apodo.size();) {
    // siguiente_caracter moves i past the character it returns, so desde to i spans that
    // character's bytes and a kept one is copied in its original encoding.
    const std::size_t desde = i;
    const char32_t c = texto::siguiente_caracter(apodo, i);
    // An invalid byte reads as U+FFFD, which is no letter: it is dropped with the rest.
    if (texto::es_alfanumerico(c) || c == U' ' || c == U'-' || c == U'.' || c == U'_')
      kept.append(apodo.substr(desde, i - desde));
  }
  // Joining runs after the filter because dropping a character can bring two blanks together: "a *
  // b" is first "a", two blanks, "b", and here becomes "a b".
  std::string junto;
  std::size_t i = 0;
  while (i < kept.size()) {
    const auto inicio = kept.find_first_not_of(' ', i);
    if (inicio == std::string::npos)
      break;
    // The last word has no blank after it; min turns the npos of find into the end of the text.
    const auto fin = std::min(kept.find(' ', inicio), kept.size());
    if (!junto.empty())
      junto += ' ';
    junto.append(kept, inicio, fin - inicio);
    i = fin;
  }
  std::string r(texto::cortar(junto, 20));
  // Blanks are already single, so the cut leaves one at the end at most: 19 letters, a blank and
  // more letters end as the 19 letters.
  if (!r.empty() && r.back() == ' ')
    r.pop_back();
  return r;
}

std::string limpiar_etiqueta(std::string_view etiqueta) {
  return std::string(texto::cortar(texto::recortar(etiqueta), 40));
}

std::vector<Lab> benchlab_historial() {
  return leer_historial_lab();
}

Resultado<std::vector<Lab>> benchlab_borrar(std::optional<json::Valor> fecha) {
  const auto f = fecha_de(fecha, "benchlab_borrar");
  if (!f)
    return std::unexpected(f.error());
  std::vector<Lab> respuesta;
  auto r = modificar_historial_lab(SiIlegible::apartar, [&](std::vector<Lab>& runs) {
    // A date that no run has removes nothing and still counts as success.
    std::erase_if(runs, [&](const Lab& l) { return l.fecha == *f; });
    // The deleted run may have been the best of its versions.
    marcar_mejores_lab(runs);
    respuesta = runs;
  });
  if (!r)
    return std::unexpected(r.error());
  return respuesta;
}

Resultado<std::vector<Lab>> benchlab_etiqueta(std::optional<json::Valor> fecha, std::string etiqueta) {
  const auto f = fecha_de(fecha, "benchlab_etiqueta");
  if (!f)
    return std::unexpected(f.error());
  std::vector<Lab> respuesta;
  auto r = modificar_historial_lab(SiIlegible::apartar, [&](std::vector<Lab>& runs) {
    // Only the first run with that date gets the label; with no such run the list goes back
    // unchanged.
    const auto it = std::find_if(runs.begin(), runs.end(), [&](const Lab& l) { return l.fecha == *f; });
    if (it != runs.end())
      it->etiqueta = limpiar_etiqueta(etiqueta);
    respuesta = runs;
  });
  if (!r)
    return std::unexpected(r.error());
  return respuesta;
}

std::string bench_apodo() {
  return leer_ajustes_bench().apodo;
}

Resultado<std::string> bench_apodo_cambiar(std::string apodo) {
  auto limpio = limpiar_apodo(apodo);
  auto r = modificar_ajustes_bench([&](AjustesBench& a) { a.apodo = limpio; });
  if (!r)
    return std::unexpected(r.error());
  return limpio;
}

tareas::Tarea<Resultado<json::Valor>> bench_entorno() {
  co_return json::Valor(co_await tareas::en_bloqueante([] { return comprobar_entorno(); }));
}

void registrar_comandos() {
  comandos::registrar<"bench_entorno">(bench_entorno);
  comandos::registrar<"benchlab_historial">(benchlab_historial);
  comandos::registrar<"benchlab_borrar">(benchlab_borrar);
  comandos::registrar<"benchlab_etiqueta">(benchlab_etiqueta);
  comandos::registrar<"bench_apodo">(bench_apodo);
  comandos::registrar<"bench_apodo_cambiar">(bench_apodo_cambiar);
}

}  // namespace zidivur::bench
