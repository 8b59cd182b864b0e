// The chat settings: the file's accepted forms, the moved-aside damaged file, the commands and their events,
// and a file that always matches the cache when changes race.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "chat/ajustes.h"
#include "chat/comandos.h"

namespace zidivur::chat {
namespace {
namespace fs = std::filesystem;

// Collects the events a test causes. The emitter holds a pointer to this object, so the destructor
// puts an empty one in its place before the list goes away. The mutex guards the list when events
// arrive from several threads.
struct Eventos {
  std::mutex m;
  std::vector<std::pair<std::string, json::Valor>> lista;
  Eventos() {
    fijar_emisor([this](std::string_view n, const json::Valor& d) {
      std::lock_guard l(m);
      lista.emplace_back(std::string(n), d);
    });
  }
  ~Eventos() { fijar_emisor({}); }
  // Returns copies in order of arrival, so the result stays valid while later events are still
  // being added.
  std::vector<json::Valor> de(std::string_view nombre) {
    std::lock_guard l(m);
    std::vector<json::Valor> r;
    for (auto& [n, d] : lista)
      if (n == nombre)
        r.push_back(d);
    return r;
  }
};

// A data folder for one test. The members build on each other in order: the temporary folder, then
// the variable that points into it, then the paths. The settings cache outlives a test, so it is
// forgotten at both ends; otherwise one test would read the record of the one before.
struct Datos {
  prueba::CarpetaTemporal casa;
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path carpeta = casa / "datos" / "com.corvalen.zidivur";
  fs::path archivo = carpeta / "chat.json";
  Datos() {
    olvidar_ajustes_chat();
    fs::create_directories(carpeta);
  }
  ~Datos() { olvidar_ajustes_chat(); }
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file before anything reads it.
  void escribir(const std::string& t) { std::ofstream(archivo, std::ios::binary) << t; }
};

// Compared as text, so the order of the fields counts as well as their values.
const std::string defectos_compactos =
    R"({"silenciados":[],"teamspeak":true,"mantener_al_cerrar":true,"abrir_al_iniciar":false,"acoplado":true})";

TEST(AjustesChat, LeeLasFormasDelArchivoYApartaLasDanadas) {
  struct Caso {
    std::optional<std::string> archivo;
    std::string esperado;  // compact record
    bool danado;
  };
  // A list fills the fields by position and the missing ones at the end keep their defaults:
  // [["a"]] sets just silenciados, while a sixth value is damage. An object may carry unknown
  // keys, but a repeated key or a number in place of a boolean discards the whole record, not just
  // that field.
  const Caso casos[] = {
      {std::nullopt, defectos_compactos, false},
      {R"({"acoplado": false, "otra": 3})",
       R"({"silenciados":[],"teamspeak":true,"mantener_al_cerrar":true,"abrir_al_iniciar":false,"acoplado":false})", false},
      {R"( [["a"]] )",
       R"({"silenciados":["a"],"teamspeak":true,"mantener_al_cerrar":true,"abrir_al_iniciar":false,"acoplado":true})", false},
      {R"([["x"], false, false, true, false])",
       R"({"silenciados":["x"],"teamspeak":false,"mantener_al_cerrar":false,"abrir_al_iniciar":true,"acoplado":false})", false},
      {R"({"teamspeak": true, "teamspeak": false})", defectos_compactos, true},
      {R"(["a"])", defectos_compactos, true},  // the first value is the list itself
      {R"({"acoplado": 1})", defectos_compactos, true},
      {R"({"acoplado": false} x)", defectos_compactos, true},
      {R"([[], true, true, false, true, 6])", defectos_compactos, true},
      {"[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]", defectos_compactos, true},
  };
  for (const auto& c : casos) {
    // Built anew for each case: an empty folder and no cached record from the previous case.
    Datos d;
    if (c.archivo)
      d.escribir(*c.archivo);
    EXPECT_EQ(json::compacto(json::Valor(leer_ajustes_chat())), c.esperado) << c.archivo.value_or("(none)");
    EXPECT_EQ(fs::exists(d.carpeta / "chat.json.dañado"), c.danado) << c.archivo.value_or("(none)");
    // A good file stays, a damaged one has left its old name, and an absent one stays absent.
    EXPECT_EQ(fs::exists(d.archivo), c.archivo && !c.danado) << "reading never creates nor rewrites the file";
  }
}

TEST(AjustesChat, ElEstadoSinArchivoDaLosDefectosYNoCreaNada) {
  Datos d;
  registrar_comandos();
  auto r = prueba::invocar("chat_estado");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), R"({"ajustes":)" + defectos_compactos + R"(,"cargados":[]})");
  EXPECT_FALSE(fs::exists(d.archivo));
}

