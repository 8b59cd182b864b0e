/*
 * Keeps the user's own cover images as copies in a folder of the data directory, with an index
 * file that maps each game id to its image name. Setting a cover copies the image first, then
 * writes the index, then deletes the replaced file, so a failure midway does not leave the index
 * naming an image that was never copied. Removal writes the index before it deletes. Images go
 * back to the page as data URLs, and one mutex guards each pass over the index.
 */
#include "portadas/propias.h"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <mutex>
#include <system_error>

#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"

namespace zidivur::portadas {
namespace fs = std::filesystem;
namespace {

// Applies both when an image is picked and when it is read back: 8 × 1,048,576 = 8,388,608 bytes.
constexpr std::uintmax_t max_portada = 8u << 20;

// Read, change and write of the index happen under this lock, so two changes at once both stay.
std::mutex cerrojo_indice;

using Indice = std::map<std::string, std::string>;

std::optional<fs::path> ruta_indice() {
  const auto carpeta = carpeta_portadas_propias();
  return carpeta ? std::optional(*carpeta / "indice.json") : std::nullopt;
}

// Missing: empty. Unreadable, not JSON, or not an object of texts: moved aside and empty, so the next
// write never buries the entries it held.
Indice leer_indice() {
  const auto ruta = ruta_indice();
  if (!ruta)
    return {};
  const auto valor = archivos::leer_json_datos(*ruta);
  if (!valor)
    return {};
  Indice r;
  if (!valor->is_object()) {
    archivos::apartar_danado(*ruta, "no es un objeto");
    return {};
  }
  for (const auto& [id, nombre] : valor->items()) {
    if (!nombre.is_string()) {
      archivos::apartar_danado(*ruta, "un valor no es texto");
      return {};
    }
    r.emplace(id, nombre.get<std::string>());
  }
  return r;
}

Resultado<void> crear_carpeta(const fs::path& carpeta) {
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  if (ec)
    return fallo(ec.message());
  return {};
}

Resultado<void> guardar_indice(const Indice& indice) {
  const auto carpeta = carpeta_portadas_propias();
  if (!carpeta)
    return fallo("sin carpeta de datos");
  if (auto c = crear_carpeta(*carpeta); !c)
    return c;
  json::Valor v = json::Valor::object();
  for (const auto& [id, nombre] : indice)
    v[id] = nombre;
  // The whole index is replaced at once, so callers must pass every entry and not just the changed
  // one.
  if (!archivos::escribir_atomico(*carpeta / "indice.json", json::bonito(v)))
    return fallo("no se pudo guardar");
  return {};
}

// The extension after the last dot, when the name has a dot that is not its first character.
std::string extension_de(const fs::path& ruta) {
  const std::string nombre = ruta.filename().string();
  const auto punto = nombre.rfind('.');
  // "foto.final.PNG" gives "png", while ".png" and a name that is not valid UTF-8 give an empty
  // extension, which has no image type.
  if (punto == std::string::npos || punto == 0 || !texto::utf8_valido(nombre))
    return {};
  return texto::minusculas(nombre.substr(punto + 1));
}

// A copy under a temporary name in the folder, renamed over the target: a failed copy leaves the old
// cover and the target untouched.
Resultado<void> copiar_dentro(const fs::path& origen, const fs::path& destino) {
  // The temporary file sits beside the target so that the rename stays within one filesystem. The
  // process id keeps two processes from sharing it; within this process the caller holds the index
  // lock.
  const auto temporal = destino.parent_path() / (destino.filename().string() + "." + std::to_string(::getpid()) + ".tmp");
  std::error_code ec;
  fs::copy_file(origen, temporal, fs::copy_options::overwrite_existing, ec);
  if (!ec)
    fs::rename(temporal, destino, ec);
  if (ec) {
    // A separate error code, so the cleanup does not overwrite the one reported below.
    std::error_code ignorado;
    fs::remove(temporal, ignorado);
    return fallo(ec.message());
  }
  return {};
}

}  // namespace

std::optional<fs::path> carpeta_portadas_propias() {
  const auto datos = archivos::carpeta_datos();
  return datos ? std::optional(*datos / "portadas_propias") : std::nullopt;
}

std::optional<std::string> tipo_mime_portada(std::string extension) {
  extension = texto::minusculas(extension);
  if (extension == "png")
    return "image/png";
  if (extension == "jpg" || extension == "jpeg")
    return "image/jpeg";
  if (extension == "webp")
    return "image/webp";
  return std::nullopt;
}

// The name is the first 8 bytes of the id's SHA-256 as 16 hex digits, plus the extension, so
// characters in the id never reach the file name. The same id and extension always give the same
// name, and a new image of the same type replaces the old file in place.
std::string nombre_portada_propia(const std::string& id, const std::string& extension) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> h{};
  crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(id.data()), id.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  // High half first: a byte 0xa7 is written as "a7".
  for (int i = 0; i < 8; ++i)
    r += hex[h[i] >> 4], r += hex[h[i] & 15];
  return r + "." + extension;
}

