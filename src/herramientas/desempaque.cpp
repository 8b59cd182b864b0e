/*
 * Unpacks a gzip-compressed tar into an existing folder through libarchive, putting each entry's
 * header through a check before anything of that entry reaches the disk. The check looks only at
 * the name, the type and the link target, and its verdict writes the entry, passes over it or ends
 * the run. A written entry goes through header, data blocks and finish in that order, and the
 * writer is closed after the last one.
 */
#include "herramientas/desempaque.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>
#include <vector>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::herramientas {
namespace fs = std::filesystem;
namespace {

// Drops empty pieces and "." but keeps "..", so the check can see it: "./GE//files/" gives "GE"
// and "files". The views point into `ruta`, whose text must outlive them.
std::vector<std::string_view> partes(std::string_view ruta) {
  std::vector<std::string_view> r;
  std::size_t desde = 0;
  while (desde <= ruta.size()) {
    auto fin = ruta.find('/', desde);
    if (fin == std::string_view::npos)
      fin = ruta.size();
    const auto p = ruta.substr(desde, fin - desde);
    if (!p.empty() && p != ".")
      r.push_back(p);
    // After the last piece `fin` is the size, so this lands one past it and ends the loop.
    desde = fin + 1;
  }
  return r;
}

struct CerrarLectura {
  void operator()(archive* a) const { archive_read_free(a); }
};
// Freeing closes the writer too, but its result is lost here; the success path therefore closes it
// explicitly first.
struct CerrarEscritura {
  void operator()(archive* a) const { archive_write_free(a); }
};

Resultado<void> no_se_pudo() {
  return fallo(std::string(tr("No se pudo descomprimir (¿falta espacio en el disco?)")));
}

Resultado<void> no_segura(std::string_view nombre) {
  return fallo(texto::rellenar_plantilla(tr("El archivo descargado trae una entrada no segura: {nombre}"),
                                         {{"nombre", texto::reparar_utf8(nombre)}}));
}

}  // namespace

Revision revisar_entrada(std::string_view nombre, TipoEntrada tipo, std::string_view destino_enlace) {
  if (nombre.empty() || nombre.front() == '/')
    return Revision::rechazar;
  const auto p = partes(nombre);
  // Refused even where the path would resolve inside: "GE/../GE/x" does not pass.
  for (const auto c : p)
    if (c == "..")
      return Revision::rechazar;
  if (tipo == TipoEntrada::enlace_duro || tipo == TipoEntrada::otro)
    return Revision::rechazar;
  // No pieces left means a name such as "./", the root itself. It exists already, so a folder
  // entry has nothing to do, and no file or link can take its place.
  if (p.empty())
    return tipo == TipoEntrada::carpeta ? Revision::saltar : Revision::rechazar;
  if (tipo != TipoEntrada::enlace)
    return Revision::escribir;
  // A link at the top would be a build folder of its own pointing elsewhere; inside one, its target read from
  // the link's folder must not climb out of that build.
  if (p.size() < 2 || destino_enlace.empty() || destino_enlace.front() == '/')
    return Revision::rechazar;
  // Starts as the link's own folder. For "GE/files/lib/a" with target "../../b" it goes from GE,
  // files, lib down to GE and then takes b, which stays inside; a third ".." would be refused.
  std::vector<std::string_view> pila(p.begin(), p.end() - 1);
  std::size_t desde = 0;
  while (desde <= destino_enlace.size()) {
    auto fin = destino_enlace.find('/', desde);
    if (fin == std::string_view::npos)
      fin = destino_enlace.size();
    const auto c = destino_enlace.substr(desde, fin - desde);
    desde = fin + 1;
    if (c.empty() || c == ".")
      continue;
    if (c == "..") {
      if (pila.size() <= 1)
        return Revision::rechazar;
      pila.pop_back();
    } else {
      pila.push_back(c);
    }
  }
  return Revision::escribir;
}

