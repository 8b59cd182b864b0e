/*
 * Turns part names into numeric scores and grades a machine against the minimum and recommended
 * levels of a game. puntos_equipo builds the machine's side, cumple_requisito tests it against one
 * level with a tolerance for each part, and nivel_requisitos merges the verdicts into a word. The
 * last two functions grade cached games inside con_cache_requisitos, so nothing they call may take
 * the cache lock again.
 */
#include "requisitos/niveles.h"

#include <algorithm>
#include <cmath>

#include "nucleo/texto.h"
#include "requisitos/analisis.h"

namespace zidivur::requisitos {
namespace {

std::optional<std::uint32_t> mayor(const std::vector<std::uint32_t>& v) {
  if (v.empty())
    return std::nullopt;
  return *std::max_element(v.begin(), v.end());
}

bool es_portatil(std::string_view nombre) {
  const auto minus = texto::minusculas(nombre);
  return minus.find("laptop") != std::string::npos || minus.find("mobile") != std::string::npos ||
         minus.find("max-q") != std::string::npos;
}

// At least `parte` of the required amount, both sides as 32-bit floats.
bool alcanza(float tiene, float pide, float parte) {
  return tiene >= parte * pide;
}

}  // namespace

std::optional<std::uint32_t> puntuar_gpu_requisito(std::string_view nombre) {
  auto p = mayor(modelos_hw_texto(nombre));
  // The product is formed in 64 bits because four times a score above 1073741823 would not fit in
  // 32. The division truncates: 1001 gives 4004 / 5 = 800.
  if (p && es_portatil(nombre))
    *p = static_cast<std::uint32_t>(std::uint64_t{*p} * 4 / 5);
  return p;
}

std::optional<std::uint32_t> puntuar_cpu_requisito(std::string_view nombre) {
  return mayor(clases_cpu_texto(nombre));
}

std::optional<std::uint32_t> media_geometrica_puntos(const std::vector<std::uint32_t>& puntos) {
  if (puntos.empty())
    return std::nullopt;
  double suma = 0;
  // Adding logarithms avoids the overflow of a long product: 100 and 400 give exp((4.605 + 5.991)
  // / 2) = 200. A score of 0 counts as 1, since log(0) is minus infinity and would drag the whole
  // mean to 0.
  for (const auto p : puntos)
    suma += std::log(std::max(1.0, static_cast<double>(p)));
  const double m = std::round(std::exp(suma / static_cast<double>(puntos.size())));
  // Converting a double outside the 32-bit range would be undefined, so the value is clamped
  // before the cast.
  return static_cast<std::uint32_t>(std::clamp(m, 0.0, 4294967295.0));
}

PuntosEquipo puntos_equipo(std::string_view gpu_modelo, std::string_view cpu_modelo, std::uint32_t ram_gb,
                           float vram_gb) {
  return {puntuar_gpu_requisito(gpu_modelo), puntuar_cpu_requisito(cpu_modelo), static_cast<float>(ram_gb),
          vram_gb};
}

Cumple cumple_requisito(const PuntosEquipo& pc, const Req& req) {
  bool decidido = false;
  bool cumple = true;
  // A level that names RAM is always decided. With the 0.95 share, 32 GB asks for about 30.4, so
  // 31 passes and 30 fails.
  if (req.ram_gb) {
    decidido = true;
    cumple = cumple && alcanza(pc.ram_gb, *req.ram_gb, 0.95f);
  }
  // A score unknown on either side skips the test instead of failing it; the CPU test below does
  // the same.
  if (req.gpu && pc.gpu) {
    decidido = true;
    cumple = cumple && alcanza(static_cast<float>(*pc.gpu), static_cast<float>(*req.gpu), 0.9f);
  }
  if (req.cpu && pc.cpu) {
    decidido = true;
    cumple = cumple && alcanza(static_cast<float>(*pc.cpu), static_cast<float>(*req.cpu), 0.85f);
  }
  // Video memory counts only when the level has no GPU score. An unscored machine GPU does not
  // bring it in if the level does have one. The RAM and CPU results already in `cumple` still
  // apply.
  if (!req.gpu && req.vram_gb && pc.vram_gb > 0)
    return cumple && alcanza(pc.vram_gb, *req.vram_gb, 0.95f) ? Cumple::si : Cumple::no;
  if (!decidido)
    return Cumple::indeciso;
  return cumple ? Cumple::si : Cumple::no;
}

std::string_view nivel_requisitos(const PuntosEquipo& pc, const std::optional<Req>& req_minimo,
                                  const std::optional<Req>& req_recomendado) {
  const auto recomendado = req_recomendado ? std::optional(cumple_requisito(pc, *req_recomendado)) : std::nullopt;
  if (recomendado == Cumple::si)
    return "recomendado";
  // A minimum that reaches a verdict settles the word; an undecided one falls through to what the
  // recommended level said.
  if (req_minimo)
    if (const auto minimo = cumple_requisito(pc, *req_minimo); minimo != Cumple::indeciso)
      return minimo == Cumple::si ? "minimo" : "no";
  if (!recomendado || *recomendado == Cumple::indeciso)
    return "sin_datos";
  // Only a failed recommended level gets here, with the minimum absent or undecided.
  return "minimo";
}

std::string_view nivel_requisitos(const PuntosEquipo& pc, const Entrada& e) {
  return nivel_requisitos(pc, e.minimo, e.recomendado);
}

std::optional<DetalleRequisitos> comparar_requisitos(const std::optional<PuntosEquipo>& pc, const std::string& id) {
  if (!pc)
    return std::nullopt;
  std::optional<DetalleRequisitos> r;
  // The result is copied out while the lock is held, so it stays valid after the map changes. An
  // unknown id leaves it empty.
  con_cache_requisitos([&](const MapaRequisitos& cache) {
    const auto it = cache.find(id);
    if (it != cache.end())
      r = DetalleRequisitos{std::string(nivel_requisitos(*pc, it->second)), it->second.minimo,
                            it->second.recomendado};
  });
  return r;
}

json::Valor niveles_requisitos(const std::optional<PuntosEquipo>& pc) {
  auto r = json::Valor::object();
  if (!pc)
    return r;
  con_cache_requisitos([&](const MapaRequisitos& cache) {
    for (const auto& [id, e] : cache)
      if (e.fecha != 0)
        r[id] = nivel_requisitos(*pc, e);
  });
  return r;
}

}  // namespace zidivur::requisitos
