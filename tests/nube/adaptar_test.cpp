// Fitting a copy from another computer to this one: the matching of recorded places, the index rewrite and
// the archive rewrite on real zip files.
#include "nube/traer/adaptar.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "zip_prueba.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;
using prueba::EntradaZip;
using prueba::hacer_zip;
using prueba::indice_con;
using prueba::leer_zip;

using Lista = std::vector<std::string>;

// The path is split at both kinds of slash and its pieces put in lower case, accented letters too,
// so paths written on Windows and on Linux can be compared piece by piece. Empty pieces, single
// dots and drive letters fall out, and a bare drive gives an empty list.
TEST(Adaptar, PartesDeRutaDejanFueraVaciosPuntosYUnidades) {
  struct Caso {
    std::string ruta;
    Lista partes;
  };
  const Caso casos[] = {
      {"C:\\Users\\Ana\\Documents", {"users", "ana", "documents"}},
      {"/home/ana/./Saves//", {"home", "ana", "saves"}},
      {"c:/x/ÉCRAN", {"x", "écran"}},
      {"", {}},
      {"D:", {}},
      {"ab:/x", {"ab:", "x"}},  // only a two-byte piece is a drive letter
  };
  for (const auto& c : casos)
    EXPECT_EQ(partes_de_ruta(c.ruta), c.partes) << c.ruta;
}

TEST(Adaptar, RutaEquivalenteEligeLaMasLargaYLaUltimaEnEmpate) {
  const auto grabada = partes_de_ruta("C:\\Users\\Ana\\Documents\\My Games\\Juego\\Saves");
  struct Caso {
    const char* que;
    Lista ubicaciones;
    std::optional<std::string> esperada;
  };
  // What counts is how many parts agree from the end backwards. The first case agrees on saves,
  // juego, my games and documents and stops at ana against steamuser, so 4; a single part is no
  // match. The location comes back as it was given, not in lower case.
  const Caso casos[] = {
      {"cuatro iguales al final, otro usuario",
       {"/pfx/drive_c/users/steamuser/Documents/My Games/Juego/Saves"},
       "/pfx/drive_c/users/steamuser/Documents/My Games/Juego/Saves"},
      {"dos contra uno", {"/a/Juego/Saves", "/b/Saves"}, "/a/Juego/Saves"},
      {"solo la última parte no basta", {"/b/Saves"}, std::nullopt},
      {"empate: gana la posterior", {"/a/Juego/Saves", "/b/juego/saves"}, "/b/juego/saves"},
      {"sin ubicaciones", {}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ruta_equivalente(grabada, c.ubicaciones), c.esperada) << c.que;
}

// The new "original" of one part, or none when the index stays as it was.
std::optional<std::string> adaptada(const std::string& original, const Lista& ubicaciones,
                                    const std::optional<std::string>& perfil) {
  auto r = adaptar_indice(indice_con({original}), ubicaciones, perfil);
  EXPECT_TRUE(r) << r.error();
  // A failed call and an unchanged index both give none, but the failure has already been reported
  // by the expectation above.
  if (!r || !*r)
    return std::nullopt;
  return (*json::parsear(**r))["partes"][0]["original"].get<std::string>();
}

TEST(Adaptar, CadaLugarGrabadoSeAdaptaSegunSusReglas) {
  struct Caso {
    const char* que;
    std::string original;
    Lista ubicaciones;
    std::optional<std::string> perfil;
    std::optional<std::string> esperado;  // none: unchanged
  };
  // A location equal to the recorded place leaves it alone; a matching location goes before the
  // profile. Under the profile, what follows the user's name is kept:
  // c:/users/Ana/AppData/Roaming/Juego becomes /home/ana/AppData/Roaming/Juego. With nothing after
  // the name, or with a .. there, the place stays.
  const Caso casos[] = {
      {"igual salvo mayúsculas y barras", "C:\\USERS\\x\\Saves", {"c:/users/X/saves"}, "/home/ana", std::nullopt},
      {"perfil de Windows bajo USERPROFILE", "c:/users/Ana/AppData/Roaming/Juego", {}, "/home/ana",
       "/home/ana/AppData/Roaming/Juego"},
      {"sin USERPROFILE se queda", "c:/users/Ana/AppData/Roaming/Juego", {}, std::nullopt, std::nullopt},
      {"termina tras el usuario", "C:\\Users\\Ana", {}, "/home/ana", std::nullopt},
      {"un .. no sale del perfil", "C:\\Users\\Ana\\..\\..\\etc\\cron.d", {}, "/home/ana", std::nullopt},
      {"ya es el perfil", "/home/ana/AppData/x", {}, "/home/ana", std::nullopt},
      {"la ubicación gana al perfil", "C:\\Users\\Ana\\Documents\\Juego\\Saves", {"/pfx/Documents/Juego/Saves"},
       "/home/ana", "/pfx/Documents/Juego/Saves"},
      {"no es de Windows", "/otra/casa/Saves", {}, "/home/ana", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(adaptada(c.original, c.ubicaciones, c.perfil), c.esperado) << c.que;
}

TEST(Adaptar, ClavesDeRegistroYValoresRarosSeQuedan) {
  // The location given below shares juego and saves with the first part, enough for a match, so it
  // is registro that keeps that part as it is.
  const std::string indice = R"({"partes": [
      {"original": "C:\\Users\\Ana\\Juego\\Saves", "registro": true},
      {"original": 5},
      "no es un objeto",
      {"otro": 1}]})";
  auto r = adaptar_indice(indice, {"/x/Juego/Saves"}, "/home/ana");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(*r);
  for (const char* sin_partes : {"null", "{}", R"({"partes": 3})"}) {
    auto s = adaptar_indice(sin_partes, {"/x"}, std::nullopt);
    ASSERT_TRUE(s) << sin_partes;
    EXPECT_FALSE(*s) << sin_partes;
  }
  // An array as the root, or text that does not parse, is an error and not an unchanged index.
  for (const std::string& malo : {std::string("[1]"), std::string("{"), std::string(200, '[')})
    EXPECT_FALSE(adaptar_indice(malo, {"/x"}, std::nullopt)) << malo.substr(0, 10);
}

