/*
 * Turns a list of save locations into a flat, ordered list of elements, each tagged with the index
 * of its location. recorrer_ubicaciones first records the omitted folders by device and inode,
 * then sends registry keys to exportar_registro and folders to the recursive recorrer, and adds
 * anything else as a single file. All of them append to one shared Recorrido, which also remembers
 * the temporary folder and files made for exported keys. When an export fails in strict mode,
 * clave_ausente decides whether the key can be passed over or the whole walk must stop.
 */
#include "rozovaz/copias_recorrido.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "nucleo/tr.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace escritura {
namespace {

// Walks one folder depth first. A folder that cannot be listed ends the whole walk in every mode,
// while an entry that lstat cannot examine, such as one deleted since the listing, is just
// skipped.
std::expected<void, ErrorCopia> recorrer(const fs::path& carpeta, const std::string& relativa, std::size_t ubicacion,
                                         Modo modo, const OpcionesCopia& opciones, Recorrido& r) {
  // Rules are asked for again at each level because they depend on the folder's path. Outside
  // Modo::normal excluye stays empty and filters nothing.
  Excluye excluye;
  if (modo == Modo::normal && opciones.exclusiones)
    excluye = opciones.exclusiones(carpeta);
  std::vector<disco::Entrada> entradas;
  if (disco::listar(carpeta, entradas) != 0)
    return std::unexpected(error_general(texto_errno(errno)));
  for (const auto& e : entradas) {
    const fs::path ruta = carpeta / e.nombre;
    // The repaired name is used for matching and for the relative path; ruta keeps the raw bytes,
    // without which a file with a badly encoded name could not be found on disk.
    const std::string nombre = texto::reparar_utf8(e.nombre);
    struct stat propio{}, destino{};
    if (::lstat(ruta.c_str(), &propio) != 0)
      continue;
    const bool enlace = S_ISLNK(propio.st_mode);
    // For a link, destino describes its target; otherwise the comma expression reuses propio and
    // yields true. A broken link leaves destino_leido false, so it is treated as a file.
    const bool destino_leido = enlace ? ::stat(ruta.c_str(), &destino) == 0 : (destino = propio, true);
    const bool es_carpeta = destino_leido && S_ISDIR(destino.st_mode);
    if (!es_carpeta && es_resto_de_restauracion(nombre))
      continue;
    // Runs before the link check, so an excluded link to a folder is not counted in
    // recuento.enlaces.
    if (excluye && excluye(nombre, es_carpeta))
      continue;
    // Not following these links also keeps a link to a parent folder from causing endless
    // recursion.
    if (enlace && es_carpeta) {
      ++r.recuento.enlaces;
      continue;
    }
    if (es_carpeta && r.es_propia(destino))
      continue;
    const std::string sub = relativa.empty() ? nombre : relativa + "/" + nombre;
    if (es_carpeta) {
      // Added before descending, so a folder precedes its contents and an empty one is still
      // listed.
      r.elementos.push_back({Elemento::Tipo::carpeta, ubicacion, sub, ruta, 0, false});
      if (auto hecho = recorrer(ruta, sub, ubicacion, modo, opciones, r); !hecho)
        return hecho;
      continue;
    }
    // A broken link is listed with size 0 rather than dropped.
    r.elementos.push_back({Elemento::Tipo::archivo, ubicacion, sub, ruta,
                           static_cast<std::uint64_t>(destino_leido ? destino.st_size : 0), false});
  }
  return {};
}

// Exports one key through the game's own Wine into our private folder; the file's path, or why not.
Resultado<fs::path> exportar_registro(const std::string& clave, std::size_t n, const OpcionesCopia& opciones,
                                      Recorrido& r) {
  if (!opciones.registro)
    return fallo(texto_con(tr("Este juego no tiene prefijo de Wine: no se puede exportar {clave}"), "clave", clave));
  // Created for the first key only; later keys in the same Recorrido reuse it.
  if (r.carpeta_registro.empty()) {
    // Private (0700) and unguessable: nobody else can plant a link where the export lands.
    std::string plantilla = (fs::temp_directory_path() / "zidivur_registro_XXXXXX").string();
    // mkdtemp replaces the X characters in place, so plantilla holds the real path afterwards.
    if (!::mkdtemp(plantilla.data()))
      return fallo(texto_errno(errno));
    r.carpeta_registro = plantilla;
  }
  const fs::path archivo =
      r.carpeta_registro / ("zidivur_registro_" + std::to_string(::getpid()) + "_" + std::to_string(n) + ".reg");
  // Creating the file beforehand with O_EXCL and mode 0600 fails if the name already exists and
  // keeps other users from reading the export.
  const int fd = disco::abrir(archivo, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0)
    return fallo(texto_errno(errno));
  ::close(fd);
  // Recorded before Wine runs, so the file is known to the Recorrido even if the export fails.
  r.exportados.push_back(archivo);
  std::string clave_larga = clave;
  // Relies on the caller having checked the five-character prefix: "HKCU\Software\X" becomes
  // "HKEY_CURRENT_USER\Software\X".
  clave_larga.replace(0, 5, "HKEY_CURRENT_USER\\");
  // Wine sees the host's root as drive Z:.
  std::string en_wine = "Z:" + archivo.string();
  std::replace(en_wine.begin(), en_wine.end(), '/', '\\');
  // "/y" lets reg overwrite the empty file created above without asking.
  proceso::Orden orden{.argumentos = {opciones.registro->wine.string(), "reg", "export", clave_larga, en_wine, "/y"},
                       .limite = opciones.registro->limite,
                       .entorno = {{"WINEPREFIX", opciones.registro->prefijo.string()}, {"WINEDEBUG", "-all"}}};
  auto salida = proceso::ejecutar(orden);
  if (!salida)
    return fallo(salida.error());
  if (salida->agotado)
    return fallo(texto_con(tr("Wine no terminó de exportar {clave} a tiempo"), "clave", clave));
  struct stat st{};
  // The file exists before Wine starts, so its presence proves nothing; it must also have content.
  if (!salida->exito() || ::lstat(archivo.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return fallo(std::string(texto::recortar(salida->error)));
  return archivo;
}

// A key whose export failed is absent when the prefix's registry file, read whole, does not list it: there
// is nothing of it to keep. Anything unsure (no prefix, no file, too large) counts as present.
bool clave_ausente(const std::string& clave, const OpcionesCopia& opciones) {
  if (!opciones.registro)
    return false;
  constexpr std::uintmax_t tope = 256u << 20;
  const auto ruta = opciones.registro->prefijo / "user.reg";
  const int fd = disco::abrir(ruta, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  std::string texto;
  char bloque[1 << 16];
  // Becomes true only when a read returns 0, the end of the file. A read error or passing the 256
  // MiB limit leaves it false, and the key then counts as present.
  bool entero = false;
  for (;;) {
    const auto n = disco::leer(fd, bloque, sizeof bloque);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      entero = n == 0;
      break;
    }
    if (texto.size() + static_cast<std::size_t>(n) > tope)
      break;
    texto.append(bloque, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return entero && !clave_en_user_reg(texto, clave);
}

}  // namespace
}  // namespace escritura

bool es_resto_de_restauracion(std::string_view nombre) {
  return nombre.ends_with(sufijo_parcial_restauracion);
}

// False means that no header in the text names the key or a subkey of it; true also covers keys
// this comparison cannot judge, such as those with non-ASCII characters, quotes or brackets.
bool clave_en_user_reg(std::string_view texto, std::string_view clave) {
  if (!clave.starts_with("HKCU\\"))
    return true;
  clave.remove_prefix(5);
  // user.reg writes a key relative to HKCU with each backslash doubled; other characters are escaped.
  std::string buscada;
  for (const char c : clave) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f || c == '"' || c == '[' || c == ']')
      return true;
    // Both sides are compared in lower case because registry key names ignore case:
    // "HKCU\Software\Foo" is searched as "software\\foo".
    buscada += c == '\\' ? std::string("\\\\") : std::string(1, static_cast<char>(std::tolower(u)));
  }
  if (buscada.empty())
    return true;
  for (std::size_t i = 0; i < texto.size();) {
    auto fin = texto.find('\n', i);
    if (fin == std::string_view::npos)
      fin = texto.size();
    std::string_view linea = texto.substr(i, fin - i);
    i = fin + 1;
    if (!linea.starts_with('['))
      continue;
    linea.remove_prefix(1);
    if (linea.size() < buscada.size())
      continue;
    bool igual = true;
    for (std::size_t k = 0; k < buscada.size() && igual; ++k)
      igual = std::tolower(static_cast<unsigned char>(linea[k])) == static_cast<unsigned char>(buscada[k]);
    if (!igual)
      continue;
    // The match must end at a key boundary: "software\\foo" accepts "[Software\\Foo]" and
    // "[Software\\Foo\\Bar]" but not "[Software\\Foobar]".
    const std::string_view resto = linea.substr(buscada.size());
    if (resto.starts_with(']') || resto.starts_with("\\\\"))
      return true;
  }
  return false;
}

namespace escritura {

std::expected<void, ErrorCopia> recorrer_ubicaciones(const std::vector<std::string>& ubicaciones, Modo modo,
                                                     const OpcionesCopia& opciones, Recorrido& r) {
  // Must come before the walk, which consults propias through es_propia. Device and inode identify
  // a folder whatever path leads to it; a path that stat cannot read is left out.
  for (const auto& propia : opciones.omitir) {
    struct stat st{};
    if (::stat(propia.c_str(), &st) == 0)
      r.propias.emplace_back(st.st_dev, st.st_ino);
  }
  for (std::size_t i = 0; i < ubicaciones.size(); ++i) {
    const auto& u = ubicaciones[i];
    if (u.starts_with("HKCU\\")) {
      auto archivo = exportar_registro(u, i, opciones, r);
      if (!archivo) {
        // Outside strict mode a failed export just leaves the key out of the list.
        if (modo == Modo::estricto) {
          if (!clave_ausente(u, opciones))
            return std::unexpected(error_general(archivo.error()));
          std::fprintf(stderr, "[saveqor] la clave %s no existe: no hay nada que guardar de ella\n", u.c_str());
        }
        continue;
      }
      r.elementos.push_back({Elemento::Tipo::archivo, i, "", *archivo, 0, true});
      continue;
    }
    struct stat st{};
    // Only a location that does not exist is skipped. After other errors st is still zeroed, so
    // the location is listed as a file of size 0.
    if (::stat(u.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      continue;
    // stat follows links, so a location that is itself a link to a folder is walked, unlike links
    // found inside one.
    if (S_ISDIR(st.st_mode)) {
      if (r.es_propia(st))
        continue;
      r.elementos.push_back({Elemento::Tipo::carpeta, i, "", u, 0, false});
      if (auto hecho = recorrer(u, "", i, modo, opciones, r); !hecho)
        return std::unexpected(hecho.error());
      continue;
    }
    r.elementos.push_back({Elemento::Tipo::archivo, i, "", u, static_cast<std::uint64_t>(st.st_size), false});
  }
  return {};
}

}  // namespace escritura
}  // namespace zidivur::rozovaz
