#include "plataforma/abridor.h"

#include <gio/gio.h>

#include <memory>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::plataforma {

namespace {

// The desktop has no program for this address: say which kind of program is missing, in the user's language
// (GIO's own text is an English "Operation not supported").
std::string sin_programa(const std::string& uri) {
  std::unique_ptr<gchar, decltype(&g_free)> esquema{g_uri_parse_scheme(uri.c_str()), g_free};
  const std::string e = esquema ? esquema.get() : "";
  if (e == "http" || e == "https")
    return std::string(tr("No hay ningún programa que abra páginas web: instala un navegador."));
  if (e == "file") {
    std::unique_ptr<gchar, decltype(&g_free)> ruta{g_filename_from_uri(uri.c_str(), nullptr, nullptr), g_free};
    return texto::rellenar_plantilla(tr("No hay ningún programa que abra {ruta}"),
                                     {{"ruta", texto::reparar_utf8(ruta ? ruta.get() : uri)}});
  }
  return texto::rellenar_plantilla(
      tr("No hay ningún programa que abra los enlaces «{esquema}:». ¿Está instalado el programa que los usa?"),
      {{"esquema", texto::reparar_utf8(e)}});
}

}  // namespace

Resultado<void> abrir_direccion(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
    return {};
  const bool falta_programa =
      error && (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED) ||
                g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND));
  std::string texto = falta_programa ? sin_programa(uri) : error ? error->message : "no se pudo abrir";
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

Resultado<void> abrir_archivo(const std::filesystem::path& archivo) {
  // A file's URI reaches the handler of its type just as a folder's reaches the file manager.
  return abrir_carpeta(archivo);
}

}  // namespace zidivur::plataforma

namespace zidivur::plataforma {

Resultado<void> mostrar_en_gestor(const std::filesystem::path& ruta) {
  GError* error = nullptr;
  auto texto_de = [&](const char* si_no) {
    std::string t = si_no;
    if (error) {
      // "GDBus.Error:org.freedesktop.DBus.Error.ServiceUnknown: …" reads better without the remote name.
      g_dbus_error_strip_remote_error(error);
      t = error->message;
      g_clear_error(&error);
    }
    return t;
  };
  std::unique_ptr<gchar, decltype(&g_free)> uri{g_filename_to_uri(ruta.c_str(), nullptr, &error), g_free};
  if (!uri)
    return fallo(texto_de("ruta no válida"));
  std::unique_ptr<GDBusConnection, decltype(&g_object_unref)> bus{g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error),
                                                                  g_object_unref};
  if (!bus)
    return fallo(texto_de("no hay bus de sesión"));
  const gchar* uris[] = {uri.get(), nullptr};
  GVariant* respuesta = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10'000, nullptr, &error);
  if (!respuesta)
    return fallo(texto_de("el gestor de archivos no respondió"));
  g_variant_unref(respuesta);
  return {};
}

}  // namespace zidivur::plataforma
