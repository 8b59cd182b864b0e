// What the end-to-end tests give the program they start: its folders inside the test's home, automation on and
// one fixed locale; and no program of an earlier test left running.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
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

// Whether the machine has this locale and it writes a decimal comma: a test of numbers under the user's locale
// (which GTK's start sets for the program) proves nothing without one.
inline bool locale_de_coma(const char* nombre) {
  const std::string antes = std::setlocale(LC_NUMERIC, nullptr);
  const bool hay = std::setlocale(LC_NUMERIC, nombre) != nullptr;
  const bool coma = hay && std::string(std::localeconv()->decimal_point) == ",";
  std::setlocale(LC_NUMERIC, antes.c_str());
  return coma;
}

// The desktop's default browser for these URL schemes replaced by a script of the test (given its text), as a
// user's browser would be picked: a desktop file in the home's XDG data and the handler lists of its XDG
// config. The desktop opens addresses with the program's own environment. Answers the script's path.
inline std::filesystem::path instalar_navegador(const std::filesystem::path& casa, const std::string& script,
                                                const std::vector<std::string>& esquemas = {"https"}) {
  const auto ruta = casa / "navegador";
  escribir(ruta, script);
  std::filesystem::permissions(ruta, std::filesystem::perms::owner_all);
  std::string tipos, defectos;
  for (const auto& e : esquemas) {
    tipos += "x-scheme-handler/" + e + ";";
    defectos += "x-scheme-handler/" + e + "=navegador-prueba.desktop\n";
  }
  std::filesystem::create_directories(casa / "datos" / "applications");
  escribir(casa / "datos" / "applications" / "navegador-prueba.desktop",
           "[Desktop Entry]\nType=Application\nName=Navegador de prueba\nExec=" + ruta.string() +
               " %u\nMimeType=" + tipos + "\n");
  std::filesystem::create_directories(casa / "config");
  escribir(casa / "config" / "mimeapps.list", "[Default Applications]\n" + defectos);
  return ruta;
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

// A process of this test's program: its id and arguments.
struct Proceso {
  pid_t pid;
  std::vector<std::string> args;
  bool con(const std::string& a) const { return std::find(args.begin(), args.end(), a) != args.end(); }
};

// Every running process of the program that this test program started, however it was started (by the test,
// by the program's restart, through the stand-in AppImage).
inline std::vector<Proceso> procesos_del_programa(const std::filesystem::path& programa) {
  std::vector<Proceso> r;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path() / "exe", ec) != programa || ec || !lleva_marca_de_prueba(e.path()))
      continue;
    Proceso p{std::stoi(e.path().filename().string()), {}};
    std::ifstream f(e.path() / "cmdline", std::ios::binary);
    for (std::string a; std::getline(f, a, '\0');)
      p.args.push_back(a);
    r.push_back(std::move(p));
  }
  return r;
}

}  // namespace zidivur::prueba
