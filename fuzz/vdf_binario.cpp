// Steam's binary statistics files (the achievement schema and the user's unlock times) are written by
// others. Beyond surviving any input: objects never nest deeper than the limit, every key and text is valid
// UTF-8 (the card goes to the page as JSON), the achievement summary never counts more unlocked
// achievements than the schema defines, whichever file the input stands for, and the summary, which walks
// the files as a stream, answers what the lookups in their trees give.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "catalogo/logros.h"
#include "nucleo/texto.h"
#include "tiendas/vdf_binario.h"

namespace {
using namespace zidivur;
using tiendas::hijo_vdf;

void revisar(const tiendas::ArbolVdf& nodos, int profundidad) {
  if (profundidad > tiendas::profundidad_vdf_binario)
    __builtin_trap();
  for (const auto& [clave, valor] : nodos) {
    if (!texto::utf8_valido(clave))
      __builtin_trap();
    if (const auto* t = valor.texto()) {
      if (!texto::utf8_valido(*t))
        __builtin_trap();
    } else {
      revisar(*valor.objeto(), profundidad + 1);
    }
  }
}

const std::string* texto_hijo(const tiendas::ValorVdf& v, std::string_view clave) {
  const auto* h = hijo_vdf(v, clave);
  return h ? h->texto() : nullptr;
}

// The summary as its rule reads, over the two trees.
std::optional<catalogo::ResumenLogros> por_arbol(std::string_view esquema, std::string_view usuario,
                                                 std::string_view app, bool no_espanol) {
  const auto arbol = tiendas::parsear_vdf_binario(esquema);
  const auto* raiz_app = hijo_vdf(arbol, app);
  const auto* stats = raiz_app ? hijo_vdf(*raiz_app, "stats") : nullptr;
  if (!stats || !stats->objeto())
    return std::nullopt;
  catalogo::ResumenLogros r;
  std::map<std::pair<std::string, std::string>, std::string> nombres;
  for (const auto& [clave_stat, stat] : *stats->objeto()) {
    const auto* bits = hijo_vdf(stat, "bits");
    if (!bits || !bits->objeto())
      continue;
    for (const auto& [clave_logro, logro] : *bits->objeto()) {
      if (r.total < UINT32_MAX)
        ++r.total;
      const auto* display = hijo_vdf(logro, "display");
      const auto* nombre = display ? hijo_vdf(*display, "name") : nullptr;
      if (!nombre)
        continue;
      const std::string* elegido = no_espanol ? nullptr : texto_hijo(*nombre, "spanish");
      if (!elegido)
        elegido = texto_hijo(*nombre, "english");
      if (elegido)
        nombres.emplace(std::pair(clave_stat, clave_logro), *elegido);
    }
  }
  if (r.total == 0)
    return std::nullopt;
  const auto arbol_usuario = tiendas::parsear_vdf_binario(usuario);
  const auto* cache = hijo_vdf(arbol_usuario, "cache");
  if (!cache || !cache->objeto())
    return r;
  std::uint64_t desbloqueados = 0, ultima = 0;
  for (const auto& [clave_stat, stat] : *cache->objeto()) {
    const auto* tiempos = hijo_vdf(stat, "AchievementTimes");
    if (!tiempos || !tiempos->objeto())
      continue;
    for (const auto& [clave_logro, t] : *tiempos->objeto()) {
      const auto* texto = t.texto();
      if (!texto)
        continue;
      ++desbloqueados;
      if (const auto cuando = catalogo::hora_desbloqueo_steam(*texto); cuando > ultima) {
        ultima = cuando;
        r.ultimo_fecha = cuando;
        const auto it = nombres.find(std::pair(clave_stat, clave_logro));
        r.ultimo = it != nombres.end() ? std::optional(it->second) : std::nullopt;
      }
    }
  }
  r.conseguidos = static_cast<std::uint32_t>(std::min<std::uint64_t>(desbloqueados, r.total));
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  const std::string_view bytes(reinterpret_cast<const char*>(datos), tam);
  revisar(tiendas::parsear_vdf_binario(bytes), 0);
  // The first half of the input as the schema, the rest as the user's file.
  const auto mitad = bytes.substr(0, tam / 2);
  const std::optional<std::string> usuario(std::string(bytes.substr(tam / 2)));
  for (const bool no_espanol : {false, true}) {
    const auto r = catalogo::resumen_logros(mitad, usuario, "10", no_espanol);
    if (r && (r->total == 0 || r->conseguidos > r->total))
      __builtin_trap();
    if (r && r->ultimo && !texto::utf8_valido(*r->ultimo))
      __builtin_trap();
    if (r != por_arbol(mitad, *usuario, "10", no_espanol))
      __builtin_trap();
  }
  return 0;
}
