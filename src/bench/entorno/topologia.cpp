/*
 * Builds the picture of the processor from text files in sysfs. Two separate walks over the online
 * CPUs give the cores with their class and the L3 domains; the grouping step combines both, so it
 * comes last. CPU numbers become a 64-CPU block and a mask, and masks are only joined or
 * intersected when their blocks match. A file that cannot be read leads to an absent value, a
 * fallback or a skipped entry.
 */
#include "bench/entorno/topologia.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>

#include "bench/entorno/cpus.h"
#include "nucleo/raices.h"
#include "sensores/linux/archivos.h"

namespace zidivur::bench {
namespace {

std::filesystem::path carpeta_cpu(std::uint32_t cpu) {
  return raices::sys() / "devices" / "system" / "cpu" / ("cpu" + std::to_string(cpu));
}

// Callers binary-search some of these lists, so the parser has to give them in ascending order.
std::optional<std::vector<std::uint32_t>> lista_de(const std::filesystem::path& ruta) {
  const auto t = sensores::leer_archivo_texto(ruta);
  if (!t)
    return std::nullopt;
  return leer_lista_cpus(*t);
}

}  // namespace

// CPUs of other blocks are dropped: 70 and 71 give block 1 and mask 0xC0, while 3 and 70 give
// block 0 with only bit 3.
ConjuntoCpu conjunto_de(const std::vector<std::uint32_t>& cpus) {
  ConjuntoCpu c;
  if (cpus.empty())
    return c;
  // Block numbers above 65,535 would be CPUs beyond 4 million: the kernel has none.
  c.bloque = static_cast<std::uint16_t>(cpus.front() / 64);
  for (const auto cpu : cpus)
    if (cpu / 64 == c.bloque)
      c.mascara |= std::uint64_t{1} << (cpu % 64);
  return c;
}

std::optional<ConjuntoCpu> primera_cpu(const ConjuntoCpu& c) {
  // countr_zero gives 64 for an empty mask, and a shift by 64 is undefined. Mask 0b1100 gives
  // 0b0100.
  if (c.mascara == 0)
    return std::nullopt;
  return ConjuntoCpu{c.bloque, std::uint64_t{1} << std::countr_zero(c.mascara)};
}

std::optional<std::uint64_t> capacidad_cpu(std::uint32_t cpu) {
  const auto t = sensores::leer_archivo_texto(carpeta_cpu(cpu) / "cpu_capacity");
  if (!t || t->empty())
    return std::nullopt;
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(t->data(), t->data() + t->size(), n);
  if (ec != std::errc() || p != t->data() + t->size())
    return std::nullopt;
  return n;
}

std::vector<NucleoFisico> nucleos_fisicos() {
  const auto en_linea = cpus_en_linea();
  // Once this list can be read it alone decides the class; the capacities are then read but not
  // used.
  const auto rendimiento = lista_de(raices::sys() / "devices" / "cpu_core" / "cpus");
  std::vector<std::uint64_t> capacidades;
  std::vector<std::optional<std::uint64_t>> capacidad(en_linea.size());
  for (std::size_t i = 0; i < en_linea.size(); ++i)
    if ((capacidad[i] = capacidad_cpu(en_linea[i])))
      capacidades.push_back(*capacidad[i]);
  // A rank needs at least two readings. Capacities 1024, 512 and 1024 shrink to 512 and 1024,
  // ranks 0 and 1; equal ones shrink to a single entry, so every core gets 0.
  if (capacidades.size() >= 2) {
    std::sort(capacidades.begin(), capacidades.end());
    capacidades.erase(std::unique(capacidades.begin(), capacidades.end()), capacidades.end());
  } else {
    capacidades.clear();
  }

  std::vector<NucleoFisico> r;
  std::vector<std::uint32_t> cubiertas;  // sorted
  for (std::size_t i = 0; i < en_linea.size(); ++i) {
    const auto c = en_linea[i];
    if (std::binary_search(cubiertas.begin(), cubiertas.end(), c))
      continue;
    const auto topologia = carpeta_cpu(c) / "topology";
    // Newer kernel name first, then the older one for the same list.
    auto hermanas = lista_de(topologia / "core_cpus_list");
    if (!hermanas)
      hermanas = lista_de(topologia / "thread_siblings_list");
    std::vector<std::uint32_t> del_nucleo;
    // A list that leaves out the CPU itself is not used, and the core then holds that CPU alone.
    if (hermanas && std::binary_search(hermanas->begin(), hermanas->end(), c))
      del_nucleo = *hermanas;
    else
      del_nucleo = {c};
    cubiertas.insert(cubiertas.end(), del_nucleo.begin(), del_nucleo.end());
    // The search at the top of the loop needs this order.
    std::sort(cubiertas.begin(), cubiertas.end());
    std::uint8_t clase = 0;
    if (rendimiento) {
      clase = std::binary_search(rendimiento->begin(), rendimiento->end(), c) ? 1 : 0;
    } else if (!capacidades.empty() && capacidad[i]) {
      // The position among the distinct capacities is the rank, held at 255 to fit the 8-bit
      // class.
      const auto pos = std::lower_bound(capacidades.begin(), capacidades.end(), *capacidad[i]) - capacidades.begin();
      clase = static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(pos, 255));
    }
    const auto conjunto = conjunto_de(del_nucleo);
    r.push_back({conjunto.mascara, conjunto.bloque, clase});
  }
  return r;
}