Resultado<void> desempaquetar(const fs::path& archivo, const fs::path& carpeta) {
  std::error_code ec;
  // The root's own links are resolved because the writer's link check covers the whole path it is
  // given, root included.
  const auto raiz = fs::canonical(carpeta, ec);
  if (ec)
    return fallo(ec.message());
  std::unique_ptr<archive, CerrarLectura> lectura(archive_read_new());
  std::unique_ptr<archive, CerrarEscritura> escritura(archive_write_disk_new());
  if (!lectura || !escritura)
    return no_se_pudo();
  archive_read_support_filter_gzip(lectura.get());
  archive_read_support_format_tar(lectura.get());
  // Defence in depth behind the check: nothing is written through a link, nor above the root. No owners
  // and no set-id bits come from the archive; modes follow the umask.
  archive_write_disk_set_options(escritura.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                      ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(lectura.get(), archivo.c_str(), 256 * 1024) != ARCHIVE_OK)
    return no_se_pudo();
  std::size_t entradas = 0;
  std::uint64_t bytes = 0;
  for (;;) {
    archive_entry* e = nullptr;
    const int r = archive_read_next_header(lectura.get(), &e);
    if (r == ARCHIVE_EOF)
      break;
    // libarchive's codes fall as they get worse, so this catches FAILED and FATAL and lets a
    // warning pass. The block reads and the writes below use the same limit.
    if (r < ARCHIVE_WARN || !e)
      return no_se_pudo();
    if (++entradas > maximo_entradas)
      return no_segura("…");
    const char* nombre_c = archive_entry_pathname(e);
    const std::string nombre = nombre_c ? nombre_c : "";
    TipoEntrada tipo = TipoEntrada::otro;
    // Asked before the file type, since a hard link's entry can also carry a regular file's type.
    if (archive_entry_hardlink(e))
      tipo = TipoEntrada::enlace_duro;
    else if (archive_entry_filetype(e) == AE_IFREG)
      tipo = TipoEntrada::archivo;
    else if (archive_entry_filetype(e) == AE_IFDIR)
      tipo = TipoEntrada::carpeta;
    else if (archive_entry_filetype(e) == AE_IFLNK)
      tipo = TipoEntrada::enlace;
    const char* destino = tipo == TipoEntrada::enlace ? archive_entry_symlink(e) : nullptr;
    const auto revision = revisar_entrada(nombre, tipo, destino ? destino : "");
    if (revision == Revision::rechazar)
      return no_segura(nombre);
    if (revision == Revision::saltar)
      continue;
    std::string limpio;
    for (const auto c : partes(nombre))
      limpio.append(limpio.empty() ? "" : "/").append(c);
    // The root is joined only after the check, which refuses absolute names. A link's target is
    // left as the archive has it.
    archive_entry_set_pathname(e, (raiz / limpio).c_str());
    if (archive_write_header(escritura.get(), e) < ARCHIVE_WARN)
      return no_se_pudo();
    if (tipo == TipoEntrada::archivo) {
      const void* bloque = nullptr;
      size_t tam = 0;
      la_int64_t desplazamiento = 0;
      for (;;) {
        const int rb = archive_read_data_block(lectura.get(), &bloque, &tam, &desplazamiento);
        if (rb == ARCHIVE_EOF)
          break;
        if (rb < ARCHIVE_WARN)
          return no_se_pudo();
        // Counts unpacked bytes over all entries, and before the write, so the block that passes
        // the limit is not written.
        bytes += tam;
        if (bytes > maximo_bytes)
          return no_segura(nombre);
        // The offset is passed on because the blocks of a sparse file can leave gaps between them.
        if (archive_write_data_block(escritura.get(), bloque, tam, desplazamiento) < ARCHIVE_WARN)
          return no_se_pudo();
      }
    }
    if (archive_write_finish_entry(escritura.get()) < ARCHIVE_WARN)
      return no_se_pudo();
  }
  // Closing applies the folder times and modes that were held back until their contents were in
  // place; here even a warning fails.
  if (archive_write_close(escritura.get()) != ARCHIVE_OK)
    return no_se_pudo();
  return {};
}

}  // namespace zidivur::herramientas
