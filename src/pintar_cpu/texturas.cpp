#include "pintar_cpu/pintar_cpu.h"

#include <algorithm>

namespace zidivur::pintar_cpu {
namespace {

void poner_parche(TexturaCpu& textura, const ImagenTextura& imagen, Punto en) {
  // The parts of the patch past the texture's edge are dropped.
  const std::size_t columnas = en.x < textura.ancho ? std::min(imagen.ancho, textura.ancho - en.x) : 0;
  const std::size_t filas = en.y < textura.alto ? std::min(imagen.alto, textura.alto - en.y) : 0;
  for (std::size_t j = 0; j < filas; ++j) {
    const std::size_t origen = j * imagen.ancho;
    const std::size_t destino = (en.y + j) * textura.ancho + en.x;
    // An image or a texture holding fewer pixels than its size says gives what it has and takes what fits,
    // never a read or write past its end.
    if (origen >= imagen.pixeles.size() || destino >= textura.pixeles.size())
      break;
    const std::size_t n = std::min({columnas, imagen.pixeles.size() - origen, textura.pixeles.size() - destino});
    std::copy_n(imagen.pixeles.begin() + static_cast<std::ptrdiff_t>(origen), n,
                textura.pixeles.begin() + static_cast<std::ptrdiff_t>(destino));
  }
}

}  // namespace

void actualizar_texturas(AlmacenTexturas& texturas, std::span<const ActualizacionTextura> actualizaciones) {
  for (const auto& a : actualizaciones) {
    if (!a.posicion) {
      texturas[a.id] = TexturaCpu{a.imagen.ancho, a.imagen.alto, {a.imagen.pixeles.begin(), a.imagen.pixeles.end()}};
      continue;
    }
    // A patch only ever changes a texture already set; one for an unknown id is dropped.
    const auto t = texturas.find(a.id);
    if (t != texturas.end())
      poner_parche(t->second, a.imagen, *a.posicion);
  }
}

void liberar_texturas(AlmacenTexturas& texturas, std::span<const IdTextura> ids) {
  for (const auto& id : ids)
    texturas.erase(id);
}

}  // namespace zidivur::pintar_cpu
