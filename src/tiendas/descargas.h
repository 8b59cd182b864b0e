// What the stores are downloading, installing or updating, for the progress badges of the library's cards,
// and the way to each store's own downloads page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::tiendas {

struct EstadoDescarga {
  std::string estado;  // "actualizando", "instalando", "pausa" or "pendiente"
  std::optional<float> porcentaje;
  std::optional<double> velocidad;  // bytes per second
  std::optional<std::uint64_t> segundos;  // time left
  bool operator==(const EstadoDescarga&) const = default;
  json::Valor a_json() const;
};

// The values of one Steam manifest's "AppState" that decide its state; absent or unparsable ones count 0.
struct ManifiestoDescarga {
  std::string appid;
  std::uint32_t banderas = 0;
  double a_descargar = 0, descargados = 0, a_preparar = 0, preparados = 0, resultado = 0;
};
// The manifest's values, or nothing when the text has no "AppState" with a text "appid".
std::optional<ManifiestoDescarga> leer_manifiesto_descarga(std::string_view texto);
// The state of an app from its manifest's values, or nothing when it is in none.
std::optional<EstadoDescarga> estado_steam(const ManifiestoDescarga& m);

// Any thread; reads files (every manifest, every pending Epic download folder): call it off the GUI thread.
// A map from library ids to [estado, porcentaje, velocidad, segundos]; a store that cannot be read adds
// nothing. Epic's speed comes from samples kept between calls, on the monotonic clock.
json::Valor estados_actualizacion();

// Epic apps whose samples are kept now (those pending at the last call).
std::size_t apps_con_muestras_epic();

// Opens a store's downloads page: steam and epic through `abrir_uri`, the Ankama launcher as a child of
// its own. Fails with the opener's or the start's own message, or a translated one.
Resultado<void> abrir_descargas(std::string_view tienda, const std::function<Resultado<void>(const std::string&)>& abrir_uri);

}  // namespace zidivur::tiendas
