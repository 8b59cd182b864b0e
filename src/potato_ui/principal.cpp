#include "potato_ui/principal.h"

#include <memory>

#include "nucleo/tr.h"
#include "potato_ui/apariencia.h"
#include "potato_ui/lector.h"
#include "potato_ui/reglas.h"
#include "potato_ui/ventana.h"
#include "potato_ui/vistas.h"

namespace zidivur::potato_ui {

int ejecutar_potato_ui(const std::vector<std::string>& argumentos) {
  const auto opciones = leer_opciones_potato(argumentos);
  if (opciones.idioma)
    idioma::fijar_idioma(*opciones.idioma);
  fijar_modos(opciones);
  const auto cara = cara_potato(opciones);
  plataforma::nativa::DescripcionVentana descripcion{cara.titulo,
                                                    {static_cast<float>(cara.ancho), static_cast<float>(cara.alto)},
                                                    std::nullopt, cara.redimensionable};
  if (cara.minimo)
    descripcion.minimo = plataforma::nativa::TamanoPuntos{static_cast<float>(cara.minimo->first),
                                                          static_cast<float>(cara.minimo->second)};

  auto estado = std::make_shared<EstadoPotato>();
  auto app = std::make_shared<AppPotato>(AppPotato{estado});
  auto bench = std::make_shared<BenchVentana>(BenchVentana{estado});
  std::function<PeticionesVentana(const EntornoVistas&)> raiz;
  if (opciones.bench)
    raiz = [bench](const EntornoVistas& e) { return panel_bench_potato(*bench, e); };
  else
    raiz = [app](const EntornoVistas& e) { return ui_potato(*app, e); };

  VentanaNativa ventana(descripcion, elegir_fuentes(idioma::idioma_actual()), std::move(raiz));
  for (const auto t : textos_potato())
    ventana.anadir_textos(tr(t));
  plataforma::nativa::Bucle bucle(
      [&ventana](const plataforma::nativa::EventoBucle& e, plataforma::nativa::Bucle& b) { ventana.manejar(e, b); });
  const auto despertador = bucle.despertador();
  // Without its reader the window could never hear the parent; it still opens and closes like any window.
  (void)lanzar_lector_potato(estado, [despertador] { despertador.despertar(); });
  (void)bucle.correr();
  return 0;
}

}  // namespace zidivur::potato_ui
