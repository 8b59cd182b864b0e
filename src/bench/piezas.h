// The records that "bench.json" and "benchlab.json" share: the machine's parts, a result's warnings and the
// points of its curves. One reader and one writer each, so both files write them alike and read them with
// the same strictness.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bench/registros.h"
#include "nucleo/json.h"

namespace zidivur::bench {

struct Piezas {
  std::string cpu_marca;
  std::string cpu_modelo;
  std::uint32_t cpu_nucleos = 0;
  std::uint32_t cpu_hilos = 0;
  std::string gpu_marca;
  std::string gpu_modelo;
  float gpu_vram_gb = 0;
  std::optional<std::uint32_t> gpu_w;
  std::uint32_t ram_gb = 0;
  std::string ram_tipo;
  std::uint32_t ram_mts = 0;
  std::optional<std::uint32_t> ram_mts_fabrica;
  std::optional<std::uint32_t> ram_cl;
  std::uint32_t ram_modulos = 0;
  bool portatil = false;
  bool operator==(const Piezas&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Piezas, cpu_marca, cpu_modelo, cpu_nucleos, cpu_hilos, gpu_marca, gpu_modelo, gpu_vram_gb,
                       gpu_w, ram_gb, ram_tipo, ram_mts, ram_mts_fabrica, ram_cl, ram_modulos, portatil)

struct Aviso {
  std::string id;
  std::optional<float> n;
  std::optional<float> m;
  std::optional<std::string> texto;
  bool operator==(const Aviso&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Aviso, id, n, m, texto)

// A point of a curve, [x, y] in JSON: exactly two elements, x a whole number below 2^32, y any number.
struct PuntoCurva {
  std::uint32_t x = 0;
  float y = 0;
  bool operator==(const PuntoCurva&) const = default;
};
void to_json(json::Valor& j, const PuntoCurva& p);
void from_json(const json::Valor& j, PuntoCurva& p);

// Two texts written as a two-element array: a (label, value) note of a lab run.
struct ParTextos {
  std::string etiqueta;
  std::string valor;
  bool operator==(const ParTextos&) const = default;
};
void to_json(json::Valor& j, const ParTextos& p);
void from_json(const json::Valor& j, ParTextos& p);

// Where the files and the rows read back what they wrote: the nesting the three files need, with room
// (a Lab nests six levels), and the largest file read (50 runs of a few hundred KB at most). The parser is
// linear in the text, so the size also bounds the time a read takes.
inline constexpr std::size_t profundidad_maxima = 32;
inline constexpr std::size_t tamano_maximo = std::size_t{64} << 20;

// The text of a bench file as one strict JSON value (repeated keys anywhere refused), within both limits.
Resultado<json::Valor> documento_bench(std::string_view texto);

// A bench file's text to its list of records: a JSON array of them and nothing else; the first record
// refused refuses the whole text, named by its place.
template <class T>
Resultado<std::vector<T>> lista_de_texto(std::string_view texto, std::string_view que) {
  auto d = documento_bench(texto);
  if (!d)
    return std::unexpected(d.error());
  if (!d->is_array())
    return fallo("se esperaba una lista");
  std::vector<T> r;
  r.reserve(d->size());
  for (std::size_t i = 0; i < d->size(); ++i) {
    auto e = json::registro_de_valor<T>((*d)[i]);
    if (!e)
      return fallo(std::string(que) + " " + std::to_string(i) + ": " + e.error());
    r.push_back(std::move(*e));
  }
  return r;
}

}  // namespace zidivur::bench
