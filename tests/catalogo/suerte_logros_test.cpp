// The achievement shares of the library's Steam games, through the command table as the page calls it, on a
// home whose Steam keeps statistics files written by the binary writer.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "../tiendas/escritor_kv.h"
#include "catalogo/comandos.h"
#include "nucleo/protegido.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::catalogo {
namespace {
namespace fs = std::filesystem;
using namespace prueba;

void escribir_en(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  escribir(p, bytes);
}

std::vector<LogroEsquema> logros(int desde, int n) {
  std::vector<LogroEsquema> l;
  for (int i = desde; i < desde + n; ++i)
    l.push_back({std::to_string(i), "Ach " + std::to_string(i), "Logro " + std::to_string(i)});
  return l;
}

// Unlock times for the first n achievements of a statistic.
std::vector<std::pair<std::string, std::uint32_t>> desbloqueados(int desde, int n) {
  std::vector<std::pair<std::string, std::uint32_t>> t;
  for (int i = desde; i < desde + n; ++i)
    t.emplace_back(std::to_string(i), 1'700'000'000u + static_cast<std::uint32_t>(i));
  return t;
}

// Appids of their own: the summaries' cache lives for the process and is not keyed by the Steam folder.
class SuerteLogros : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(steam / "steamapps");
    escribir_en(steam / "userdata/77/config/localconfig.vdf", "\"UserLocalConfigStore\"{}");
    // 12 of 48, over two statistics.
    esquema("4100", esquema_logros("4100", {{"1", logros(0, 32)}, {"2", logros(0, 16)}}));
    usuario("4100", usuario_logros({{"1", desbloqueados(0, 8)}, {"2", desbloqueados(0, 4)}}));
    // All of them.
    esquema("4200", esquema_logros("4200", {{"1", logros(0, 5)}}));
    usuario("4200", usuario_logros({{"1", desbloqueados(0, 5)}}));
    // A schema without achievements, and an app without any statistics file.
    esquema("4300", esquema_logros("4300", {{"1", {}}}));
    usuario("4300", usuario_logros({{"1", desbloqueados(0, 3)}}));
    // Achievements and no file of the account: none unlocked yet.
    esquema("4500", esquema_logros("4500", {{"1", logros(0, 4)}}));

    comandos::registrar_estado(biblioteca);
    registrar_comandos();
    juego("steam:4100", tiendas::Tienda::steam, "4100");
    juego("steam:4200", tiendas::Tienda::steam, "4200");
    juego("steam:4300", tiendas::Tienda::steam, "4300");
    juego("steam:4400", tiendas::Tienda::steam, "4400");
    juego("steam:4500", tiendas::Tienda::steam, "4500");
    // Games of other stores whose ids name files that exist: never read, never answered.
    juego("epic:4100", tiendas::Tienda::epic, "4100");
    juego("gog:4200", tiendas::Tienda::gog, "4200");
  }
  void TearDown() override { comandos::olvidar_estado<tiendas::Biblioteca>(); }

  void esquema(const std::string& app, const std::string& bytes) {
    escribir_en(steam / "appcache/stats" / ("UserGameStatsSchema_" + app + ".bin"), bytes);
  }
  void usuario(const std::string& app, const std::string& bytes) {
    escribir_en(steam / "appcache/stats" / ("UserGameStats_77_" + app + ".bin"), bytes);
  }
  void juego(const std::string& id, tiendas::Tienda tienda, const std::string& id_tienda) {
    ASSERT_TRUE(biblioteca.con([&](auto& mapa) {
      tiendas::Juego j;
      j.id = id;
      j.tienda = tienda;
      j.id_tienda = id_tienda;
      mapa[id] = j;
    }));
  }
  Resultado<json::Valor> suerte() { return invocar("suerte_logros"); }

  CarpetaTemporal casa;
  Variable home{"HOME", casa.ruta().string()};
  const fs::path steam = casa.ruta() / ".local/share/Steam";
  tiendas::Biblioteca biblioteca;
};

TEST_F(SuerteLogros, LaParteDeCadaJuegoDeSteamConLogros) {
  const auto r = suerte();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(json::iguales(*r, json::Valor{{"steam:4100", 0.25}, {"steam:4200", 1.0}, {"steam:4500", 0.0}}))
      << r->dump();
  // Asked again with nothing changed: the same answer.
  EXPECT_EQ(suerte(), r);
}

TEST_F(SuerteLogros, SinCuentaNiSteamUnObjetoVacio) {
  fs::remove_all(steam / "userdata");
  auto r = suerte();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), "{}");
  fs::remove_all(steam);
  r = suerte();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), "{}");
}

TEST_F(SuerteLogros, UnaBibliotecaSinJuegosDeSteamUnObjetoVacio) {
  ASSERT_TRUE(biblioteca.con([](auto& mapa) { std::erase_if(mapa, [](const auto& e) { return e.first.starts_with("steam:"); }); }));
  const auto r = suerte();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->dump(), "{}");
}

TEST_F(SuerteLogros, UnaBibliotecaEnvenenadaDaSuMensaje) {
  EXPECT_THROW((void)biblioteca.con([](auto&) { throw std::runtime_error("x"); }), std::runtime_error);
  const auto r = suerte();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "poisoned lock: another task failed inside");
}

}  // namespace
}  // namespace zidivur::catalogo