std::uint32_t tamano_cache(std::string_view t) {
  std::uint64_t factor = 1;
  if (t.ends_with('K')) {
    factor = 1024;
    t.remove_suffix(1);
  } else if (t.ends_with('M')) {
    factor = 1'048'576;
    t.remove_suffix(1);
  }
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    return 0;
  // This bound keeps the product within 64 bits. "4096M" passes it and comes to exactly 2^32,
  // which the last check turns into 0.
  if (n > (std::uint64_t{1} << 32) / factor)
    return 0;
  const auto bytes = n * factor;
  return bytes < (std::uint64_t{1} << 32) ? static_cast<std::uint32_t>(bytes) : 0;
}

std::vector<DominioL3> topologia_cpu() {
  std::vector<DominioL3> r;
  for (const auto c : cpus_en_linea()) {
    auto entradas = sensores::entradas_de(carpeta_cpu(c) / "cache");
    // The kernel lists index0 … indexN; reading them in name order keeps the first size of a domain stable.
    std::sort(entradas.begin(), entradas.end());
    for (const auto& e : entradas) {
      const auto nivel = sensores::leer_archivo_texto(e / "level");
      if (!nivel || *nivel != "3")
        continue;
      const auto lista = lista_de(e / "shared_cpu_list");
      if (!lista || lista->empty())
        continue;
      const auto conjunto = conjunto_de(*lista);
      if (conjunto.mascara == 0)
        continue;
      const auto tamano = sensores::leer_archivo_texto(e / "size");
      const DominioL3 d{conjunto.bloque, conjunto.mascara, tamano ? tamano_cache(*tamano) : 0};
      // CPUs sharing a cache report the same set, so only the first report is kept, with its size
      // even if that is 0.
      if (std::none_of(r.begin(), r.end(),
                       [&](const DominioL3& x) { return x.bloque == d.bloque && x.mascara == d.mascara; }))
        r.push_back(d);
    }
  }
  return r;
}

std::optional<bool> clases_distintas(const std::vector<NucleoFisico>& nucleos) {
  if (nucleos.empty())
    return std::nullopt;
  const auto [min, max] = std::minmax_element(nucleos.begin(), nucleos.end(),
                                              [](const auto& a, const auto& b) { return a.clase < b.clase; });
  return min->clase != max->clase;
}

std::uint8_t mejor_clase(const std::vector<NucleoFisico>& nucleos) {
  std::uint8_t m = 0;
  for (const auto& n : nucleos)
    m = std::max(m, n.clase);
  return m;
}

std::vector<GrupoCpu> grupos_afinidad(const std::vector<NucleoFisico>& nucleos, const std::vector<DominioL3>& dominios) {
  const bool hibrido = clases_distintas(nucleos).value_or(false);
  const auto mejor = mejor_clase(nucleos);
  // The union of the best cores' masks in one block.
  const auto mejores_en = [&](std::uint16_t bloque) {
    std::uint64_t m = 0;
    for (const auto& n : nucleos)
      if (n.clase == mejor && n.bloque == bloque)
        m |= n.mascara;
    return m;
  };
  std::vector<GrupoCpu> r;
  if (dominios.size() < 2) {
    if (hibrido) {
      // A hybrid has cores and mejor is the class of at least one, so the search always succeeds.
      // Best cores outside the first one's block are left out.
      const auto primera = std::find_if(nucleos.begin(), nucleos.end(), [&](const auto& n) { return n.clase == mejor; });
      if (const auto m = mejores_en(primera->bloque); m != 0)
        r.push_back(ConjuntoCpu{primera->bloque, m});
    }
  } else {
    for (const auto& d : dominios) {
      // Domains 0x0F and 0xF0 with best cores 0x0F give one group, as the second intersection is
      // empty.
      const auto m = hibrido ? d.mascara & mejores_en(d.bloque) : d.mascara;
      if (m != 0)
        r.push_back(ConjuntoCpu{d.bloque, m});
    }
  }
  if (r.empty())
    r.push_back(std::nullopt);
  return r;
}

std::uint32_t mb_juego_cache(const std::vector<DominioL3>& dominios) {
  if (dominios.empty())
    return 8;
  std::uint32_t menor = dominios.front().tamano;
  // An unknown size is 0 and so becomes the smallest, which leads to the default of 8 even when
  // other sizes are known.
  for (const auto& d : dominios)
    menor = std::min(menor, d.tamano);
  constexpr std::uint32_t mib = 1'048'576;
  if (menor == 0)
    return 8;
  if (menor < 2 * mib)
    return 1;
  if (menor < 96u * mib)
    return menor / (2 * mib);
  return 48;
}

Topologia leer_topologia() {
  Topologia t;
  t.nucleos = nucleos_fisicos();
  t.dominios = topologia_cpu();
  t.grupos = grupos_afinidad(t.nucleos, t.dominios);
  return t;
}

}  // namespace zidivur::bench
