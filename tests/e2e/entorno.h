// What the end-to-end tests give the program they start: its folders inside the test's home, automation on and
// one fixed locale; and no program of an earlier test left running.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "../nucleo/temporal.h"

namespace zidivur::prueba {

// Until the condition holds that the program brings about, or the limit passes; the condition's last answer.
inline bool hasta(const std::function<bool()>& listo, std::chrono::milliseconds limite) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    if (listo())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return listo();
}

// HOME too, unless the shared fixture home has set it already. The variables go back as they were when the
// returned list is destroyed.
inline std::vector<std::unique_ptr<Variable>> entorno_del_programa(const std::filesystem::path& casa,
                                                                   const std::string& idioma, bool con_home = true) {
  std::vector<std::unique_ptr<Variable>> v;
  if (con_home)
    v.push_back(std::make_unique<Variable>("HOME", casa.string()));
  for (auto [nombre, valor] : {std::pair{"XDG_DATA_HOME", (casa / "datos").string()},
                               std::pair{"XDG_CONFIG_HOME", (casa / "config").string()},
                               std::pair{"XDG_CACHE_HOME", (casa / "cache").string()},
                               std::pair{"ZIDIVUR_AUTOMATIZACION", std::string("1")},
                               std::pair{"LANG", idioma}, std::pair{"LANGUAGE", std::string()},
                               std::pair{"LC_ALL", std::string()}})
    v.push_back(std::make_unique<Variable>(nombre, valor));
  return v;
}

// Every process this test program starts, and whatever those start, carries this mark in its environment: it
// tells them apart from the same build's program that a user, or another test run, has running.
inline const std::string marca_de_prueba = [] {
  std::string m = "ZIDIVUR_PRUEBA_DE=" + std::to_string(::getpid());
  ::setenv("ZIDIVUR_PRUEBA_DE", m.substr(m.find('=') + 1).c_str(), 1);
  return m;
}();

inline bool lleva_marca_de_prueba(const std::filesystem::path& proceso) {
  std::ifstream f(proceso / "environ", std::ios::binary);
  std::string variable;
  while (std::getline(f, variable, '\0'))
    if (variable == marca_de_prueba)
      return true;
  return false;
}

// Ends every process that runs `programa` and that this test program started (an earlier test's program
// would hold the single-instance lock); any other is left alone.
inline void terminar_programas(const std::filesystem::path& programa) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec) == programa && !ec && lleva_marca_de_prueba(e.path()))
      ::kill(std::stoi(e.path().filename().string()), SIGTERM);
  }
}

}  // namespace zidivur::prueba
