#include "nucleo/base64.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zidivur {
namespace {

// RFC 4648's own test vectors, both ways, and every byte value through a round trip.
TEST(Base64, LosVectoresDelEstandarEnAmbosSentidos) {
  const std::pair<std::string, std::string> casos[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [claro, codificado] : casos) {
    EXPECT_EQ(base64::codificar(claro), codificado);
    EXPECT_EQ(base64::decodificar(codificado), claro);
  }
  std::string todos;
  for (int i = 0; i < 256; ++i)
    todos += char(i);
  EXPECT_EQ(base64::decodificar(base64::codificar(todos)), todos);
}

// The URL-safe form: the same vectors without padding, and the two digits that differ from the standard
// alphabet ("\xfb\xff" is "+/8=" there).
TEST(Base64, ElAlfabetoSeguroParaDireccionesSinRelleno) {
  const std::pair<std::string, std::string> casos[] = {{"", ""},           {"f", "Zg"},         {"fo", "Zm8"},
                                                       {"foo", "Zm9v"},    {"foob", "Zm9vYg"},  {"fooba", "Zm9vYmE"},
                                                       {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"}};
  for (const auto& [claro, codificado] : casos) {
    EXPECT_EQ(base64::codificar_url(claro), codificado);
    EXPECT_EQ(base64::decodificar_url(codificado), claro);
  }
  std::string todos;
  for (int i = 0; i < 256; ++i)
    todos += char(i);
  for (std::size_t n = 0; n <= todos.size(); n += 37)
    EXPECT_EQ(base64::decodificar_url(base64::codificar_url(todos.substr(0, n))), todos.substr(0, n));
}

// What the strict reader refuses: each is a text that a lenient decoder would turn into some bytes.
TEST(Base64, ElLectorEstrictoRechazaLoQueNingunaCodificacionDa) {
  const std::pair<const char*, const char*> casos[] = {
      {"Zg==", "relleno"},
      {"Zm8=", "relleno de uno"},
      {"Zm9v=", "relleno tras un grupo entero"},
      {"Zm+v", "dígito del alfabeto estándar"},
      {"Zm/v", "el otro dígito estándar"},
      {"Zm9 v", "un espacio dentro"},
      {"Zm9v\n", "un salto de línea al final"},
      {"Zm9vY", "un dígito suelto tras un grupo"},
      {"Z", "un dígito solo"},
      {"Zh", "bits sobrantes en el último dígito de dos"},
      {"Zm9", "bits sobrantes en el último dígito de tres"},
      {"Zm\xc3\xa9", "un carácter que no es ASCII"},
  };
  for (const auto& [texto, porque] : casos)
    EXPECT_EQ(base64::decodificar_url(texto), std::nullopt) << porque;
  // The last digits with their spare bits at zero are the ones the encoder writes.
  EXPECT_EQ(base64::decodificar_url("Zg"), "f");
  EXPECT_EQ(base64::decodificar_url("Zm8"), "fo");
}

}  // namespace
}  // namespace zidivur
