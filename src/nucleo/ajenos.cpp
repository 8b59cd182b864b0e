#include "nucleo/ajenos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "nucleo/texto.h"

namespace zidivur::ajenos {

namespace {

enum class Dueno { cualquiera, propio };

std::optional<std::string> leer(const std::filesystem::path& ruta, std::size_t limite, Dueno dueno) {
  // O_NONBLOCK: a pipe put in a file's place must not hold the scan until someone writes into it.
  const int fd = ::open(ruta.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (dueno == Dueno::propio ? O_NOFOLLOW : 0));
  if (fd < 0)
    return std::nullopt;
  std::optional<std::string> r;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limite &&
      (dueno == Dueno::cualquiera || st.st_uid == ::geteuid())) {
    std::string bytes;
    // One byte more than announced, so a file that grew meanwhile is still read to its end in few calls.
    const auto anunciado = static_cast<std::size_t>(st.st_size);
    bytes.resize(anunciado + 1);
    std::size_t leidos = 0;
    bool bien = true;
    for (;;) {
      if (leidos == bytes.size()) {
        if (bytes.size() > limite) {
          bien = false;
          break;
        }
        bytes.resize(std::min(bytes.size() * 2, limite + 1));
      }
      const auto pedido = bytes.size() - leidos;
      const auto n = ::read(fd, bytes.data() + leidos, pedido);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        bien = false;
        break;
      }
      if (n == 0)
        break;
      leidos += static_cast<std::size_t>(n);
      // A read that stops short of what it was asked, once the whole announced size is in, has met the end
      // of the file: asking again would only hear so.
      if (leidos >= anunciado && static_cast<std::size_t>(n) < pedido)
        break;
    }
    if (bien && leidos <= limite) {
      bytes.resize(leidos);
      r = std::move(bytes);
    }
  }
  ::close(fd);
  return r;
}

std::optional<std::string> solo_utf8(std::optional<std::string> bytes) {
  if (!bytes || !texto::utf8_valido(*bytes))
    return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<std::string> leer_bytes(const std::filesystem::path& ruta, std::size_t limite) {
  return leer(ruta, limite, Dueno::cualquiera);
}

std::optional<std::string> leer_texto(const std::filesystem::path& ruta, std::size_t limite) {
  return solo_utf8(leer(ruta, limite, Dueno::cualquiera));
}

std::optional<std::string> leer_texto_propio(const std::filesystem::path& ruta, std::size_t limite) {
  return solo_utf8(leer(ruta, limite, Dueno::propio));
}

}  // namespace zidivur::ajenos
