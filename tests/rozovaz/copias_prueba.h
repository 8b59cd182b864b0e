// A home, a data folder and the copies' commands for one test: the copy settings start unread, events are
// recorded instead of sent, and the library holds the games the test gives it.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "comandos/comandos.h"
#include "comandos/estados.h"
#include "rozovaz/comandos.h"
#include "tiendas/comandos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/comandos.h"
#include "ubicaciones/eventos.h"

namespace zidivur::prueba {

// Creates the missing parent folders first, so a test can name a nested file such as
// "Huecos/huecos.json" in a single call. Parents that already exist are left as they are.
inline void escribir_con_carpetas(const std::filesystem::path& p, const std::string& texto) {
  std::filesystem::create_directories(p.parent_path());
  escribir(p, texto);
}

// SetUp and TearDown mirror each other, because the settings, the event emitter and the commands
// live outside the fixture and would carry over into the next test. A derived fixture with its own
// SetUp has to call this one first.
class ConCopias : public testing::Test {
 protected:
  void SetUp() override {
    ubicaciones::olvidar_ajustes_copias();
    // The emitter captures this fixture, so TearDown has to replace it before the object dies. The
    // lock lets an event arrive from another thread while a test reads the list.
    ubicaciones::fijar_emisor([this](std::string_view nombre, const json::Valor& datos) {
      std::lock_guard l(m_);
      eventos_.push_back(std::string(nombre) + " " + json::compacto(datos));
    });
    // Static, so one library serves the whole run and outlives each fixture. That is why it is
    // emptied here: otherwise the games of an earlier test would still be in it.
    static tiendas::Biblioteca b;
    biblioteca_ = &b;
    (void)b.con([](auto& m) { m.clear(); });
    comandos::registrar_estado(b);
    ubicaciones::registrar_comandos();
    rozovaz::registrar_comandos();
    std::filesystem::create_directories(t / "casa");
  }
  void TearDown() override {
    comandos::olvidar_comandos();
    ubicaciones::fijar_emisor({});
    ubicaciones::olvidar_ajustes_copias();
  }

  void juego(const std::string& id, const std::string& nombre) {
    tiendas::Juego j;
    j.id = id;
    j.nombre = nombre;
    (void)biblioteca_->con([&](auto& m) { m[id] = j; });
  }
  std::filesystem::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  std::filesystem::path archivo() const { return datos() / "rozovaz.json"; }
  // Returns a copy made under the lock, so the caller can go through it while further events
  // arrive.
  std::vector<std::string> eventos() {
    std::lock_guard l(m_);
    return eventos_;
  }
  void olvidar_eventos() {
    std::lock_guard l(m_);
    eventos_.clear();
  }

  CarpetaTemporal t;
  // Declared after `t` because members are initialised in order of declaration and these values
  // are built from its path.
  Variable home{"HOME", (t / "casa").string()};
  Variable xdg_datos{"XDG_DATA_HOME", (t / "datos").string()};
  Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  Variable perfil{"USERPROFILE", std::nullopt};
  tiendas::Biblioteca* biblioteca_ = nullptr;

 private:
  std::mutex m_;
  std::vector<std::string> eventos_;
};

}  // namespace zidivur::prueba
