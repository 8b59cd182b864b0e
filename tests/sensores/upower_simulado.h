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

#include "../comun/bus_privado.h"

namespace zidivur::prueba {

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

  bool tiene_dueno() const { return prueba::tiene_dueno(conexion_, "org.freedesktop.UPower"); }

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
