// One test's world for the cloud card's commands: a home and a data folder of its own, a OneDrive stand-in the
// program reaches under the real names, the library's games, the cloud commands in the table, events recorded
// instead of sent, the waits between index attempts recorded instead of slept and the runs counted instead of
// started.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "comandos/estados.h"
#include "dobles/doble_nube.h"
#include "nube/acceso/comandos.h"
#include "nube/conexion.h"
#include "nube/estado.h"
#include "nube/proveedores/indice.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nucleo/json.h"
#include "rozovaz/restaurar.h"
#include "tiendas/comandos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube::prueba_comandos {

namespace doble = prueba::nube;

class NubeConectada : public testing::Test {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() {
    delete autoridad;
    autoridad = nullptr;
  }

  NubeConectada() : d(doble::Proveedor::onedrive, *autoridad), ganchos(*autoridad, {&d}) {}

  void SetUp() override {
    std::filesystem::create_directories(t / "casa");
    olvidar_estado_nube();
    ubicaciones::olvidar_ajustes_copias();
    ubicaciones::fijar_emisor([this](std::string_view nombre, const json::Valor& datos) {
      std::lock_guard l(m_);
      eventos_.push_back(std::string(nombre) + " " + json::compacto(datos));
    });
    fijar_dormir([this](std::chrono::milliseconds espera) {
      std::lock_guard l(m_);
      esperas_.push_back(espera);
    });
    fijar_azar([this] { return azar; });
    // Runs are counted, not started: what a command hands to the runs is all these tests look at.
    fijar_lanzador([this](std::function<void()>) {
      std::lock_guard l(m_);
      ++corridas_;
      return true;
    });
    rozovaz::fijar_juegos_en_marcha({});
    static tiendas::Biblioteca b;
    biblioteca = &b;
    (void)b.con([](auto& m) { m.clear(); });
    comandos::registrar_estado(b);
    registrar_comandos();
  }

  void TearDown() override {
    comandos::olvidar_comandos();
    rozovaz::fijar_juegos_en_marcha({});
    fijar_lanzador({});
    fijar_azar({});
    fijar_dormir({});
    ubicaciones::fijar_emisor({});
    ubicaciones::olvidar_ajustes_copias();
    olvidar_estado_nube();
  }

  // Signs in to the stand-in as the sign-in would store it (the connection generation moves on, so the next
  // operation builds its connection from this token).
  void conectar() {
    ASSERT_TRUE(conectar_estado_nube(Token{Proveedor::onedrive, "token-prueba", "renovar-prueba", UINT64_MAX}));
  }

  void juego(const std::string& id, const std::string& nombre) {
    tiendas::Juego j;
    j.id = id;
    j.nombre = nombre;
    (void)biblioteca->con([&](auto& m) { m[id] = j; });
  }

  void poner_indice(const Indice& indice) { d.poner(std::string(nombre_indice), serializar_indice_nube(indice)); }
  Indice indice_en_nube() const {
    const auto texto = d.contenido(nombre_indice);
    return texto ? interpretar_indice(*texto).value() : Indice{};
  }

  // The stand-in's requests of a method, in order.
  std::vector<doble::PeticionVista> pedidas(std::string_view metodo = {}) const {
    std::vector<doble::PeticionVista> v;
    for (auto& p : d.registro())
      if (metodo.empty() || p.metodo == metodo)
        v.push_back(std::move(p));
    return v;
  }

  std::vector<std::string> eventos() {
    std::lock_guard l(m_);
    return eventos_;
  }
  std::vector<std::chrono::milliseconds> esperas() {
    std::lock_guard l(m_);
    return esperas_;
  }

  int corridas() {
    std::lock_guard l(m_);
    return corridas_;
  }

  std::filesystem::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  std::filesystem::path archivo_estado() const { return datos() / "nube.json"; }

  static inline doble::Autoridad* autoridad = nullptr;
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable xdg_datos{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable nombre_equipo{"COMPUTERNAME", "Mesa de prueba"};
  doble::DobleNube d;
  doble::Ganchos ganchos;
  tiendas::Biblioteca* biblioteca = nullptr;
  std::uint32_t azar = 0;  // what the waits' random source answers

 private:
  std::mutex m_;
  std::vector<std::string> eventos_;
  std::vector<std::chrono::milliseconds> esperas_;
  int corridas_ = 0;
};

}  // namespace zidivur::nube::prueba_comandos