TEST(AjustesChat, SilenciarQuitaRepetidosYCadaCambioSeAnunciaEntero) {
  Datos d;
  Eventos ev;
  registrar_comandos();
  const json::Valor si = {{"servicio", "discord"}, {"silencio", true}};
  ASSERT_TRUE(prueba::invocar("chat_silenciar", {{"servicio", "steam"}, {"silencio", true}}));
  ASSERT_TRUE(prueba::invocar("chat_silenciar", si));
  // Muting twice leaves one entry in the list but is announced again, hence four events for four
  // calls and two names at most.
  ASSERT_TRUE(prueba::invocar("chat_silenciar", si));
  EXPECT_EQ(leer_ajustes_chat().silenciados, (std::vector<std::string>{"steam", "discord"}));
  ASSERT_TRUE(prueba::invocar("chat_silenciar", {{"servicio", "discord"}, {"silencio", false}}));
  EXPECT_EQ(leer_ajustes_chat().silenciados, (std::vector<std::string>{"steam"}));
  const auto anuncios = ev.de("chat_ajustes");
  ASSERT_EQ(anuncios.size(), 4u);
  EXPECT_EQ(json::compacto(anuncios.back()),
            R"({"silenciados":["steam"],"teamspeak":true,"mantener_al_cerrar":true,"abrir_al_iniciar":false,"acoplado":true})");
  EXPECT_EQ(prueba::leer(d.archivo), json::bonito(anuncios.back()));
  // These 20 characters pin the two-space indentation and the field that comes first.
  EXPECT_EQ(prueba::leer(d.archivo).substr(0, 20), "{\n  \"silenciados\": [");
}

// Changes that race each other from several threads (the GUI commands, the docking switch's worker) all
// land, and the file ends holding exactly the cached record.
TEST(AjustesChat, CambiosSimultaneosNoSePierdenYElArchivoCoincideConLaCache) {
  Datos d;
  Eventos ev;
  constexpr int hilos = 8;
  std::vector<std::thread> t;
  for (int i = 0; i < hilos; ++i)
    t.emplace_back([i] {
      // Each name is unique, from 0-0 to 7-4, so a lost change shows as fewer than 8 * 5 = 40
      // entries.
      for (int k = 0; k < 5; ++k)
        modificar_ajustes_chat([&](AjustesChat& a) { a.silenciados.push_back(std::to_string(i) + "-" + std::to_string(k)); });
    });
  for (auto& h : t)
    h.join();
  const auto en_cache = leer_ajustes_chat();
  EXPECT_EQ(en_cache.silenciados.size(), std::size_t{hilos * 5});
  // An older record written after a newer one would leave the file different from the cache.
  EXPECT_EQ(prueba::leer(d.archivo), json::bonito(json::Valor(en_cache)));
}

TEST(AjustesChat, CambiarSoloTocaTeamSpeakCuandoSuInterruptorCambia) {
  Datos d;
  Eventos ev;
  registrar_comandos();
  // TeamSpeak keeps its default of true while the other two values differ from theirs, so a change
  // is stored without a TeamSpeak event.
  const json::Valor igual = {{"mantenerAlCerrar", false}, {"abrirAlIniciar", true}, {"teamspeak", true}};
  auto r = prueba::invocar("chat_cambiar", igual);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor(nullptr));
  EXPECT_TRUE(ev.de("teamspeak").empty());
  const auto a = leer_ajustes_chat();
  EXPECT_FALSE(a.mantener_al_cerrar);
  EXPECT_TRUE(a.abrir_al_iniciar);

  ASSERT_TRUE(prueba::invocar("chat_cambiar", {{"mantenerAlCerrar", false}, {"abrirAlIniciar", true}, {"teamspeak", false}}));
  const auto ts = ev.de("teamspeak");
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(ts[0]["estado"], "desactivado");
  // Once switched off, the microphone command is refused with a message and the state stays at its
  // empty values.
  auto micro = prueba::invocar("ts_micro", {{"silenciado", true}});
  ASSERT_FALSE(micro);
  EXPECT_EQ(micro.error(), "TeamSpeak no está conectado");
  EXPECT_EQ(json::compacto(*prueba::invocar("ts_estado")),
            R"({"estado":"desactivado","micro_silenciado":false,"cascos_silenciados":false,"servidor":"","canal":"","usuarios":[],"mensajes":[]})");
}

}  // namespace
}  // namespace zidivur::chat
