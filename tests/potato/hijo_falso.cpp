// A stand-in for the native window child. It notes its arguments, its pid and every line it reads in the
// file named by ZIDIVUR_FALSO_REGISTRO, writes the lines of ZIDIVUR_FALSO_GUION on its output, and then, as
// ZIDIVUR_FALSO_MODO says: "esperar" (the default) reads until its input ends; "salir" ends at once;
// "cerrar" closes its output and then reads until its input ends.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  const char* registro = std::getenv("ZIDIVUR_FALSO_REGISTRO");
  const char* guion = std::getenv("ZIDIVUR_FALSO_GUION");
  const std::string modo = std::getenv("ZIDIVUR_FALSO_MODO") ? std::getenv("ZIDIVUR_FALSO_MODO") : "esperar";
  std::ofstream r(registro ? registro : "/dev/null", std::ios::app);
  r << "argv";
  for (int i = 1; i < argc; ++i)
    r << ' ' << argv[i];
  r << "\npid " << ::getpid() << '\n' << std::flush;
  if (guion)
    std::cout << guion << std::flush;
  if (modo == "salir")
    return 0;
  if (modo == "cerrar")
    ::close(1);
  std::string linea;
  while (std::getline(std::cin, linea))
    r << linea << '\n' << std::flush;
  r << "fin\n";
  return 0;
}
