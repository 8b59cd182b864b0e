// What a restore decides from an archive before it writes anything: the entries' part numbers and inner
// paths, the registry files' headers; and whether a prefix's user.reg lists a key. The first byte chooses
// between a whole zip archive (planned against a fixed set of save folders) and a registry file alone.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "rozovaz/restaurar_aplicar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  using namespace zidivur::rozovaz;
  if (n == 0)
    return 0;
  const std::span<const std::uint8_t> resto(datos + 1, n - 1);
  if (datos[0] & 1) {
    (void)registro_solo_de(std::string_view(reinterpret_cast<const char*>(resto.data()), resto.size()),
                           "HKEY_CURRENT_USER\\SOFTWARE\\ESTUDIO");
    (void)numero_de_parte(std::string_view(reinterpret_cast<const char*>(resto.data()), resto.size()), 7);
    (void)clave_en_user_reg(std::string_view(reinterpret_cast<const char*>(resto.data()), resto.size()),
                            "HKCU\\Software\\Estudio\\Juego");
    return 0;
  }
  auto zip = ZipLeido::desde_memoria(resto);
  if (!zip)
    return 0;
  auto indice = leer_indice_copia(*zip);
  if (!indice)
    return 0;
  const zidivur::ubicaciones::DestinosDelJuego destinos{{"/partidas", "/prefijo/drive_c/users"}};
  (void)planificar_aplicacion(*zip, *indice, destinos, "/copias");
  return 0;
}
