// Reading other services' objects on the D-Bus system bus (UPower's devices, say). Every step blocks the
// calling thread for at most its time-out, so it belongs on a background thread, never the GUI's.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace zidivur::plataforma {

// Why a call gave nothing: the service answered with an error (or an answer of another shape), or it did not
// answer within the time-out.
enum class FalloBus { error, sin_respuesta };

// The values of the property types that are read (D-Bus "b", "u", "d" and "s").
using ValorBus = std::variant<bool, std::uint32_t, double, std::string>;

// One object of one service: where the calls go.
struct ObjetoBus {
  std::string servicio;
  std::string ruta;
};

class BusSistema {
 public:
  // Blocks for at most `plazo`. A connection of its own (not the process's shared one) to the system bus at
  // DBUS_SYSTEM_BUS_ADDRESS when set, else at the standard socket; nullopt when it cannot be opened in time.
  // Every later call on it waits for at most `plazo` too.
  static std::optional<BusSistema> conectar(std::chrono::milliseconds plazo);

  BusSistema(BusSistema&& otro) noexcept;
  BusSistema& operator=(BusSistema&& otro) noexcept;
  BusSistema(const BusSistema&) = delete;
  BusSistema& operator=(const BusSistema&) = delete;
  // Closes the connection without waiting for it.
  ~BusSistema();

  // Calls a method that takes no arguments and answers a list of object paths ("ao").
  std::expected<std::vector<std::string>, FalloBus> llamar_rutas(const ObjetoBus& objeto, std::string_view interfaz,
                                                                 std::string_view metodo) const;

  // One property (org.freedesktop.DBus.Properties.Get). A value of a type that ValorBus does not hold is an
  // error.
  std::expected<ValorBus, FalloBus> propiedad(const ObjetoBus& objeto, std::string_view interfaz,
                                              std::string_view nombre) const;

 private:
  BusSistema(void* conexion, std::chrono::milliseconds plazo) : conexion_(conexion), plazo_(plazo) {}
  void* conexion_ = nullptr;  // GDBusConnection*, kept out of this header (only plataforma sees GLib)
  std::chrono::milliseconds plazo_;
};

// The address conectar uses: DBUS_SYSTEM_BUS_ADDRESS when set and not empty, else the standard socket.
std::string direccion_bus_sistema();

}  // namespace zidivur::plataforma
