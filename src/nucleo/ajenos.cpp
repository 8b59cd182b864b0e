/*
 * Reads files into memory under a size limit, decodes them to UTF-8 and picks the newest of
 * several paths. The public readers that take a path end in one function, leer, which opens,
 * checks, reads and closes within a single call and keeps no state between calls. Strict text
 * readers then reject invalid UTF-8, while the mark-aware one repairs it. Failures come back as an
 * empty optional, with no reason given.
 */
#include "nucleo/ajenos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::ajenos {

namespace {

// With propio, leer adds both O_NOFOLLOW at the open and an owner check against the effective
// user.
enum class Dueno { cualquiera, propio };

std::optional<std::string> leer(const std::filesystem::path& ruta, std::size_t limite, Dueno dueno, Lector lector) {
  // O_NONBLOCK: a pipe put in a file's place must not hold the scan until someone writes into it.
  const int fd = ::open(ruta.c_str(),
                        O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (dueno == Dueno::propio ? O_NOFOLLOW : 0));
  if (fd < 0)
    return std::nullopt;
  std::optional<std::string> r;
  struct stat st{};
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uintmax_t>(st.st_size) <= limite &&
      (dueno == Dueno::cualquiera || st.st_uid == ::geteuid())) {
    std::string bytes;
    // One byte more than announced, so a file that grew meanwhile is still read to its end in few calls.
    // The files of /proc announce 0 bytes and hand out about a page per call: only a read that gives
    // nothing is the end, never a short one.
    bytes.resize(std::max<std::size_t>(static_cast<std::size_t>(st.st_size) + 1, 4096));
    std::size_t leidos = 0;
    bool bien = true;
    for (;;) {
      if (leidos == bytes.size()) {
        // A full buffer larger than the limit already holds too many bytes. Growth stops at limite
        // + 1 to make that visible: with a limit of 10000 and an announced size of 0, the buffer
        // goes 4096, 8192, 10001, and filling the last one refuses the file.
        if (bytes.size() > limite) {
          bien = false;
          break;
        }
        bytes.resize(std::min(bytes.size() * 2, limite + 1));
      }
      const auto n = lector(fd, bytes.data() + leidos, bytes.size() - leidos);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        bien = false;
        break;
      }
      if (n == 0)
        break;
      leidos += static_cast<std::size_t>(n);
    }
    // The first buffer may exceed a small limit, so a file that grew can end inside it with too
    // many bytes; the count is checked again here.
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
  return leer(ruta, limite, Dueno::cualquiera, ::read);
}

std::optional<std::string> leer_bytes(const std::filesystem::path& ruta, std::size_t limite, Lector lector) {
  return leer(ruta, limite, Dueno::cualquiera, lector);
}

std::optional<std::string> leer_texto(const std::filesystem::path& ruta, std::size_t limite) {
  return solo_utf8(leer(ruta, limite, Dueno::cualquiera, ::read));
}

std::optional<std::string> leer_texto_propio(const std::filesystem::path& ruta, std::size_t limite) {
  return solo_utf8(leer(ruta, limite, Dueno::propio, ::read));
}

std::string texto_con_marca(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::string r;
    r.reserve(bytes.size());
    const auto unidad = [&](std::size_t i) {
      return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                   (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      const char16_t u = unidad(i);
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (i + 3 < bytes.size()) {
          const char16_t baja = unidad(i + 2);
          if (baja >= 0xDC00 && baja <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            texto::anadir_utf8(r, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (baja - 0xDC00));
            i += 2;
            continue;
          }
        }
        // Only this unit is replaced; the following one is decoded on its own in the next turn.
        texto::anadir_utf8(r, 0xFFFD);
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        texto::anadir_utf8(r, 0xFFFD);
      } else {
        texto::anadir_utf8(r, u);
      }
    }
    return r;
  }
  // The mark is itself valid UTF-8, so the repair would leave it in the text as U+FEFF.
  if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF"))
    bytes.remove_prefix(3);
  return texto::reparar_utf8(bytes);
}

std::optional<std::string> leer_texto_con_marca(const std::filesystem::path& ruta, std::size_t limite) {
  // The limit counts raw bytes; the decoded text may be longer, since a two-byte UTF-16 unit can
  // need three in UTF-8.
  const auto bytes = leer_bytes(ruta, limite);
  if (!bytes)
    return std::nullopt;
  return texto_con_marca(*bytes);
}

std::optional<std::filesystem::path> mas_reciente(std::vector<std::filesystem::path> rutas) {
  if (rutas.empty())
    return std::nullopt;
  // A lone path is returned without asking the disk, so a result does not prove that the file
  // exists.
  if (rutas.size() == 1)
    return std::move(rutas.front());
  std::vector<std::pair<std::optional<std::filesystem::file_time_type>, std::size_t>> tiempos;
  tiempos.reserve(rutas.size());
  for (std::size_t i = 0; i < rutas.size(); ++i) {
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(rutas[i], ec);
    // The index ties each time to its path, as sorting reorders only this list.
    tiempos.emplace_back(ec ? std::nullopt : std::optional(t), i);
  }
  std::ranges::stable_sort(tiempos, [](const auto& a, const auto& b) {
    if (!a.first || !b.first)
      return a.first.has_value() && !b.first.has_value();
    return *a.first > *b.first;
  });
  return std::move(rutas[tiempos.front().second]);
}

}  // namespace zidivur::ajenos
