/*
 * Answers the page's community commands, mostly by handing their arguments to contribuir and
 * turning the result into what the page expects. The notice is the part worked out here:
 * aviso_remoto gathers the remote settings and today's local date, and aviso_para decides from
 * those arguments alone, so it can be exercised without network or clock. No state is kept between
 * calls. registrar_comandos ties the command names to these functions and to fallo_interfaz.
 */
#include "comunidad/envios/comandos.h"

#include <ctime>

#include "comandos/comandos.h"
#include "comunidad/envios/fallos.h"
#include "contribuir/backend.h"
#include "contribuir/ciclo.h"
#include "contribuir/transporte.h"
#include "nucleo/texto.h"

namespace zidivur::comunidad {
namespace {

constexpr std::string_view color_por_defecto = "#ffd23f";

bool color_valido(std::string_view c) {
  if (c.size() != 7 || c[0] != '#')
    return false;
  for (const char x : c.substr(1))
    if (!((x >= '0' && x <= '9') || (x >= 'a' && x <= 'f') || (x >= 'A' && x <= 'F')))
      return false;
  return true;
}

std::string hoy_local() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  char texto[16] = {};
  if (!::localtime_r(&t, &tm) || std::strftime(texto, sizeof texto, "%Y-%m-%d", &tm) == 0)
    return {};
  return texto;
}

}  // namespace

json::Valor aviso_para(const std::optional<json::Valor>& aviso, std::string_view idioma, std::string_view hoy) {
  if (!aviso || !aviso->is_object())
    return nullptr;
  std::optional<std::string> texto;
  // A missing, non-text or blank entry falls through to the next language: asked for "fr" with
  // {"fr": "  ", "en": "Hi"}, the result is "Hi".
  for (const std::string clave : {std::string(idioma), std::string("en"), std::string("es")}) {
    const auto it = aviso->find(clave);
    if (it == aviso->end() || !it->is_string())
      continue;
    const auto limpio = texto::recortar(it->get_ref<const std::string&>());
    if (!limpio.empty()) {
      texto = std::string(limpio);
      break;
    }
  }
  if (!texto)
    return nullptr;
  if (const auto hasta = aviso->find("hasta"); hasta != aviso->end() && hasta->is_string()) {
    const auto& h = hasta->get_ref<const std::string&>();
    // Zero-padded year-month-day text sorts as the dates do, so plain comparison is enough. The
    // notice still shows on the "hasta" day itself, and an empty `hoy` (hoy_local failed) sorts
    // before any date and hides nothing.
    if (!h.empty() && std::string_view(hoy) > std::string_view(h))
      return nullptr;
  }
  std::string color(color_por_defecto);
  if (const auto c = aviso->find("color"); c != aviso->end() && c->is_string() && color_valido(c->get<std::string>()))
    color = c->get<std::string>();
  return json::Valor{{"texto", *texto}, {"color", color}};
}

json::Valor aviso_remoto(std::string idioma) {
  const auto remotos = contribuir::ajustes_remotos();
  return aviso_para(remotos.aviso ? remotos.aviso() : std::nullopt, idioma, hoy_local());
}

Resultado<void> sugerencia_enviar(std::string tipo, std::string texto, std::string contacto, std::string idioma) {
  return contribuir::enviar_sugerencia(std::move(tipo), std::move(texto), std::move(contacto), std::move(idioma));
}

json::Valor aimqor_ticket(std::string modo, std::optional<double> duracion) {
  if (auto t = contribuir::pedir_ticket_rejilla(modo, duracion))
    return *t;
  return nullptr;
}

std::string test_enviar_ahora(tiendas::Biblioteca& biblioteca) {
  auto juegos = tiendas::copiar_juegos_json(biblioteca);
  // Without a copy of the library the forced cycle still runs, with an empty game list.
  return contribuir::enviar_contribuciones(juegos ? *juegos : std::vector<json::Valor>{}, true);
}

void registrar_comandos() {
  comandos::registrar<"test_enviar_ahora">(test_enviar_ahora);
  // The aim trainer's module is not built; its ticket is a backend request, so it is answered here.
  comandos::registrar<"aimqor_ticket">(aimqor_ticket);
  comandos::registrar<"fallo_interfaz">(fallo_interfaz);
  comandos::registrar<"sugerencia_enviar">(sugerencia_enviar);
  comandos::registrar<"aviso_remoto">(aviso_remoto);
}

}  // namespace zidivur::comunidad
