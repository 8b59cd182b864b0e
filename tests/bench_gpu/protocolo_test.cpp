// The child's options, its line forms under a decimal-comma locale, and its end when the lab has gone.
#include "bench_gpu/protocolo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <locale>

namespace zidivur::bench_gpu {
namespace {

// Each case is parsed afresh and compared whole, so it also checks that options not given keep
// their defaults.
TEST(ArgumentosGpu, CadaOpcionConSusLimites) {
  const ArgumentosGpu base;
  struct Caso {
    std::vector<std::string> args;
    ArgumentosGpu esperado;
  };
  // Builds an expected value from the defaults, changing just the fields that f sets.
  const auto con = [](auto f) {
    ArgumentosGpu a;
    f(a);
    return a;
  };
  // A number out of range is clamped for pasadas (9 gives 5) and calentar (0.5 gives 1.0), but a
  // bad size is dropped whole, so 7681x1440 keeps both defaults. Text that does not parse leaves
  // the earlier value: "--pasadas=2" then "--pasadas=x" stays 2. Overflow differs too:
  // calentar=1e999 clamps to 10, while a pasadas too long for an integer is dropped.
  const Caso casos[] = {
      {{}, base},
      {{"--res=2560x1440"}, con([](auto& a) { a.ancho = 2560, a.alto = 1440; })},
      {{"--res=7681x1440"}, base},
      {{"--res=1920X1080"}, base},
      {{"--res=x1080"}, base},
      {{"--res=1920x"}, base},
      {{"--res=1920x1080x2"}, base},
      {{"--res=+640x+360"}, con([](auto& a) { a.ancho = 640, a.alto = 360; })},
      {{"--res=-640x360"}, base},
      {{"--res=99999999999x360"}, base},
      {{"--pasadas=0"}, con([](auto& a) { a.pasadas = 1; })},
      {{"--pasadas=9"}, con([](auto& a) { a.pasadas = 5; })},
      {{"--pasadas=+2"}, con([](auto& a) { a.pasadas = 2; })},
      {{"--pasadas=99999999999999999999"}, base},
      {{"--pasadas=-1"}, base},
      {{"--pasadas="}, base},
      {{"--pasadas=2", "--pasadas=x"}, con([](auto& a) { a.pasadas = 2; })},
      {{"--calentar=0.5"}, con([](auto& a) { a.calentar = 1.0; })},
      {{"--calentar=2.5"}, con([](auto& a) { a.calentar = 2.5; })},
      {{"--calentar=1e1"}, con([](auto& a) { a.calentar = 10.0; })},
      {{"--calentar=INF"}, con([](auto& a) { a.calentar = 10.0; })},
      {{"--calentar=-Infinity"}, con([](auto& a) { a.calentar = 1.0; })},
      {{"--calentar=+7"}, con([](auto& a) { a.calentar = 7.0; })},
      {{"--calentar=1e999"}, con([](auto& a) { a.calentar = 10.0; })},
      {{"--calentar=nan"}, base},
      {{"--calentar=dos"}, base},
      {{"--calentar=2,5"}, base},
      {{"--calentar=0x5"}, base},
      {{"--calentar=+-3"}, base},
      {{"/ruta/al/programa", "--bench-gpu", "--res=640x360", "--pasadas=1", "--calentar=1", "--otra"},
       con([](auto& a) { a.ancho = 640, a.alto = 360, a.pasadas = 1, a.calentar = 1.0; })},
  };
  for (const auto& c : casos) {
    const auto a = analizar_argumentos_gpu(c.args);
    EXPECT_EQ(a, c.esperado) << (c.args.empty() ? std::string("(ninguno)") : c.args.back()) << ": " << a.ancho
                             << "x" << a.alto << " " << a.pasadas << " " << a.calentar;
  }
}

TEST(ArgumentosGpu, LosDelProcesoSeLeenUnaVez) {
  // This test program runs without options: the defaults, and the same object on every call.
  const auto& a = leer_argumentos_gpu();
  EXPECT_EQ(a, ArgumentosGpu{});
  // Equal addresses, not just equal values, show that the arguments are not parsed into a new
  // object on each call.
  EXPECT_EQ(&a, &leer_argumentos_gpu());
}

TEST(LineasGpu, FormasExactasConComaDecimal) {
  // GTK would set the user's locale; the child never starts it, but its numbers must not depend on it.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "falta la locale de_DE.UTF-8 (scripts/setup)";
  // The C++ global locale reaches streams built from here on, as setlocale reaches printf. A
  // missing locale would throw here, so the check above comes first.
  std::locale::global(std::locale("de_DE.UTF-8"));
  // Quotes and backslashes are escaped, newline and tab become spaces so the line stays one line,
  // and UTF-8 and 0x7f pass unchanged.
  EXPECT_EQ(escapar_json("Radeon \"RX\" 7900\\XT\nañadido\t\x7f"), "\"Radeon \\\"RX\\\" 7900\\\\XT añadido \x7f\"");
  EXPECT_EQ(linea_info("llvmpipe (LLVM 15.0.6, 256 bits)", "llvmpipe Mesa 22.3.6", "otra", "Fifo"),
            R"x({"info":{"adaptador":"llvmpipe (LLVM 15.0.6, 256 bits)","driver":"llvmpipe Mesa 22.3.6",)x"
            R"x("tipo":"otra","presentacion":"Fifo","version":2}})x");
  EXPECT_EQ(linea_avance(0.01), R"({"avance":0.010})");
  EXPECT_EQ(linea_avance(1.0), R"({"avance":1.000})");
  EXPECT_EQ(con_decimales(16.6666666, 3), "16.667");
  EXPECT_EQ(con_decimales(1234567.891, 2), "1234567.89");
  // Too large for a 64-bit integer, so the digits cannot come from scaling into one.
  EXPECT_EQ(con_decimales(1e20, 2), "100000000000000000000.00");
  // A negative that rounds to zero loses its sign, and NaN, which JSON cannot hold, is written as
  // zero.
  EXPECT_EQ(con_decimales(-0.0001, 3), "0.000");
  EXPECT_EQ(con_decimales(std::numeric_limits<double>::quiet_NaN(), 2), "0.00");
  EXPECT_EQ(linea_error("dispositivo: fallo \"raro\""), R"({"error":"dispositivo: fallo \"raro\""})");
  // Locales belong to the whole process, so both go back for the tests that follow.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

TEST(LineasGpu, SalidaCerradaTerminaConEstadoUno) {
  // The block runs in a child process, so its stdout can be replaced freely. Death by SIGPIPE
  // would not match ExitedWithCode(1), nor would going on to _exit(0); 3 marks a pipe that could
  // not be made.
  EXPECT_EXIT(
      {
        int t[2];
        if (::pipe(t) != 0)
          ::_exit(3);
        ::close(t[0]);
        ::dup2(t[1], STDOUT_FILENO);
        emitir_linea(R"({"avance":0.100})");
        ::_exit(0);
      },
      testing::ExitedWithCode(1), "");
}

TEST(LineasGpu, UnaLineaEnteraPorEscritura) {
  // Several threads writing at once never mix their lines.
  int t[2];
  ASSERT_EQ(::pipe(t), 0);
  // Kept to give stdout back afterwards, since gtest reports there.
  const int copia = ::dup(STDOUT_FILENO);
  ::dup2(t[1], STDOUT_FILENO);
  ::close(t[1]);
  // With its digit and newline a line takes 3002 bytes, under Linux's 4096-byte limit for atomic
  // pipe writes.
  const std::string larga(3000, 'a');
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([&, h] {
      for (int i = 0; i < 10; ++i)
        emitir_linea(std::string(1, static_cast<char>('0' + h)) + larga);
    });
  std::string leido;
  // Forty lines are 120080 bytes, more than a default Linux pipe holds, so the reader must drain
  // it while the writers run.
  std::thread lector([&] {
    char b[4096];
    for (ssize_t n; (n = ::read(t[0], b, sizeof b)) > 0;)
      leido.append(b, static_cast<std::size_t>(n));
  });
  for (auto& h : hilos)
    h.join();
  ::dup2(copia, STDOUT_FILENO);
  ::close(copia);
  // Restoring stdout closed the last write end, which gives the reader its end of file; joining it
  // earlier would hang.
  lector.join();
  ::close(t[0]);
  std::size_t lineas = 0;
  // Skips the thread's digit and compares the other 3001 bytes; a mixed line would break the
  // match.
  for (std::size_t i = 0; i < leido.size(); i += 3002, ++lineas) {
    ASSERT_EQ(leido.substr(i + 1, 3001), larga + "\n") << "línea " << lineas;
  }
  EXPECT_EQ(lineas, 40u);
}

}  // namespace
}  // namespace zidivur::bench_gpu
