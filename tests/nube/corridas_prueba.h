// What the tests of the sync runs share: one drive's stand-in and several computers that use it, each a home,
// a data folder ("nube.json", "rozovaz.json") and a copies folder of its own. Runs start at once on the
// caller's thread, waits between index attempts are counted instead of slept, and "nube" and "rozovaz"
// events are recorded.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"
#include "doble_nube.h"
#include "nube/estado.h"
#include "nube/proveedores/indice.h"
#include "nube/proveedores/marco.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nucleo/json.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube::prueba_corridas {

namespace fs = std::filesystem;
namespace doble = prueba::nube;

inline doble::Proveedor del_doble(Proveedor p) {
  switch (p) {
    case Proveedor::onedrive: return doble::Proveedor::onedrive;
    case Proveedor::dropbox: return doble::Proveedor::dropbox;
    case Proveedor::google: return doble::Proveedor::google;
  }
  return doble::Proveedor::onedrive;
}

inline std::string nombre_de_prueba(const testing::TestParamInfo<Proveedor>& p) {
  return std::string(nombre_de_proveedor(p.param));
}

// One computer of the account.
struct Ordenador {
  std::string id;      // equipo_id
  std::string nombre;  // COMPUTERNAME
  fs::path raiz;
  fs::path datos() const { return raiz / "datos"; }
  fs::path copias() const { return raiz / "copias"; }
  fs::path nube_json() const { return datos() / "com.corvalen.zidivur" / "nube.json"; }
};

template <class Base = testing::TestWithParam<Proveedor>>
class ConEquipos : public Base {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() {
    delete autoridad;
    autoridad = nullptr;
  }

  explicit ConEquipos(Proveedor p) : proveedor(p), d(del_doble(p), *autoridad), ganchos(*autoridad, {&d}) {}

  void SetUp() override {
    fijar_lanzador([](std::function<void()> corrida) {
      corrida();
      return true;
    });
    fijar_dormir([this](std::chrono::milliseconds ms) {
      std::lock_guard l(m_);
      dormido_ += ms;
    });
    fijar_azar([] { return 0u; });
    ubicaciones::fijar_emisor([this](std::string_view nombre, const json::Valor& datos) {
      std::lock_guard l(m_);
      eventos_.push_back(std::string(nombre) + " " + json::compacto(datos));
    });
    olvidar_limite_avisado();
    olvidar_espera_nube();
    ser(a);
  }
  void TearDown() override {
    fijar_lanzador({});
    fijar_dormir({});
    fijar_azar({});
    ubicaciones::fijar_emisor({});
    olvidar_estado_nube();
    ubicaciones::olvidar_ajustes_copias();
    olvidar_espera_nube();
  }

  Ordenador ordenador(const std::string& id, const std::string& nombre) { return Ordenador{id, nombre, t / id}; }

  // Makes `e` the computer this process is: its folders and name, its "nube.json" read afresh (connected to
  // the stand-in unless told otherwise) and every open connection stale.
  void ser(const Ordenador& e, bool conectado = true, bool sincronizar = true) {
    fs::create_directories(e.raiz / "casa");
    fs::create_directories(e.copias());
    ::setenv("XDG_DATA_HOME", e.datos().c_str(), 1);
    ::setenv("HOME", (e.raiz / "casa").c_str(), 1);
    ::setenv("COMPUTERNAME", e.nombre.c_str(), 1);
    olvidar_estado_nube();
    ubicaciones::olvidar_ajustes_copias();
    ASSERT_TRUE(modificar_estado_nube(
        [&](Local& l) {
          l.equipo_id = e.id;
          l.sincronizar = sincronizar;
          if (conectado)
            l.token = Token{proveedor, "token-prueba", "", UINT64_MAX};
          else
            l.token.reset();
        },
        {.avanzar = true}));
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
        [&](ubicaciones::AjustesCopias& ajustes) { ajustes.carpeta = e.copias().string(); }));
  }

  // A copy file of the game's folder on the current computer.
  fs::path copia(const Ordenador& e, const std::string& carpeta, const std::string& archivo,
                 const std::string& bytes = "zip") {
    const auto ruta = e.copias() / carpeta / archivo;
    fs::create_directories(ruta.parent_path());
    prueba::escribir(ruta, bytes);
    return ruta;
  }

  Indice en_la_nube() const {
    const auto texto = d.contenido(nombre_indice);
    if (!texto)
      return {};
    auto i = interpretar_indice(*texto);
    EXPECT_TRUE(i) << i.error();
    return i ? *i : Indice{};
  }
  void poner_indice(const Indice& i) { d.poner(nombre_indice, serializar_indice_nube(i)); }

  // The requests of a method whose path holds `pieza`, as the stand-in saw them.
  std::vector<doble::PeticionVista> pedidas(std::string_view metodo, std::string_view pieza = {}) const {
    std::vector<doble::PeticionVista> v;
    for (auto& p : d.registro())
      if (p.metodo == metodo && (pieza.empty() || p.destino.find(pieza) != std::string::npos))
        v.push_back(std::move(p));
    return v;
  }

  std::vector<std::string> eventos() {
    std::lock_guard l(m_);
    return eventos_;
  }
  void olvidar_eventos() {
    std::lock_guard l(m_);
    eventos_.clear();
  }
  std::chrono::milliseconds dormido() {
    std::lock_guard l(m_);
    return dormido_;
  }

  static inline doble::Autoridad* autoridad = nullptr;
  Proveedor proveedor;
  prueba::CarpetaTemporal t;
  prueba::Variable xdg_datos{"XDG_DATA_HOME", std::nullopt};
  prueba::Variable home{"HOME", std::nullopt};
  prueba::Variable nombre_equipo{"COMPUTERNAME", std::nullopt};
  prueba::Variable perfil{"USERPROFILE", std::nullopt};
  // Registration values for a token renewal against the stand-ins, which take any.
  prueba::Variable onedrive_id{"ZIDIVUR_NUBE_ONEDRIVE_ID", "id-onedrive"};
  prueba::Variable dropbox_id{"ZIDIVUR_NUBE_DROPBOX_ID", "id-dropbox"};
  prueba::Variable google_id{"ZIDIVUR_NUBE_GOOGLE_ID", "id-google"};
  prueba::Variable google_secreto{"ZIDIVUR_NUBE_GOOGLE_SECRETO", "secreto-google"};
  doble::DobleNube d;
  doble::Ganchos ganchos;
  Ordenador a = ordenador("aaaaaaaaaaaaaaaa", "PC-Ana");
  Ordenador b = ordenador("bbbbbbbbbbbbbbbb", "PC-Bea");

 private:
  std::mutex m_;
  std::vector<std::string> eventos_;
  std::chrono::milliseconds dormido_{0};
};

}  // namespace zidivur::nube::prueba_corridas
