// Benchmarks: a program started in the background, found on PATH, with our environment and its standard
// output (and, when asked, its errors) on /dev/null, so that its writing weighs on neither side of a figure.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zidivur::perf {

// Its pid, -1 when it could not start.
inline pid_t lanzar_callado(std::vector<std::string> args, bool sin_errores = false) {
  std::vector<char*> v;
  for (auto& a : args)
    v.push_back(a.data());
  v.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  if (sin_errores)
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawnp(&pid, v[0], &acciones, nullptr, v.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&acciones);
  return pid;
}

}  // namespace zidivur::perf
