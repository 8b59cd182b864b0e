// Bodies of the copy settings' commands.
#include "rozovaz/comandos_internos.h"

#include <algorithm>

#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"
#include "rozovaz/mover_carpeta.h"
#include "bd_publica/reglas.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// A JSON number written without fraction or exponent and not negative.
std::optional<std::uint64_t> entero_no_negativo(const json::Valor& v) {
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>();
  // A value built in memory holds small numbers as signed ones.
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

json::Valor rozovaz_estado() {
  const auto a = ubicaciones::leer_ajustes_copias();
  json::Valor r = json::Valor::object();
  r["carpeta"] = a.carpeta;
  r["al_cerrar"] = a.al_cerrar;
  r["config"] = a.config;
  r["copias_por_juego"] = a.copias_por_juego;
  r["copias_juego"] = json::Valor::object();
  for (const auto& [id, n] : a.copias_juego)
    r["copias_juego"][id] = n;
  r["anti_corrupcion"] = a.anti_corrupcion;
  r["periodica_min"] = a.periodica_min;
  r["compresion"] = a.compresion;
  r["exclusiones"] = a.exclusiones;
  r["sin_auto"] = a.sin_auto;
  r["bd_corvalen"] = bd_publica::hay_reglas_bd() ? json::Valor(bd_publica::juegos_con_rutas()) : json::Valor();
  return r;
}

Resultado<void> rozovaz_cambiar(bool al_cerrar, bool config) {
  auto r = ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    a.al_cerrar = al_cerrar;
    a.config = config;
  });
  if (!r)
    return std::unexpected(r.error());
  return {};
}

void aplicar_cambio_extra(ubicaciones::AjustesCopias& a, const json::Valor& cambio) {
  if (!cambio.is_object())
    return;
  auto campo = [&](const char* clave) -> const json::Valor* {
    const auto it = cambio.find(clave);
    return it == cambio.end() ? nullptr : &*it;
  };
  if (const auto* v = campo("copias_por_juego"))
    if (const auto n = entero_no_negativo(*v))
      a.copias_por_juego = *n;
  if (const auto* v = campo("anti_corrupcion"); v && v->is_boolean())
    a.anti_corrupcion = v->get<bool>();
  if (const auto* v = campo("periodica_min"))
    if (const auto n = entero_no_negativo(*v))
      a.periodica_min = static_cast<std::uint32_t>(*n);
  if (const auto* v = campo("compresion"); v && v->is_string())
    a.compresion = v->get<std::string>();
  if (const auto* v = campo("exclusiones"); v && v->is_string())
    a.exclusiones = v->get<std::string>();
  const auto* id = campo("id");
  if (!id || !id->is_string())
    return;
  const auto& texto_id = id->get_ref<const std::string&>();
  if (const auto* v = campo("auto"); v && v->is_boolean()) {
    std::erase(a.sin_auto, texto_id);
    if (!v->get<bool>())
      a.sin_auto.push_back(texto_id);
  }
  if (const auto* v = campo("copias")) {
    if (const auto n = entero_no_negativo(*v))
      a.copias_juego[texto_id] = *n;
    else
      a.copias_juego.erase(texto_id);
  }
}

Resultado<void> rozovaz_extra(json::Valor cambio) {
  // A change that is not an object still rewrites the settings, as the page expects of every change.
  auto r =
      ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { aplicar_cambio_extra(a, cambio); });
  if (!r)
    return std::unexpected(r.error());
  return {};
}

bool rozovaz_auto(std::string id) {
  const auto a = ubicaciones::leer_ajustes_copias();
  return std::find(a.sin_auto.begin(), a.sin_auto.end(), id) == a.sin_auto.end();
}

std::string carpeta_de_copias_elegida(const fs::path& elegida) {
  const auto nombre = texto::minusculas(texto::reparar_utf8(elegida.filename().string()));
  const fs::path carpeta = nombre.find("corvalen") != std::string::npos ? elegida : elegida / "Corvalen ZidiVur";
  return texto::reparar_utf8(carpeta.string());
}

tareas::Tarea<Resultado<json::Valor>> rozovaz_elegir_carpeta() {
  // The dialog and the move wait: both sit on the blocking pool. The dialog is answered before the move takes
  // the operations lock, so no copy waits on the user.
  auto r = co_await tareas::en_bloqueante([]() -> Resultado<json::Valor> {
    plataforma::PeticionDialogo p;
    p.titulo = std::string(tr("Carpeta donde guardar las copias de tus partidas"));
    p.carpeta = true;
    auto elegida = plataforma::elegir_ruta(p);
    if (!elegida)
      return std::unexpected(elegida.error());
    if (!*elegida)
      return json::Valor();
    const auto carpeta = carpeta_de_copias_elegida(**elegida);
    OpcionesMover o;
    o.avance = [](std::uint64_t hechos, std::uint64_t total) {
      ubicaciones::emitir_evento("rozovaz_mover", {{"hechos", hechos}, {"total", total}});
    };
    auto m = mover_carpeta_copias(carpeta, o);
    if (!m)
      return std::unexpected(m.error());
    if (m->dejadas.empty())
      return json::Valor(carpeta);
    // Files the new folder already held other ones under the name of stay where they were, outside the
    // setting now: the page is told which and where, or nothing would ever show them again.
    return json::Valor{{"carpeta", carpeta}, {"dejadas", m->dejadas}, {"en", m->vieja}};
  });
  co_return r;
}

}  // namespace zidivur::rozovaz
