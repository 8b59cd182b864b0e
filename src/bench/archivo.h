// The read rule and the read-change-write of the three bench files ("bench.json", "benchlab.json",
// "bench_ajustes.json"), and the lock they share.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "nucleo/archivos.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

// Any thread; blocks. Held from before the read until after the write of every change of a bench file.
std::unique_lock<std::mutex> bloqueo_bench();

// What a read does with a file that exists but cannot be read or parsed.
enum class SiIlegible {
  apartar,  // the files' own rule: moved aside as ".dañado" (a rename: its bytes stay), the defaults used
  dejar,    // the play history of another machine merging in: left as it is, and nothing written over it
};

enum class Hallazgo {
  leido,
  falta,
  apartado,  // damaged or unreadable, moved aside (or, when even that failed, never written over this run)
  dejado,    // left where it is: a folder in its place, or SiIlegible::dejar
};

template <class T>
struct Lectura {
  Hallazgo hallazgo = Hallazgo::falta;
  T valor{};
  // A change may be stored over it: anything but a file left where it is.
  bool usable() const { return hallazgo != Hallazgo::dejado; }
};

// The sentence of a change that could not be stored.
std::string texto_no_guardado();

namespace detalle {

struct Crudo {
  Hallazgo hallazgo = Hallazgo::falta;
  std::string texto;  // leido
};
// The read rule's first half: missing, left (something other than a file, with one "[datos]" line),
// unreadable after the retries or not UTF-8 (set aside or left, one line), or the text.
Crudo leer_crudo(const std::filesystem::path& ruta, SiIlegible si_ilegible);
// A file that cannot be used, by the rule asked for, with its one line.
Hallazgo descartar(const std::filesystem::path& ruta, std::string_view motivo, SiIlegible si_ilegible);

}  // namespace detalle

// The read rule with the file's own parser (text -> Resultado<T>): the defaults unless it was read.
template <class T, class Parsear>
Lectura<T> leer_archivo(const std::optional<std::filesystem::path>& ruta, SiIlegible si_ilegible, Parsear&& parsear) {
  if (!ruta)
    return {};
  auto c = detalle::leer_crudo(*ruta, si_ilegible);
  if (c.hallazgo != Hallazgo::leido)
    return {c.hallazgo, {}};
  auto r = std::forward<Parsear>(parsear)(std::string_view(c.texto));
  if (!r)
    return {detalle::descartar(*ruta, r.error(), si_ilegible), {}};
  return {Hallazgo::leido, std::move(*r)};
}

// Under bloqueo_bench: read with `leer(si_ilegible)`, `cambiar` in memory, store with `guardar` (false:
// not written). An exception from `cambiar` goes on to the caller with nothing written.
template <class T, class Leer, class Guardar>
Resultado<void> modificar_archivo(SiIlegible si_ilegible, Leer&& leer, Guardar&& guardar,
                                  const std::function<void(T&)>& cambiar) {
  auto cerrojo = bloqueo_bench();
  Lectura<T> l = leer(si_ilegible);
  if (!l.usable())
    return fallo(texto_no_guardado());
  cambiar(l.valor);
  if (!guardar(l.valor))
    return fallo(texto_no_guardado());
  return {};
}

// One bench file: its name in the data folder, its exact text both ways, and what every read recomputes
// (the best marks). Its owner's read, write and change are these.
template <class T>
struct ArchivoBench {
  std::string_view nombre;
  Resultado<T> (*de_texto)(std::string_view);
  std::string (*a_texto)(const T&);
  void (*al_leer)(T&) = nullptr;

  std::optional<std::filesystem::path> ruta() const { return archivos::ruta_datos(nombre); }
  Lectura<T> leer(SiIlegible si_ilegible) const {
    auto l = leer_archivo<T>(ruta(), si_ilegible, de_texto);
    if (al_leer)
      al_leer(l.valor);
    return l;
  }
  // False when nothing was written: no data folder, or the write failed (the file is then as it was).
  bool guardar(const T& valor) const {
    const auto r = ruta();
    return r && archivos::escribir_atomico(*r, a_texto(valor));
  }
  Resultado<void> modificar(SiIlegible si_ilegible, const std::function<void(T&)>& cambiar) const {
    return modificar_archivo<T>(
        si_ilegible, [this](SiIlegible s) { return leer(s); }, [this](const T& v) { return guardar(v); }, cambiar);
  }
};

}  // namespace zidivur::bench
