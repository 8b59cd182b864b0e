// Tests: a private D-Bus daemon of the test's own, and the programs that play services on it. Both are the
// test's children and end with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entorno_hijo.h"

namespace zidivur::prueba {

// Starts a program with `entorno`, its standard output on `salida` (or /dev/null when -1); its errors go to
// /dev/null when `callado` (the bus daemon's complaint that it may not raise its file limit, on every start).
inline pid_t lanzar_programa(std::vector<std::string> args, std::vector<std::string> entorno, int salida = -1,
                             bool callado = false) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> env;
  for (auto& v : entorno)
    env.push_back(v.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  if (salida >= 0)
    posix_spawn_file_actions_adddup2(&acciones, salida, 1);
  else
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  if (callado)
    posix_spawn_file_actions_addopen(&acciones, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = ::posix_spawn(&pid, argv[0], &acciones, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&acciones);
  if (r != 0) {
    ADD_FAILURE() << args[0] << ": " << std::strerror(r);
    return -1;
  }
  return pid;
}

inline void terminar_programa(pid_t& pid) {
  if (pid <= 0)
    return;
  ::kill(pid, SIGKILL);
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  pid = -1;
}

// A connection of the test's own to the bus at `direccion`.
inline GDBusConnection* conectar_bus(const std::string& direccion) {
  GError* e = nullptr;
  auto* c = g_dbus_connection_new_for_address_sync(
      direccion.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &e);
  EXPECT_NE(c, nullptr) << (e ? e->message : "");
  if (e)
    g_error_free(e);
  return c;
}

// A message bus of the test's own (the session configuration, on a socket in the temporary folder).
class BusPrivado {
 public:
  BusPrivado() {
    int tubo[2];
    EXPECT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
    pid_ = lanzar_programa({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"},
                           entorno_hijo({}), tubo[1], true);
    ::close(tubo[1]);
    char c;
    while (::read(tubo[0], &c, 1) == 1 && c != '\n')
      direccion_ += c;
    ::close(tubo[0]);
    EXPECT_FALSE(direccion_.empty()) << "dbus-daemon no dio su dirección";
  }
  ~BusPrivado() { terminar_programa(pid_); }
  BusPrivado(const BusPrivado&) = delete;
  BusPrivado& operator=(const BusPrivado&) = delete;

  const std::string& direccion() const { return direccion_; }
  // Ends the bus now: every connection to it is closed.
  void detener() { terminar_programa(pid_); }

  // A connection of the test's own to this bus, for driving the stand-ins.
  GDBusConnection* conectar() const { return conectar_bus(direccion_); }

 private:
  pid_t pid_ = -1;
  std::string direccion_;
};

// Whether someone owns `nombre` on the bus of `c` now.
inline bool tiene_dueno(GDBusConnection* c, const char* nombre) {
  GVariant* r = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                            "NameHasOwner", g_variant_new("(s)", nombre), G_VARIANT_TYPE("(b)"),
                                            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!r)
    return false;
  gboolean tiene = FALSE;
  g_variant_get(r, "(b)", &tiene);
  g_variant_unref(r);
  return tiene;
}

}  // namespace zidivur::prueba
