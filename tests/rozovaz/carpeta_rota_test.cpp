// Bringing back copies from a broken copies folder, on real folders: the home as base, /dev/shm as another
// file system, and a child of this test program killed at every step of a copy across file systems.
#include "rozovaz/carpeta_rota.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "../ubicaciones/arbol.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> arbol_de(const fs::path& raiz) {
  std::vector<std::string> r;
  std::error_code ec;
  if (!fs::exists(raiz))
    return r;
  for (fs::recursive_directory_iterator it(raiz, ec), fin; !ec && it != fin; it.increment(ec)) {
    auto rel = it->path().lexically_relative(raiz).string();
    if (it->is_symlink())
      rel += "@";
    else if (it->is_directory())
      rel += "/";
    else
      rel += "=" + prueba::leer(it->path());
    r.push_back(rel);
  }
  std::sort(r.begin(), r.end());
  return r;
}

class CarpetaRota : public testing::Test {
 protected:
  fs::path casa() const { return t / "casa"; }
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t / "casa").string()};
};

TEST_F(CarpetaRota, SoloSigueTextosConLaMarcaYSinSubir) {
  prueba::arbol(casa(), {"Copias/a.zip=1", "corvalen/b.zip=2", "x/Corvalen/c.zip=3"});
  const auto destino = t / "nuevas";
  for (const char* rechazada : {"Copias", "x/../corvalen", "", "../casa/corvalen"})
    recuperar_carpeta_rota(rechazada, destino);
  EXPECT_EQ(arbol_de(destino), std::vector<std::string>{});
  recuperar_carpeta_rota("x/Corvalen", destino);
  EXPECT_EQ(arbol_de(destino), std::vector<std::string>{"c.zip=3"});
  EXPECT_FALSE(fs::exists(casa() / "x/Corvalen"));  // emptied, then removed
}

// A file whose name is taken in the target stays in the old folder (which then stays); links stay.
TEST_F(CarpetaRota, MezclaSinPisarYDejaLosEnlaces) {
  prueba::arbol(casa(), {"Corvalen/Uno/a.zip=viejo", "Corvalen/Uno/b.zip=b", "Corvalen/Dos/c.zip=c"});
  fs::create_symlink("/etc/hostname", casa() / "Corvalen/Uno/enlace.zip");
  const auto destino = t / "nuevas";
  prueba::arbol(destino, {"Uno/a.zip=nuevo"});
  recuperar_carpeta_rota("Corvalen", destino);
  EXPECT_EQ(arbol_de(destino), (std::vector<std::string>{"Dos/", "Dos/c.zip=c", "Uno/", "Uno/a.zip=nuevo", "Uno/b.zip=b"}));
  EXPECT_EQ(arbol_de(casa() / "Corvalen"), (std::vector<std::string>{"Uno/", "Uno/a.zip=viejo", "Uno/enlace.zip@"}));
  // The working folder and the home name the same folder once.
  EXPECT_EQ(candidatas_carpeta_rota("Corvalen", {casa(), casa(), t / "otra"}), std::vector<fs::path>{casa() / "Corvalen"});
}

// A text naming a folder that holds the new copies folder: the walk never enters the copies folder.
TEST_F(CarpetaRota, NuncaAnidaLaCarpetaDeCopiasEnSiMisma) {
  const auto destino = casa() / "Documents/Corvalen ZidiVur/Copias";
  prueba::arbol(casa(), {"Documents/Corvalen ZidiVur/Uno/a.zip=a", "Documents/Corvalen ZidiVur/Copias/Dos/b.zip=b",
                         "Documents/Corvalen ZidiVur/suelto.zip=s"});
  recuperar_carpeta_rota("Documents/Corvalen ZidiVur", destino);
  EXPECT_EQ(arbol_de(casa() / "Documents/Corvalen ZidiVur"),
            (std::vector<std::string>{"Copias/", "Copias/Dos/", "Copias/Dos/b.zip=b", "Copias/Uno/", "Copias/Uno/a.zip=a",
                                      "Copias/suelto.zip=s"}));
  // The copies folder named itself: nothing moves.
  recuperar_carpeta_rota("Documents/Corvalen ZidiVur/Copias", destino);
  EXPECT_EQ(arbol_de(destino).size(), 5u);
}

