#include "rozovaz/mover_carpeta.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>

#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/copiar.h"
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// Deeper than any copies folder holds (game / "Huecos" / archive); a bound on the walk all the same.
constexpr int hondura_maxima = 64;
// More than any game gathers; a bound on the search for a free " (n)" name.
constexpr int otro_nombre_maximo = 10'000;
constexpr auto intervalo_avance = std::chrono::milliseconds(100);
constexpr std::string_view sufijo_parcial = ".corvalen-parcial";

std::string motivo(const fs::path& ruta, int error) { return ruta.string() + ": " + texto_de_error(error); }

std::unexpected<std::string> no_movidas(const std::string& por_que) {
  return fallo(texto::rellenar_plantilla(tr("No se han podido mover las copias: {motivo}"), {{"motivo", por_que}}));
}

// Canonical where the path exists, written out where it does not, without a trailing "/".
fs::path forma_canonica(const fs::path& p) {
  std::error_code ec;
  auto c = fs::weakly_canonical(p, ec);
  if (ec)
    c = p.lexically_normal();
  if (!c.has_filename() && c.has_parent_path() && c != c.root_path())
    c = c.parent_path();
  return c;
}

// `a` lies strictly inside `b`, component by component ("/x/ab" is not inside "/x/a").
bool dentro(const fs::path& a, const fs::path& b) {
  auto ia = a.begin();
  for (auto ib = b.begin(); ib != b.end(); ++ia, ++ib)
    if (ia == a.end() || *ia != *ib)
      return false;
  return ia != a.end();
}

std::optional<struct stat> estado(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0)
    return std::nullopt;
  return st;
}

struct Contenido {
  std::vector<fs::path> archivos;  // regular files, relative, in walk order
  std::vector<fs::path> carpetas;  // relative, each before what it holds
  std::vector<fs::path> otros;     // links, devices and the like: nothing of the program's; they stay
};

// Nothing, or why the folder could not be read whole: a move that does not know every file must not switch.
std::optional<std::string> recorrer(const fs::path& raiz, const fs::path& rel, int hondura, Contenido& c) {
  if (hondura > hondura_maxima)
    return motivo(raiz / rel, ELOOP);
  std::vector<disco::Entrada> entradas;
  if (disco::listar(raiz / rel, entradas) != 0)
    return motivo(raiz / rel, errno);
  std::ranges::sort(entradas, {}, &disco::Entrada::nombre);
  for (const auto& e : entradas) {
    const fs::path p = rel / e.nombre;
    const auto st = estado(raiz / p);
    if (!st)
      return motivo(raiz / p, errno);
    if (S_ISDIR(st->st_mode)) {
      c.carpetas.push_back(p);
      if (auto fallo_ = recorrer(raiz, p, hondura + 1, c))
        return fallo_;
    } else if (S_ISREG(st->st_mode)) {
      c.archivos.push_back(p);
    } else {
      c.otros.push_back(p);
    }
  }
  return std::nullopt;
}

// Both name the same bytes (or the same file). A file that cannot be read is not the same.
bool mismos_bytes(const fs::path& a, const fs::path& b) {
  const auto sa = estado(a), sb = estado(b);
  if (!sa || !sb || !S_ISREG(sb->st_mode) || sa->st_size != sb->st_size)
    return false;
  if (sa->st_dev == sb->st_dev && sa->st_ino == sb->st_ino)
    return true;
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  if (!fa || !fb)
    return false;
  std::array<char, 1 << 16> ba{}, bb{};
  for (;;) {
    fa.read(ba.data(), ba.size());
    fb.read(bb.data(), bb.size());
    if (fa.gcount() != fb.gcount() || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(fa.gcount())) != 0)
      return false;
    if (fa.gcount() == 0 || fa.eof() || fb.eof())
      return fa.eof() && fb.eof() && !fa.bad() && !fb.bad();
  }
}

