// The tray icon and its menu.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::plataforma {

struct ElementoMenu {
  std::string id;     // empty: a separator
  std::string texto;
};

// GUI thread. Desktops show the title as the icon's tooltip where they show one at all.
class Bandeja {
 public:
  struct Nativa;
  explicit Bandeja(std::unique_ptr<Nativa> n);
  ~Bandeja();
  void fijar_menu(const std::vector<ElementoMenu>& elementos);
  void fijar_titulo(const std::string& titulo);
  const std::string& titulo() const;

 private:
  std::unique_ptr<Nativa> n_;
};

// GUI thread. `icono_png` is written once to the user's runtime folder, where the tray reads it.
std::shared_ptr<Bandeja> crear_bandeja(const std::string& id, const std::string& titulo, std::string_view icono_png,
                                       std::function<void(std::string_view id)> al_elegir);

// GUI thread. The tray icon created with this id, if any.
std::shared_ptr<Bandeja> buscar_bandeja(std::string_view id);

}  // namespace zidivur::plataforma
