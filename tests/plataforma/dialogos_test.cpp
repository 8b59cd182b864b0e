// The desktop's pickers shown for real on the virtual display, answered as a user would.
#include "plataforma/dialogos.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <future>

#include "../nucleo/temporal.h"
#include "plataforma/gui.h"

namespace zidivur::plataforma {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using Eleccion = Resultado<std::optional<fs::path>>;

// Null means no visible chooser has that title yet, so the caller can poll this. The pointer is
// borrowed: GTK still owns the dialog.
GtkFileChooser* buscar_selector(const std::string& titulo) {
  GtkFileChooser* r = nullptr;
  GList* todas = gtk_window_list_toplevels();
  for (GList* l = todas; l; l = l->next) {
    auto* w = GTK_WINDOW(l->data);
    // A toplevel may have no title, and comparing a std::string with a null pointer is undefined,
    // hence the check first.
    if (GTK_IS_FILE_CHOOSER(w) && gtk_widget_get_visible(GTK_WIDGET(w)) && gtk_window_get_title(w) &&
        titulo == gtk_window_get_title(w))
      r = GTK_FILE_CHOOSER(w);
  }
  // Frees only the list's nodes; the windows in it are not ours.
  g_list_free(todas);
  return r;
}

// Runs the picker from another thread, as a command does, and lets `responder` answer it here, on the
// GUI thread, while the main loop runs.
Eleccion elegir_y_responder(std::function<Eleccion()> elegir, const std::string& titulo,
                            const std::function<void(GtkFileChooser*)>& responder) {
  // With a deferred launch the picker would not start until get(), and then on this thread.
  auto futuro = std::async(std::launch::async, std::move(elegir));
  GtkFileChooser* selector = nullptr;
  EXPECT_TRUE(iterar_hasta([&] { return (selector = buscar_selector(titulo)) != nullptr; }, 10000));
  if (selector)
    responder(selector);
  // The loop has to keep turning until the worker is done, so the future is polled with a zero
  // wait; get() alone would block this thread.
  EXPECT_TRUE(iterar_hasta([&] { return futuro.wait_for(0s) == std::future_status::ready; }, 10000));
  return futuro.get();
}

TEST(Selectores, DevuelvenLaRutaElegidaYNadaAlCancelar) {
  // A portal's dialog belongs to another process, where buscar_selector could not find it.
  prueba::Variable sin_portal("GTK_USE_PORTAL", "0");
  prueba::CarpetaTemporal t;
  fs::create_directories(t / "Celeste");
  prueba::escribir(t / "Celeste/Celeste.EXE", "MZ");
  const auto exe = t / "Celeste/Celeste.EXE";

  auto r = elegir_y_responder([] { return elegir_ruta({.titulo = "Elige el juego", .filtros = {{"Juego", {"exe"}}}}); },
                              "Elige el juego", [&](GtkFileChooser* s) {
                                gtk_file_chooser_select_filename(s, exe.c_str());
                                // The chooser loads the folder asynchronously, so the selection is
                                // awaited before accepting; until then the filename may be null or
                                // another.
                                EXPECT_TRUE(iterar_hasta(
                                    [&] {
                                      std::unique_ptr<gchar, decltype(&g_free)> f{gtk_file_chooser_get_filename(s), g_free};
                                      return f && exe == f.get();
                                    },
                                    10000));
                                gtk_dialog_response(GTK_DIALOG(s), GTK_RESPONSE_ACCEPT);
                              });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, exe);

  r = elegir_y_responder([] { return elegir_ruta({.titulo = "Elige la carpeta", .carpeta = true}); }, "Elige la carpeta",
                         [&](GtkFileChooser* s) { gtk_dialog_response(GTK_DIALOG(s), GTK_RESPONSE_CANCEL); });
  ASSERT_TRUE(r) << r.error();
  // Cancelling is a success holding no path, distinct from an error, which the assertion above
  // would catch.
  EXPECT_EQ(*r, std::nullopt);
}

TEST(Selectores, DesdeElHiloDeLaInterfazNoSeAbren) {
  // It would wait for an answer that only this thread can deliver.
  EXPECT_FALSE(elegir_ruta({.titulo = "x", .carpeta = true}));
}

}  // namespace
}  // namespace zidivur::plataforma
