/*
 * Checks how the HUD's settings are read from hud.json, completed, set aside when damaged, written
 * back and changed from several threads. The tests on the AjustesHud fixture point XDG_DATA_HOME
 * at a temporary folder, so almacen_hud, escribir_hud_json and modificar_hud all work on the one
 * file there, and each read sees what was last put in it. The remaining tests work on values in
 * memory: the history of replaced looks, the named looks and the row of the recording badge.
 */
#include "hud/ajustes/ajustes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"

namespace zidivur::hud {
namespace {
namespace fs = std::filesystem;

class AjustesHud : public testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  // Takes its value from t, so it must stay declared after it.
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
  fs::path carpeta() const { return t.ruta() / "com.corvalen.zidivur"; }
  fs::path archivo() const { return carpeta() / "hud.json"; }
  // The folder does not exist in a fresh fixture, so it is made before the file is written.
  void poner(const std::string& texto) {
    fs::create_directories(carpeta());
    prueba::escribir(archivo(), texto);
  }
};

// Shortens each row to its id and switch, as in "fps+" or "hora-", so one comparison covers the
// rows, their order and their state.
std::vector<std::string> ids(const Hud& h) {
  std::vector<std::string> r;
  for (const auto& e : h.elementos)
    r.push_back(e.id + (e.activo ? "+" : "-"));
  return r;
}

TEST_F(AjustesHud, SinArchivoDaLosValoresPorDefectoConLasDiezFilas) {
  const auto a = almacen_hud();
  EXPECT_FALSE(a.activo);
  EXPECT_FALSE(a.siempre);
  EXPECT_FALSE(a.juegos);
  EXPECT_EQ(ids(a.hud), (std::vector<std::string>{"fps+", "cpu+", "ram+", "gpu+", "vram+", "hora-", "bateria-",
                                                  "portatil-", "placa-", "replay+"}));
  EXPECT_FALSE(fs::exists(archivo()));  // reading never creates it
}

TEST_F(AjustesHud, LoQueFaltaTomaLosValoresPorDefectoYLasFilasSeCompletan) {
  struct Caso {
    const char* texto;
    std::uint32_t tam;
    std::vector<std::string> filas;
  };
  // Once elementos is present, even empty, the default look's switches no longer count: the
  // missing rows are added switched off.
  const std::vector<std::string> todas_apagadas = {"fps-",     "cpu-",      "ram-",   "gpu-",   "vram-",
                                                   "hora-",    "bateria-",  "portatil-", "placa-", "replay-"};
  const auto por_defecto = ids(aspecto_por_defecto());
  // In the last case false is activo and the inner array fills elementos, posicion, margen_x and
  // margen_y in that order. It stops before tam, which stays at 16. The row ["cpu"] gives only an
  // id, so its switch takes the row's default, on. The unknown id xyz is kept in its place.
  const Caso casos[] = {
      {"{}", 16, por_defecto},
      {R"({"hud":{"tam":20}})", 20, por_defecto},
      {R"({"hud":{"elementos":[]}})", 16, todas_apagadas},
      // The stored rows keep their place and switch; the missing ones follow, off.
      {R"({"hud":{"elementos":[{"id":"cpu"},{"id":"fps","activo":false}]}})", 16,
       {"cpu+", "fps-", "ram-", "gpu-", "vram-", "hora-", "bateria-", "portatil-", "placa-", "replay-"}},
      // Records as arrays of their values in field order; what is missing at the end keeps its default.
      {R"([false,{"elementos":[["xyz",true,"X"]],"tam":9}])", 9,
       {"xyz+", "fps-", "cpu-", "ram-", "gpu-", "vram-", "hora-", "bateria-", "portatil-", "placa-", "replay-"}},
      {R"([false,[[["cpu"]],"abajo_der",-5,30]])", 16,
       {"cpu+", "fps-", "ram-", "gpu-", "vram-", "hora-", "bateria-", "portatil-", "placa-", "replay-"}},
  };
  for (const auto& c : casos) {
    poner(c.texto);
    const auto a = almacen_hud();
    EXPECT_EQ(a.hud.tam, c.tam) << c.texto;
    EXPECT_EQ(ids(a.hud), c.filas) << c.texto;
    // Incomplete is not damaged: the file must still be where it was.
    EXPECT_TRUE(fs::exists(archivo())) << c.texto;
  }
  poner(R"([false,[[["cpu"]],"abajo_der",-5,30]])");
  const auto a = almacen_hud();
  EXPECT_EQ(a.hud.posicion, "abajo_der");
  EXPECT_EQ(a.hud.margen_x, -5);
  EXPECT_EQ(a.hud.margen_y, 30);
  EXPECT_EQ(a.hud.elementos[0].color, "#ffffff");  // a row's own default, not the default look's
}

TEST_F(AjustesHud, UnArchivoDanadoSeApartaYSeUsanLosValoresPorDefecto) {
  // One bad value condemns the whole file, not just its own field. Even 1.0 is refused for tam,
  // which must be written as an integer. The array with "otro" carries eight values for the seven
  // fields of the record.
  const char* casos[] = {
      R"({"hud":{"fondo":300}})",
      R"({"hud":{"tam":-1}})",
      R"({"hud":{"tam":1.0}})",
      R"({"hud":{"opacidad_texto":256}})",
      R"({"guardados":[{"nombre":"x","hud":{}}]})",  // a Guardado without fecha
      R"({"activo":true,"activo":false})",
      R"({"hud":{"baterias":[{"id":"a","id":"b"}]}})",  // a repeated key at any depth
      R"([true,{},null,false,"",[],[],"otro"])",  // more values than fields
      R"({"juegos":"steam:1"})",
      "{",
      "",
  };
  for (const char* texto : casos) {
    poner(texto);
    // A copy left by the previous case would hold on to this name, and the check below would then
    // read the wrong text.
    fs::remove(archivo().string() + ".dañado");
    testing::internal::CaptureStderr();
    const auto a = almacen_hud();
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, (Ajustes{})) << texto;
    EXPECT_FALSE(fs::exists(archivo())) << texto;
    EXPECT_EQ(prueba::leer(archivo().string() + ".dañado"), texto);
    // rfind with position 0 only tests the start of the line, so the reason after the colon is
    // left open.
    EXPECT_EQ(err.rfind("[datos] " + archivo().string() + " dañado: ", 0), 0u) << err;
  }
}

