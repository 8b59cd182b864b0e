#include "plataforma/abridor.h"

#include <gio/gio.h>

#include <memory>

namespace zidivur::plataforma {

Resultado<void> abrir_direccion(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return {};
  std::string texto = error ? error->message : "no se pudo abrir";
  if (error)
    g_error_free(error);
  return fallo(std::move(texto));
}

Resultado<void> abrir_carpeta(const std::filesystem::path& carpeta) {
  GError* error = nullptr;
  std::unique_ptr<gchar, decltype(&g_free)> uri{g_filename_to_uri(carpeta.c_str(), nullptr, &error), g_free};
  if (!uri) {
    std::string texto = error ? error->message : "ruta no válida";
    if (error)
      g_error_free(error);
    return fallo(std::move(texto));
  }
  return abrir_direccion(uri.get());
}

}  // namespace zidivur::plataforma
