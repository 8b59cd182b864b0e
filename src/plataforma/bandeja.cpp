#include "plataforma/bandeja.h"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "plataforma/gui.h"

namespace zidivur::plataforma {

struct Bandeja::Nativa {
  std::string id;
  std::string titulo;
  std::string archivo_icono;
  AppIndicator* indicador = nullptr;
  GtkStatusIcon* icono_x11 = nullptr;  // while no StatusNotifier host runs
  std::function<void(std::string_view)> al_elegir;
  std::function<void(const EventoBandeja&)> al_icono;
};

namespace {

std::map<std::string, std::weak_ptr<Bandeja>, std::less<>>& bandejas() {
  static std::map<std::string, std::weak_ptr<Bandeja>, std::less<>> b;
  return b;
}

std::filesystem::path carpeta_iconos() {
  return std::filesystem::path(g_get_user_runtime_dir()) / "zidivur-iconos";
}

constexpr const char* clave_nativa = "zidivur-bandeja";

BotonBandeja boton_de(guint b) {
  switch (b) {
    case 1: return BotonBandeja::izquierdo;
    case 2: return BotonBandeja::central;
    case 3: return BotonBandeja::derecho;
    default: return BotonBandeja::otro;
  }
}

gboolean al_boton(GtkStatusIcon*, GdkEventButton* e, gpointer p) {
  auto* n = static_cast<Bandeja::Nativa*>(p);
  if (!n->al_icono)
    return FALSE;
  EventoBandeja ev;
  ev.boton = boton_de(e->button);
  ev.accion = e->type == GDK_BUTTON_RELEASE  ? AccionBandeja::soltado
              : e->type == GDK_BUTTON_PRESS ? AccionBandeja::pulsado
                                            : AccionBandeja::doble;
  protegido("icono de la bandeja", [&] { n->al_icono(ev); });
  return FALSE;
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
// The X11 icon that stands in where no StatusNotifier host runs. The library's own opens the menu on a
// left click too; this one leaves the left button to the application and opens the menu on the right.
GtkStatusIcon* icono_x11(AppIndicator* indicador) {
  auto* n = static_cast<Bandeja::Nativa*>(g_object_get_data(G_OBJECT(indicador), clave_nativa));
  if (!n)
    return nullptr;
  GtkStatusIcon* icono = gtk_status_icon_new_from_file(n->archivo_icono.c_str());
  // Only a tooltip: a title would name the icon's own X window like the main window.
  gtk_status_icon_set_tooltip_text(icono, n->titulo.c_str());
  g_signal_connect(icono, "button-press-event", G_CALLBACK(al_boton), n);
  g_signal_connect(icono, "button-release-event", G_CALLBACK(al_boton), n);
  g_signal_connect(icono, "popup-menu", G_CALLBACK(+[](GtkStatusIcon*, guint, guint, gpointer p) {
                     auto* x = static_cast<Bandeja::Nativa*>(p);
                     if (GtkMenu* menu = app_indicator_get_menu(x->indicador))
                       gtk_menu_popup_at_pointer(menu, nullptr);
                   }),
                   n);
  n->icono_x11 = icono;
  return icono;
}

void quitar_icono_x11(AppIndicator* indicador, GtkStatusIcon* icono) {
  if (auto* n = static_cast<Bandeja::Nativa*>(g_object_get_data(G_OBJECT(indicador), clave_nativa)))
    n->icono_x11 = nullptr;
  if (icono) {
    gtk_status_icon_set_visible(icono, FALSE);
    g_object_unref(icono);
  }
}
G_GNUC_END_IGNORE_DEPRECATIONS

void usar_icono_x11_propio() {
  static const bool hecho = [] {
    auto* clase = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
    clase->fallback = icono_x11;
    clase->unfallback = quitar_icono_x11;
    return true;
  }();
  (void)hecho;
}

}  // namespace

Bandeja::Bandeja(std::unique_ptr<Nativa> n) : n_(std::move(n)) {}

Bandeja::~Bandeja() {
  if (n_->indicador) {
    // The indicator's dispose hands its X11 icon to quitar_icono_x11.
    g_object_set_data(G_OBJECT(n_->indicador), clave_nativa, nullptr);
    g_object_unref(n_->indicador);
  }
}

void Bandeja::fijar_menu(const std::vector<ElementoMenu>& elementos) {
  GtkWidget* menu = gtk_menu_new();
  for (const auto& e : elementos) {
    GtkWidget* item;
    if (e.id.empty()) {
      item = gtk_separator_menu_item_new();
    } else {
      item = gtk_menu_item_new_with_label(e.texto.c_str());
      struct Datos {
        Nativa* n;
        std::string id;
      };
      g_signal_connect_data(item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer p) {
                              auto* d = static_cast<Datos*>(p);
                              if (d->n->al_elegir)
                                protegido("bandeja", [d] { d->n->al_elegir(d->id); });
                            }),
                            new Datos{n_.get(), e.id}, +[](gpointer p, GClosure*) { delete static_cast<Datos*>(p); },
                            GConnectFlags{});
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  app_indicator_set_menu(n_->indicador, GTK_MENU(menu));
}

void Bandeja::fijar_titulo(const std::string& titulo) {
  n_->titulo = titulo;
  app_indicator_set_title(n_->indicador, titulo.c_str());
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (n_->icono_x11)
    gtk_status_icon_set_tooltip_text(n_->icono_x11, titulo.c_str());
  G_GNUC_END_IGNORE_DEPRECATIONS
}

const std::string& Bandeja::titulo() const {
  return n_->titulo;
}

bool Bandeja::a_la_vista() const {
  if (!n_->indicador)
    return false;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  // The X11 icon stands in while no StatusNotifier watcher answers: it shows only inside a system tray.
  if (n_->icono_x11)
    return gtk_status_icon_is_embedded(n_->icono_x11);
  G_GNUC_END_IGNORE_DEPRECATIONS
  gboolean conectado = FALSE;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(n_->indicador), "connected"))
    g_object_get(n_->indicador, "connected", &conectado, nullptr);
  return conectado;
}

std::shared_ptr<Bandeja> crear_bandeja(const std::string& id, const std::string& titulo, std::string_view icono_png,
                                       std::function<void(std::string_view id)> al_elegir,
                                       std::function<void(const EventoBandeja&)> al_icono) {
  usar_icono_x11_propio();
  std::error_code ec;
  const auto carpeta = carpeta_iconos();
  std::filesystem::create_directories(carpeta, ec);
  std::ofstream(carpeta / (id + ".png"), std::ios::binary).write(icono_png.data(),
                                                                   static_cast<std::streamsize>(icono_png.size()));
  auto n = std::make_unique<Bandeja::Nativa>();
  n->id = id;
  n->titulo = titulo;
  n->archivo_icono = (carpeta / (id + ".png")).string();
  n->al_elegir = std::move(al_elegir);
  n->al_icono = std::move(al_icono);
  n->indicador = app_indicator_new_with_path(id.c_str(), id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             carpeta.c_str());
  g_object_set_data(G_OBJECT(n->indicador), clave_nativa, n.get());
  app_indicator_set_status(n->indicador, APP_INDICATOR_STATUS_ACTIVE);
  auto b = std::make_shared<Bandeja>(std::move(n));
  b->fijar_titulo(titulo);
  bandejas()[id] = b;
  return b;
}

std::shared_ptr<Bandeja> buscar_bandeja(std::string_view id) {
  const auto it = bandejas().find(id);
  return it == bandejas().end() ? nullptr : it->second.lock();
}

}  // namespace zidivur::plataforma
