// Listings of folders that other programs own (games' settings and save folders), kept between calls: a
// folder that has not changed since it was listed is answered from memory after one look at the folder
// itself. What is kept goes with the folder's identity (device, inode, size, modification and change times
// to the nanosecond), and a listing made within two seconds of the folder's last change is not kept at all:
// file times move in coarse ticks, and a change in the same tick could leave every time as it was.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::listados {

// What the listing tells of an entry. A link (followed by whoever asks) or an entry of a file system that
// leaves the type out is "mirar": only a look at the entry itself tells.
enum class Tipo : std::uint8_t { carpeta, archivo, otro, mirar };

struct Entrada {
  std::string nombre;
  Tipo tipo = Tipo::mirar;
};

struct Listado {
  std::vector<Entrada> entradas;               // in listing order, without "." and ".."
  std::vector<std::filesystem::path> rutas;    // the folder joined with each entry's name, in the same order
  bool completo = false;                       // listed to its end (an entry that could not be read ends it)

  // The entry of that name, or null (a complete listing then says there is none).
  const Entrada* buscar(std::string_view nombre) const;
  // Whether this process may search the folder (look at its entries by name); asked once per listing.
  bool se_puede_buscar(const char* carpeta) const;

  std::vector<std::uint32_t> por_nombre;  // indexes of entradas sorted by name
  mutable std::atomic<std::int8_t> buscable{-1};  // -1 not yet asked
};

// Whether an entry of the folder is a folder, links followed: what std::filesystem::is_directory answers
// for its path (it alone looks at the disk, for the entries the listing cannot tell).
bool es_carpeta(const std::filesystem::path& carpeta, const Entrada& entrada);

// Any thread; blocks on the disk, never while holding the lock of what is kept. The folder's listing, or
// null when it cannot be listed (missing, not a folder, not readable).
std::shared_ptr<const Listado> listar(const std::filesystem::path& carpeta);

// Forgets every kept listing, as a restart does (benchmarks of a first look).
void olvidar();

// For as long as the outermost one lives, this thread looks at each folder once: listar of a folder listed
// under it answers that listing again without a look at the folder. One search asks about the same few
// folders many times; what changes on the disk meanwhile shows at the next search.
class UnaMirada {
 public:
  UnaMirada();
  ~UnaMirada();
  UnaMirada(const UnaMirada&) = delete;
  UnaMirada& operator=(const UnaMirada&) = delete;

  struct Vistas;

 private:
  Vistas* propias_;  // null when an outer one of this thread holds the listings
};

// The listing this thread's UnaMirada already holds for the folder (by its text): null inside when the
// folder could not be listed; nothing when there is no such listing at hand.
std::optional<std::shared_ptr<const Listado>> vista(const std::string& carpeta);

}  // namespace zidivur::listados
