// Two computers of one user in one test process: each has its own home and data folder, both reach the same
// drive stand-in with the same account. Switching computer points HOME and the XDG folders at the other one and
// swaps every process-wide cache the synchronisation reads (the cloud state, the general settings, the copy
// settings, the play history's cloud copy, the local snapshot's text), as a separate process would have its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"
#include "app/sincronizar.h"
#include "doble_nube.h"
#include "general/configuracion_nube.h"
#include "general/general.h"
#include "nube/conexion.h"
#include "nube/estado.h"
#include "nucleo/json.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::app::prueba_sincronizar {

namespace doble = prueba::nube;
namespace fs = std::filesystem;

inline json::Valor J(std::string_view texto) {
  return json::parsear(texto).value();
}

class DosEquipos : public testing::Test {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() {
    delete autoridad;
    autoridad = nullptr;
  }

  explicit DosEquipos(doble::Proveedor p = doble::Proveedor::onedrive)
      : d(p, *autoridad), ganchos(*autoridad, {&d}), proveedor(p) {}

  void SetUp() override {
    d.fijar_renovacion("renovar-prueba");
    fijar_reloj_configuracion({.dormir = [](std::chrono::seconds) { FAIL() << "una espera real"; },
                               .ahora = [this] { return ahora; }});
    for (char e : {'B', 'A'}) {
      fs::create_directories(t / std::string(1, e) / "casa");
      usar(e);
      ASSERT_TRUE(nube::conectar_estado_nube(
          nube::Token{nube_proveedor(), "token-prueba", "renovar-prueba", UINT64_MAX}));
    }
  }

  void TearDown() override {
    fijar_antes_de_subir({});
    fijar_reloj_configuracion({});
    olvidar_todo();
  }

  nube::Proveedor nube_proveedor() const {
    switch (proveedor) {
      case doble::Proveedor::google:
        return nube::Proveedor::google;
      case doble::Proveedor::dropbox:
        return nube::Proveedor::dropbox;
      default:
        return nube::Proveedor::onedrive;
    }
  }

  // What one computer keeps in memory besides its files.
  struct Memoria {
    general::HistorialNube historial;
  };

  // Makes `e` the computer the program runs on.
  void usar(char e) {
    if (actual == e)
      return;
    if (actual)
      memoria[actual].historial = **general::bloqueo_historial_nube();
    actual = e;
    const auto raiz = t / std::string(1, e);
    // Each variable restores what it found when it goes: the old ones go before the new ones are set.
    equipo_nombre.reset();
    xdg_config.reset();
    xdg_datos.reset();
    home.reset();
    home = std::make_unique<prueba::Variable>("HOME", (raiz / "casa").string());
    xdg_datos = std::make_unique<prueba::Variable>("XDG_DATA_HOME", (raiz / "datos").string());
    xdg_config = std::make_unique<prueba::Variable>("XDG_CONFIG_HOME", (raiz / "config").string());
    equipo_nombre = std::make_unique<prueba::Variable>("COMPUTERNAME", std::string("Equipo ") + e);
    olvidar_todo();
    **general::bloqueo_historial_nube() = memoria[e].historial;
  }

  void olvidar_todo() {
    nube::olvidar_estado_nube();
    general::general_olvidar_cache();
    ubicaciones::olvidar_ajustes_copias();
    general::historial_olvidar();
    olvidar_instantanea_configuracion();
  }

  fs::path datos(char e) const { return t / std::string(1, e) / "datos" / "com.corvalen.zidivur"; }
  fs::path datos() const { return datos(actual); }

  // The state file of the current computer.
  void poner_estado(const general::EstadoNube& e) { ASSERT_TRUE(general::guardar_estado_config_nube(e)); }
  json::Valor estado_escrito() const { return J(prueba::leer(datos() / "configuracion_nube.json")); }

  // A cloud file's content without its envelope.
  json::Valor en_la_nube(std::string_view nombre) const {
    json::Valor v = json::Valor::object();
    const auto todo = J(d.contenido(nombre).value());
    for (const auto& [clave, valor] : todo.items())
      if (clave != "version" && clave != "zidivur" && clave != "equipo" && clave != "sistema" && clave != "fecha")
        v[clave] = valor;
    return v;
  }

  std::vector<doble::PeticionVista> pedidas(std::string_view metodo = {}, std::string_view ruta = {}) const {
    std::vector<doble::PeticionVista> v;
    for (auto& p : d.registro())
      if ((metodo.empty() || p.metodo == metodo) && p.ruta().find(ruta) != std::string::npos)
        v.push_back(std::move(p));
    return v;
  }

  static inline doble::Autoridad* autoridad = nullptr;
  prueba::CarpetaTemporal t;
  // Registration values, so a rejected token can be renewed.
  prueba::Variable onedrive_id{"ZIDIVUR_NUBE_ONEDRIVE_ID", "id-onedrive"};
  prueba::Variable dropbox_id{"ZIDIVUR_NUBE_DROPBOX_ID", "id-dropbox"};
  doble::DobleNube d;
  doble::Ganchos ganchos;
  doble::Proveedor proveedor;
  std::int64_t ahora = 1'700'000'000;
  char actual = 0;
  std::map<char, Memoria> memoria;
  std::unique_ptr<prueba::Variable> home, xdg_datos, xdg_config, equipo_nombre;
};

}  // namespace zidivur::app::prueba_sincronizar
