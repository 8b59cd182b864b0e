// Icons read out of executables built by the tests (constructor_pe.h): the icon choice, the bitmap
// conversion, the limits and the cache folder.
#include "iconos/iconos.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <array>

#include "../nucleo/temporal.h"
#include "constructor_pe.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;
using prueba::EntradaGrupo;
using prueba::ejecutable;
using prueba::grupo_iconos;
using prueba::mapa_icono;

struct Imagen {
  std::uint32_t ancho = 0, alto = 0;
  std::vector<std::array<unsigned char, 4>> px;  // RGBA, top row first
};

std::optional<Imagen> leer_png(const std::string& png) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, png.data(), png.size()))
    return std::nullopt;
  img.format = PNG_FORMAT_RGBA;
  Imagen r{img.width, img.height, std::vector<std::array<unsigned char, 4>>(std::size_t(img.width) * img.height)};
  if (!png_image_finish_read(&img, nullptr, r.px.data(), 0, nullptr))
    return std::nullopt;
  return r;
}

std::optional<std::string> icono_en_memoria(const std::string& archivo) {
  return iconos::icono_de([&](std::uint64_t desde, std::size_t n) -> std::optional<std::string> {
    if (desde >= archivo.size())
      return std::string();
    return archivo.substr(desde, n);
  });
}

std::string bytes(std::initializer_list<int> v) {
  std::string r;
  for (int x : v)
    r += char(x);
  return r;
}