class AdaptarArchivo : public testing::Test {
 protected:
  // The archive still has its download ending. The tests look beside it for the same name with
  // .adaptando, which must not be left there.
  fs::path zip() const { return t / "Hueco 2.zip.bajando"; }
  // The index comes first, then a file with date and mode, a folder, and a file with no mode, so a
  // rewrite can be checked for order, dates and the mode it falls back on.
  std::vector<EntradaZip> con_indice(const std::string& indice) const {
    return {{.nombre = "corvalen.json", .datos = indice},
            {.nombre = "partes/0/a.sav", .datos = "uno", .fecha = 1'500'000'000, .modo = 0100640},
            {.nombre = "partes/0/sub/", .datos = "", .fecha = 1'400'000'000, .modo = 040755},
            {.nombre = "partes/0/b.sav", .datos = std::string(70'000, 'b'), .modo = std::nullopt}};
  }
  prueba::CarpetaTemporal t;
};

TEST_F(AdaptarArchivo, SinCambiosElArchivoQuedaIdentico) {
  hacer_zip(zip(), con_indice(indice_con({"/aqui/Juego/Saves"})));
  const auto antes = prueba::leer(zip());
  ASSERT_TRUE(adaptar_copia(zip(), {"/aqui/Juego/Saves"}));
  EXPECT_EQ(prueba::leer(zip()), antes);
  // One name in the folder: the archive itself, with no temporary file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.ruta()), fs::directory_iterator()), 1);
}

TEST_F(AdaptarArchivo, ReescritoGuardaOrdenFechasYModosYElIndiceVaAlFinal) {
  hacer_zip(zip(), con_indice(indice_con({"C:\\Users\\Ana\\Juego\\Saves"})));
  ASSERT_TRUE(adaptar_copia(zip(), {"/pfx/users/steamuser/Juego/Saves"}));
  const auto leidas = leer_zip(zip());
  ASSERT_EQ(leidas.size(), 4u);
  const auto viejas = con_indice("");
  // The index moved from the front to the end, so new entry i is old entry i + 1, and place 3 is
  // the index.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(leidas[i].nombre, viejas[i + 1].nombre);
    EXPECT_EQ(leidas[i].datos, viejas[i + 1].datos);
    EXPECT_EQ(leidas[i].fecha, viejas[i + 1].fecha) << leidas[i].nombre;
  }
  EXPECT_EQ(leidas[0].modo, 0100640u);
  EXPECT_EQ(leidas[1].modo, 0100755u);  // every entry is written as a regular file, its permission kept
  EXPECT_EQ(leidas[2].modo, 0100644u);  // none recorded: the usual one
  EXPECT_EQ(leidas[3].nombre, "corvalen.json");
  auto indice = json::parsear(leidas[3].datos);
  ASSERT_TRUE(indice);
  EXPECT_EQ((*indice)["partes"][0]["original"], "/pfx/users/steamuser/Juego/Saves");
  EXPECT_EQ((*indice)["motivo"], "manual");  // the other members as they were
  EXPECT_FALSE(fs::exists(t / "Hueco 2.zip.adaptando"));
}

// The zip64 extra field (id 1) in the local header of the entry with that name.
bool local_en_zip64(const std::string& bytes, const std::string& nombre) {
  // The four signature bytes can also turn up inside compressed data, so a hit whose name differs
  // is passed over and the search goes on.
  for (std::size_t i = bytes.find("PK\x03\x04"); i != std::string::npos; i = bytes.find("PK\x03\x04", i + 4)) {
    const auto u16 = [&](std::size_t k) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[k])) |
             static_cast<unsigned>(static_cast<unsigned char>(bytes[k + 1])) << 8;
    };
    const auto largo = u16(i + 26), extra = u16(i + 28);
    if (bytes.compare(i + 30, largo, nombre) != 0)
      continue;
    // An extra record is a two-byte id, a two-byte length and its data, so the step is 4 plus the
    // length.
    for (std::size_t k = i + 30 + largo; k + 4 <= i + 30 + largo + extra; k += 4 + u16(k + 2))
      if (u16(k) == 1)
        return true;
    return false;
  }
  return false;
}

TEST(Adaptar, SoloLasEntradasQueLleganACuatroGiBVanEnZip64) {
  struct Caso {
    std::uint64_t tamano, comprimido;
    bool zip64;
  };
  // 0xFFFFFFFF in a 32-bit size field is the mark that sends a reader to the zip64 field, so
  // 0xFFFFFFFE is the largest size that fits without it. Either size at the limit is enough.
  const Caso casos[] = {
      {0xFFFFFFFEu, 0xFFFFFFFEu, false},
      {0xFFFFFFFFu, 100, true},
      {100, 0xFFFFFFFFu, true},  // stored data that grew past the limit
      {5ull << 30, 1u << 20, true},
      {0, 0, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(entrada_zip64(c.tamano, c.comprimido), c.zip64) << c.tamano << " " << c.comprimido;
}

// A real entry of 4 GiB (a sparse file, so only its compressed form takes space): minutes of CPU, so only
// where `make stress` asks for it.
TEST_F(AdaptarArchivo, UnaEntradaDeCuatroGiBVaEnZip64) {
  if (!std::getenv("ZIDIVUR_GRANDE"))
    GTEST_SKIP() << "ZIDIVUR_GRANDE=1 (make stress) la prueba con 4 GiB reales";
  const auto disperso = t / "cero.bin";
  {
    const int fd = ::open(disperso.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sets the length without writing data: 10 bytes past 4 GiB, so the size no longer fits in 32
    // bits.
    ASSERT_EQ(::ftruncate(fd, (4ll << 30) + 10), 0);
    ::close(fd);
  }
  int error = 0;
  zip_t* z = zip_open(zip().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  // Must live until zip_close: with 0 as its last argument, zip_source_buffer does not take the
  // bytes over, and libzip reads its sources on closing. The sparse file is removed after the
  // close for the same reason.
  const auto indice = indice_con({"C:\\Users\\Ana\\Juego\\Saves"});
  ASSERT_GE(zip_file_add(z, "corvalen.json", zip_source_buffer(z, indice.data(), indice.size(), 0), 0), 0);
  const auto cero = zip_file_add(z, "partes/0/cero.bin", zip_source_file(z, disperso.c_str(), 0, -1), 0);
  ASSERT_GE(cero, 0);
  ASSERT_EQ(zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(cero), 0, ZIP_OPSYS_UNIX, 0100640u << 16), 0);
  ASSERT_EQ(zip_close(z), 0);
  fs::remove(disperso);
  ASSERT_TRUE(adaptar_copia(zip(), {"/pfx/Juego/Saves"}));
  EXPECT_TRUE(local_en_zip64(prueba::leer(zip()), "partes/0/cero.bin"));
  z = zip_open(zip().c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  // Entry 0 is the big one, since the rewrite put corvalen.json at the end.
  ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
  EXPECT_EQ(st.size, (4ull << 30) + 10);
  zip_uint8_t sistema = 0;
  zip_uint32_t atributos = 0;
  ASSERT_EQ(zip_file_get_external_attributes(z, 0, 0, &sistema, &atributos), 0);
  EXPECT_EQ(sistema, ZIP_OPSYS_UNIX);  // minizip's zip64 entries are marked as made on Unix again
  EXPECT_EQ(atributos >> 16, 0100640u);
  zip_discard(z);
}

TEST_F(AdaptarArchivo, UnFalloAlEscribirDejaElViejoYNadaAlLado) {
  hacer_zip(zip(), con_indice(indice_con({"C:\\Users\\Ana\\Juego\\Saves"})));
  const auto antes = prueba::leer(zip());
  // Each round makes the first write, sync or rename fail. Up to and including the rename, a
  // failure must leave the old archive under its name with its bytes.
  for (auto llamada : {disco::Llamada::escribir, disco::Llamada::sincronizar, disco::Llamada::renombrar}) {
    disco::instalar_decorador({.averias = {{.llamada = llamada, .enesima = 1, .error = ENOSPC}}});
    auto r = adaptar_copia(zip(), {"/pfx/Juego/Saves"});
    // Taken out before the assertions, so an early return cannot leave the fault in place for
    // other tests.
    disco::quitar_decorador();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::strerror(ENOSPC));
    EXPECT_EQ(prueba::leer(zip()), antes);
    EXPECT_FALSE(fs::exists(t / "Hueco 2.zip.adaptando"));
  }
}

TEST_F(AdaptarArchivo, UnArchivoRotoOSinIndiceFallaSinTocarNada) {
  // Three ways to have no usable index: not a zip, a zip without corvalen.json, and no file at
  // all. The first two must keep their bytes.
  prueba::escribir(zip(), "no es un zip");
  EXPECT_FALSE(adaptar_copia(zip(), {}));
  EXPECT_EQ(prueba::leer(zip()), "no es un zip");
  hacer_zip(zip(), {{.nombre = "otra.txt", .datos = "x"}});
  const auto antes = prueba::leer(zip());
  EXPECT_FALSE(adaptar_copia(zip(), {}));
  EXPECT_EQ(prueba::leer(zip()), antes);
  EXPECT_FALSE(adaptar_copia(t / "no-existe.zip", {}));
}

}  // namespace
}  // namespace zidivur::nube
