// Decoding a settings file, the text lookups, a game's folders and this thread's Windows folders.
#include <fstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "graficos/carpetas.h"
#include "graficos/texto_ajustes.h"

namespace zidivur::graficos {
namespace {
namespace fs = std::filesystem;

// Creates the parent folders first, so a test can name a deep path in one call. Binary mode keeps
// the bytes exact, and the temporary stream closes at the end of its statement, so the file is
// complete when the caller reads it.
void escribir(const fs::path& ruta, std::string_view bytes) {
  fs::create_directories(ruta.parent_path());
  std::ofstream(ruta, std::ios::binary) << bytes;
}

TEST(TextoBom, DecodificaSegunLaMarca) {
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes of UTF-16, where a plain literal would end at the first one.
  // The literals are split after an escape because "a" and "b" are hex digits and would be read as
  // part of it. The pair 3D D8 00 DE is D83D DE00 in little-endian order, which is U+1F600.
  struct Caso {
    std::string bytes;
    std::string texto;
  } casos[] = {
      {"\xFF\xFE", ""},
      {"\xEF\xBB", "\xEF\xBF\xBD"},  // the UTF-8 mark is dropped only from files of three bytes or more
      {"\xEF\xBB\xBFhola", "hola"},
      {"\xFF\xFE" "a\0b\0c"s, "ab"},  // an odd last byte is lost
      {"\xFF\xFE" "a\0\x3D\xD8"s, "a\xEF\xBF\xBD"},  // an unpaired high surrogate at the end
      {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"\xFF\xFE\x00\xDE" "a\0"s, "\xEF\xBF\xBD" "a"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(texto_de_bytes(c.bytes), c.texto);
  prueba::CarpetaTemporal t;
  escribir(t.ruta() / "a.ini", "\xFF\xFE" "x\0"s);
  EXPECT_EQ(leer_texto_bom(t.ruta() / "a.ini"), "x");
  EXPECT_EQ(leer_texto_bom(t.ruta() / "no.ini"), std::nullopt);
  EXPECT_EQ(leer_texto_bom(t.ruta()), std::nullopt);  // a folder is no settings file
}

TEST(Busquedas, AtributoClaveYParentesis) {
  // The first element is spelled in lower case and has MyQuality ahead of Quality. Getting "High"
  // therefore takes a match of the element name that ignores case and a match of the whole
  // attribute name, not of its ending.
  const std::string_view xml = "<renderprofile MyQuality=\"x\" Quality=\"High\" /><RenderProfile Other=\"1\" />";
  EXPECT_EQ(atributo_xml(xml, "RenderProfile", "Quality"), "High");
  EXPECT_EQ(atributo_xml(xml, "RenderProfile", "Other"), std::nullopt);  // only the first element counts
  // A value whose quote is never closed counts as missing instead of running on to the end of the
  // text.
  EXPECT_EQ(atributo_xml("<A b=\"1>", "A", "b"), std::nullopt);
  EXPECT_EQ(atributo_xml("<A b=\"1 />", "A", "b"), std::nullopt);
  // The first of two matching lines wins. Spaces around the equals sign and the carriage return
  // are not part of the value, and unlike XML element names the key must match in case.
  EXPECT_EQ(valor_clave_texto("x=1\nKey = Value\r\nKey=Otro\n", "Key"), "Value");
  EXPECT_EQ(valor_clave_texto("Key = Value\n", "key"), std::nullopt);
  const auto p = partir_nombre_parentesis(" Ajustes ", " Modo(NVIDIA DLSS)");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->etiqueta, "Ajustes");
  EXPECT_EQ(p->nombre, "Modo");
  EXPECT_EQ(p->valor, "NVIDIA DLSS");
  EXPECT_EQ(partir_nombre_parentesis("a", "sin"), std::nullopt);
  // The value starts after the first opening parenthesis and loses both closing ones.
  EXPECT_EQ(partir_nombre_parentesis("a", "Name((x))")->valor, "(x");
  EXPECT_EQ(quitar_marca_gpu("NVIDIA DLSS"), "DLSS");
  EXPECT_EQ(quitar_marca_gpu("AMD FSR 3"), "FSR 3");
  EXPECT_EQ(quitar_marca_gpu("Intel"), "Intel");
}

TEST(Carpetas, DelJuegoCsvYVideos) {
  prueba::CarpetaTemporal t;
  // The first two match "The Witcher 3" once case and punctuation are ignored, even with more text
  // behind it. "Witcher" holds only part of the name and is left out.
  for (const char* c : {"The Witcher 3", "the-witcher-3 backup", "Witcher", "TW3"})
    fs::create_directories(t.ruta() / "docs" / c);
  escribir(t.ruta() / "docs/TheWitcher3", "un archivo, no una carpeta");
  EXPECT_EQ(carpetas_del_juego(t.ruta() / "docs", "The Witcher 3"),
            (std::vector<fs::path>{t.ruta() / "docs/The Witcher 3", t.ruta() / "docs/the-witcher-3 backup"}));
  // A folder called exactly TW3 exists, yet a name this short finds nothing.
  EXPECT_TRUE(carpetas_del_juego(t.ruta() / "docs", "TW3").empty());

  for (const char* n : {"REPORT.CSV", "report.csv", "report.csv.bak"})
    escribir(t.ruta() / "bench" / n, "");
  auto csv = archivos_csv(t.ruta() / "bench");
  // A directory is listed in no fixed order, so the result is sorted before comparing. Capitals
  // come first in byte order.
  std::ranges::sort(csv);
  EXPECT_EQ(csv, (std::vector<fs::path>{t.ruta() / "bench/REPORT.CSV", t.ruta() / "bench/report.csv"}));

  for (const char* n : {"video.txt", "videodefaults.txt", "VIDEO_extra.TXT", "otro.txt"})
    escribir(t.ruta() / "userdata/111/730/local/cfg" / n, "");
  // The same file name under another game's number, which a search for 730 must not return.
  escribir(t.ruta() / "userdata/222/440/local/cfg/video.txt", "");
  auto videos = videos_txt(t.ruta() / "userdata", "730");
  std::ranges::sort(videos);
  EXPECT_EQ(videos, (std::vector<fs::path>{t.ruta() / "userdata/111/730/local/cfg/VIDEO_extra.TXT",
                                           t.ruta() / "userdata/111/730/local/cfg/video.txt"}));
}

// A pool thread runs one game's lookup after another: the prefix of one must never reach the next, nor
// another thread.
TEST(CarpetasWindows, DelHiloYBorradasEnCualquierSalida) {
  // Both variables are emptied first: the lookups fall back on the environment, as the last lines
  // show, and a value from the machine running the test would spoil the checks for nullopt.
  prueba::Variable perfil("USERPROFILE", std::nullopt);
  prueba::Variable local("LOCALAPPDATA", std::nullopt);
  EXPECT_EQ(perfil_windows(), std::nullopt);
  try {
    const CarpetasWindowsDelJuego del_juego("/pfx/drive_c/users/steamuser", "/pfx/drive_c/users/steamuser/AppData/Local");
    EXPECT_EQ(perfil_windows(), fs::path("/pfx/drive_c/users/steamuser"));
    // Starts with a value, so that nullopt afterwards proves the other thread really stored its
    // answer. The join comes before the read, so the two threads never touch it at once.
    std::optional<fs::path> en_otro = fs::path("sin mirar");
    std::thread([&] { en_otro = appdata_local_windows(); }).join();
    EXPECT_EQ(en_otro, std::nullopt);
    // Leaves the block by an exception: unwinding destroys del_juego before the handler runs, and
    // the checks after it see no trace of the prefix.
    throw std::runtime_error("el lector falló");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(perfil_windows(), std::nullopt);
  EXPECT_EQ(appdata_local_windows(), std::nullopt);
  prueba::Variable del_entorno("LOCALAPPDATA", "/casa/local");
  EXPECT_EQ(appdata_local_windows(), fs::path("/casa/local"));
}

}  // namespace
}  // namespace zidivur::graficos
