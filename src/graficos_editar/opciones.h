// The editable options of a game's settings file: the record the page receives, the three kinds of option,
// the choice lists the engines share and how labels are made and translated.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graficos/resumen.h"
#include "nucleo/json.h"

namespace zidivur::graficos_editar {

using Opciones = std::vector<std::pair<std::string, std::string>>;  // (value, label)

struct AjusteGrafico {
  std::string clave;   // the engine's key, "section|key", or a generic "@…" key
  std::string nombre;  // label, already in the current language
  std::string grupo;   // group label, already in the current language
  std::string tipo;    // "lista", "si_no" or "numero"
  std::string valor;
  Opciones opciones;
  std::optional<double> min, max, paso;
  bool principal = false;
  bool pantalla = false;
  bool interno = false;
};

// The twelve keys in their order; a range that is absent or not finite as null.
json::Valor a_json(const AjusteGrafico& a);

AjusteGrafico opcion_lista(std::string clave, std::string nombre, std::string_view grupo, std::string valor,
                           Opciones opciones, bool principal);
AjusteGrafico opcion_si_no(std::string clave, std::string nombre, std::string_view grupo, bool encendido,
                           bool principal);
AjusteGrafico opcion_numero(std::string clave, std::string nombre, std::string_view grupo, double valor, double min,
                            double max, double paso, bool principal);

Opciones lista_resoluciones(std::string_view actual);
Opciones lista_modos_pantalla(std::string_view completa, std::string_view sin_bordes, std::string_view ventana);
Opciones lista_limites_fps(std::string_view actual);
Opciones quitar_sin_limite(Opciones lista);
Opciones lista_anisotropico();
Opciones lista_anisotropico_desde_uno();
Opciones lista_calidades();
Opciones lista_niveles(const std::vector<std::string>& nombres, long long desde, long long hasta);
Opciones lista_pantallas(unsigned long long hasta);

// Labels: the engine key's table entry in the current language, else one made from the key.
std::string etiqueta_ajuste(std::string_view clave);
std::string etiqueta_bilingue(std::string_view es, std::string_view en);
std::string etiqueta_desde_clave(std::string_view clave);
std::string etiqueta_grupo(std::string_view grupo);

// Three decimals, trailing zeros and point removed: 25 gives "25", 0.05 gives "0.05".
std::string texto_numero(double x);
// "true"/"false" with ASCII case ignored; anything else (also "1" and "0") gives nothing.
std::optional<bool> leer_booleano(std::string_view texto);

// Decimal readers of the whole text: a float (std::from_chars' general form, an optional leading "+"), a
// signed 64-bit integer (optional "+" or "-") and an unsigned one (optional "+").
std::optional<double> leer_real(std::string_view texto);
std::optional<long long> leer_entero(std::string_view texto);
std::optional<unsigned long long> leer_natural(std::string_view texto);
// Rounded half away from zero; NaN gives 0, values beyond the 64-bit range saturate.
long long redondear(double x);

// The options of a settings source (its file and engine label); `marca` is the classified GPU vendor of the
// cached hardware record, when there is one. Never fails: an unusable file gives no options.
std::vector<AjusteGrafico> leer_opciones_graficos(const graficos::ResumenGraficos& fuente,
                                                  const std::optional<std::string>& marca);
// The same over a text already read, for an engine index of motor_graficos.
std::vector<AjusteGrafico> opciones_de_texto(std::uint8_t motor, std::string_view texto, std::string_view ruta,
                                             const std::optional<std::string>& marca);
// Marks `interno` for Unreal Engine 3 and RAGE: a non-main option whose label is the one made from its key.
void marcar_internos(std::uint8_t motor, std::vector<AjusteGrafico>& ajustes);

}  // namespace zidivur::graficos_editar