TEST_F(AjustesHud, UnArchivoDemasiadoHondoOGrandeSeAparta) {
  // The first text nests 74 levels: four down to the row, then 70 arrays. The second passes the
  // limit by 15 bytes, since the string alone already fills it and the key and punctuation come on
  // top.
  const std::string casos[] = {
      R"({"hud":{"elementos":[{"datos":)" + std::string(70, '[') + std::string(70, ']') + "}]}}",
      "{\"pantalla\":\"" + std::string(limite_hud_json, 'a') + "\"}",
  };
  for (const auto& texto : casos) {
    poner(texto);
    testing::internal::CaptureStderr();
    EXPECT_EQ(almacen_hud(), Ajustes{});
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(archivo()));
    fs::remove(archivo().string() + ".dañado");
  }
}

TEST_F(AjustesHud, SeEscribeElTextoExactoConTodasLasClaves) {
  Ajustes a;
  // A single row on purpose: writing does not add the missing ones, only reading does. The quote
  // must come out escaped and the ñ as it is.
  a.hud.elementos = {{"fps", true, "F\"ñ", "#2ee6a0", {"fps"}}};
  a.hud.baterias = {{"upower:1", "Ratón\t1", true}};
  a.juegos = std::vector<std::string>{"steam:570"};
  a.guardados = {{"uno", aspecto_por_defecto(), 7}};
  // With no rows left, this look also shows that an empty list is written as [] on one line.
  a.guardados[0].hud.elementos.clear();
  ASSERT_TRUE(escribir_hud_json(a));
  // The indentation belongs to the expected text, at the depth a look has inside guardados.
  const std::string hud_vacio = R"({
        "elementos": [],
        "posicion": "arriba_izq",
        "margen_x": 12,
        "margen_y": 12,
        "horizontal": false,
        "tam": 16,
        "fuente": "DejaVu Sans",
        "negrita": true,
        "color_valor": "#ffffff",
        "color_fondo": "#07080f",
        "fondo": 55,
        "sombra": true,
        "intervalo_ms": 1000,
        "ocultar_sin_datos": false,
        "baterias": [],
        "radio": -1,
        "opacidad_texto": 100
      })";
  EXPECT_EQ(prueba::leer(archivo()), R"({
  "activo": false,
  "hud": {
    "elementos": [
      {
        "id": "fps",
        "activo": true,
        "etiqueta": "F\"ñ",
        "color": "#2ee6a0",
        "datos": [
          "fps"
        ]
      }
    ],
    "posicion": "arriba_izq",
    "margen_x": 12,
    "margen_y": 12,
    "horizontal": false,
    "tam": 16,
    "fuente": "DejaVu Sans",
    "negrita": true,
    "color_valor": "#ffffff",
    "color_fondo": "#07080f",
    "fondo": 55,
    "sombra": true,
    "intervalo_ms": 1000,
    "ocultar_sin_datos": false,
    "baterias": [
      {
        "id": "upower:1",
        "nombre": "Ratón\t1",
        "activo": true
      }
    ],
    "radio": -1,
    "opacidad_texto": 100
  },
  "juegos": [
    "steam:570"
  ],
  "siempre": false,
  "pantalla": "",
  "guardados": [
    {
      "nombre": "uno",
      "hud": )" + hud_vacio + R"(,
      "fecha": 7
    }
  ],
  "anteriores": []
})");
  // Absent games are written as null; keys the record does not know are gone after a write.
  poner(R"({"juegos":null,"otra":1})");
  auto b = almacen_hud();
  EXPECT_FALSE(b.juegos);
  ASSERT_TRUE(escribir_hud_json(b));
  const auto texto = prueba::leer(archivo());
  EXPECT_NE(texto.find("\n  \"juegos\": null,\n"), std::string::npos);
  EXPECT_EQ(texto.find("otra"), std::string::npos);
  // What was written must read back as the same settings.
  EXPECT_EQ(leer_hud(texto), b);
}

