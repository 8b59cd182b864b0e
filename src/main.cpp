// Entry of corvalen-zidivur: picks the mode from the arguments, nothing else.
#include "app/entrada.h"

int main(int argc, char** argv) {
  return zidivur::app::entrada(argc, argv);
}
