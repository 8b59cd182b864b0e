// The native window's two settings commands over a real "general.json".
#include "potato/comandos.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include "../nucleo/temporal.h"
#include "general/general.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"

namespace zidivur::potato {
namespace {
namespace fs = std::filesystem;

class AjustesPotato : public testing::Test {
 protected:
  void SetUp() override { general::general_olvidar_cache(); }
  void TearDown() override { general::general_olvidar_cache(); }
  fs::path ruta() const { return t / "datos" / "com.corvalen.zidivur" / "general.json"; }
  void guardar(const general::General& g) {
    fs::create_directories(ruta().parent_path());
    prueba::escribir(ruta(), json::bonito(json::Valor(g)));
    general::general_olvidar_cache();
  }
  general::General en_disco() {
    general::general_olvidar_cache();
    return general::general_leer();
  }

  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
};

TEST_F(AjustesPotato, AlIniciarGuardaLosDosInterruptoresComoSeDice) {
  struct Caso {
    bool guardado_plus;
    bool activo;
    std::optional<bool> plus;
    bool al_iniciar, potato_plus;
  };
  const Caso casos[] = {
      {true, false, true, false, false},          // off clears both, whatever plus says
      {true, true, std::nullopt, true, true},     // no plus: the stored one stays
      {false, true, std::nullopt, true, false},
      {true, true, false, true, false},
      {false, true, true, true, true},
  };
  for (const auto& c : casos) {
    general::General g;
    g.potato_al_iniciar = !c.activo;
    g.potato_plus = c.guardado_plus;
    g.potato_al_jugar = true;
    g.idioma = "fr";
    guardar(g);
    ASSERT_TRUE(potato_al_iniciar(c.activo, c.plus));
    const auto d = en_disco();
    EXPECT_EQ(d.potato_al_iniciar, c.al_iniciar) << c.activo << ' ' << c.plus.value_or(false);
    EXPECT_EQ(d.potato_plus, c.potato_plus) << c.activo << ' ' << c.plus.value_or(false);
    EXPECT_TRUE(d.potato_al_jugar);
    EXPECT_EQ(d.idioma, "fr");
  }
}

TEST_F(AjustesPotato, AlJugarCambiaSoloLasVentanasYElChat) {
  general::General g;
  g.potato_al_jugar = true;
  g.potato_al_iniciar = true;
  g.potato_plus = true;
  g.bandeja = false;
  g.idioma = "de";
  guardar(g);
  ASSERT_TRUE(potato_al_jugar(false, true));
  auto esperado = g;
  esperado.cerrar_ventana_al_jugar = false;
  esperado.cerrar_chat_al_jugar = true;
  EXPECT_EQ(json::Valor(en_disco()), json::Valor(esperado));
}

// A write that fails makes the command fail, and leaves the file and the cached record as they were.
TEST_F(AjustesPotato, UnaEscrituraFallidaHaceFallarElComando) {
  general::General g;
  guardar(g);
  const auto antes = prueba::leer(ruta());
  (void)general::general_leer();
  disco::Decorador d;
  for (std::uint64_t n = 1; n <= 8; ++n)
    d.averias.push_back({disco::Llamada::escribir, n, ENOSPC});
  disco::instalar_decorador(d);
  const auto r1 = potato_al_iniciar(true, true);
  const auto r2 = potato_al_jugar(false, false);
  disco::quitar_decorador();
  ASSERT_FALSE(r1);
  ASSERT_FALSE(r2);
  EXPECT_EQ(r1.error(), general::texto_no_guardado());
  EXPECT_FALSE(general::general_leer().potato_al_iniciar);
  EXPECT_TRUE(general::general_leer().cerrar_ventana_al_jugar);
  EXPECT_EQ(prueba::leer(ruta()), antes);
}

}  // namespace
}  // namespace zidivur::potato
