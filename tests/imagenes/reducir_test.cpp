// Sniffing and reduction on images made by the tests in each format.
#include "imagenes/imagenes.h"

#include <gtest/gtest.h>

#include "imagenes_prueba.h"

namespace zidivur {
namespace {
using imagenes::reducir_imagen;
using imagenes::tipo_imagen;

TEST(TipoImagen, SeLeeDeLosPrimerosBytesYNuncaPorDebajoDe64) {
  const auto relleno = [](std::string cabeza, std::size_t n = 64) { return cabeza + std::string(n - cabeza.size(), '\0'); };
  struct Caso {
    std::string bytes;
    std::optional<std::string_view> tipo;
  } casos[] = {
      {relleno("\xFF\xD8\xFF"), "image/jpeg"},
      {relleno("\x89PNG"), "image/png"},
      {relleno(std::string("RIFF\0\0\0\0WEBP", 12)), "image/webp"},
      {relleno("GIF89a"), "image/gif"},
      {relleno(std::string("\0\0\0\x1C", 4) + "ftypavif"), "image/avif"},
      {relleno("\xFF\xD8\xFF", 63), std::nullopt},
      {relleno("<svg"), std::nullopt},
      {relleno(std::string("RIFF\0\0\0\0WAVE", 12)), std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(tipo_imagen(c.bytes), c.tipo) << c.bytes.substr(0, 12);
}

TEST(ReducirImagen, UnaApaisadaSeLimitaPorSuAnchoYLasDemasPorSuAlto) {
  struct Caso {
    const char* que;
    std::string imagen;
    std::pair<int, int> tamano;
  } casos[] = {
      {"landscape JPEG", prueba::jpeg(3000, 1000), {1920, 640}},
      {"portrait PNG", prueba::png(1200, 1800), {600, 900}},
      {"square WebP", prueba::webp(1920, 1920), {900, 900}},
      {"a sliver keeps one row", prueba::png(4000, 1), {1920, 1}},
  };
  for (const auto& c : casos) {
    const auto r = reducir_imagen(c.imagen, 1920, 900);
    EXPECT_EQ(tipo_imagen(r), "image/jpeg") << c.que;
    EXPECT_EQ(prueba::tamano(r), c.tamano) << c.que;
  }
}

TEST(ReducirImagen, LoQueNoHaceFaltaONoSePuedeReducirVuelveTalCual) {
  std::string gif = "GIF89a";
  gif += std::string("\x10\x27\x10\x27", 4) + std::string(100, '\0');  // 10,000 × 10,000 as it claims
  auto cortado = prueba::jpeg(3000, 1000);
  cortado.resize(cortado.size() / 3);
  // A PNG header claiming 100,000 × 100,000 pixels: 40 GB decoded, far past the 512 MiB limit.
  auto enorme = prueba::png(16, 16);
  enorme[16] = 0, enorme[17] = 1, enorme[18] = '\x86', enorme[19] = '\xA0';
  enorme[20] = 0, enorme[21] = 1, enorme[22] = '\x86', enorme[23] = '\xA0';
  struct Caso {
    const char* que;
    std::string imagen;
  } casos[] = {
      {"1900 × 1000 fits: landscape bounded by width only", prueba::jpeg(1900, 1000)},
      {"600 × 900 Steam cover", prueba::jpeg(600, 900)},
      {"a GIF of any size", gif},
      {"not an image", std::string(5000, 'x')},
      {"100,000 × 100,000 PNG header", enorme},
  };
  for (const auto& c : casos)
    EXPECT_EQ(reducir_imagen(c.imagen, 1920, 900), c.imagen) << c.que;
  // A JPEG cut in its data still gives an answer, never a crash.
  EXPECT_FALSE(reducir_imagen(cortado, 1920, 900).empty());
}

// A mini is made from the full copy: a full copy within 960 × 450 gives a mini equal to it.
TEST(ReducirImagen, UnaCopiaYaPequenaDaUnaMiniIdentica) {
  const auto completa = reducir_imagen(prueba::jpeg(3000, 1000), 1920, 900);
  const auto mini = reducir_imagen(completa, 960, 450);
  EXPECT_EQ(prueba::tamano(mini), (std::pair{960, 320}));
  EXPECT_EQ(reducir_imagen(mini, 960, 450), mini);
}

}  // namespace
}  // namespace zidivur
