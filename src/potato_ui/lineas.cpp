#include "potato_ui/lineas.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zidivur::potato_ui {
namespace {

// What read(2) fills at a time: the messages are short but for the game list, which comes in one line.
constexpr std::size_t tamano_buffer = 8 * 1024;

}  // namespace

// The well-formed sequences of the Unicode standard (its table 3-7): no overlong forms, no surrogates,
// nothing above U+10FFFF.
void Utf8Continuo::anadir(std::string_view bytes) {
  for (const char c : bytes) {
    if (!bien_)
      return;
    const auto b = static_cast<unsigned char>(c);
    if (faltan_ > 0) {
      if (b < minimo_ || b > maximo_) {
        bien_ = false;
        return;
      }
      minimo_ = 0x80;
      maximo_ = 0xBF;
      --faltan_;
      continue;
    }
    if (b < 0x80)
      continue;
    minimo_ = 0x80;
    maximo_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      faltan_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      faltan_ = 2;
      if (b == 0xE0)
        minimo_ = 0xA0;
      else if (b == 0xED)
        maximo_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      faltan_ = 3;
      if (b == 0xF0)
        minimo_ = 0x90;
      else if (b == 0xF4)
        maximo_ = 0x8F;
    } else {
      bien_ = false;
    }
  }
}

LectorLineas::LectorLineas(int fd, std::size_t limite)
    : LectorLineas(
          [fd](char* destino, std::size_t maximo) -> ssize_t {
            for (;;) {
              const auto leidos = ::read(fd, destino, maximo);
              if (leidos < 0 && errno == EINTR)
                continue;
              return leidos;
            }
          },
          limite) {}

LectorLineas::LectorLineas(Fuente fuente, std::size_t limite)
    : fuente_(std::move(fuente)), limite_(limite), buffer_(tamano_buffer, '\0') {}

bool LectorLineas::siguiente(std::string& linea) {
  if (terminado_)
    return false;
  linea.clear();
  Utf8Continuo utf8;
  bool hay_bytes = false;  // this line has begun
  bool saltando = false;   // this line is over the limit: its bytes are checked and dropped
  const auto otra_linea = [&] {
    linea.clear();
    utf8.reiniciar();
    hay_bytes = false;
    saltando = false;
  };
  for (;;) {
    if (inicio_ == fin_) {
      const auto leidos = fuente_(buffer_.data(), buffer_.size());
      if (leidos <= 0) {
        terminado_ = true;
        // A read error loses what the line had; the end of the stream makes it the last line.
        return leidos == 0 && hay_bytes && !saltando && utf8.completo() && linea.size() <= limite_;
      }
      inicio_ = 0;
      fin_ = static_cast<std::size_t>(leidos);
    }
    const char* desde = buffer_.data() + inicio_;
    const auto disponibles = fin_ - inicio_;
    const auto* salto = static_cast<const char*>(std::memchr(desde, '\n', disponibles));
    const std::string_view trozo(desde, salto ? static_cast<std::size_t>(salto - desde) : disponibles);
    inicio_ += trozo.size() + (salto ? 1 : 0);
    hay_bytes = true;

    utf8.anadir(trozo);
    if (!utf8.bien()) {
      // The rest of this line cannot mend it: no need to wait for its end.
      terminado_ = true;
      return false;
    }
    if (!saltando) {
      // One byte over the limit is kept: it may be the "\r" that goes with the "\n".
      if (linea.size() + trozo.size() > limite_ + 1) {
        saltando = true;
        linea.clear();
      } else {
        linea.append(trozo);
      }
    }
    if (!salto)
      continue;

    if (!utf8.completo()) {
      terminado_ = true;
      return false;
    }
    if (saltando) {
      otra_linea();
      continue;
    }
    if (!linea.empty() && linea.back() == '\r')
      linea.pop_back();
    if (linea.size() > limite_) {
      otra_linea();
      continue;
    }
    return true;
  }
}

}  // namespace zidivur::potato_ui
