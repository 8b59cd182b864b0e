// A benchmark's working folder: made on /dev/shm when it can be written there (else in the temporary folder),
// or under ZIDIVUR_BENCH_CARPETA when it is set, and removed with everything in it at the end.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zidivur::perf {

class CarpetaBench {
 public:
  // `nombre` starts the folder's name; the process ends with a message when the folder cannot be made.
  explicit CarpetaBench(const std::string& nombre) {
    namespace fs = std::filesystem;
    fs::path base = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    if (const char* c = std::getenv("ZIDIVUR_BENCH_CARPETA"))
      base = c;
    std::string plantilla = (base / (nombre + "-XXXXXX")).string();
    if (!::mkdtemp(plantilla.data())) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    ruta_ = plantilla;
  }
  ~CarpetaBench() {
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  CarpetaBench(const CarpetaBench&) = delete;
  CarpetaBench& operator=(const CarpetaBench&) = delete;

  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
};

}  // namespace zidivur::perf
