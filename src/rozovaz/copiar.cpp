#include "rozovaz/copiar.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "nucleo/disco.h"

namespace zidivur::rozovaz {

namespace {

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0)
      ::close(fd);
  }
};

}  // namespace

std::expected<std::uint64_t, int> copiar_bytes(const std::filesystem::path& desde, const std::filesystem::path& hacia,
                                               Volcar volcar) {
  Descriptor origen{disco::abrir(desde, O_RDONLY | O_CLOEXEC | O_NOFOLLOW)};
  if (origen.fd < 0)
    return std::unexpected(errno);
  Descriptor destino{disco::abrir(hacia, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)};
  if (destino.fd < 0)
    return std::unexpected(errno);
  constexpr std::size_t trozo = 1u << 20;
  auto bufer = std::make_unique_for_overwrite<char[]>(trozo);
  std::uint64_t total = 0;
  // An export copies in the kernel when both files allow it (no trip through our memory); another file system
  // falls back to reading and writing. A move that must be durable reads and writes through the disk seam.
  for (bool rapido = volcar == Volcar::no;;) {
    if (rapido) {
      const ssize_t n = ::copy_file_range(origen.fd, nullptr, destino.fd, nullptr, trozo * 8, 0);
      if (n > 0) {
        total += static_cast<std::uint64_t>(n);
        continue;
      }
      if (n == 0)
        break;
      if (errno == EINTR)
        continue;
      if (total != 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP))
        return std::unexpected(errno);
      rapido = false;
    }
    const ssize_t n = disco::leer(origen.fd, bufer.get(), trozo);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return std::unexpected(errno);
    }
    if (n == 0)
      break;
    if (!disco::escribir_todo(destino.fd, bufer.get(), static_cast<std::size_t>(n)))
      return std::unexpected(errno);
    total += static_cast<std::uint64_t>(n);
  }
  if (volcar == Volcar::si && disco::sincronizar(destino.fd) != 0)
    return std::unexpected(errno);
  // A close that fails (NFS, quotas) can be the only report of a lost write.
  const int fd = std::exchange(destino.fd, -1);
  if (::close(fd) != 0 && errno != EINTR)
    return std::unexpected(errno);
  return total;
}

std::string texto_de_error(int error) { return std::error_code(error, std::system_category()).message(); }

}  // namespace zidivur::rozovaz
