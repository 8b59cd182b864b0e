// A machine for the inventory's tests: a copy of one fixture tree of datos/ (or an empty one) in a temporary
// folder, the four system roots (/sys, /proc, /etc, /usr) and /run pointing into it while the object lives,
// and a data folder of its own. The locale is fixed, since the probe reads the country from it. A tree's bin/
// (the machine's nvidia-smi) goes first on the search path.
#pragma once

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"

namespace zidivur::prueba {

inline std::filesystem::path datos_hw() {
  return ZIDIVUR_DATOS_HW;
}

// Every fixture tree of datos/, each with its golden probe document and record.
inline constexpr const char* arboles_hw[] = {"escritorio-amd",  "portatil-intel",     "steam-deck",
                                             "servidor-sin-dmi", "esta-vm",           "escritorio-geforce",
                                             "portatil-amd",     "maquina-virtual"};

class Maquina {
 public:
  explicit Maquina(std::string_view caso = {}) {
    namespace fs = std::filesystem;
    if (!caso.empty())
      fs::copy(datos_hw() / caso, t_.ruta(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    for (const char* c : {"sys", "proc", "etc", "usr", "run", "datos"})
      fs::create_directories(t_.ruta() / c);
    for (auto [variable, carpeta] : {std::pair{"ZIDIVUR_RAIZ_SYS", "sys"}, {"ZIDIVUR_RAIZ_PROC", "proc"},
                                     {"ZIDIVUR_RAIZ_ETC", "etc"}, {"ZIDIVUR_RAIZ_USR", "usr"},
                                     {"ZIDIVUR_RAIZ_RUN", "run"}, {"XDG_DATA_HOME", "datos"}})
      v_.push_back(std::make_unique<Variable>(variable, (t_.ruta() / carpeta).string()));
    for (auto [variable, valor] : {std::pair{"LC_ALL", ""}, {"LC_MESSAGES", ""}, {"LANG", "es_ES.UTF-8"}})
      v_.push_back(std::make_unique<Variable>(variable, std::string(valor)));
    if (fs::is_directory(t_.ruta() / "bin")) {
      const char* camino = std::getenv("PATH");
      v_.push_back(std::make_unique<Variable>("PATH", (t_.ruta() / "bin").string() + ":" + (camino ? camino : "")));
    }
  }

  std::filesystem::path raiz() const { return t_.ruta(); }
  // The application's data folder ("hw.json", "paneles.json").
  std::filesystem::path datos() const { return t_.ruta() / "datos" / "com.corvalen.zidivur"; }

  // Writes `texto` into the file below the machine's folder ("sys/class/…").
  void escribir(const std::string& relativa, std::string_view texto) const {
    escribir_creando(t_.ruta() / relativa, texto);
  }
  void quitar(const std::string& relativa) const { std::filesystem::remove_all(t_.ruta() / relativa); }

 private:
  CarpetaTemporal t_;
  std::vector<std::unique_ptr<Variable>> v_;
};

}  // namespace zidivur::prueba
