// corvalen-sensores: the root service that reads AMD processor and memory sensors for the application.
#include "programa.h"

int main(int argc, char** argv) {
  return zidivur::servicio_sensores::principal(argc, argv, zidivur::servicio_sensores::Sistema{});
}
