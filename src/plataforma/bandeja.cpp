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
  AppIndicator* indicador = nullptr;
  std::function<void(std::string_view)> al_elegir;
};

namespace {

std::map<std::string, std::weak_ptr<Bandeja>, std::less<>>& bandejas() {
  static std::map<std::string, std::weak_ptr<Bandeja>, std::less<>> b;
  return b;
}

std::filesystem::path carpeta_iconos() {
  return std::filesystem::path(g_get_user_runtime_dir()) / "zidivur-iconos";
}

}  // namespace

Bandeja::Bandeja(std::unique_ptr<Nativa> n) : n_(std::move(n)) {}

Bandeja::~Bandeja() {
  if (n_->indicador)
    g_object_unref(n_->indicador);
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
}

const std::string& Bandeja::titulo() const {
  return n_->titulo;
}

std::shared_ptr<Bandeja> crear_bandeja(const std::string& id, const std::string& titulo, std::string_view icono_png,
                                       std::function<void(std::string_view id)> al_elegir) {
  std::error_code ec;
  const auto carpeta = carpeta_iconos();
  std::filesystem::create_directories(carpeta, ec);
  std::ofstream(carpeta / (id + ".png"), std::ios::binary).write(icono_png.data(),
                                                                   static_cast<std::streamsize>(icono_png.size()));
  auto n = std::make_unique<Bandeja::Nativa>();
  n->id = id;
  n->al_elegir = std::move(al_elegir);
  n->indicador = app_indicator_new_with_path(id.c_str(), id.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                             carpeta.c_str());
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
