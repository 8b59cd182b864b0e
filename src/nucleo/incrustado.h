// A file that the build carried inside the executable (see cmake/incrustar.cmake).
#pragma once

#include <cstddef>

extern "C" {
struct zidivur_incrustado {
  const char* nombre;  // path relative to the embedded folder; nullptr ends a table
  const char* datos;   // followed by one NUL byte that tam does not count
  std::size_t tam;
};
}