// A copy archive straight in a game's folder: the files that may take another name. The slots' archives and
// journal, and anything else, are named by what refers to them.
bool es_copia_de_juego(const fs::path& rel) {
  return std::distance(rel.begin(), rel.end()) == 2 && rel.filename().string().ends_with(".zip");
}

// A game's slots folder: its list and archives only make sense together.
bool es_carpeta_de_huecos(const fs::path& rel) {
  return std::distance(rel.begin(), rel.end()) == 2 && rel.filename() == "Huecos";
}

// The slots folder `rel` can move into the new folder: nothing there under its name, or only what an earlier
// move cut short placed (the same bytes under the same names, or a file it was copying). Otherwise the new
// folder holds other slots of the game, and mixing two lists with their archives would leave each apart from
// the other.
bool huecos_movibles(const fs::path& vieja, const fs::path& nueva, const fs::path& rel) {
  const auto st = estado(nueva / rel);
  if (!st)
    return true;
  if (!S_ISDIR(st->st_mode))
    return false;
  Contenido alli;
  if (recorrer(nueva / rel, {}, 0, alli) || !alli.otros.empty())
    return false;
  // A file half copied by a move killed meanwhile is no other slot: placing its file replaces it.
  return std::ranges::all_of(alli.archivos, [&](const fs::path& f) {
    return f.string().ends_with(sufijo_parcial) || mismos_bytes(vieja / rel / f, nueva / rel / f);
  });
}

bool bajo(const fs::path& rel, const std::vector<fs::path>& carpetas) {
  return std::ranges::any_of(carpetas, [&](const fs::path& c) {
    auto ic = c.begin();
    for (auto ir = rel.begin(); ic != c.end(); ++ic, ++ir)
      if (ir == rel.end() || *ir != *ic)
        return false;
    return true;
  });
}

// 0, or the errno. Never replaces what `destino` names.
int colocar(const fs::path& origen, const fs::path& destino, bool enlazar) {
  // What a move killed while copying this file left: no one else writes that name, and it goes either way.
  const fs::path parcial = destino.string() + std::string(sufijo_parcial);
  if (const auto st = estado(parcial); st && S_ISREG(st->st_mode))
    (void)disco::borrar(parcial);
  if (enlazar) {
    // A second name for the same file: nothing is copied, and the old name stays where the setting still
    // points until the switch (a rename would take it away from there before the switch).
    if (::link(origen.c_str(), destino.c_str()) == 0)
      return 0;
    if (errno != EXDEV && errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK &&
        errno != ENOSYS)
      return errno;
    // Another file system, or one without hard links: copied.
  }
  if (const auto n = copiar_bytes(origen, parcial, Volcar::si); !n) {
    (void)disco::borrar(parcial);
    return n.error();
  }
  if (disco::renombrar_sin_reemplazar(parcial, destino) != 0) {
    const int error = errno;
    (void)disco::borrar(parcial);
    return error;
  }
  return 0;
}

// Throttles the progress calls to about ten a second; the first and the last always go.
class Avance {
 public:
  Avance(const OpcionesMover& o, std::uint64_t total) : aviso_(o.avance), total_(total) {}
  void inicio() { avisar(0); }
  void paso(std::uint64_t hechos) {
    const auto ahora = reloj::monotono();
    if (ahora - ultimo_ >= intervalo_avance)
      avisar(hechos);
  }
  void fin() { avisar(total_); }

 private:
  void avisar(std::uint64_t hechos) {
    ultimo_ = reloj::monotono();
    if (aviso_)
      aviso_(hechos, total_);
  }
  const std::function<void(std::uint64_t, std::uint64_t)>& aviso_;
  std::uint64_t total_;
  reloj::Monotono ultimo_{};
};

// What one move placed in the new folder, so that a failure before the switch can take it back.
struct Colocado {
  std::vector<fs::path> archivos;
  std::vector<fs::path> carpetas;  // made by this move, each after its parent
  std::set<fs::path> tocadas;      // folders with a new entry, flushed before the switch