TEST(HistorialHud, ElAspectoReemplazadoPasaAlFrenteDeLosAnteriores) {
  const auto def = aspecto_por_defecto();
  auto s = def;
  s.tam = 20;
  auto n = def;
  n.tam = 30;
  struct Caso {
    const char* que;
    std::vector<std::uint32_t> antes;  // the tam of each earlier look
    Hud s, n;
    std::vector<std::uint32_t> despues;
  };
  // Looks that differ only in tam, so that number is enough to tell them apart afterwards.
  auto con_tam = [&](std::uint32_t t) {
    auto h = def;
    h.tam = t;
    return h;
  };
  std::vector<std::uint32_t> veinte(20);
  for (std::uint32_t i = 0; i < 20; ++i)
    veinte[i] = 100 + i;
  // The history holds twenty looks. From 100 to 119, adding 20 at the front leaves 20, 100 to 118,
  // and 119 drops off the end as the oldest.
  std::vector<std::uint32_t> veinte_tras(veinte.begin(), veinte.end() - 1);
  veinte_tras.insert(veinte_tras.begin(), 20);
  // s is the look being replaced and n the one taking its place. Nothing is noted when both are
  // equal or when s is the default look.
  const Caso casos[] = {
      {"el mismo aspecto no se anota", {40}, s, s, {40}},
      {"el aspecto por defecto no se anota", {40}, def, n, {40}},
      {"se anota al frente", {40}, s, n, {20, 40}},
      {"uno igual ya anotado pasa al frente", {40, 20, 50}, s, n, {20, 40, 50}},
      {"el vigésimo primero echa al más viejo", veinte, s, n, veinte_tras},
  };
  for (const auto& c : casos) {
    Ajustes a;
    for (auto t : c.antes)
      a.anteriores.push_back({"", con_tam(t), 1});
    // The earlier entries carry date 1, so 99 can only come from this call.
    registrar_anterior(a, c.s, c.n, 99);
    std::vector<std::uint32_t> tams;
    for (const auto& g : a.anteriores)
      tams.push_back(g.hud.tam);
    EXPECT_EQ(tams, c.despues) << c.que;
    // Where nothing was noted, the front entry is still an old one with its own date. A look moved
    // to the front does get the new date.
    if (c.despues != c.antes) {
      EXPECT_EQ(a.anteriores[0].fecha, 99u) << c.que;
      EXPECT_EQ(a.anteriores[0].nombre, "") << c.que;
    }
  }
}

