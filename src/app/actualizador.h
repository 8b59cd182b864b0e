// Our AppImage updater: the release feed (format in docs/actualizador.md), the package streamed into a
// temporary file beside the AppImage while its hash is computed, the minisign check of that hash and of
// the trusted comment, and the replacement of the AppImage in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::app::actualizador {

struct Configuracion {
  std::vector<std::string> endpoints;  // feed addresses, in order of preference
  std::string clave_publica;           // base64 of the whole minisign public-key file
  std::string version_actual;
  std::chrono::milliseconds conexion{30'000};  // connect time limit
  std::chrono::milliseconds sin_datos{60'000}; // a request ends after this long without a byte
};

// The package a feed offers for this platform.
struct Paquete {
  std::string version;  // the version offered
  std::string actual;   // the running version
  std::string notas;    // empty when the feed has none
  std::string url;      // https only
  std::string firma;    // the text of the minisign signature file
};

struct FalloComprobacion {
  // The feed names no package under this platform's key nor under a fallback key: the caller goes on
  // with its own version check.
  bool sin_plataforma = false;
  std::string mensaje;
};

// Blocking. Tries the endpoints in order and uses the first usable answer; nothing when the feed's
// version is not newer than the running one.
std::expected<std::optional<Paquete>, FalloComprobacion> comprobar(const Configuracion& c);

// Called for every received piece: its length and the announced size (none when the answer gave none).
using AlRecibir = std::function<void(std::uint64_t trozo, std::optional<std::uint64_t> total)>;

// A verified package waiting in a temporary file beside the AppImage. Move-only; the file is removed when
// the object goes without having been installed.
class Descarga {
 public:
  Descarga() = default;
  explicit Descarga(std::filesystem::path temporal) : temporal_(std::move(temporal)) {}
  Descarga(Descarga&& o) noexcept : temporal_(std::exchange(o.temporal_, {})) {}
  Descarga& operator=(Descarga&& o) noexcept;
  Descarga(const Descarga&) = delete;
  Descarga& operator=(const Descarga&) = delete;
  ~Descarga();

  const std::filesystem::path& temporal() const { return temporal_; }
  // After the rename: nothing left to remove.
  void soltar() { temporal_.clear(); }

 private:
  std::filesystem::path temporal_;
};

// Blocking. Streams the package into a new temporary file beside `appimage`'s real path, hashing as bytes
// arrive, and checks key id, signature and a trusted comment naming the offered version. Any failure
// leaves no file behind.
Resultado<Descarga> descargar(const Configuracion& c, const Paquete& p, const std::filesystem::path& appimage,
                              const AlRecibir& al_recibir);

// Blocking; the caller holds the save-copy work lock. fsync, the old file's mode, rename over the
// AppImage, fsync of its folder. A failure removes the temporary file; the AppImage stays as it was. Once the
// rename is done the update stands: a folder that cannot be flushed is only told on stderr.
Resultado<void> instalar(Descarga d, const std::filesystem::path& appimage);

// At start: removes what interrupted downloads left beside the AppImage.
void limpiar_restos(const std::filesystem::path& appimage);

}  // namespace zidivur::app::actualizador
