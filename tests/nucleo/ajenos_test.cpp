#include "nucleo/ajenos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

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

// A fixed name in the temporary folder may be anyone's: only this user's own regular file is read, and a link
// is not followed even to a good file.
TEST(Ajenos, EnUnaCarpetaDeTodosSoloElArchivoPropio) {
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "propio", "hola");
  fs::create_symlink(t / "propio", t / "enlace");
  fs::create_symlink("/dev/zero", t / "infinito");
  ASSERT_EQ(::mkfifo((t / "tuberia").c_str(), 0666), 0);
  EXPECT_EQ(leer_texto_propio(t / "propio", 100), "hola");
  EXPECT_EQ(leer_texto(t / "enlace", 100), "hola");
  for (const char* nombre : {"enlace", "infinito", "tuberia", "falta"})
    EXPECT_EQ(leer_texto_propio(t / nombre, 100), std::nullopt) << nombre;
  EXPECT_EQ(leer_texto_propio(t / "propio", 3), std::nullopt);
  prueba::escribir(t / "ajeno", "de otro");
  if (::chown((t / "ajeno").c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "sin permiso para dar el archivo a otro usuario (solo root puede)";
  EXPECT_EQ(leer_texto(t / "ajeno", 100), "de otro");
  EXPECT_EQ(leer_texto_propio(t / "ajeno", 100), std::nullopt);
}

// The files of /proc announce a size of 0 and hand out their text in pieces; a reader that gives one byte per
// call is the harshest of those pieces. Every file is read to the read that gives nothing.
::ssize_t byte_a_byte(int fd, void* destino, std::size_t pedido) {
  return ::read(fd, destino, pedido == 0 ? 0 : 1);
}

std::string entero(const fs::path& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

TEST(Ajenos, LeeHastaElFinAunqueCadaLecturaDeUnSoloByte) {
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "comun", std::string(10000, 'c'));
  for (const fs::path ruta : {fs::path("/proc/self/mounts"), fs::path("/proc/self/cmdline"), t / "comun"}) {
    const auto esperado = entero(ruta);
    ASSERT_GT(esperado.size(), 4u) << ruta;
    EXPECT_EQ(leer_bytes(ruta, limite_texto, byte_a_byte), esperado) << ruta;
    EXPECT_EQ(leer_bytes(ruta, esperado.size() - 1, byte_a_byte), std::nullopt) << ruta;
  }
  // With the ordinary read too: a text longer than one page of /proc comes whole.
  const auto mounts = entero("/proc/self/mounts");
  EXPECT_EQ(leer_texto("/proc/self/mounts"), mounts);
}

}  // namespace
}  // namespace zidivur::ajenos
