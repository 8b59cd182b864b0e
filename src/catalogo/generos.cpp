#include "catalogo/generos.h"

#include <atomic>
#include <chrono>

#include "nucleo/hilos.h"
#include "nucleo/reloj.h"

namespace zidivur::catalogo {
namespace {

std::atomic<bool> completando_generos{false};

}  // namespace

std::optional<std::vector<std::string>> generos_de_ficha(const CacheFichas& cache, const std::string& appid) {
  const auto it = cache.fichas.find(clave_ficha(appid));
  if (it == cache.fichas.end() || it->second.generos.empty())
    return std::nullopt;
  return it->second.generos;
}

json::Valor mapa_generos(const CacheFichas& cache, const std::vector<std::string>& appids) {
  json::Valor r = json::Valor::object();
  for (const auto& a : appids)
    if (auto g = generos_de_ficha(cache, a))
      r[a] = std::move(*g);
  return r;
}

void completar_generos(const std::filesystem::path& datos, const std::vector<std::string>& appids,
                       const AvisoGeneros& avisar) {
  auto cache = leer_fichas(datos);
  std::vector<std::string> faltan;
  for (const auto& a : appids) {
    const auto clave = clave_ficha(a);
    if (!cache.fichas.contains(clave) && !sin_ficha(clave))
      faltan.push_back(a);
  }
  std::size_t llegadas = 0;
  for (std::size_t i = 0; i < faltan.size(); ++i) {
    const bool llego = leer_ficha_steam(cache, faltan[i]).has_value();
    llegadas += llego;
    // A tenth card tells the page once: a failure right after it does not repeat the same map.
    if (llegadas > 0 && ((llego && llegadas % 10 == 0) || i + 1 == faltan.size()))
      avisar(mapa_generos(cache, appids));
    reloj::dormir(std::chrono::milliseconds(1500));
  }
}

bool lanzar_completar_generos(const std::filesystem::path& datos, std::vector<std::string> appids,
                              AvisoGeneros avisar) {
  if (completando_generos.exchange(true))
    return false;
  const bool lanzado = hilos::lanzar("generos", [datos, appids = std::move(appids), avisar = std::move(avisar)] {
    struct Bajar {
      ~Bajar() { completando_generos = false; }
    } bajar;
    completar_generos(datos, appids, avisar);
  });
  if (!lanzado)
    completando_generos = false;
  return lanzado;
}

}  // namespace zidivur::catalogo
