#include "nucleo/ajenos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "nucleo/reloj.h"
#include "temporal.h"

namespace zidivur::ajenos {
namespace {
namespace fs = std::filesystem;

TEST(Ajenos, UnSoloIntentoYNadaQueNoSeaUnArchivoDeTextoEntero) {
  prueba::CarpetaTemporal t;
  reloj::RelojFalso reloj;
  prueba::escribir(t / "bien", "clave valor ñ");
  prueba::escribir(t / "binario", "\xff\xfe");
  prueba::escribir(t / "grande", std::string(100, 'x'));
  prueba::escribir(t / "vacio", "");
  fs::create_directories(t / "carpeta");
  ASSERT_EQ(::mkfifo((t / "tuberia").c_str(), 0600), 0);
  struct Caso {
    const char* nombre;
    std::size_t limite;
    std::optional<std::string> texto;
  };
  const Caso casos[] = {
      {"bien", limite_texto, "clave valor ñ"},
      {"vacio", limite_texto, ""},
      {"grande", 100, std::string(100, 'x')},
      {"grande", 99, std::nullopt},
      {"binario", limite_texto, std::nullopt},
      {"carpeta", limite_texto, std::nullopt},
      {"tuberia", limite_texto, std::nullopt},  // nobody writes: it must not wait for anyone
      {"falta", limite_texto, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_texto(t / c.nombre, c.limite), c.texto) << c.nombre << " " << c.limite;
  EXPECT_EQ(leer_bytes(t / "binario", 10), "\xff\xfe");
  EXPECT_EQ(reloj.dormido(), reloj::Duracion::zero());
}

}  // namespace
}  // namespace zidivur::ajenos