  void deshacer() const {
    for (auto it = archivos.rbegin(); it != archivos.rend(); ++it)
      (void)disco::borrar(*it);
    for (auto it = carpetas.rbegin(); it != carpetas.rend(); ++it)
      (void)::rmdir(it->c_str());
  }
  // 0, or the errno: `carpeta` is a folder now (made when missing, remembered for the undo).
  int carpeta(const fs::path& carpeta) {
    if (const auto st = estado(carpeta))
      return S_ISDIR(st->st_mode) ? 0 : ENOTDIR;
    if (disco::crear_carpeta(carpeta, 0777) != 0)
      return errno;
    carpetas.push_back(carpeta);
    tocadas.insert(carpeta.parent_path());
    return 0;
  }
};

void contar_lo_dejado(const fs::path& vieja, const CarpetaMovida& r, const std::vector<fs::path>& otros) {
  if (r.dejadas.empty() && otros.empty())
    return;
  std::string lista;
  for (const auto& d : r.dejadas)
    lista += (lista.empty() ? "" : ", ") + d;
  for (const auto& o : otros)
    lista += (lista.empty() ? "" : ", ") + o.string();
  std::cerr << "[saveqor] se quedan en " << vieja.string()
            << " (su nombre ya lo usa otro archivo, o no es un archivo): " << lista << '\n';
}

}  // namespace

