#include "plataforma/dialogos.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <mutex>

#include "plataforma/gui.h"

namespace zidivur::plataforma {
namespace {

std::mutex cerrojo_respuesta;
RespuestaDialogo respuesta_fijada;

using Promesa = std::promise<Resultado<std::optional<std::filesystem::path>>>;

// GTK 3 file patterns are case-sensitive: "png" becomes "*.[pP][nN][gG]".
std::string patron(const std::string& extension) {
  std::string r = "*.";
  for (const char c : extension) {
    const char bajo = g_ascii_tolower(c), alto = g_ascii_toupper(c);
    if (bajo == alto)
      r += c;
    else
      r += std::string("[") + bajo + alto + "]";
  }
  return r;
}

void al_responder(GtkNativeDialog* dialogo, gint respuesta, gpointer datos) {
  auto* promesa = static_cast<Promesa*>(datos);
  protegido("dialogo", [&] {
    if (respuesta != GTK_RESPONSE_ACCEPT) {
      promesa->set_value(std::optional<std::filesystem::path>{});
      return;
    }
    std::unique_ptr<GFile, decltype(&g_object_unref)> archivo{
        gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialogo)), g_object_unref};
    std::unique_ptr<char, decltype(&g_free)> ruta{archivo ? g_file_get_path(archivo.get()) : nullptr, g_free};
    if (!ruta)
      promesa->set_value(fallo("la elección no es un archivo local"));
    else
      promesa->set_value(std::optional<std::filesystem::path>{ruta.get()});
  });
  delete promesa;
  g_object_unref(dialogo);
}

void mostrar(const PeticionDialogo& p, Promesa* promesa) {
  const GtkFileChooserAction accion = p.guardar   ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : p.carpeta ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                 : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialogo = gtk_file_chooser_native_new(p.titulo.c_str(), nullptr, accion, nullptr, nullptr);
  if (p.guardar) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialogo), TRUE);
    if (!p.nombre_propuesto.empty())
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialogo), p.nombre_propuesto.c_str());
  }
  for (const auto& f : p.filtros) {
    GtkFileFilter* filtro = gtk_file_filter_new();
    gtk_file_filter_set_name(filtro, f.nombre.c_str());
    for (const auto& e : f.extensiones)
      gtk_file_filter_add_pattern(filtro, patron(e).c_str());
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialogo), filtro);
  }
  if (p.inicio)
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialogo), p.inicio->c_str());
  g_signal_connect(dialogo, "response", G_CALLBACK(al_responder), promesa);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogo));
}

}  // namespace

void fijar_respuesta_dialogos(RespuestaDialogo respuesta) {
  std::lock_guard l(cerrojo_respuesta);
  respuesta_fijada = std::move(respuesta);
}

Resultado<std::optional<std::filesystem::path>> elegir_ruta(const PeticionDialogo& peticion) {
  {
    std::unique_lock l(cerrojo_respuesta);
    if (respuesta_fijada) {
      auto r = respuesta_fijada;
      l.unlock();
      return r(peticion);
    }
  }
  if (!hay_hilo_gui() || es_hilo_gui())
    return fallo("no hay ventana para el diálogo");
  auto* promesa = new Promesa;
  auto futuro = promesa->get_future();
  en_hilo_gui([peticion, promesa] {
    if (!protegido("dialogo", [&] { mostrar(peticion, promesa); })) {
      promesa->set_value(fallo("no se pudo abrir el diálogo"));
      delete promesa;
    }
  });
  return futuro.get();
}

}  // namespace zidivur::plataforma
