// A connected OneDrive stand-in, a copies folder and one game, for the tests that bring slots and copies back
// from the drive.
#pragma once

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "nube/estado.h"
#include "nube/proveedores/indice.h"
#include "nucleo/json.h"
#include "proveedores/con_doble.h"
#include "rozovaz/huecos.h"
#include "tiendas/juego.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"
#include "zip_prueba.h"

namespace zidivur::nube::prueba_traer {

namespace fs = std::filesystem;
using prueba_drive::ConDoble;

// Gives each test a fake drive `d`, real folders under a temporary `t`, and one game, "steam:1".
// SetUp points the copies settings at those folders and connects the drive, so the test body only
// has to fill both sides: the `poner_` helpers write the drive's index and archives or the local
// slots. After the code under test has run, `nombres`, `descargas` and `eventos` show what reached
// the disk, the drive and the listener.
class ConNube : public ConDoble<> {
 protected:
  ConNube() : ConDoble(Proveedor::onedrive, prueba_drive::doble::Proveedor::onedrive) {}

  void SetUp() override {
    ::tzset();
    olvidar_estado_nube();
    ubicaciones::olvidar_ajustes_copias();
    // Each event is kept as its name, a space and its compact JSON, so tests can compare whole
    // strings.
    ubicaciones::fijar_emisor([this](std::string_view nombre, const json::Valor& datos) {
      std::lock_guard l(m_);
      eventos_.push_back(std::string(nombre) + " " + json::compacto(datos));
    });
    fs::create_directories(partidas());
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = copias().string();
      a.manuales["steam:1"] = {partidas().string()};
      a.config = false;
    }));
    ASSERT_TRUE(conectar_estado_nube(Token{Proveedor::onedrive, "token-prueba", "", UINT64_MAX}));
    juego.id = "steam:1";
    juego.nombre = "Juego";
  }
  void TearDown() override {
    // The emitter captures `this`, so it has to go before the fixture is destroyed.
    ubicaciones::fijar_emisor({});
    ubicaciones::olvidar_ajustes_copias();
    olvidar_estado_nube();
  }

  fs::path copias() const { return t / "copias"; }
  fs::path huecos() const { return copias() / "Juego" / "Huecos"; }
  fs::path anteriores() const { return huecos() / "Anteriores"; }
  fs::path partidas() const { return t / "vivo" / "Juego" / "Saves"; }

  // A slot or copy archive whose one part came from `original`, holding a.sav with `datos`.
  std::string archivo_de(const std::string& datos, const std::string& original) const {
    // Every call reuses this one scratch path and removes it after reading, so calls must not
    // overlap.
    const auto ruta = t / "hecho.zip";
    // The folder number in partes/0 matches position 0 of the index's list of originals.
    prueba::hacer_zip(ruta, {{.nombre = "corvalen.json", .datos = prueba::indice_con({original})},
                             {.nombre = "partes/0/a.sav", .datos = datos}});
    auto bytes = prueba::leer(ruta);
    fs::remove(ruta);
    return bytes;
  }
  std::string archivo_de(const std::string& datos) const { return archivo_de(datos, partidas().string()); }

  void poner_indice(const Indice& indice) { d.poner(nombre_indice, serializar_indice_nube(indice)); }
  // The index lists these cloud slots of the game, whose archives the drive holds with these contents.
  void poner_huecos(const std::vector<std::pair<HuecoRemoto, std::string>>& lista) {
    // Starting from an empty index drops whatever an earlier call listed, though archives already
    // put on the drive under other numbers stay there.
    Indice i = indice_nuevo();
    auto& h = i.huecos["steam:1"];
    h.carpeta = "Juego";
    for (const auto& [r, datos] : lista) {
      h.lista.push_back(r);
      d.poner("Juego/Huecos/Hueco " + std::to_string(r.n) + ".zip", datos);
    }
    poner_indice(i);
  }
  // Local slots: the journal and, for each listed slot with content, its archive.
  void poner_locales(std::uint32_t activo, const std::vector<std::pair<rozovaz::Hueco, std::string>>& lista) {
    rozovaz::Archivo a;
    a.activo = activo;
    fs::create_directories(huecos());
    for (const auto& [h, datos] : lista) {
      a.lista.push_back(h);
      // Empty content leaves the slot in the journal with no archive on disk, which is how a test
      // sets up a missing file.
      if (!datos.empty())
        prueba::escribir(rozovaz::ruta_zip_hueco(huecos(), h.n), datos);
    }
    // A failed ASSERT here only leaves this helper; the calling test keeps running.
    ASSERT_TRUE(rozovaz::guardar_huecos(huecos(), a));
  }
  // The names of a folder's entries, sorted.
  static std::vector<std::string> nombres(const fs::path& carpeta) {
    std::vector<std::string> r;
    // With the error code, a folder that doesn't exist gives an empty list instead of throwing.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(carpeta, ec))
      r.push_back(e.path().filename().string());
    // Directory order is unspecified, so sorting makes the list comparable.
    std::ranges::sort(r);
    return r;
  }
  // Slot archive downloads the stand-in answered.
  std::size_t descargas() const {
    // Counts from the last `d.limpiar_registro()`, so a test that needs a fresh count clears the
    // log first.
    std::size_t n = 0;
    for (const auto& p : d.registro())
      if (p.metodo == "GET" && p.destino.find("Huecos") != std::string::npos)
        ++n;
    return n;
  }
  std::vector<std::string> eventos() {
    std::lock_guard l(m_);
    return eventos_;
  }

  // Declared before the variables below because their initialisers build paths from it.
  prueba::CarpetaTemporal t;
  prueba::Variable home{"HOME", (t / "casa").string()};
  prueba::Variable xdg_datos{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable perfil{"USERPROFILE", std::nullopt};
  // Set during construction, before SetUp calls tzset, so dates in file names are predictable:
  // 1'700'000'000 becomes "2023-11-14 22-13-20".
  prueba::Variable zona{"TZ", "UTC"};
  tiendas::Juego juego;

 private:
  // Guards `eventos_`, since some tests run two operations on separate threads and either may
  // emit.
  std::mutex m_;
  std::vector<std::string> eventos_;
};

}  // namespace zidivur::nube::prueba_traer