Resultado<CarpetaMovida> mover_carpeta_copias(const std::string& texto_nueva, const OpcionesMover& opciones) {
  std::lock_guard operacion(bloqueo_operaciones());
  const fs::path vieja = ubicaciones::carpeta_de_copias();
  const fs::path nueva = texto_nueva;
  CarpetaMovida r;
  // (name before, name now) of each copy that took " (n)"; one name may take several, one in each game's folder.
  using OtrosNombres = std::vector<std::pair<std::string, std::string>>;
  auto guardar = [&](const OtrosNombres& otros_nombres) {
    return ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = texto_nueva;
      // A pinned copy that took " (n)" stays pinned. Pins name a file within a game's folder only, so a pin
      // of the same name in another game's list gains the new name too: one pin too many keeps a copy,
      // one too few lets pruning delete it.
      for (auto& [id, lista] : a.fijadas)
        for (const auto& [antes, ahora] : otros_nombres)
          if (std::ranges::count(lista, antes) && !std::ranges::count(lista, ahora))
            lista.push_back(ahora);
    });
  };

  const auto cv = forma_canonica(vieja), cn = forma_canonica(nueva);
  struct stat st_vieja{};
  const int leida = ::stat(vieja.c_str(), &st_vieja) == 0 ? 0 : errno;
  if (leida != 0 && leida != ENOENT && leida != ENOTDIR)
    return no_movidas(motivo(vieja, leida));
  const bool hay_vieja = leida == 0 && S_ISDIR(st_vieja.st_mode);
  // Nothing to move (no old folder), or the very same folder: only the setting changes.
  if (!hay_vieja || cv == cn) {
    Avance avance(opciones, 0);
    avance.inicio();
    if (auto g = guardar({}); !g)
      return std::unexpected(g.error());
    avance.fin();
    return r;
  }
  if (dentro(cn, cv) || dentro(cv, cn))
    return fallo(std::string(tr("La carpeta nueva no puede estar dentro de la actual ni contenerla: las copias se "
                                "moverían dentro de sí mismas. Elige otra carpeta.")));

  Contenido c;
  if (auto e = recorrer(vieja, {}, 0, c))
    return no_movidas(*e);
  r.archivos = c.archivos.size();
  r.vieja = vieja.string();
  // Slots folders that stay whole where they are: none of their folders is made in the new one.
  std::vector<fs::path> huecos_quietos;
  for (const auto& rel : c.carpetas)
    if (es_carpeta_de_huecos(rel) && !huecos_movibles(vieja, nueva, rel))
      huecos_quietos.push_back(rel);
  std::erase_if(c.carpetas, [&](const fs::path& rel) { return bajo(rel, huecos_quietos); });
  Avance avance(opciones, r.archivos);
  avance.inicio();

  Colocado colocado;
  auto deshacer_y_fallar = [&](const std::string& por_que) {
    colocado.deshacer();
    return no_movidas(por_que);
  };
  {
    // The new folder and its missing parents, outermost first.
    std::vector<fs::path> faltan;
    for (fs::path p = nueva; !p.empty() && p != p.parent_path() && !estado(p); p = p.parent_path())
      faltan.push_back(p);
    for (auto it = faltan.rbegin(); it != faltan.rend(); ++it)
      if (const int e = colocado.carpeta(*it))
        return deshacer_y_fallar(motivo(*it, e));
    struct stat st{};
    if (::stat(nueva.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return deshacer_y_fallar(motivo(nueva, ENOTDIR));
  }
  for (const auto& rel : c.carpetas)
    if (const int e = colocado.carpeta(nueva / rel))
      return deshacer_y_fallar(motivo(nueva / rel, e));

  // (1) Every file at its place in the new folder; the old ones stay.
  std::vector<fs::path> movidos;  // relative: in the new folder now, to delete from the old one after the switch
  OtrosNombres otros_nombres;
  for (std::uint64_t i = 0; i < c.archivos.size(); ++i) {
    const auto& rel = c.archivos[i];
    const fs::path origen = vieja / rel;
    fs::path destino = nueva / rel;
    bool ya_esta = false;
    if (bajo(rel, huecos_quietos)) {
      r.dejadas.push_back(rel.string());
      avance.paso(i + 1);
      continue;
    }
    if (estado(destino)) {
      ya_esta = mismos_bytes(origen, destino);
      if (!ya_esta && !es_copia_de_juego(rel)) {
        r.dejadas.push_back(rel.string());
        avance.paso(i + 1);
        continue;
      }
      // A copy whose name is taken takes the next free " (n)"; one already there under such a name (a move
      // cut short and chosen again) is not placed twice.
      const auto nombre = rel.filename().string();
      const auto base = nombre.substr(0, nombre.size() - 4);
      for (int n = 2; !ya_esta; ++n) {
        if (n > otro_nombre_maximo)
          return deshacer_y_fallar(motivo(destino, EEXIST));
        destino = nueva / rel.parent_path() / (base + " (" + std::to_string(n) + ").zip");
        if (!estado(destino))
          break;
        ya_esta = mismos_bytes(origen, destino);
      }
    }
    if (!ya_esta) {
      if (const int e = colocar(origen, destino, opciones.enlazar))
        return deshacer_y_fallar(motivo(rel, e));
      colocado.archivos.push_back(destino);
      colocado.tocadas.insert(destino.parent_path());
    }
    if (destino.filename() != rel.filename()) {
      r.renombradas.push_back(destino.lexically_relative(nueva).string());
      otros_nombres.emplace_back(rel.filename().string(), destino.filename().string());
    }
    movidos.push_back(rel);
    avance.paso(i + 1);
  }
  // A power cut after the switch must not find the new folder without the entries just made.
  for (const auto& carpeta : colocado.tocadas)
    if (disco::sincronizar_carpeta(carpeta) != 0)
      return deshacer_y_fallar(motivo(carpeta, errno));

  // (2) The switch: from here on the new folder is the one every copy, restore and listing uses.
  if (auto g = guardar(otros_nombres); !g)
    return deshacer_y_fallar(g.error());

  // (3) The old names go. A kill here leaves some of them behind, never a copy missing from the new folder.
  for (const auto& rel : movidos)
    if (disco::borrar(vieja / rel) != 0)
      std::cerr << "[saveqor] no se pudo borrar " << (vieja / rel).string() << ": " << texto_de_error(errno) << '\n';
  for (auto it = c.carpetas.rbegin(); it != c.carpetas.rend(); ++it)
    (void)::rmdir((vieja / *it).c_str());
  (void)::rmdir(vieja.c_str());
  contar_lo_dejado(vieja, r, c.otros);
  avance.fin();
  return r;
}

}  // namespace zidivur::rozovaz
