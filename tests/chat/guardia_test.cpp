// The service views' navigation guard and the logout's record match.
#include <gtest/gtest.h>

#include "chat/ventanas.h"

namespace zidivur::chat {
namespace {

TEST(GuardiaChat, UnServicioVaPorLaWebPeroNuncaAlProgramaNiALaMaquina) {
  struct Caso {
    std::string_view url;
    bool externa;
  };
  const Caso casos[] = {
      {"https://discord.com/channels/@me", true},
      {"https://steamcommunity.com/chat", true},
      {"about:blank", true},
      {"data:text/html,hola", true},
      {"https://127.0.0.1.example.com/", true},
      {"http://localhost/", false},
      {"http://LocalHost:8080/x", false},
      {"http://localhost./", false},
      {"http://algo.localhost/", false},
      {"http://127.0.0.1:1420/", false},
      {"http://127.5.6.7/", false},
      {"http://127.1/", false},
      {"http://2130706433/", false},
      {"http://0x7f000001/", false},
      {"http://0177.0.0.1/", false},
      {"http://0.0.0.0:9000/", false},
      {"http://user:pw@127.0.0.1/", false},
      {"http://[::1]/", false},
      {"http://[::]/", false},
      {"http://[::ffff:127.0.0.1]/", false},
      {"http://[0:0:0:0:0:0:0:1]:80/", false},
      {"zidivur://localhost/index.html", false},
      {"ZIDIVUR://localhost/", false},
      {"imagenes://localhost/portada.png", false},
      {"steamcache://localhost/x", false},
      {"clips://localhost/a.mp4", false},
      {"file:///etc/passwd", false},
      {"tauri://localhost", false},
      {"ipc://localhost", false},
      {"asset://localhost/x", false},
      {"sin esquema", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(es_url_externa(c.url), c.externa) << c.url;
}

TEST(GuardiaChat, LosDatosDeUnServicioSonLosDeSusAnfitrionesYSusDominios) {
  const auto steam = origenes_servicio("steam");
  ASSERT_EQ(steam.size(), 5u);
  EXPECT_EQ(steam.front(), "https://steamcommunity.com");
  EXPECT_EQ(origenes_servicio("discord").size(), 2u);
  // TeamSpeak has no web origins, which fits the logout refusing it as an unknown service.
  EXPECT_TRUE(origenes_servicio("teamspeak").empty());
  const std::vector<std::string> hosts = {"steamcommunity.com", "store.steampowered.com", "login.steampowered.com"};
  struct Caso {
    std::string_view nombre;
    bool coincide;
  };
  // Leading dots and letter case do not count. A stored name matches a host that equals it or lies
  // under it at a dot: steampowered.com covers store.steampowered.com, but evilsteampowered.com
  // does not. A bare com matches nothing, although the hosts end in it.
  const Caso casos[] = {
      {"steamcommunity.com", true},  {"steampowered.com", true},   {"..SteamPowered.COM", true},
      {"login.steampowered.com", true}, {"discord.com", false},    {"localhost", false},
      {"com", false},                {"evilsteampowered.com", false}, {"", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(dato_web_coincide(c.nombre, hosts), c.coincide) << c.nombre;
}

}  // namespace
}  // namespace zidivur::chat
