#include "potato_ui/lineas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "nucleo/texto.h"

namespace zidivur::potato_ui {
namespace {

// A stream that hands out its bytes `paso` at a time, then the end or an error.
LectorLineas::Fuente trozos(std::string bytes, std::size_t paso, bool error_al_final) {
  return [bytes = std::move(bytes), paso, error_al_final, pos = std::size_t{0}](char* destino,
                                                                               std::size_t maximo) mutable -> ssize_t {
    if (pos == bytes.size())
      return error_al_final ? -1 : 0;
    const auto n = std::min({paso, maximo, bytes.size() - pos});
    std::memcpy(destino, bytes.data() + pos, n);
    pos += n;
    return static_cast<ssize_t>(n);
  };
}

TEST(Lineas, CortaElFlujoEnLineasYTerminaComoDiceElFormato) {
  struct Caso {
    std::string flujo;
    std::vector<std::string> lineas;
    std::size_t limite = 8;
    bool error_al_final = false;
  };
  const std::string largo(20000, 'x');  // longer than the reading buffer
  const Caso casos[] = {
      {"a\nb\n", {"a", "b"}},
      {"", {}},
      {"\n\n", {"", ""}},
      // One "\r" before the "\n" goes with it; the last line needs no "\n".
      {"a\r\nb", {"a", "b"}},
      {"a\r\r\n\r\n", {"a\r", ""}},
      {"a\rb\n", {"a\rb"}},
      // A line that is not UTF-8 ends the reading, whatever follows.
      {"ok\nx\xFFy\nmas\n", {"ok"}},
      {"ok\n\xE2\x82\nmas\n", {"ok"}},
      {"ok\n\xED\xA0\x80\n", {"ok"}},       // a surrogate
      {"ok\n\xC0\xAF\n", {"ok"}},           // an overlong "/"
      {"ok\n\xF4\x90\x80\x80\n", {"ok"}},   // above U+10FFFF
      {"ok\nfin\xE2\x82", {"ok"}},          // cut at the end of the stream
      {"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80\n", {"\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80"}, 9},
      // Longer than the limit: dropped unseen, yet still checked for UTF-8.
      {"12345678\n123456789\nab\n", {"12345678", "ab"}},
      {"12345678\r\n", {"12345678"}},
      {"123456789\r\nab", {"ab"}},
      {"\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\nab\n", {"ab"}},
      {"1234567\xFF" "9\nab\n", {}},
      {"123456789\xFF\nab\n", {}},
      {"123456789\xE2\x82\nab\n", {}},
      {"ab\n123456789", {"ab"}},
      {largo + "\nab\n", {"ab"}},
      {largo + "\nab\n", {largo, "ab"}, largo.size()},
      // A read error loses the line it cuts.
      {"a\nb", {"a"}, 8, true},
      {"a\n", {"a"}, 8, true},
  };
  for (const auto& c : casos) {
    for (const std::size_t paso : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, c.flujo.size() + 1}) {
      LectorLineas lector(trozos(c.flujo, paso, c.error_al_final), c.limite);
      std::vector<std::string> lineas;
      std::string linea;
      while (lector.siguiente(linea))
        lineas.push_back(linea);
      EXPECT_EQ(lineas, c.lineas) << "«" << c.flujo.substr(0, 40) << "» de " << paso << " en " << paso;
      EXPECT_FALSE(lector.siguiente(linea)) << "una vez terminado, terminado";
    }
  }
}

TEST(Lineas, ElUtf8PorTrozosDiceLoMismoQueElDeTodoElTexto) {
  // Every sequence of one to four bytes from a set that crosses each boundary of the well-formed table.
  const unsigned char bytes[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::vector<std::string> textos = {""};
  for (int largo = 1; largo <= 4; ++largo) {
    std::vector<std::string> nuevos;
    for (const auto& t : textos)
      if (t.size() == static_cast<std::size_t>(largo - 1))
        for (const auto b : bytes)
          nuevos.push_back(t + static_cast<char>(b));
    textos.insert(textos.end(), nuevos.begin(), nuevos.end());
  }
  for (const auto& t : textos) {
    Utf8Continuo entero;
    entero.anadir(t);
    Utf8Continuo por_bytes;
    for (const char c : t)
      por_bytes.anadir(std::string_view(&c, 1));
    const bool valido = texto::utf8_valido(t);
    EXPECT_EQ(entero.completo(), valido) << ::testing::PrintToString(t);
    EXPECT_EQ(por_bytes.completo(), valido) << ::testing::PrintToString(t);
  }
}

}  // namespace
}  // namespace zidivur::potato_ui
