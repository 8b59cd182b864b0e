// A temporary folder for one test, removed afterwards, and an environment variable set for one scope.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::prueba {

class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "zidivur-XXXXXX").string();
    ruta_ = ::mkdtemp(plantilla.data());
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    std::filesystem::remove_all(ruta_, ec);
  }
  const std::filesystem::path& ruta() const { return ruta_; }
  std::filesystem::path operator/(const std::string& s) const { return ruta_ / s; }

 private:
  std::filesystem::path ruta_;
};

class Variable {
 public:
  Variable(const char* nombre, std::optional<std::string> valor) : nombre_(nombre) {
    if (const char* v = std::getenv(nombre))
      antes_ = v;
    if (valor)
      ::setenv(nombre, valor->c_str(), 1);
    else
      ::unsetenv(nombre);
  }
  ~Variable() {
    if (antes_)
      ::setenv(nombre_, antes_->c_str(), 1);
    else
      ::unsetenv(nombre_);
  }

 private:
  const char* nombre_;
  std::optional<std::string> antes_;
};

inline std::string leer(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void escribir(const std::filesystem::path& p, const std::string& texto) {
  std::ofstream(p, std::ios::binary) << texto;
}

// The same, creating the folders on the way (fixture trees built in a test).
inline void escribir_creando(const std::filesystem::path& p, std::string_view texto) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texto;
}

// The names in a folder, sorted: what a test expects to be left there.
inline std::vector<std::string> nombres_en(const std::filesystem::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(carpeta))
    r.push_back(e.path().filename().string());
  std::ranges::sort(r);
  return r;
}

}  // namespace zidivur::prueba
