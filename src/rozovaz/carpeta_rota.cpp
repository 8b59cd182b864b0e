#include "rozovaz/carpeta_rota.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <mutex>
#include <optional>

#include "nucleo/archivos.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/copiar.h"
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view sufijo_parcial = ".corvalen-parcial";

struct Identidad {
  dev_t dispositivo = 0;
  ino_t nodo = 0;
  bool operator==(const Identidad&) const = default;
};

std::optional<Identidad> identidad(const fs::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0)
    return std::nullopt;
  return Identidad{st.st_dev, st.st_ino};
}

// The copy across file systems: a temporary name in the target's folder, flushed, renamed (never over a name
// that appeared meanwhile), the folder flushed; the source goes only once the whole copy is durable. A kill
// at any point leaves the source whole and no partial file under a copy's name.
void copiar_y_borrar(const fs::path& s, const fs::path& t, std::uint64_t tamano) {
  const fs::path parcial = t.string() + std::string(sufijo_parcial);
  const auto n = copiar_bytes(s, parcial, Volcar::si);
  if (!n || *n != tamano) {
    disco::borrar(parcial);
    return;
  }
  std::error_code ec;
  if (fs::exists(fs::symlink_status(t, ec)) || disco::renombrar(parcial, t) != 0) {
    disco::borrar(parcial);
    return;
  }
  if (disco::sincronizar_carpeta(t.parent_path()) != 0)
    return;  // the copy may not survive a power cut yet: the source stays
  disco::borrar(s);
}

void mover(const fs::path& origen, const fs::path& destino, const std::optional<Identidad>& protegida, int hondura) {
  // Deeper than any copies folder a person makes; a bound on the recursion all the same.
  if (hondura > 64)
    return;
  std::vector<disco::Entrada> entradas;
  if (disco::listar(origen, entradas) != 0)
    return;
  std::error_code ec;
  fs::create_directories(destino, ec);
  for (const auto& e : entradas) {
    const fs::path s = origen / e.nombre;
    const fs::path t = destino / e.nombre;
    struct stat st{};
    if (::lstat(s.c_str(), &st) != 0)
      continue;
    if (S_ISDIR(st.st_mode)) {
      // The copies folder itself inside the old one: entering it would nest it into itself without end.
      if (protegida && *protegida == Identidad{st.st_dev, st.st_ino})
        continue;
      mover(s, t, protegida, hondura + 1);
      ::rmdir(s.c_str());
    } else if (S_ISREG(st.st_mode)) {
      if (fs::exists(fs::symlink_status(t, ec)))
        continue;
      if (disco::renombrar(s, t) == 0)
        continue;
      copiar_y_borrar(s, t, static_cast<std::uint64_t>(st.st_size));
    }
  }
}

std::optional<fs::path> carpeta_del_programa() {
  std::error_code ec;
  const auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path())
    return std::nullopt;
  return exe.parent_path();
}

}  // namespace

void mover_contenido(const fs::path& origen, const fs::path& destino) {
  std::error_code ec;
  fs::create_directories(destino, ec);
  mover(origen, destino, identidad(destino), 0);
}

std::vector<fs::path> candidatas_carpeta_rota(const std::string& rechazada, const std::vector<fs::path>& bases) {
  std::vector<fs::path> r;
  if (rechazada.empty())
    return r;
  for (const auto& base : bases) {
    const fs::path c = base / rechazada;
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(c, ec)) && !fs::is_directory(c, ec))
      continue;
    const auto forma = c.lexically_normal();
    bool vista = false;
    for (const auto& k : r)
      vista = vista || k.lexically_normal() == forma;
    if (!vista)
      r.push_back(c);
  }
  return r;
}

void recuperar_carpeta_rota(const std::string& rechazada, const fs::path& copias) {
  std::lock_guard l(bloqueo_operaciones());
  if (texto::minusculas(rechazada).find("corvalen") == std::string::npos ||
      rechazada.find("..") != std::string::npos)
    return;
  std::vector<fs::path> bases;
  if (auto p = carpeta_del_programa())
    bases.push_back(*p);
  std::error_code ec;
  if (auto w = fs::current_path(ec); !ec)
    bases.push_back(w);
  if (auto h = archivos::carpeta_personal())
    bases.push_back(*h);
  fs::create_directories(copias, ec);
  const auto destino = identidad(copias);
  for (const auto& c : candidatas_carpeta_rota(rechazada, bases)) {
    // The old folder is the copies folder itself, or lies inside it: nothing to bring back.
    const auto ic = identidad(c);
    if (ic && destino && *ic == *destino)
      continue;
    const auto canonica = fs::weakly_canonical(c, ec);
    const auto destino_canonico = fs::weakly_canonical(copias, ec);
    const auto rel = canonica.lexically_relative(destino_canonico);
    if (!rel.empty() && *rel.begin() != "..")
      continue;
    mover(c, copias, destino, 0);
    ::rmdir(c.c_str());
  }
}

void reparar_carpeta_copias(const std::string& rechazada, const std::string& copias) {
  // The repaired setting is written first, so the repair is not tried again at the next start.
  if (auto g = ubicaciones::guardar_ajustes_copias(ubicaciones::leer_ajustes_copias()); !g)
    std::cerr << "[saveqor] " << g.error() << '\n';
  recuperar_carpeta_rota(rechazada, copias);
}

}  // namespace zidivur::rozovaz
