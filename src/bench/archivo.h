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

// Whether the caller holds bloqueo_bench while it reads.
enum class Cerrojo {
  tomado,  // a read-change-write: what it finds unusable is moved aside at once
  libre,   // a plain read: what it finds unusable is moved aside only under the lock, after reading again
};

namespace detalle {

struct Crudo {
  enum Como { leido, falta, dejado, ilegible };
  Como como = falta;
  std::string texto;  // leido: the text; ilegible: why
};
// The read rule's first half, with nothing done about what it finds: missing, left (something other than a
// file, with one "[datos]" line), unreadable after the retries or not UTF-8, or the text.
Crudo leer_crudo(const std::filesystem::path& ruta);
// A file that cannot be used, by the rule asked for, with its one line.
Hallazgo descartar(const std::filesystem::path& ruta, std::string_view motivo, SiIlegible si_ilegible);

}  // namespace detalle

// The read rule with the file's own parser (text -> Resultado<T>): the defaults unless it was read. A read
// without the lock never moves a file by its name: a writer holding the lock may have stored a good file
// there since the read, and that is the one a rename would take away. It takes the lock, reads again and
// moves aside only what is still unusable then.
template <class T, class Parsear>
Lectura<T> leer_archivo(const std::optional<std::filesystem::path>& ruta, SiIlegible si_ilegible, Parsear&& parsear,
                        Cerrojo cerrojo) {
  if (!ruta)
    return {};
  auto c = detalle::leer_crudo(*ruta);
  std::string motivo;
  switch (c.como) {
    case detalle::Crudo::falta:
      return {Hallazgo::falta, {}};
    case detalle::Crudo::dejado:
      return {Hallazgo::dejado, {}};
    case detalle::Crudo::ilegible:
      motivo = std::move(c.texto);
      break;
    case detalle::Crudo::leido: {
      auto r = parsear(std::string_view(c.texto));
      if (r)
        return {Hallazgo::leido, std::move(*r)};
      motivo = std::move(r.error());
      break;
    }
  }
  if (cerrojo == Cerrojo::libre && si_ilegible == SiIlegible::apartar) {
    const auto bloqueo = bloqueo_bench();
    return leer_archivo<T>(ruta, si_ilegible, std::forward<Parsear>(parsear), Cerrojo::tomado);
  }
  return {detalle::descartar(*ruta, motivo, si_ilegible), {}};
}

// Under bloqueo_bench: read with `leer(si_ilegible, Cerrojo::tomado)`, `cambiar` in memory, store with
// `guardar` (false: not written). An exception from `cambiar` goes on to the caller with nothing written.
template <class T, class Leer, class Guardar>
Resultado<void> modificar_archivo(SiIlegible si_ilegible, Leer&& leer, Guardar&& guardar,
                                  const std::function<void(T&)>& cambiar) {
  auto cerrojo = bloqueo_bench();
  Lectura<T> l = leer(si_ilegible, Cerrojo::tomado);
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
  Lectura<T> leer(SiIlegible si_ilegible, Cerrojo cerrojo = Cerrojo::libre) const {
    auto l = leer_archivo<T>(ruta(), si_ilegible, de_texto, cerrojo);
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
        si_ilegible, [this](SiIlegible s, Cerrojo c) { return leer(s, c); },
        [this](const T& v) { return guardar(v); }, cambiar);
  }
};

}  // namespace zidivur::bench
