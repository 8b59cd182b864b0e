// Steam's text key-value files (manifests, library folders, local settings) are written by others.
// Besides surviving any input, the stream that the Steam readers follow must agree with the tree built
// from it: the object found at a key, and each of its entries in order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tiendas/descargas.h"
#include "tiendas/steam.h"
#include "tiendas/vdf.h"

namespace {
using namespace zidivur::tiendas;

void comparar(std::string_view texto, const ValorVdf& arbol) {
  LectorVdf l(texto);
  const bool dentro = entrar_vdf(l, {"AppState"});
  const auto* estado = buscar_vdf(arbol, "AppState");
  if (dentro != (estado && estado->objeto()))
    __builtin_trap();
  if (!dentro)
    return;
  const auto& entradas = *estado->objeto();
  std::size_t i = 0;
  const int nivel = l.nivel();
  LectorVdf::Evento e;
  while (l.siguiente(e) && l.nivel() >= nivel) {
    if (e.tipo == LectorVdf::Tipo::cierra)
      continue;
    if (i >= entradas.size() || entradas[i].first != e.clave)
      __builtin_trap();
    const auto* t = entradas[i].second.texto();
    if ((e.tipo == LectorVdf::Tipo::par) != (t != nullptr) || (t && *t != e.valor))
      __builtin_trap();
    if (e.tipo == LectorVdf::Tipo::abre)
      l.saltar();
    ++i;
  }
  if (i != entradas.size())
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), tam);
  const auto arbol = parsear_vdf(texto);
  if (arbol.es_texto())
    __builtin_trap();  // the root is always an object
  comparar(texto, arbol);
  // The download states read a manifest's app as the tree finds it, as the number the library keys it by,
  // and a percentage stays within 0–100.
  const auto m = leer_manifiesto_descarga(texto);
  const auto* appid = texto_vdf(arbol, {"AppState", "appid"});
  const auto numero = appid ? decimal_u32(*appid) : std::nullopt;
  if (m.has_value() != numero.has_value() || (m && m->appid != std::to_string(*numero)))
    __builtin_trap();
  if (m)
    if (const auto e = estado_steam(*m); e && e->porcentaje && !(*e->porcentaje >= 0 && *e->porcentaje <= 100))
      __builtin_trap();
  (void)texto_vdf(arbol, {"libraryfolders", "0", "path"});
  const ValorVdf copia = arbol;
  (void)copia;
  return 0;
}
