// The updater's release feed comes from the network: its reader must refuse, never crash, on any text, and
// what it accepts must read back the same when written again. The first byte chooses between the feed and
// the trusted comment's version token.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/feed_actualizacion.h"
#include "nucleo/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  using namespace zidivur::app::actualizador;
  if (tam == 0)
    return 0;
  const std::string_view texto(reinterpret_cast<const char*>(datos) + 1, tam - 1);
  if (datos[0] % 2 == 0) {
    const auto feed = leer_feed(texto);
    if (!feed)
      return 0;
    if (feed->version.empty())
      __builtin_trap();
    (void)entrada_de_esta_plataforma(*feed);
    json::Valor v = json::Valor::object();
    v["version"] = feed->version;
    v["notes"] = feed->notas;
    if (feed->fecha)
      v["pub_date"] = *feed->fecha;
    v["platforms"] = json::Valor::object();
    for (const auto& [clave, entrada] : feed->plataformas)
      v["platforms"][clave] = {{"url", entrada.url}, {"signature", entrada.firma}};
    const auto vuelta = leer_feed(json::compacto(v));
    if (!vuelta || *vuelta != *feed)
      __builtin_trap();
  } else {
    // The comment and the version, split at the first NUL.
    const auto corte = texto.find('\0');
    if (corte == std::string_view::npos)
      return 0;
    const auto comentario = texto.substr(0, corte), version = texto.substr(corte + 1);
    if (comentario_nombra_version(comentario, version) &&
        comentario.find("version:" + std::string(version)) == std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
