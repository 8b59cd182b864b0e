#include "tiendas/vdf_binario.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>

#include "nucleo/texto.h"

namespace zidivur::tiendas {
namespace {

class Lector {
 public:
  explicit Lector(std::string_view b) : b_(b) {}

  // Reads the entries of one object into `destino` until its end byte, a fault or the end of the data.
  void objeto(std::vector<EntradaVdf>& destino, int profundidad) {
    while (i_ < b_.size()) {
      const auto tipo = static_cast<std::uint8_t>(b_[i_++]);
      if (tipo == 8 || tipo == 11)
        return;
      std::string clave;
      if (!cadena(clave))
        return;
      switch (tipo) {
        case 0: {
          if (profundidad >= profundidad_vdf_binario)
            return;
          destino.emplace_back(std::move(clave), ValorVdf{});
          // The node is in place before its entries are read: a nested object cut short keeps what it had.
          auto& hijos = std::get<std::vector<EntradaVdf>>(destino.back().second.v);
          objeto(hijos, profundidad + 1);
          break;
        }
        case 1: {
          std::string texto;
          if (!cadena(texto))
            return;
          anadir(destino, std::move(clave), std::move(texto));
          break;
        }
        case 2:
        case 4:
        case 6: {
          std::uint32_t v;
          if (!entero(v))
            return;
          anadir(destino, std::move(clave), std::to_string(static_cast<std::int32_t>(v)));
          break;
        }
        case 3: {
          std::uint32_t v;
          if (!entero(v))
            return;
          float f;
          static_assert(sizeof f == sizeof v);
          std::memcpy(&f, &v, sizeof f);
          // The widest fixed form of a float (the smallest subnormal) is under 60 characters.
          char buf[128];
          const auto r = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
          anadir(destino, std::move(clave), std::string(buf, r.ec == std::errc() ? r.ptr : buf));
          break;
        }
        case 7: {
          std::uint64_t v;
          if (!entero(v))
            return;
          anadir(destino, std::move(clave), std::to_string(v));
          break;
        }
        case 10: {
          std::uint64_t v;
          if (!entero(v))
            return;
          anadir(destino, std::move(clave), std::to_string(static_cast<std::int64_t>(v)));
          break;
        }
        default:
          return;
      }
    }
  }

 private:
  static void anadir(std::vector<EntradaVdf>& destino, std::string clave, std::string texto) {
    destino.emplace_back(std::move(clave), ValorVdf{std::move(texto)});
  }

  // Bytes up to the next NUL, which is consumed; false (nothing consumed) when there is none.
  bool cadena(std::string& s) {
    const auto fin = b_.find('\0', i_);
    if (fin == std::string_view::npos) {
      i_ = b_.size();
      return false;
    }
    s = texto::reparar_utf8(b_.substr(i_, fin - i_));
    i_ = fin + 1;
    return true;
  }

  template <class T>
  bool entero(T& v) {
    if (b_.size() - i_ < sizeof(T)) {
      i_ = b_.size();
      return false;
    }
    v = 0;
    for (std::size_t k = 0; k < sizeof(T); ++k)
      v |= static_cast<T>(static_cast<std::uint8_t>(b_[i_ + k])) << (8 * k);
    i_ += sizeof(T);
    return true;
  }

  std::string_view b_;
  std::size_t i_ = 0;
};

}  // namespace

ArbolVdf parsear_vdf_binario(std::string_view bytes) {
  ArbolVdf raiz;
  Lector(bytes).objeto(raiz, 0);
  return raiz;
}

const ValorVdf* hijo_vdf(const ArbolVdf& nodos, std::string_view clave) {
  for (const auto& [k, v] : nodos)
    if (igual_clave_vdf(k, clave))
      return &v;
  return nullptr;
}

}  // namespace zidivur::tiendas
