// Reading the files of one of Steam's folders by name, as cheaply as a plain read of them: shared by the
// library's reader of installed apps and the download states, which both read every manifest, and the
// achievements, which read two statistics files per game.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/ajenos.h"
#include "tiendas/identidad_archivo.h"
#include "nucleo/texto.h"

namespace zidivur::tiendas {

// Manifests are ASCII but for the odd name: eight bytes at a time, before any decoding.
inline bool solo_ascii(std::string_view t) {
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    if (w & 0x8080808080808080ULL)
      return false;
  }
  for (; i < t.size(); ++i)
    if (static_cast<unsigned char>(t[i]) >= 0x80)
      return false;
  return true;
}

// The files of one of Steam's folders, read by name through the folder's descriptor into one buffer kept
// from file to file: per file one open, one fstat, one read and one close, as a plain read of it costs.
class CarpetaSteam {
 public:
  explicit CarpetaSteam(const std::filesystem::path& carpeta) : dir_(::opendir(carpeta.c_str())) {}
  ~CarpetaSteam() {
    if (dir_)
      ::closedir(dir_);
  }
  CarpetaSteam(const CarpetaSteam&) = delete;
  CarpetaSteam& operator=(const CarpetaSteam&) = delete;

  explicit operator bool() const { return dir_ != nullptr; }

  // The identity of a regular file of the folder, links followed as the read follows them; one call.
  std::optional<IdentidadArchivo> identidad(const char* nombre) const {
    struct stat st{};
    if (::fstatat(::dirfd(dir_), nombre, &st, 0) != 0 || !S_ISREG(st.st_mode))
      return std::nullopt;
    return identidad_de(st);
  }
  // The identity of the file that the last successful leer_texto read.
  const IdentidadArchivo& identidad_leida() const { return leida_; }

  // The next name of the listing, in directory order; nothing at its end or on a failure.
  const char* siguiente() {
    while (const dirent* e = ::readdir(dir_))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        return e->d_name;
    return nullptr;
  }

  // The file's text, valid until the next call: nothing when it is not a regular file, is larger than the
  // limit for files of others, cannot be read, or is not UTF-8. One attempt; never waits for a writer.
  std::optional<std::string_view> leer_texto(const char* nombre) {
    const auto texto = leer_bytes(nombre, ajenos::limite_texto);
    if (!texto || (!solo_ascii(*texto) && !texto::utf8_valido(*texto)))
      return std::nullopt;
    return texto;
  }

  // The file's bytes, valid until the next call, as leer_texto reads them but for the UTF-8 check.
  std::optional<std::string_view> leer_bytes(const char* nombre, std::size_t limite) {
    // O_NONBLOCK: a pipe put in a file's place must not hold the scan until someone writes into it.
    const int fd = ::openat(::dirfd(dir_), nombre, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
      return std::nullopt;
    const auto leidos = leer(fd, limite);
    ::close(fd);
    if (!leidos)
      return std::nullopt;
    return std::string_view(buf_.data(), *leidos);
  }

 private:
  std::optional<std::size_t> leer(int fd, std::size_t limite) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uintmax_t>(st.st_size) > limite)
      return std::nullopt;
    leida_ = identidad_de(st);
    const auto anunciado = static_cast<std::size_t>(st.st_size);
    // One byte more than announced: a read that stops short of what it was asked, after the whole announced
    // size, has met the end of the file; no further read is needed to learn it.
    if (buf_.size() < anunciado + 1)
      buf_.resize(anunciado + 1);
    std::size_t leidos = 0;
    for (;;) {
      if (leidos == buf_.size()) {
        if (buf_.size() > limite)
          return std::nullopt;
        buf_.resize(std::min(buf_.size() * 2, limite + 1));
      }
      const auto pedido = buf_.size() - leidos;
      const auto n = ::read(fd, buf_.data() + leidos, pedido);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0)
        return std::nullopt;
      leidos += static_cast<std::size_t>(n);
      if (n == 0 || (leidos >= anunciado && static_cast<std::size_t>(n) < pedido))
        break;
    }
    if (leidos > limite)
      return std::nullopt;
    return leidos;
  }

  DIR* dir_;
  std::string buf_;
  IdentidadArchivo leida_;
};

inline bool es_manifiesto(std::string_view nombre) {
  return nombre.size() > 11 && nombre.starts_with("appmanifest_") && nombre.ends_with(".acf");
}

}  // namespace zidivur::tiendas
