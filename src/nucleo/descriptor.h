// A file descriptor that closes itself, and whole reads and writes on one. Header-only, with nothing but the
// system's calls: the sensor service, a program of its own, uses it too.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  bool valido() const { return fd_ >= 0; }
  // Closes now; false when the close reported an error (a delayed write failure).
  bool cerrar() {
    const int fd = fd_;
    fd_ = -1;
    return fd >= 0 && ::close(fd) == 0;
  }

 private:
  int fd_;
};

namespace detalle {

// `escribir(datos, tam)` is write(2) or send(2); `listo()` may wait for room first, and its false is a failure.
template <class Escribir, class Listo>
bool escribir_todo(std::string_view bytes, Escribir escribir, Listo listo) {
  while (!bytes.empty()) {
    if (!listo())
      return false;
    const auto n = escribir(bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

inline bool siempre() {
  return true;
}

}  // namespace detalle

// Every byte, a write interrupted by a signal repeated; false on an error or a write of nothing.
inline bool escribir_todo(int fd, std::string_view bytes) {
  return detalle::escribir_todo(bytes, [fd](const char* d, std::size_t n) { return ::write(fd, d, n); }, detalle::siempre);
}

// The same on a socket whose peer may have gone: the send fails instead of raising SIGPIPE. `listo()` is asked
// before each send (a wait for room within a deadline).
template <class Listo = bool (*)()>
bool enviar_todo(int fd, std::string_view bytes, Listo listo = detalle::siempre) {
  return detalle::escribir_todo(
      bytes, [fd](const char* d, std::size_t n) { return ::send(fd, d, n, MSG_NOSIGNAL); }, listo);
}

// Exactly `tam` bytes; false on an error or an end before them.
inline bool leer_exacto(int fd, char* destino, std::size_t tam) {
  while (tam > 0) {
    const auto n = ::read(fd, destino, tam);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    destino += n;
    tam -= static_cast<std::size_t>(n);
  }
  return true;
}

// Until the end of the stream or `maximo` bytes, whichever comes first. `listo()` is asked before each read (a
// wait for data within a deadline); its false, or a read error other than an interruption, gives nothing.
template <class Listo = bool (*)()>
std::optional<std::string> leer_hasta_el_final(int fd, std::size_t maximo, Listo listo = detalle::siempre) {
  std::string r;
  char b[16384];
  while (r.size() < maximo) {
    if (!listo())
      return std::nullopt;
    const auto n = ::read(fd, b, std::min(sizeof b, maximo - r.size()));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return std::nullopt;
    if (n == 0)
      break;
    r.append(b, static_cast<std::size_t>(n));
  }
  return r;
}

}  // namespace zidivur
