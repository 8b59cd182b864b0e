/*
 * Finds the main icon of a Windows executable and returns it as PNG. The file headers locate the
 * resource table, which is read whole into one blob; every later offset is relative to that blob.
 * The first icon group names the candidates, elegir_icono picks an id, and the icon directory
 * leads from that id to the image. An image that is already PNG is returned as stored, and a
 * bitmap goes through convertir_icono. Any inconsistency ends in no icon.
 */
#include "iconos/iconos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace zidivur::iconos {
namespace {

constexpr std::size_t bytes_cabecera = 4096;
// Bounds the single large allocation, because the table's size is taken from the file itself.
constexpr std::uint64_t max_recursos = 64ull << 20;
constexpr std::size_t max_secciones = 96;
constexpr std::size_t max_entradas_directorio = 4096;
// Subdirectories followed below an entry. The limit also ends a walk through directories that
// point back at each other.
constexpr int max_niveles = 3;
constexpr std::uint32_t tipo_icono = 3, tipo_grupo = 14;

// Little-endian reads that answer nothing outside the data; every offset is 64-bit so that no sum of
// values taken from the file can wrap.
std::optional<std::uint32_t> u32(std::string_view d, std::uint64_t o) {
  // `o` is compared first so that the subtraction cannot wrap below zero.
  if (o > d.size() || d.size() - o < 4)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + o);
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::optional<std::uint16_t> u16(std::string_view d, std::uint64_t o) {
  if (o > d.size() || d.size() - o < 2)
    return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(d.data() + o);
  return std::uint16_t(p[0] | p[1] << 8);
}

// One directory entry. The id is a number, or has its top bit set when the entry is named, so
// named entries never match the small type ids searched for here.
struct Entrada {
  std::uint32_t id;
  std::uint32_t destino;  // top bit: a subdirectory
};

// The entries of the resource directory at `o`, at most 4,096; entries beyond the blob are skipped.
std::vector<Entrada> entradas(std::string_view blob, std::uint64_t o) {
  std::vector<Entrada> r;
  // A 16-byte directory header ends with the two counts, named entries first. Entries of 8 bytes
  // follow: number 2 has its id at o + 32 and its target at o + 36.
  const auto nombradas = u16(blob, o + 12), numeradas = u16(blob, o + 14);
  if (!nombradas || !numeradas)
    return r;
  const std::size_t n = std::min<std::size_t>(std::size_t(*nombradas) + *numeradas, max_entradas_directorio);
  for (std::size_t i = 0; i < n; ++i) {
    const auto id = u32(blob, o + 16 + 8 * std::uint64_t(i)), destino = u32(blob, o + 20 + 8 * std::uint64_t(i));
    if (id && destino)
      r.push_back({*id, *destino});
  }
  return r;
}

bool es_subdirectorio(std::uint32_t destino) { return (destino & 0x80000000u) != 0; }

// From an entry, always the first entry of each subdirectory down to a data entry; its bytes.
std::optional<std::string_view> descender(std::string_view blob, std::uint32_t rva_recursos, std::uint32_t destino) {
  for (int nivel = 0; es_subdirectorio(destino); ++nivel) {
    if (nivel >= max_niveles)
      return std::nullopt;
    const auto hijas = entradas(blob, destino & 0x7FFFFFFFu);
    if (hijas.empty())
      return std::nullopt;
    destino = hijas.front().destino;
  }
  // A data entry holds an address in the loaded image, not an offset in the blob. With resources
  // at 0x5000, address 0x5A30 means blob offset 0xA30. The check against rva_recursos keeps that
  // subtraction from wrapping.
  const auto rva = u32(blob, destino), tam = u32(blob, std::uint64_t(destino) + 4);
  if (!rva || !tam || *rva < rva_recursos)
    return std::nullopt;
  const std::uint64_t inicio = *rva - rva_recursos;
  if (inicio > blob.size() || blob.size() - inicio < *tam)
    return std::nullopt;
  // A view into the blob, valid only while the blob lives.
  return blob.substr(inicio, *tam);
}

// The first root entry of this type that leads to a subdirectory.
std::optional<std::uint32_t> directorio_de_tipo(std::string_view blob, std::uint32_t tipo) {
  for (const auto& e : entradas(blob, 0))
    if (e.id == tipo && es_subdirectorio(e.destino))
      return e.destino & 0x7FFFFFFFu;
  return std::nullopt;
}

// The table's address in the loaded image, its size, and its offset in the file.
struct Recursos {
  std::uint32_t rva;
  std::uint32_t tam;
  std::uint64_t posicion;
};

// Where the resource table lies in the file, from the headers in its first 4,096 bytes.
std::optional<Recursos> ubicar_recursos(std::string_view c) {
  if (c.size() < 64 || c[0] != 'M' || c[1] != 'Z')
    return std::nullopt;
  // The DOS header keeps the offset of the PE header at 0x3C; the 64-byte minimum above makes it
  // readable.
  const auto h = u32(c, 0x3C);
  if (!h || *h > c.size() || c.size() - *h < 4 || std::memcmp(c.data() + *h, "PE\0\0", 4) != 0)
    return std::nullopt;
  const std::uint64_t H = *h;
  const auto secciones = u16(c, H + 6), tam_opcional = u16(c, H + 20), magia = u16(c, H + 24);
  if (!secciones || !tam_opcional || !magia || (*magia != 0x10B && *magia != 0x20B))
    return std::nullopt;
  // The resource table is the third data directory. The directories start 96 bytes into a 32-bit
  // optional header and 112 into a 64-bit one, so 24 + 96 + 16 = 136 and 24 + 112 + 16 = 152.
  const std::uint64_t dir = *magia == 0x10B ? H + 136 : H + 152;
  const auto rva = u32(c, dir), tam = u32(c, dir + 4);
  if (!rva || !tam || *rva == 0 || *tam == 0 || *tam > max_recursos)
    return std::nullopt;
  // The section table follows the optional header, whose size varies and so must be read from the
  // file.
  const std::uint64_t tabla = H + 24 + *tam_opcional;
  for (std::size_t i = 0; i < std::min<std::size_t>(*secciones, max_secciones); ++i) {
    const std::uint64_t s = tabla + 40 * std::uint64_t(i);
    if (s > c.size() || c.size() - s < 40)
      break;
    const auto tam_virtual = *u32(c, s + 8), va = *u32(c, s + 12), tam_crudo = *u32(c, s + 16),
               crudo = *u32(c, s + 20);
    // The section holding the address turns it into a file offset: with va 0x5000 and crudo
    // 0x3200, address 0x5010 lies at 0x3210. The 64-bit sum keeps a section near the top of the
    // range from wrapping.
    if (va <= *rva && *rva < std::uint64_t(va) + std::max(tam_virtual, tam_crudo))
      return Recursos{*rva, *tam, std::uint64_t(*rva - va) + crudo};
  }
  return std::nullopt;
}

}  // namespace

