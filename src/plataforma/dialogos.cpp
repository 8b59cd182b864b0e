#include "plataforma/dialogos.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>

#include "plataforma/gui.h"

namespace zidivur::plataforma {
namespace {

using Eleccion = Resultado<std::optional<std::filesystem::path>>;

// "*.exe" matches only lower case; each letter becomes a bracket of both cases.
std::string patron_sin_mayusculas(const std::string& extension) {
  std::string r = "*.";
  for (const char c : extension) {
    if (g_ascii_isalpha(c)) {
      r += '[';
      r += g_ascii_tolower(c);
      r += g_ascii_toupper(c);
      r += ']';
    } else {
      r += c;
    }
  }
  return r;
}

Eleccion respuesta(GtkNativeDialog* dialogo, gint codigo) {
  if (codigo != GTK_RESPONSE_ACCEPT)
    return std::nullopt;
  std::unique_ptr<GFile, decltype(&g_object_unref)> archivo{
      gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialogo)), g_object_unref};
  if (!archivo)
    return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> ruta{g_file_get_path(archivo.get()), g_free};
  if (!ruta)
    return fallo("la elección no es un archivo local");
  return std::filesystem::path(ruta.get());
}

// Shows the picker on the GUI thread and waits here for its answer.
Eleccion elegir(const std::string& titulo, GtkFileChooserAction accion, const std::optional<FiltroArchivos>& filtro) {
  if (es_hilo_gui())
    return fallo("el selector no se abre desde el hilo de la interfaz");
  if (!hay_hilo_gui())
    return fallo("no hay pantalla donde mostrar el selector");
  auto promesa = std::make_shared<std::promise<Eleccion>>();
  auto futuro = promesa->get_future();
  en_hilo_gui([=] {
    GtkFileChooserNative* d = gtk_file_chooser_native_new(titulo.c_str(), nullptr, accion, nullptr, nullptr);
    if (filtro) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filtro->nombre.c_str());
      for (const auto& e : filtro->extensiones)
        gtk_file_filter_add_pattern(f, patron_sin_mayusculas(e).c_str());
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(d), f);
    }
    using Promesa = std::shared_ptr<std::promise<Eleccion>>;
    g_signal_connect_data(
        d, "response",
        G_CALLBACK(+[](GtkNativeDialog* dialogo, gint codigo, gpointer datos) {
          auto& p = *static_cast<Promesa*>(datos);
          protegido("selector", [&] { p->set_value(respuesta(dialogo, codigo)); });
          // The dialog keeps itself alive while shown; our reference goes with the answer.
          g_object_unref(dialogo);
        }),
        new Promesa(promesa), +[](gpointer datos, GClosure*) { delete static_cast<Promesa*>(datos); },
        GConnectFlags{});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
  });
  return futuro.get();
}

}  // namespace

Eleccion elegir_archivo(const std::string& titulo, const std::optional<FiltroArchivos>& filtro) {
  return elegir(titulo, GTK_FILE_CHOOSER_ACTION_OPEN, filtro);
}

Eleccion elegir_carpeta(const std::string& titulo) {
  return elegir(titulo, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::nullopt);
}

}  // namespace zidivur::plataforma
