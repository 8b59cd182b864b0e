// A store's requirement text to a level: the lines it reads, the two score scales with their fall-backs, the
// memory sizes, and the cut of the texts kept.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "nucleo/json.h"
#include "requisitos/analisis.h"

namespace zidivur::requisitos {
namespace {

using Puntos = std::vector<std::uint32_t>;

// Graphics and memory share one unclosed list item, parted by a line break, so that break must end
// a line as an item does. Where a line names two parts, the lower score becomes the level: 4560
// and 6300 give 4560, 5000 and 3033 give 3033.
TEST(LimpiarHtml, EjemploCompuesto) {
  const auto req = limpiar_html_requisitos(
      "<strong>Minimum:</strong><br><ul class=\"bb_ul\"><li><strong>Processor:</strong> Intel Core i5-4460 / AMD "
      "FX-6300</li><li>Graphics: NVIDIA GeForce GTX 760 / AMD Radeon R7 260x<br>Memory: 8 GB RAM</ul>");
  ASSERT_TRUE(req);
  EXPECT_EQ(req->cpu, 4560u);
  EXPECT_EQ(req->gpu, 3033u);
  EXPECT_EQ(req->ram_gb, 8.0f);
  EXPECT_FALSE(req->vram_gb);
  EXPECT_EQ(req->cpu_texto, "Intel Core i5-4460 / AMD FX-6300");
  EXPECT_EQ(req->gpu_texto, "NVIDIA GeForce GTX 760 / AMD Radeon R7 260x");
  // The level's written form: all six keys in their order, the size as 8.0.
  EXPECT_EQ(json::compacto(json::Valor(*req)),
            R"({"ram_gb":8.0,"gpu":3033,"cpu":4560,"vram_gb":null,"gpu_texto":"NVIDIA GeForce GTX 760 / AMD Radeon R7 260x","cpu_texto":"Intel Core i5-4460 / AMD FX-6300"})");
}

// Each row is a whole requirement text. A size on a graphics line stands in for a missing model: 2
// GB beside DirectX gives video memory 2.0, while GTX 970 4 GB gives its 9700 points and no size.
// A bare 32 GB is refused, and a video memory line of 3 GB holds against the 2 GB of the graphics
// line.
TEST(LimpiarHtml, LineasYEtiquetas) {
  struct Caso {
    const char* texto;
    std::optional<float> ram, vram;
    std::optional<std::uint32_t> gpu, cpu;
    // False marks a text that yields no level at all, as when a known label such as Memory carries
    // no usable value.
    bool nivel = true;
  };
  const std::vector<Caso> casos = {
      {"OS: Windows 10<br>Storage: 50 GB available space", {}, {}, {}, {}, false},
      {"Graphics: DirectX 11 compatible, 2 GB", {}, 2.0f, {}, {}},
      {"Graphics: 32 GB", {}, {}, {}, {}, false},
      {"Graphics: GTX 970 4 GB", {}, {}, 9700u, {}},
      {"Video Memory: 3 GB<br>Graphics: 2 GB card", {}, 3.0f, {}, {}},
      {"VRAM: 6 GB<br>Memory: 4096 MB RAM", 4.0f, 6.0f, {}, {}},
      {"Memory: 1,5 GB", 1.5f, {}, {}, {}},
      {"Memory: 4 GB<br>System Memory: 6 GB", 6.0f, {}, {}, {}},
      {"CPU: Ryzen 5 3600<br>Video: RX 580", {}, {}, 8800u, 17400u},
      {"<p>GPU: &quot;Radeon&nbsp;HD 7870&quot;</p>Processor &amp; more: i7-920", {}, {}, 4100u, 4400u},
      {"Graphics card: <b>RX 7900 XT</b>", {}, {}, 28500u, {}},
      {"Processor: a quad-core 2.4 GHz", {}, {}, {}, 3500u},
      {"Processor: Dual core<br>Sound: DirectX compatible", {}, {}, {}, 1500u},
      {"Memory: lots", {}, {}, {}, {}, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const auto r = limpiar_html_requisitos(c.texto);
    ASSERT_EQ(r.has_value(), c.nivel);
    // Rows without a level end here, as there is no value to dereference.
    if (!r)
      continue;
    EXPECT_EQ(r->ram_gb, c.ram);
    EXPECT_EQ(r->vram_gb, c.vram);
    EXPECT_EQ(r->gpu, c.gpu);
    EXPECT_EQ(r->cpu, c.cpu);
  }
}

// The texts are cut at 160 UTF-8 characters, so a two-byte letter is not split in half.
TEST(LimpiarHtml, TextoCortadoEnCaracteresNoEnBytes) {
  std::string largo = "GTX 1060 ";
  for (int i = 0; i < 200; ++i)
    largo += "ñ";
  const auto r = limpiar_html_requisitos("Graphics: " + largo + "<br>Processor: i5-4460 " + largo);
  ASSERT_TRUE(r && r->gpu_texto && r->cpu_texto);
  EXPECT_EQ(r->gpu_texto->size(), 9u + 151u * 2);  // 160 characters: 9 ASCII and 151 two-byte ones
  EXPECT_EQ(r->gpu_texto->substr(0, 9), "GTX 1060 ");
  EXPECT_EQ(r->cpu_texto->size(), 17u + 143u * 2);  // "i5-4460 GTX 1060 " and 143 two-byte ones
  EXPECT_EQ(r->gpu, 10000u);
}

TEST(LimpiarHtml, TextoEnormeONoUtf8NoRompe) {
  EXPECT_FALSE(limpiar_html_requisitos(std::string(tamano_maximo_texto_requisitos + 1, 'a')));
  // A stray byte is a character of its own: it parts "gtx" from its number, and it spoils no other line.
  EXPECT_FALSE(limpiar_html_requisitos("Graphics: GTX\xff 970 \xc3<br>Memory: 8\x80 GB"));
  // Here the stray bytes touch neither GTX 970 nor 8 GB, so both values survive. In these literals
  // a hex escape takes every hex digit that follows, so the space or angle bracket after it is
  // needed.
  const auto r = limpiar_html_requisitos("Graphics: GTX 970\xff<br>Memory: \xc3 8 GB");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->ram_gb, 8.0f);
  EXPECT_EQ(r->gpu, 9700u);
  EXPECT_EQ(r->gpu_texto, "GTX 970\xef\xbf\xbd");
}

// The first size wins, so 4 GB (8 GB recommended) gives 4. Megabytes are divided by 1024, 512
// giving 0.5, and a decimal comma works like a point.
TEST(Memoria, Textos) {
  const std::vector<std::pair<const char*, std::optional<float>>> casos = {
      {"8 GB RAM", 8.0f},         {"4096 MB RAM", 4.0f},     {"512MB", 0.5f},  {"1,5 GB", 1.5f},
      {"4 GB (8 GB recommended)", 4.0f},                     {"2g of memory", 2.0f},
      {"2 gigabytes", {}},        {"16 gbit", 16.0f},        {"nada", {}},     {"6Gb", 6.0f},
  };
  for (const auto& [t, esperado] : casos) {
    SCOPED_TRACE(t);
    EXPECT_EQ(memoria_gb_texto(t), esperado);
  }
}

// The score does not simply grow with the number: an i7 with the digits 1165 gets 15950, above the
// 12650 of 9700.
TEST(Puntos, IntelYRyzen) {
  const std::vector<std::tuple<unsigned, const char*, std::uint32_t>> intel = {
      {5, "4460", 4560},   {7, "920", 4400},    {7, "8700", 11550}, {5, "12400", 16340}, {7, "1165", 15950},
      {9, "14900", 46400}, {3, "2000", 2000},   {9, "99", 6400},    {7, "9700", 12650},  {5, "15400", 22040},
  };
  for (const auto& [nivel, digitos, puntos] : intel)
    EXPECT_EQ(puntos_cpu_intel(nivel, digitos), puntos) << nivel << " " << digitos;
  EXPECT_EQ(puntos_cpu_ryzen(5, "3600"), 17400u);
  EXPECT_EQ(puntos_cpu_ryzen(7, "5800"), 28800u);
  EXPECT_EQ(puntos_cpu_ryzen(5, "1600"), 12000u);
  EXPECT_EQ(puntos_cpu_ryzen(9, "9950"), 70200u);
}

// The result holds one score for each part recognised. Trademark signs, PRO and trailing letters
// do not hinder the match. A family without a model falls back to a set score, Core i7 to 5500,
// and a text with just a core count to another, quad-core to 3500. The i5 inside xi5-4460 does not
// start a word and gives nothing.
TEST(Puntos, Procesadores) {
  const std::vector<std::pair<const char*, Puntos>> casos = {
      {"Intel Core i5-4460 / AMD FX-6300", {4560, 6300}},
      {"Intel(R) Core(TM) i7-1165G7", {15950}},
      {"Intel® Core™ i7-8700K or AMD Ryzen™ 7 5800X", {11550, 28800}},
      {"AMD Ryzen 5 PRO 4650G", {15600}},
      {"Core Ultra 7 155H, Ultra 5 125U, ultra 9 285", {30000, 25000, 38000}},
      {"FX-8350", {8400}},
      {"Core i7", {5500}},
      {"Ryzen 5", {12000}},
      {"i3 or Ryzen 3", {2000, 6500}},
      {"Core 2 Duo E8400", {1000}},
      {"Core 2 Quad Q6600", {2200}},
      {"Intel Core i7 / Phenom II X4", {5500, 2200}},
      {"quad-core 2.4 GHz", {3500}},
      {"Octa-core", {9000}},
      {"6 core processor", {6500}},
      {"Pentium 4", {}},
      {"xi5-4460", {}},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(clases_cpu_texto(t), esperado) << t;
}

// A card gives one score for its full name, so RTX 4070 Ti Super adds none for the plain 4070. A
// bare HD number can be Intel's or a Radeon's: HD 4000 reads as 450, the Intel score, and HD 6450
// as 900. An unlisted Arc model still gets 8000, while R9 295 gets nothing.
TEST(Puntos, Graficas) {
  const std::vector<std::pair<const char*, Puntos>> casos = {
      {"NVIDIA GeForce GTX 760 / AMD Radeon R7 260x", {5000, 3033}},
      {"GeForce GTX 1660 Ti / GTX 1660 Super / GTX 1660", {11700, 11900, 11300}},
      {"RTX 4070 Ti Super", {31000}},
      {"RTX 2080 Super", {19500}},
      {"GTX 1060 Super", {10000}},  // no Super score listed: the plain one
      {"GeForce GTX 999", {}},       // not in the table
      {"RX 7900 GRE", {25000}},
      {"RX 7900 XTX / RX 6800 XT / RX 480", {31000, 24000, 8500}},
      {"R9 270X", {4658}},
      {"R9 295", {}},
      {"Intel UHD Graphics 630 / UHD 620", {1300, 1000}},
      {"Intel HD Graphics 4000", {450}},
      {"Radeon HD 7870", {4100}},
      {"HD 4000", {450}},
      {"HD 6450", {900}},
      {"ATI HD 5870", {2800}},
      {"Intel HD 530", {950}},
      {"Radeon HD 7990 / HD 7500", {7500, 1500}},
      {"Arc A770 / Arc B580 / arc a999", {14500, 17000, 8000}},
      {"Intel Iris Xe Graphics", {2700}},
      {"Radeon Vega 8 / RX Vega 64", {2000, 13000}},
      {"GeForce MX150", {2600}},
      {"Radeon 780M", {7500}},
      {"Radeon VII", {16000}},
      {"R9 Fury X", {10200}},
      {"AMD Radeon Fury", {9700}},
      {"Steam Deck", {3800}},
      {"DirectX 11 compatible", {}},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(modelos_hw_texto(t), esperado) << t;
}

// Many threads on the shared expressions at once: the first compiles, none sees them half made.
TEST(Expresiones, CompartidasEntreHilos) {
  std::vector<std::thread> hilos;
  std::atomic<int> bien{0};
  for (int i = 0; i < 8; ++i)
    hilos.emplace_back([&] {
      // Braces around 4560 build a list holding that one score; parentheses would build 4560
      // zeros.
      for (int k = 0; k < 50; ++k)
        if (clases_cpu_texto("i5-4460") == Puntos{4560} && modelos_hw_texto("GTX 970") == Puntos{9700})
          ++bien;
    });
  // The threads hold a reference to the counter, and destroying an unjoined thread ends the
  // program, so the joins come before the check and the end of the scope.
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(bien.load(), 400);
}

}  // namespace
}  // namespace zidivur::requisitos