fs::path tmpfs_aparte(prueba::CarpetaTemporal& t) {
  struct stat a{}, b{};
  if (::stat("/dev/shm", &a) != 0 || ::stat(t.ruta().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    return {};
  std::string plantilla = "/dev/shm/zidivur-XXXXXX";
  return ::mkdtemp(plantilla.data());
}

// Across file systems (EXDEV): copied, its size checked, flushed, and only then the source deleted.
TEST_F(CarpetaRota, EntreSistemasDeArchivosCopiaYSoloLuegoBorra) {
  const auto shm = tmpfs_aparte(t);
  if (shm.empty())
    GTEST_SKIP() << "/dev/shm no es otro sistema de archivos";
  std::vector<disco::Llamada> orden;
  disco::instalar_decorador({.observar = [&](disco::Llamada l, const std::string&) {
    if (l != disco::Llamada::leer && l != disco::Llamada::escribir && l != disco::Llamada::abrir &&
        l != disco::Llamada::listar)
      orden.push_back(l);
  }});
  const std::string grande(3u << 20, 'g');
  prueba::arbol(casa(), {"Corvalen/Uno/a.zip=a"});
  prueba::escribir(casa() / "Corvalen/Uno/b.zip", grande);
  recuperar_carpeta_rota("Corvalen", shm);
  disco::quitar_decorador();
  EXPECT_EQ(prueba::leer(shm / "Uno/b.zip"), grande);
  EXPECT_EQ(prueba::leer(shm / "Uno/a.zip"), "a");
  EXPECT_FALSE(fs::exists(casa() / "Corvalen"));
  using L = disco::Llamada;
  // Per file: the failed rename, the flush of the copy, its rename, the folder's flush, the deletion.
  const std::vector<L> una = {L::renombrar, L::sincronizar, L::renombrar, L::sincronizar, L::borrar};
  std::vector<L> esperado = una;
  esperado.insert(esperado.end(), una.begin(), una.end());
  EXPECT_EQ(orden, esperado);
  fs::remove_all(shm);
}

// The child half: moves across file systems and dies before the k-th change to the disk.
TEST(CarpetaRotaHijo, DISABLED_MuereAMitadDeLaCopia) {
  const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR");
  const char* destino = std::getenv("ZIDIVUR_PRUEBA_DESTINO");
  ASSERT_TRUE(k && destino);
  disco::instalar_decorador({.morir_antes_de_mutacion = std::stoull(k)});
  recuperar_carpeta_rota("Corvalen", destino);
  disco::quitar_decorador();
  std::_Exit(0);
}

TEST_F(CarpetaRota, UnFinAbruptoNoDejaCopiasCortadasYGuardaElOrigen) {
  const auto shm = tmpfs_aparte(t);
  if (shm.empty())
    GTEST_SKIP() << "/dev/shm no es otro sistema de archivos";
  const std::string grande(3u << 20, 'g');
  bool terminado = false;
  for (int k = 1; k < 40 && !terminado; ++k) {
    fs::remove_all(shm);
    fs::create_directories(shm);
    fs::remove_all(casa());
    prueba::arbol(casa(), {"Corvalen/Uno/"});
    prueba::escribir(casa() / "Corvalen/Uno/b.zip", grande);
    proceso::Orden orden{.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_filter=CarpetaRotaHijo.DISABLED_MuereAMitadDeLaCopia",
                                        "--gtest_also_run_disabled_tests"},
                         .limite = std::chrono::seconds(30),
                         .entorno = {{"ZIDIVUR_PRUEBA_MORIR", std::to_string(k)},
                                     {"ZIDIVUR_PRUEBA_DESTINO", shm.string()},
                                     {"HOME", casa().string()}}};
    const auto s = proceso::ejecutar(orden);
    ASSERT_TRUE(s.has_value());
    terminado = s->codigo == 0;
    if (!terminado) {
      ASSERT_EQ(s->codigo, 86) << s->error;
    }
    // Under a copy's name there is the whole archive or nothing; the source is whole until the copy is.
    const bool copiado = fs::exists(shm / "Uno/b.zip");
    if (copiado) {
      EXPECT_EQ(prueba::leer(shm / "Uno/b.zip"), grande) << "k=" << k;
    }
    if (!terminado || !copiado) {
      EXPECT_EQ(prueba::leer(casa() / "Corvalen/Uno/b.zip"), grande) << "k=" << k;
    }
    if (terminado) {
      EXPECT_TRUE(copiado);
      EXPECT_FALSE(fs::exists(casa() / "Corvalen"));
    }
  }
  EXPECT_TRUE(terminado);
  fs::remove_all(shm);
}

}  // namespace
}  // namespace zidivur::rozovaz