std::optional<std::string> portada_como_data_url(const fs::path& ruta) {
  const auto tipo = tipo_mime_portada(extension_de(ruta));
  if (!tipo)
    return std::nullopt;
  const auto bytes = ajenos::leer_bytes(ruta, max_portada);
  if (!bytes)
    return std::nullopt;
  // The length macro counts the closing NUL: 3 bytes encode to 4 characters, so the buffer starts
  // at 5 and is trimmed to 4.
  std::string b64(sodium_base64_ENCODED_LEN(bytes->size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                    sodium_base64_VARIANT_ORIGINAL);
  b64.resize(b64.size() - 1);  // the encoder's closing NUL
  return "data:" + *tipo + ";base64," + b64;
}

Resultado<std::optional<std::string>> elegir_portada_propia(const std::string& id) {
  const auto imagen = tr("Imagen");
  const auto eleccion = plataforma::elegir_ruta({.titulo = std::string(tr("Elige una imagen para la portada")),
                                                 .filtros = {{std::string(imagen), {"png", "jpg", "jpeg", "webp"}}}});
  if (!eleccion)
    return std::unexpected(eleccion.error());
  // Closing the dialog is a success without a value, and nothing on disk has been touched yet.
  if (!*eleccion)
    return std::optional<std::string>{};
  const fs::path elegido = **eleccion;
  const auto extension = extension_de(elegido);
  if (!tipo_mime_portada(extension))
    return fallo(std::string(tr("Tiene que ser una imagen PNG, JPG o WEBP")));
  std::error_code ec;
  // A size that cannot be read does not stop the choice here; the copy reports its own failure.
  if (const auto tam = fs::file_size(elegido, ec); !ec && tam > max_portada)
    return fallo(std::string(tr("La imagen es demasiado grande (máximo 8 MB)")));
  const auto carpeta = carpeta_portadas_propias();
  if (!carpeta)
    return fallo("sin carpeta de datos");
  if (auto c = crear_carpeta(*carpeta); !c)
    return std::unexpected(c.error());

  // Taken only after the dialog has closed, so a user who leaves it open does not block other
  // cover changes. It is held until the image has been read back.
  std::lock_guard l(cerrojo_indice);
  auto indice = leer_indice();
  const auto nombre = nombre_portada_propia(id, extension);
  if (auto c = copiar_dentro(elegido, *carpeta / nombre); !c)
    return std::unexpected(c.error());
  // The membership test comes first because indexing a missing id would insert an empty name.
  // Going from PNG to JPG changes the name, so the old file has to be deleted; PNG to PNG keeps
  // it.
  const auto anterior = indice.contains(id) ? std::optional(indice[id]) : std::nullopt;
  indice[id] = nombre;
  if (auto g = guardar_indice(indice); !g)
    return std::unexpected(g.error());
  // The old image goes only once the index no longer names it, and never when it is the new one.
  if (anterior && *anterior != nombre && fs::path(*anterior).filename() == fs::path(*anterior))
    fs::remove(*carpeta / *anterior, ec);
  auto url = portada_como_data_url(*carpeta / nombre);
  if (!url)
    return fallo("no se pudo leer la imagen");
  return std::optional<std::string>{std::move(*url)};
}

// An id without a cover also succeeds, and the index is still rewritten. If that write fails the
// image stays on disk, since the stored index still names it.
Resultado<void> quitar_portada_propia(const std::string& id) {
  std::lock_guard l(cerrojo_indice);
  auto indice = leer_indice();
  const auto it = indice.find(id);
  std::optional<std::string> quitado;
  if (it != indice.end()) {
    quitado = it->second;
    indice.erase(it);
  }
  if (auto g = guardar_indice(indice); !g)
    return g;
  const auto carpeta = carpeta_portadas_propias();
  std::error_code ec;
  // Only a bare file name is deleted; an index entry with a directory part, such as "a/b.png",
  // loses its entry but no file.
  if (quitado && carpeta && fs::path(*quitado).filename() == fs::path(*quitado))
    fs::remove(*carpeta / *quitado, ec);
  return {};
}

json::Valor todas_las_portadas_propias() {
  json::Valor r = json::Valor::object();
  const auto carpeta = carpeta_portadas_propias();
  if (!carpeta)
    return r;
  Indice indice;
  {
    // The lock covers just the reading of the index, so encoding many images does not hold up a
    // change. An image that disappears in the meantime, or cannot be read, is left out of the
    // reply.
    std::lock_guard l(cerrojo_indice);
    indice = leer_indice();
  }
  for (const auto& [id, nombre] : indice)
    if (fs::path(nombre).filename() == fs::path(nombre))
      if (auto url = portada_como_data_url(*carpeta / nombre))
        r[id] = std::move(*url);
  return r;
}

}  // namespace zidivur::portadas
