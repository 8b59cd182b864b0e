// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts) on the D-Bus session
// bus: register the application, open a session, bind the shortcuts, then hear their activations. Which keys
// the portal's back end finally assigns, and how it asks the user, are its own business.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::plataforma {

struct AtajoPortal {
  std::string id;
  std::string descripcion;  // already translated
  std::string tecla;        // the preferred trigger, in the portal's form ("CTRL+ALT+h")
};

struct PeticionAtajos {
  // The bus to use; empty: the session bus of this process's environment.
  std::string direccion;
  std::string id_aplicacion;
  // Builds the request tokens ("corvalen_sesion_<pid>", "corvalen_atajo_<pid>").
  long pid = 0;
  std::vector<AtajoPortal> atajos;
  // The id of every activation of this session's shortcuts, in order, on the calling thread.
  std::function<void(std::string_view id)> al_activar;
  // Tests: called once the activations are subscribed and the bus has taken the subscription.
  std::function<void()> escuchando;
};

// Pure. The unique bus name as the portal writes it in its object paths: the leading ':' removed and every
// '.' as '_' (":1.87" gives "1_87").
std::string parte_remitente(std::string_view nombre_unico);
// Pure. The object path of a request the portal makes for that caller and token.
std::string ruta_peticion(std::string_view nombre_unico, std::string_view token);

// Blocks for the life of the bus connection, on a GMainContext of the calling thread's own, without any time
// limit of its own. The reason when a step fails (the portal refused, no portal, no GlobalShortcuts, …);
// nothing when the activations ended with the connection.
std::optional<std::string> escuchar_atajos(const PeticionAtajos& p);

}  // namespace zidivur::plataforma
