// A machine for the sensor tests: a copy of one fixture tree of datos/ (or an empty one) in a temporary
// folder, with the system's roots (/sys, /proc, /run) pointing into it while the object lives. Files are
// changed in place, as the kernel changes a sensor's value: a file kept open reads the new value.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"

namespace zidivur::prueba {

class Maquina {
 public:
  explicit Maquina(std::string_view caso = {})
      : sys_("ZIDIVUR_RAIZ_SYS", (t_.ruta() / "sys").string()),
        proc_("ZIDIVUR_RAIZ_PROC", (t_.ruta() / "proc").string()),
        run_("ZIDIVUR_RAIZ_RUN", (t_.ruta() / "run").string()) {
    namespace fs = std::filesystem;
    if (!caso.empty())
      fs::copy(fs::path(ZIDIVUR_DATOS_SENSORES) / caso, t_.ruta(), fs::copy_options::recursive);
    for (const char* c : {"sys", "proc", "run"})
      fs::create_directories(t_.ruta() / c);
  }

  std::filesystem::path raiz() const { return t_.ruta(); }
  std::filesystem::path sys() const { return t_.ruta() / "sys"; }
  std::filesystem::path proc() const { return t_.ruta() / "proc"; }
  std::filesystem::path run() const { return t_.ruta() / "run"; }

  // Writes `texto` into the file below the machine's folder ("sys/class/…"), in place when it exists.
  void escribir(const std::string& relativa, std::string_view texto) const {
    escribir_creando(t_.ruta() / relativa, texto);
  }
  void quitar(const std::string& relativa) const { std::filesystem::remove_all(t_.ruta() / relativa); }

 private:
  CarpetaTemporal t_;
  Variable sys_, proc_, run_;
};

}  // namespace zidivur::prueba
