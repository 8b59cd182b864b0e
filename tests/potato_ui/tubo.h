// A pipe for the tests of the channel: both ends closed when it goes, either end closable before.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string_view>

namespace zidivur::potato_ui {

struct Tubo {
  int fd[2] = {-1, -1};
  Tubo() { EXPECT_EQ(::pipe(fd), 0); }
  ~Tubo() {
    cerrar(0);
    cerrar(1);
  }
  Tubo(const Tubo&) = delete;
  Tubo& operator=(const Tubo&) = delete;
  void cerrar(int i) {
    if (fd[i] >= 0)
      ::close(fd[i]);
    fd[i] = -1;
  }
  void escribir(std::string_view texto) {
    while (!texto.empty()) {
      const auto n = ::write(fd[1], texto.data(), texto.size());
      ASSERT_GT(n, 0);
      texto.remove_prefix(static_cast<std::size_t>(n));
    }
  }
};

}  // namespace zidivur::potato_ui
