// Child runs of the test binary itself: one of its disabled tests re-run in a new process with an environment of
// its own, for the tests that kill an operation midway and then look at what it left on disk.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "entorno_hijo.h"

namespace zidivur::prueba {

// A started child: its pid (-1 when it could not start) and, when asked for, the read end of its notice pipe.
struct Hijo {
  pid_t pid = -1;
  int aviso = -1;
};

// Starts this binary running only `prueba` ("Grupo.DISABLED_Nombre"), with `entorno`; its output goes to
// /dev/null and its errors to `errores`, opened with O_WRONLY | O_CREAT | `banderas_errores`. With `aviso_fd` >= 0
// the child's `aviso_fd` is the write end of a pipe whose read end the parent gets in `aviso`. A failed start is
// a test failure.
inline Hijo lanzar_hijo(const std::string& prueba, std::vector<std::string> entorno, const std::filesystem::path& errores,
                        int banderas_errores, int aviso_fd = -1) {
  std::vector<char*> env;
  for (auto& v : entorno)
    env.push_back(v.data());
  env.push_back(nullptr);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filtro = "--gtest_filter=" + prueba;
  std::string deshabilitadas = "--gtest_also_run_disabled_tests";
  char* args[] = {exe.data(), filtro.data(), deshabilitadas.data(), nullptr};
  int tubo[2] = {-1, -1};
  if (aviso_fd >= 0) {
    EXPECT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
  }
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  if (aviso_fd >= 0)
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], aviso_fd);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  const auto ruta_errores = errores.string();
  posix_spawn_file_actions_addopen(&acciones, 2, ruta_errores.c_str(), O_WRONLY | O_CREAT | banderas_errores, 0644);
  Hijo h;
  const int lanzado = ::posix_spawn(&h.pid, exe.c_str(), &acciones, nullptr, args, env.data());
  posix_spawn_file_actions_destroy(&acciones);
  if (aviso_fd >= 0)
    ::close(tubo[1]);
  if (lanzado != 0) {
    if (aviso_fd >= 0)
      ::close(tubo[0]);
    ADD_FAILURE() << "posix_spawn: " << std::strerror(lanzado);
    return {};
  }
  h.aviso = aviso_fd >= 0 ? tubo[0] : -1;
  return h;
}

// Waits up to `plazo` for the child's one-byte notice and closes the pipe; whether it came.
inline bool esperar_aviso(Hijo& h, std::chrono::milliseconds plazo) {
  pollfd p{h.aviso, POLLIN, 0};
  char listo = 0;
  const bool avisado = ::poll(&p, 1, static_cast<int>(plazo.count())) == 1 && ::read(h.aviso, &listo, 1) == 1;
  ::close(h.aviso);
  h.aviso = -1;
  return avisado;
}

}  // namespace zidivur::prueba
