#include "requisitos/niveles.h"

#include <algorithm>

#include "requisitos/analisis.h"

namespace zidivur::requisitos {
namespace {

std::optional<std::uint32_t> menor(const std::vector<std::uint32_t>& v) {
  if (v.empty())
    return std::nullopt;
  return *std::min_element(v.begin(), v.end());
}

// At least `parte` of the required amount, both sides as 32-bit floats.
bool alcanza(float tiene, float pide, float parte) {
  return tiene >= parte * pide;
}

}  // namespace

std::optional<std::uint32_t> puntuar_gpu_requisito(std::string_view nombre) {
  return menor(modelos_hw_texto(nombre));
}

std::optional<std::uint32_t> puntuar_cpu_requisito(std::string_view nombre) {
  return menor(clases_cpu_texto(nombre));
}

PerfilPc perfil_pc(std::string_view gpu_modelo, std::string_view cpu_modelo, std::uint32_t ram_gb, float vram_gb) {
  return {puntuar_gpu_requisito(gpu_modelo), puntuar_cpu_requisito(cpu_modelo), static_cast<float>(ram_gb),
          vram_gb};
}

Cumple cumple_requisito(const PerfilPc& pc, const Req& req) {
  bool decidido = false;
  bool cumple = true;
  if (req.ram_gb) {
    decidido = true;
    cumple = cumple && alcanza(pc.ram_gb, *req.ram_gb, 0.95f);
  }
  if (req.gpu && pc.gpu) {
    decidido = true;
    cumple = cumple && alcanza(static_cast<float>(*pc.gpu), static_cast<float>(*req.gpu), 0.9f);
  }
  if (req.cpu && pc.cpu) {
    decidido = true;
    cumple = cumple && alcanza(static_cast<float>(*pc.cpu), static_cast<float>(*req.cpu), 0.85f);
  }
  if (!req.gpu && req.vram_gb && pc.vram_gb > 0)
    return cumple && alcanza(pc.vram_gb, *req.vram_gb, 0.95f) ? Cumple::si : Cumple::no;
  if (!decidido)
    return Cumple::indeciso;
  return cumple ? Cumple::si : Cumple::no;
}

std::string_view nivel_requisitos(const PerfilPc& pc, const Entrada& e) {
  const auto recomendado = e.recomendado ? std::optional(cumple_requisito(pc, *e.recomendado)) : std::nullopt;
  if (recomendado == Cumple::si)
    return "recomendado";
  if (e.minimo)
    if (const auto minimo = cumple_requisito(pc, *e.minimo); minimo != Cumple::indeciso)
      return minimo == Cumple::si ? "minimo" : "no";
  if (!recomendado || *recomendado == Cumple::indeciso)
    return "sin_datos";
  return "minimo";
}

std::optional<DetalleRequisitos> comparar_requisitos(const std::optional<PerfilPc>& pc, const std::string& id) {
  if (!pc)
    return std::nullopt;
  std::optional<DetalleRequisitos> r;
  con_cache_requisitos([&](const MapaRequisitos& cache) {
    const auto it = cache.find(id);
    if (it != cache.end())
      r = DetalleRequisitos{std::string(nivel_requisitos(*pc, it->second)), it->second.minimo,
                            it->second.recomendado};
  });
  return r;
}

json::Valor niveles_requisitos(const std::optional<PerfilPc>& pc) {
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
