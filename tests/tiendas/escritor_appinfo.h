// Writes Steam's binary app-info file in its three layouts, so the tests make their own fixtures byte by byte.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zidivur::prueba {

// Little-endian fields, for tests that assemble damaged files by hand.
inline std::string le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

inline std::string le64(std::uint64_t v) {
  return le32(static_cast<std::uint32_t>(v)) + le32(static_cast<std::uint32_t>(v >> 32));
}

// One item of the binary key-value data. Objects hold their children; leaves hold their value's bytes.
struct ItemKv {
  std::uint8_t tipo = 0;
  std::string clave;
  std::string carga;
  std::vector<ItemKv> hijos;
};

inline ItemKv objeto(std::string clave, std::vector<ItemKv> hijos) {
  return {0x00, std::move(clave), {}, std::move(hijos)};
}
inline ItemKv cadena(std::string clave, const std::string& valor) {
  return {0x01, std::move(clave), valor + '\0', {}};
}
inline ItemKv entero(std::string clave, std::uint32_t valor) {
  return {0x02, std::move(clave), le32(valor), {}};
}
// Any type with any payload, for the types we only skip and for unknown ones.
inline ItemKv crudo(std::uint8_t tipo, std::string clave, std::string carga) {
  return {tipo, std::move(clave), std::move(carga), {}};
}

class EscritorAppinfo {
 public:
  // 0x27: short per-app headers, keys inline; 0x28: long headers, keys inline; 0x29: long headers and a
  // string table at the end of the file.
  explicit EscritorAppinfo(std::uint8_t version) : version_(version) {}

  // The byte that closes objects; Steam uses 0x08, and 0x0B marks the same end.
  EscritorAppinfo& fin_de_objeto(std::uint8_t fin) {
    fin_ = fin;
    return *this;
  }

  // One app whose data is this top object.
  EscritorAppinfo& app(std::uint32_t id, ItemKv raiz) {
    apps_.push_back({id, {std::move(raiz)}, {}, false});
    return *this;
  }

  // One app whose data (after its per-app header) is given as is; with a string table, keys are indexes
  // the test writes itself.
  EscritorAppinfo& app_crudo(std::uint32_t id, std::string datos) {
    apps_.push_back({id, {}, std::move(datos), true});
    return *this;
  }

  // The whole file; without the closing app id 0 when `con_fin` is false.
  std::string bytes(bool con_fin = true) const {
    const bool con_tabla = version_ > 0x28;
    std::map<std::string, std::uint32_t> indices;
    std::vector<std::string> tabla;
    if (con_tabla)
      for (const auto& a : apps_)
        for (const auto& i : a.items)
          indexar(i, indices, tabla);

    std::string cuerpo;
    for (const auto& a : apps_) {
      std::string datos = a.crudo ? a.datos : std::string();
      for (const auto& i : a.items)
        datos += item(i, indices, con_tabla);
      if (!a.crudo)
        datos += static_cast<char>(fin_);  // the end at level 0, after the top object's own end
      // The header is filled with end bytes: reading data from the wrong offset would end the walk at once
      // and lose the app's values.
      const std::string cabecera(version_ < 0x28 ? 40 : 60, '\x08');
      cuerpo += le32(a.id) + le32(static_cast<std::uint32_t>(cabecera.size() + datos.size())) + cabecera + datos;
    }
    if (con_fin)
      cuerpo += le32(0);

    // The version byte, then the rest of Steam's magic, which readers ignore, and the universe.
    std::string r{static_cast<char>(version_), '\x44', '\x56', '\x07'};
    r += le32(1);
    if (!con_tabla)
      return r + cuerpo;
    const std::uint64_t desplazamiento = 16 + cuerpo.size();
    r += le64(desplazamiento) + cuerpo + le32(static_cast<std::uint32_t>(tabla.size()));
    for (const auto& s : tabla)
      r += s + '\0';
    return r;
  }

 private:
  struct App {
    std::uint32_t id;
    std::vector<ItemKv> items;
    std::string datos;
    bool crudo;
  };

  static void indexar(const ItemKv& i, std::map<std::string, std::uint32_t>& indices, std::vector<std::string>& tabla) {
    if (indices.emplace(i.clave, static_cast<std::uint32_t>(tabla.size())).second)
      tabla.push_back(i.clave);
    for (const auto& h : i.hijos)
      indexar(h, indices, tabla);
  }

  std::string item(const ItemKv& i, const std::map<std::string, std::uint32_t>& indices, bool con_tabla) const {
    std::string s(1, static_cast<char>(i.tipo));
    s += con_tabla ? le32(indices.at(i.clave)) : i.clave + '\0';
    if (i.tipo != 0x00)
      return s + i.carga;
    for (const auto& h : i.hijos)
      s += item(h, indices, con_tabla);
    return s + static_cast<char>(fin_);
  }

  std::uint8_t version_;
  std::uint8_t fin_ = 0x08;
  std::vector<App> apps_;
};

}  // namespace zidivur::prueba
