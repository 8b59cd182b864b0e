/*
 * Checks both halves of Steam's save rules: token_de_raiz_steam turns one rule into a template,
 * and leer_appinfo reads an app's rules from the appinfo file under a Steam folder. Reading keeps
 * the rules for other platforms and marks them with a flag, and the translation is the step that
 * discards them.
 */
#include "ubicaciones/steam_reglas.h"

#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "../tiendas/escritor_appinfo.h"

namespace zidivur::ubicaciones {
namespace {

TEST(SteamReglas, CadaReglaComoPlantilla) {
  // A 64-bit Steam id is the account number plus 76561197960265728, so account 22 gives
  // 76561197960265750; with no account the piece becomes "*". An unknown placeholder such as
  // {SteamID} rejects the whole rule. An empty path is accepted under WinAppDataRoaming but not
  // under gameinstall, where it would mean the whole install folder.
  struct Caso {
    ReglaSteam regla;
    std::optional<std::uint32_t> cuenta;
    std::optional<std::string> esperada;
  } casos[] = {
      {{"WinAppDataRoaming", "\\MyGame\\Saves\\", true}, {}, "<winAppData>/MyGame/Saves"},
      {{"gameinstall", "saves/{64BitSteamID}", true}, 22, "<base>/saves/76561197960265750"},
      {{"gameinstall", "saves/{64BitSteamID}", true}, {}, "<base>/saves/*"},
      {{"WinMyDocuments", "J/{Steam3AccountID}/x", true}, 4294967295u, "<winDocuments>/J/4294967295/x"},
      {{"GAMEINSTALL", "", true}, {}, {}},
      {{"gameinstall", "/", true}, {}, {}},
      {{"winappdataroaming", "", true}, {}, "<winAppData>"},
      {{"WinAppDataLocalLow", "C/P", true}, {}, "<home>/AppData/LocalLow/C/P"},
      {{"WinSavedGames", "J", true}, {}, "<home>/Saved Games/J"},
      {{"WinAppDataLocal", "J", true}, {}, "<winLocalAppData>/J"},
      {{"WinAppDataRoaming", "J/{SteamID}", true}, 22, {}},
      {{"WinMyDocuments", "J", false}, {}, {}},
      {{"MacHome", "J", true}, {}, {}},
      {{"LinuxXdgDataHome", "J", true}, {}, {}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(token_de_raiz_steam(c.regla, c.cuenta), c.esperada) << c.regla.raiz << " " << c.regla.ruta;
}

// Through the store reader's cache: all of an app's rules in file order, those not for Windows too.
TEST(SteamReglas, LeerAppinfoDaLasReglasDeUnaApp) {
  using prueba::cadena;
  using prueba::objeto;
  prueba::CarpetaTemporal t;
  // A Steam folder without an appinfo file gives no rules and no error, and this empty answer must
  // not persist once the file is written below.
  EXPECT_TRUE(leer_appinfo(t.ruta(), 10).empty());
  std::filesystem::create_directories(t / "appcache");
  const auto regla = [](std::string n, std::string raiz, std::string plataforma) {
    return objeto(std::move(n), {cadena("root", raiz), cadena("path", "p"), objeto("platforms", {cadena("1", plataforma)})});
  };
  prueba::escribir(t / "appcache/appinfo.vdf",
                   prueba::EscritorAppinfo(0x29)
                       .app(10, objeto("appinfo", {objeto("ufs", {objeto("savefiles", {regla("0", "WinMyDocuments", "windows"),
                                                                                      regla("1", "MacHome", "MacOS")})})}))
                       .bytes());
  // The third field tells whether the rule applies to Windows. It is true for "windows" in lower
  // case here, while the MacOS rule is kept with false.
  const std::vector<ReglaSteam> esperadas = {{"WinMyDocuments", "p", true}, {"MacHome", "p", false}};
  EXPECT_EQ(leer_appinfo(t.ruta(), 10), esperadas);
  // An app missing from a readable file gives an empty list too.
  EXPECT_TRUE(leer_appinfo(t.ruta(), 11).empty());
}

}  // namespace
}  // namespace zidivur::ubicaciones
