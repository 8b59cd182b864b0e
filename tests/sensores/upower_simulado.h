// Tests: a private D-Bus daemon of the test's own, and python-dbusmock's UPower template on it, playing the
// system bus and UPower. Both are this test's children and end with it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../comun/entorno_hijo.h"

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

  // A connection of the test's own to this bus, for driving the stand-ins.
  GDBusConnection* conectar() const {
    GError* e = nullptr;
    auto* c = g_dbus_connection_new_for_address_sync(
        direccion_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &e);
    EXPECT_NE(c, nullptr) << (e ? e->message : "");
    if (e)
      g_error_free(e);
    return c;
  }

 private:
  pid_t pid_ = -1;
  std::string direccion_;
};

// One property of a device as UPower publishes it.
struct Propiedad {
  const char* nombre;
  GVariant* valor;  // floating; taken by the call that adds the device
};
inline Propiedad tipo(std::uint32_t t) { return {"Type", g_variant_new_uint32(t)}; }
inline Propiedad modelo(const char* m) { return {"Model", g_variant_new_string(m)}; }
inline Propiedad serie(const char* s) { return {"Serial", g_variant_new_string(s)}; }
inline Propiedad porcentaje(double p) { return {"Percentage", g_variant_new_double(p)}; }
inline Propiedad estado(std::uint32_t e) { return {"State", g_variant_new_uint32(e)}; }
inline Propiedad alimenta(bool a) { return {"PowerSupply", g_variant_new_boolean(a)}; }
inline Propiedad presente(bool p) { return {"IsPresent", g_variant_new_boolean(p)}; }

// python-dbusmock's UPower on the bus: only the display device until the test adds some.
class UPowerSimulado {
 public:
  explicit UPowerSimulado(const BusPrivado& bus) : conexion_(bus.conectar()) {
    pid_ = lanzar_programa({ZIDIVUR_PYTHON_SISTEMA, "-m", "dbusmock", "--template", "upower"},
                           entorno_hijo({"DBUS_SYSTEM_BUS_ADDRESS=" + bus.direccion()}));
    // The template takes its name once it has loaded: until then a call would find no UPower.
    for (int i = 0; i < 3000 && !tiene_dueno(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(tiene_dueno()) << "el UPower simulado no apareció en el bus";
  }
  ~UPowerSimulado() {
    terminar_programa(pid_);
    if (conexion_)
      g_object_unref(conexion_);
  }
  UPowerSimulado(const UPowerSimulado&) = delete;
  UPowerSimulado& operator=(const UPowerSimulado&) = delete;

  // A device at /org/freedesktop/UPower/devices/<nombre> with only these properties.
  void anadir(const std::string& nombre, std::initializer_list<Propiedad> propiedades) {
    GVariantBuilder dicc;
    g_variant_builder_init(&dicc, G_VARIANT_TYPE("a{sv}"));
    for (const auto& p : propiedades)
      g_variant_builder_add(&dicc, "{sv}", p.nombre, p.valor);
    llamar("/org/freedesktop/UPower", "AddObject",
           g_variant_new("(ssa{sv}a(ssss))", ruta(nombre).c_str(), "org.freedesktop.UPower.Device", &dicc, nullptr));
  }

  void quitar(const std::string& nombre) {
    llamar("/org/freedesktop/UPower", "RemoveObject", g_variant_new("(o)", ruta(nombre).c_str()));
  }

  // From now on UPower takes the enumeration and never answers it; the file `marca` appears when it has
  // taken one.
  void no_responder_nunca(const std::filesystem::path& marca) {
    const std::string codigo =
        "import time; open('" + marca.string() + "', 'w').close(); time.sleep(3600); ret = []";
    llamar("/org/freedesktop/UPower", "AddMethod",
           g_variant_new("(sssss)", "org.freedesktop.UPower", "EnumerateDevices", "", "ao", codigo.c_str()));
  }

 private:
  static std::string ruta(const std::string& nombre) { return "/org/freedesktop/UPower/devices/" + nombre; }

  bool tiene_dueno() const {
    GVariant* r = g_dbus_connection_call_sync(conexion_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "NameHasOwner",
                                              g_variant_new("(s)", "org.freedesktop.UPower"), G_VARIANT_TYPE("(b)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!r)
      return false;
    gboolean tiene = FALSE;
    g_variant_get(r, "(b)", &tiene);
    g_variant_unref(r);
    return tiene;
  }

  void llamar(const char* objeto, const char* metodo, GVariant* args) {
    GError* e = nullptr;
    GVariant* r = g_dbus_connection_call_sync(conexion_, "org.freedesktop.UPower", objeto, "org.freedesktop.DBus.Mock",
                                              metodo, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &e);
    EXPECT_NE(r, nullptr) << metodo << ": " << (e ? e->message : "");
    if (r)
      g_variant_unref(r);
    if (e)
      g_error_free(e);
  }

  GDBusConnection* conexion_;
  pid_t pid_ = -1;
};

}  // namespace zidivur::prueba
