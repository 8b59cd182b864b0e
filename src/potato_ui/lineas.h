// The lines of the window's channel as both sides read them from a pipe.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "potato_ui/protocolo.h"

namespace zidivur::potato_ui {

// Well-formed UTF-8 checked a piece at a time, so a line too long to keep is still checked in full.
class Utf8Continuo {
 public:
  void anadir(std::string_view bytes);
  // Every byte so far is well-formed and no character is left open.
  bool completo() const { return bien_ && faltan_ == 0; }
  bool bien() const { return bien_; }
  void reiniciar() { *this = Utf8Continuo{}; }

 private:
  bool bien_ = true;
  int faltan_ = 0;              // continuation bytes still due
  unsigned char minimo_ = 0x80;  // range of the next continuation byte
  unsigned char maximo_ = 0xBF;
};

// Reads a stream line by line: a line is everything up to the next "\n", which is removed with one "\r"
// before it; bytes after the last "\n" make a last line. The end of the stream, a read error or a line that
// is not well-formed UTF-8 ends the reading for good. A line longer than the limit (after that removal) is
// skipped without being kept, though still checked for UTF-8.
class LectorLineas {
 public:
  // Like read(2): bytes put into the buffer, 0 at the end, negative on an error.
  using Fuente = std::function<ssize_t(char* destino, std::size_t maximo)>;

  // Reads the descriptor (which stays open); EINTR is retried. A descriptor that is not open reads as an
  // error, so as the end.
  explicit LectorLineas(int fd, std::size_t limite = largo_maximo_linea);
  LectorLineas(Fuente fuente, std::size_t limite);

  // Blocks until the next line is whole. False once the reading has ended (and on every later call).
  bool siguiente(std::string& linea);

 private:
  Fuente fuente_;
  std::size_t limite_;
  std::string buffer_;
  std::size_t inicio_ = 0;
  std::size_t fin_ = 0;
  bool terminado_ = false;
};

}  // namespace zidivur::potato_ui