// The group is a 6-byte header with the count at 4, then 14-byte entries: width at 0, bit depth at
// 6, icon id at 12. Entries beyond the data are skipped.
std::optional<std::uint16_t> elegir_icono(std::string_view grupo) {
  const auto n = u16(grupo, 4);
  if (!n)
    return std::nullopt;
  std::optional<std::uint16_t> mejor;
  unsigned ancho_mejor = 0, bits_mejor = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(*n, 64); ++i) {
    const std::uint64_t e = 6 + 14 * std::uint64_t(i);
    if (e > grupo.size() || grupo.size() - e < 14)
      continue;
    // One byte cannot hold 256, so the format stores that width as 0.
    const unsigned ancho = static_cast<unsigned char>(grupo[e]) == 0 ? 256 : static_cast<unsigned char>(grupo[e]);
    const unsigned bits = *u16(grupo, e + 6);
    // Width outranks depth: 256 pixels at 8 bits beat 48 at 32. The >= is what lets a later equal
    // entry win.
    if (!mejor || ancho > ancho_mejor || (ancho == ancho_mejor && bits >= bits_mejor)) {
      mejor = *u16(grupo, e + 12);
      ancho_mejor = ancho;
      bits_mejor = bits;
    }
  }
  return mejor;
}

std::optional<std::string> icono_de(const LeerBytes& leer) {
  const auto cabecera = leer(0, bytes_cabecera);
  if (!cabecera || cabecera->size() < 2)
    return std::nullopt;
  const auto recursos = ubicar_recursos(*cabecera);
  if (!recursos)
    return std::nullopt;
  const auto datos = leer(recursos->posicion, recursos->tam);
  // A short read is refused, because the table was declared longer than the file provides.
  if (!datos || datos->size() != recursos->tam)
    return std::nullopt;
  const std::string_view blob = *datos;
  const auto grupos = directorio_de_tipo(blob, tipo_grupo);
  if (!grupos)
    return std::nullopt;
  const auto primeros = entradas(blob, *grupos);
  if (primeros.empty())
    return std::nullopt;
  // The first group in the directory is taken as the program's main icon.
  const auto grupo = descender(blob, recursos->rva, primeros.front().destino);
  if (!grupo || grupo->size() < 6)
    return std::nullopt;
  const auto id = elegir_icono(*grupo);
  const auto iconos = directorio_de_tipo(blob, tipo_icono);
  if (!id || !iconos)
    return std::nullopt;
  // The first entry with the chosen id decides; if its image cannot be read or converted, no other
  // icon is tried.
  for (const auto& e : entradas(blob, *iconos)) {
    if (e.id != *id)
      continue;
    const auto imagen = descender(blob, recursos->rva, e.destino);
    if (!imagen)
      return std::nullopt;
    // Copied into a string because the view would dangle once `datos` is destroyed.
    if (imagen->size() >= 4 && imagen->starts_with("\x89PNG"))
      return std::string(*imagen);
    return convertir_icono(*imagen);
  }
  return std::nullopt;
}

std::optional<std::string> icono_de_ejecutable(const std::filesystem::path& ruta) {
  // O_NONBLOCK keeps the open itself from waiting on a FIFO, before fstat can reject it.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return std::nullopt;
  // Closes the descriptor on every return below. The reader captures only the number, so it must
  // not outlive this call; icono_de uses it synchronously.
  struct Cerrar {
    int fd;
    ~Cerrar() { ::close(fd); }
  } cerrar{fd};
  // Only a regular file: a FIFO or a device named like an executable must not block or stream.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  return icono_de([fd](std::uint64_t desde, std::size_t n) -> std::optional<std::string> {
    std::string r(n, '\0');
    std::size_t leidos = 0;
    while (leidos < n) {
      // Reads at an explicit offset and may return less than asked, so the loop goes on until `n`
      // bytes or the file's end.
      const auto k = ::pread(fd, r.data() + leidos, n - leidos, static_cast<off_t>(desde + leidos));
      if (k < 0 && errno == EINTR)
        continue;
      if (k < 0)
        return std::nullopt;
      if (k == 0)
        break;
      leidos += static_cast<std::size_t>(k);
    }
    // Drops the unread tail, so the caller can recognise a short read by its size.
    r.resize(leidos);
    return r;
  });
}

}  // namespace zidivur::iconos