TEST(HistorialHud, LosNombresSeRecortanYSoloSeReemplazaElMismoNombreExacto) {
  Ajustes a;
  auto h = aspecto_por_defecto();
  guardar_con_nombre(a, "Mi HUD", h, 1);
  guardar_con_nombre(a, "mi hud", h, 2);
  h.tam = 30;
  // Trimmed, this is exactly the first name, so it replaces that entry in its place instead of
  // adding a third.
  guardar_con_nombre(a, "  Mi HUD \t", h, 3);
  ASSERT_EQ(a.guardados.size(), 2u);
  EXPECT_EQ(a.guardados[0].nombre, "Mi HUD");
  EXPECT_EQ(a.guardados[0].hud.tam, 30u);
  EXPECT_EQ(a.guardados[1].nombre, "mi hud");
  // Forty characters, not bytes.
  EXPECT_EQ(nombre_guardado(std::string(45, 'n') + " "), std::string(40, 'n'));
  std::string enes;
  for (int i = 0; i < 45; ++i)
    enes += "ñ";
  // Each ñ takes two bytes in UTF-8, so a cut at forty bytes would leave only twenty of them.
  EXPECT_EQ(texto::longitud(nombre_guardado(enes)), 40u);
  // By position: "guardados" only for that exact text; a position past the end changes nothing.
  a.anteriores = {{"", h, 5}};
  // The capital letter makes this a different text, so the call goes to anteriores. The new name
  // is trimmed here too.
  renombrar_guardado(a, "Guardados", 0, "  viejo ");
  EXPECT_EQ(a.anteriores[0].nombre, "viejo");
  renombrar_guardado(a, "guardados", 7, "x");
  // With two entries, 2 is the first position past the end.
  borrar_guardado(a, "guardados", 2);
  EXPECT_EQ(a.guardados.size(), 2u);
  borrar_guardado(a, "guardados", 0);
  ASSERT_EQ(a.guardados.size(), 1u);
  EXPECT_EQ(a.guardados[0].nombre, "mi hud");
}

TEST(InsigniaGrabacion, EsLaFilaReplayDelAspectoOUnaNuevaApagada) {
  auto con_id = [](const char* id) {
    Elemento e;
    e.id = id;
    return e;
  };
  std::vector<Elemento> filas = {con_id("fps"), {"replay", true, "R", "#010203", {"clip"}}, con_id("replay")};
  // With two rows of the same id the first one counts, exactly as it is stored.
  EXPECT_EQ(insignia_grabacion(filas), filas[1]);
  const auto nueva = insignia_grabacion({con_id("fps")});
  EXPECT_EQ(nueva, (Elemento{"replay", false, "REC", "#ff3b3b", {"grabando", "libre", "clip"}}));
}

// Each change has to read, modify and write as one step. If two threads started from the same
// contents, the later write would drop the other's entry.
TEST_F(AjustesHud, LasEscriturasEnParaleloNoSePierden) {
  std::vector<std::thread> hilos;
  for (int h = 0; h < 6; ++h)
    hilos.emplace_back([h] {
      for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(modificar_hud([&](Ajustes& a) {
          // The thread and turn make each name unique, so no entry replaces another and 6 times 5
          // must give 30.
          guardar_con_nombre(a, std::to_string(h) + "-" + std::to_string(i), aspecto_por_defecto(), 0);
        }));
    });
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(almacen_hud().guardados.size(), 30u);
}

// As root every file can be read: this case runs as nobody too (hud_sin_permiso).
TEST_F(AjustesHud, UnArchivoIlegibleSeApartaYNoSePierdeAlGuardar) {
  // Root ignores the permission bits, so mode 0 would not make the file unreadable.
  if (::geteuid() == 0)
    GTEST_SKIP() << "como root todo archivo se puede leer";
  reloj::RelojFalso falso;
  fs::create_directories(carpeta());
  // An older quarantined copy is never replaced.
  prueba::escribir(archivo().string() + ".dañado", "la vieja");
  Ajustes con_nombre;
  guardar_con_nombre(con_nombre, "mío", aspecto_por_defecto(), 5);
  // Kept to compare at the end with the file that was set aside.
  const auto texto = texto_hud(con_nombre);
  poner(texto);
  ::chmod(archivo().c_str(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(almacen_hud(), Ajustes{});
  testing::internal::GetCapturedStderr();
  // The unreadable file has been moved away by the read above, so this change starts from the
  // defaults and writes a new hud.json without touching the old contents.
  ASSERT_TRUE(modificar_hud([](Ajustes& a) { a.activo = true; }));
  EXPECT_TRUE(almacen_hud().activo);
  EXPECT_EQ(prueba::leer(archivo().string() + ".dañado"), "la vieja");
  // The plain name is taken by the older copy, so this one gets a number. It still has mode 0 and
  // must be made readable before its text can be compared.
  const auto apartado = carpeta() / "hud.json (2).dañado";
  ::chmod(apartado.c_str(), 0600);
  EXPECT_EQ(prueba::leer(apartado), texto);
}

}  // namespace
}  // namespace zidivur::hud
