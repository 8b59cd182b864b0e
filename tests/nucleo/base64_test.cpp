#include "nucleo/base64.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zidivur
