/*
 * Connects the page's crosshair commands to the settings store, the share codes and the CS2
 * convars. Saving the style writes the store and then raises `mirilla_releer`; trying one fills
 * the shared test slot and raises the same flag, without touching the store. The commands on the
 * named lists write the store but leave the flag alone. `convars_cs2_en` takes its Steam root as
 * an argument, and `mirilla_de_cs2` calls it with the installed one.
 */
#include "mirilla/comandos.h"

#include <string>
#include <vector>

#include "comandos/comandos.h"
#include "hud/overlay.h"
#include "mirilla/ajustes/ajustes.h"
#include "mirilla/ajustes/codigo.h"
#include "mirilla/convars.h"
#include "nucleo/ajenos.h"
#include "nucleo/reloj.h"
#include "tiendas/steam.h"

namespace zidivur::mirilla {
namespace {
namespace fs = std::filesystem;

// A clock set before 1970 gives a negative count, which the cast would turn into a huge one; it is
// held at 0.
std::uint64_t ahora() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(reloj::unix_segundos(), 0));
}

// A change that was stored tells the overlay thread to read the file again at its next cycle.
Resultado<AjustesMirilla> guardar_y_avisar(const std::function<void(AjustesMirilla&)>& cambio) {
  auto r = modificar_mirilla(cambio);
  // Raised after the write, not before: the overlay thread could otherwise take the flag, load the
  // old settings and keep them until the next change.
  if (r)
    mirilla_releer().store(true, std::memory_order_release);
  return r;
}

AjustesMirilla mirilla_estado() {
  return almacen_mirilla();
}

Resultado<AjustesMirilla> mirilla_guardar(Mirilla mirilla, bool activa, std::optional<std::vector<std::string>> juegos) {
  return guardar_y_avisar([&](AjustesMirilla& a) {
    // Has to come before the assignment: it is given the stored style and the new one, which
    // afterwards would be the same.
    registrar_anterior(a, a.mirilla, mirilla, ahora());
    a.mirilla = mirilla;
    a.activa = activa;
    a.juegos = juegos;
  });
}

// As the HUD's: taking it off always works, trying one says why when this session cannot draw it.
Resultado<void> mirilla_probar(std::optional<Mirilla> mirilla) {
  if (mirilla)
    if (auto r = hud::se_puede_probar(); !r)
      return r;
  *mirilla_prueba().tomar() = std::move(mirilla);
  mirilla_releer().store(true, std::memory_order_release);
  return {};
}

Resultado<AjustesMirilla> mirilla_guardar_nombre(std::string nombre, Mirilla mirilla) {
  return modificar_mirilla([&](AjustesMirilla& a) { guardar_con_nombre(a, nombre, mirilla, ahora()); });
}

// Written in every case, also when the position names no entry.
Resultado<AjustesMirilla> mirilla_borrar(std::string lista, std::size_t indice) {
  return modificar_mirilla([&](AjustesMirilla& a) { borrar_guardada(a, lista, indice); });
}

Resultado<AjustesMirilla> mirilla_renombrar(std::string lista, std::size_t indice, std::string nombre) {
  return modificar_mirilla([&](AjustesMirilla& a) { renombrar_guardada(a, lista, indice, nombre); });
}

std::string mirilla_exportar(Mirilla mirilla) {
  return codigo_mirilla(mirilla);
}

Resultado<Mirilla> mirilla_importar(std::string codigo) {
  return mirilla_de_codigo(codigo);
}

// On the blocking pool (the table runs a plain body of an asynchronous command there).
json::Valor mirilla_de_cs2() {
  return convars_cs2_en(tiendas::ruta_steam());
}

}  // namespace

json::Valor convars_cs2_en(const std::optional<fs::path>& steam) {
  if (!steam)
    return json::Valor::object();
  std::vector<fs::path> archivos;
  for (const auto& usuario : tiendas::listar_usuarios_steam(*steam / "userdata")) {
    auto ruta = usuario / "730" / "local" / "cfg" / "cs2_user_convars_0_slot0.vcfg";
    // The overload with an error code does not throw: a folder that cannot be looked into counts
    // as a user without the file.
    std::error_code ec;
    if (fs::is_regular_file(ruta, ec))
      archivos.push_back(std::move(ruta));
  }
  const auto reciente = ajenos::mas_reciente(std::move(archivos));
  if (!reciente)
    return json::Valor::object();
  // The limit keeps an unexpectedly large file out of memory; a failed read ends in the same empty
  // object as no file.
  const auto texto = ajenos::leer_texto_con_marca(*reciente, limite_convars);
  if (!texto)
    return json::Valor::object();
  return leer_convars_cs2(*texto);
}

void registrar_comandos() {
  // The page calls a command by this string, not by the function's name: the function can be
  // renamed freely, the string only together with its callers.
  comandos::registrar<"mirilla_estado">(mirilla_estado);
  comandos::registrar<"mirilla_guardar">(mirilla_guardar);
  comandos::registrar<"mirilla_probar">(mirilla_probar);
  comandos::registrar<"mirilla_guardar_nombre">(mirilla_guardar_nombre);
  comandos::registrar<"mirilla_borrar">(mirilla_borrar);
  comandos::registrar<"mirilla_renombrar">(mirilla_renombrar);
  comandos::registrar<"mirilla_exportar">(mirilla_exportar);
  comandos::registrar<"mirilla_importar">(mirilla_importar);
  comandos::registrar<"mirilla_de_cs2">(mirilla_de_cs2);
}

}  // namespace zidivur::mirilla
