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

// What the pointer did on the tray icon itself (not on its menu).
enum class BotonBandeja { izquierdo, central, derecho, otro };
enum class AccionBandeja { pulsado, soltado, doble };
struct EventoBandeja {
  BotonBandeja boton = BotonBandeja::otro;
  AccionBandeja accion = AccionBandeja::pulsado;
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
  // Whether a desktop shows the icon now: a StatusNotifier host took it, or a system tray embeds the X11
  // icon that stands in for one. Where neither is, nothing on screen leads back to a hidden window.
  bool a_la_vista() const;

 private:
  std::unique_ptr<Nativa> n_;
};

// GUI thread. `icono_png` is written once to the user's runtime folder, where the tray reads it. The
// menu opens on a right click only. A StatusNotifier host keeps clicks on the icon to itself; where none
// runs, the X11 icon that stands in reports them to `al_icono`.
std::shared_ptr<Bandeja> crear_bandeja(const std::string& id, const std::string& titulo, std::string_view icono_png,
                                       std::function<void(std::string_view id)> al_elegir,
                                       std::function<void(const EventoBandeja&)> al_icono = nullptr);

// GUI thread. The tray icon created with this id, if any.
std::shared_ptr<Bandeja> buscar_bandeja(std::string_view id);

}  // namespace zidivur::plataforma