TEST(ElegirIcono, ElMasAnchoYLuegoElMasProfundoGanaYUnEmpateLoGanaElUltimo) {
  struct Caso {
    const char* que;
    std::vector<EntradaGrupo> entradas;
    std::optional<std::uint16_t> id;
  } casos[] = {
      {"0 means 256 wide", {{16, 32, 1}, {32, 32, 2}, {48, 32, 3}, {0, 32, 4}}, 4},
      {"same width: more bits", {{32, 8, 1}, {32, 32, 2}}, 2},
      {"fewer bits after does not win", {{32, 32, 1}, {32, 8, 2}}, 1},
      {"full tie: the later one", {{32, 32, 1}, {32, 32, 2}}, 2},
      {"no entries", {}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(iconos::elegir_icono(grupo_iconos(c.entradas)), c.id) << c.que;
  // An entry cut by the end of the data is not read.
  auto cortado = grupo_iconos({{16, 32, 1}, {48, 32, 2}});
  cortado.pop_back();
  EXPECT_EQ(iconos::elegir_icono(cortado), 1);
}

TEST(IconoDeEjecutable, UnPngGuardadoSaleTalCualEnPe32YPe32Mas) {
  for (bool mas : {false, true}) {
    const auto exe = ejecutable(grupo_iconos({{32, 32, 7}, {0, 32, 9}}),
                                {{7, mapa_icono(1, 1, 32, "", bytes({1, 2, 3, 4}), bytes({0, 0, 0, 0}))},
                                 {9, prueba::png_minimo()}},
                                {.pe32_mas = mas});
    EXPECT_EQ(icono_en_memoria(exe), prueba::png_minimo()) << (mas ? "PE32+" : "PE32");
  }
}

// 2 × 2 icons in each depth; rows are stored bottom-up and padded to four bytes, the mask likewise.
TEST(IconoDeEjecutable, LosMapasDeBitsPasanARgbaConLaTransparenciaQueCorresponde) {
  const auto mascara = bytes({0x40, 0, 0, 0, 0x80, 0, 0, 0});  // bottom row: right clear; top row: left set
  const auto paleta = bytes({0, 0, 255, 0, 0, 255, 0, 0});      // 0 red, 1 green (blue, green, red, 0)
  struct Caso {
    const char* que;
    std::string mapa;
    std::array<std::array<unsigned char, 4>, 4> esperado;  // top-left, top-right, bottom-left, bottom-right
  } casos[] = {
      {"24 bits, alpha from the mask",
       mapa_icono(2, 2, 24, "", bytes({10, 20, 30, 40, 50, 60, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0}), mascara),
       {{{3, 2, 1, 0}, {6, 5, 4, 255}, {30, 20, 10, 255}, {60, 50, 40, 0}}}},
      {"32 bits with no alpha: the mask decides",
       mapa_icono(2, 2, 32, "", bytes({10, 20, 30, 0, 40, 50, 60, 0, 1, 2, 3, 0, 4, 5, 6, 0}), mascara),
       {{{3, 2, 1, 0}, {6, 5, 4, 255}, {30, 20, 10, 255}, {60, 50, 40, 0}}}},
      {"32 bits with its own alpha keep it",
       mapa_icono(2, 2, 32, "", bytes({10, 20, 30, 7, 40, 50, 60, 0, 1, 2, 3, 200, 4, 5, 6, 9}), mascara),
       {{{3, 2, 1, 200}, {6, 5, 4, 9}, {30, 20, 10, 7}, {60, 50, 40, 0}}}},
      {"8 bits through the palette", mapa_icono(2, 2, 8, paleta, bytes({0, 1, 0, 0, 1, 0, 0, 0}), mascara, 2),
       {{{0, 255, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 0}}}},
      {"4 bits, high nibble first", mapa_icono(2, 2, 4, paleta + std::string(56, '\0'), bytes({0x10, 0, 0, 0, 0x01, 0, 0, 0}), mascara),
       {{{255, 0, 0, 0}, {0, 255, 0, 255}, {0, 255, 0, 255}, {255, 0, 0, 0}}}},
  };
  for (const auto& c : casos) {
    const auto png = icono_en_memoria(ejecutable(grupo_iconos({{2, 32, 5}}), {{5, c.mapa}}));
    ASSERT_TRUE(png) << c.que;
    const auto img = leer_png(*png);
    ASSERT_TRUE(img) << c.que;
    EXPECT_EQ(img->ancho, 2u) << c.que;
    EXPECT_EQ(img->alto, 2u) << c.que;
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_EQ(img->px[i], c.esperado[i]) << c.que << " pixel " << i;
  }
}

TEST(IconoDeEjecutable, LoQueNoEsUnIconoUtilizableNoDaNada) {
  const auto fila24 = std::string(8, '\x7f');
  struct Caso {
    const char* que;
    std::string archivo;
  } casos[] = {
      {"1-bit icon", ejecutable(grupo_iconos({{2, 1, 5}}), {{5, mapa_icono(2, 2, 1, bytes({0, 0, 0, 0, 255, 255, 255, 0}), std::string(16, '\0'), "")}})},
      {"16-bit icon", ejecutable(grupo_iconos({{2, 16, 5}}), {{5, mapa_icono(2, 2, 16, "", std::string(16, '\0'), "")}})},
      {"wider than 1,024", ejecutable(grupo_iconos({{0, 24, 5}}), {{5, mapa_icono(1025, 1, 24, "", std::string(3076, '\0'), "")}})},
      {"index beyond the palette", ejecutable(grupo_iconos({{2, 8, 5}}), {{5, mapa_icono(2, 2, 8, bytes({1, 2, 3, 0}), bytes({0, 1, 0, 0, 0, 0, 0, 0}), "", 1)}})},
      {"colour rows cut short", ejecutable(grupo_iconos({{2, 24, 5}}), {{5, mapa_icono(2, 2, 24, "", fila24, "")}})},
      {"the group names a missing icon", ejecutable(grupo_iconos({{2, 24, 6}}), {{5, mapa_icono(2, 2, 24, "", fila24 + fila24, "")}})},
      {"section table past 4,096 bytes",
       ejecutable(grupo_iconos({{0, 32, 9}}), {{9, prueba::png_minimo()}}, {.tam_opcional_extra = 4000})},
      {"a Linux executable", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(200, '\0')},
      {"a script", "#!/bin/sh\nexec ./juego \"$@\"\n"},
      {"32 bytes", std::string("MZ") + std::string(30, '\0')},
      {"empty", ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(icono_en_memoria(c.archivo), std::nullopt) << c.que;
}

// Every cut of a valid executable, and every byte of its headers and resources in turn set to 0xFF,
// must give an answer (any) without reading outside what was read.
TEST(IconoDeEjecutable, CortesYBytesCambiadosNoSeSalenDeLoLeido) {
  const auto exe = ejecutable(grupo_iconos({{2, 24, 5}, {0, 32, 9}}),
                              {{5, mapa_icono(2, 2, 24, "", std::string(16, '\x10'), std::string(8, '\0'))},
                               {9, prueba::png_minimo()}});
  for (std::size_t n = 0; n < exe.size(); ++n)
    EXPECT_NE(icono_en_memoria(exe.substr(0, n)), prueba::png_minimo()) << n;
  for (std::size_t i = 0; i < exe.size(); ++i) {
    auto cambiado = exe;
    cambiado[i] = '\xff';
    (void)icono_en_memoria(cambiado);
  }
}

TEST(IconoCacheado, SeExtraeUnaVezYUnArchivoCortadoSeRehace) {
  prueba::CarpetaTemporal t;
  const auto exe = t / "Juego.exe";
  const auto carpeta = t / "datos" / "iconos";
  prueba::escribir(exe, ejecutable(grupo_iconos({{0, 32, 9}}), {{9, prueba::png_minimo()}}));
  EXPECT_EQ(iconos::icono_cacheado(carpeta, exe), prueba::png_minimo());
  const auto guardado = carpeta / (iconos::nombre_icono(exe) + ".png");
  EXPECT_EQ(prueba::leer(guardado), prueba::png_minimo());
  // The executable replaced: the kept icon is still the answer, and the other letter case shares it.
  prueba::escribir(exe, "#!/bin/sh\n");
  EXPECT_EQ(iconos::icono_cacheado(carpeta, exe), prueba::png_minimo());
  EXPECT_EQ(iconos::nombre_icono(t / "JUEGO.EXE"), iconos::nombre_icono(exe));
  // A kept file without the PNG signature is not served: the icon is extracted again and kept whole.
  prueba::escribir(exe, ejecutable(grupo_iconos({{0, 32, 9}}), {{9, prueba::png_minimo()}}));
  prueba::escribir(guardado, prueba::png_minimo().substr(3, 20));
  EXPECT_EQ(iconos::icono_cacheado(carpeta, exe), prueba::png_minimo());
  EXPECT_EQ(prueba::leer(guardado), prueba::png_minimo());
  // A pipe named like an executable does not block the extraction.
  const auto tubo = t / "tubo.exe";
  ASSERT_EQ(::mkfifo(tubo.c_str(), 0600), 0);
  EXPECT_EQ(iconos::icono_cacheado(carpeta, tubo), std::nullopt);
}

TEST(NombreIcono, DieciseisCifrasDelResumenDeLaRutaEnMinusculas) {
  const auto n = iconos::nombre_icono("/home/ana/Juegos/ÁRBOL/Game.exe");
  EXPECT_EQ(n.size(), 16u);
  EXPECT_EQ(n.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(n, iconos::nombre_icono("/home/ana/juegos/árbol/game.exe"));
  // An invalid byte counts as U+FFFD, as the same path read by another program would show it.
  EXPECT_EQ(iconos::nombre_icono("/juegos/\xff.exe"), iconos::nombre_icono("/juegos/\xEF\xBF\xBD.exe"));
}

}  // namespace
}  // namespace zidivur
