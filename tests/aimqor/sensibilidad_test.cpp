// The eight games' sensitivity rules on their texts, the UTF-16 decoding, and the import over fixture files in
// a temporary home (a Steam root, a LOCALAPPDATA and a USERPROFILE of Windows games run through Proton).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include "../nucleo/temporal.h"
#include "aimqor/sensibilidad.h"

namespace zidivur::aimqor {
namespace {
namespace fs = std::filesystem;

// Writes a file with a chosen modification time, because the import picks between files by their
// dates and writing them in quick succession would not give a reliable order.
void poner(const fs::path& p, std::string_view bytes, std::int64_t fecha = 1'700'000'000) {
  fs::create_directories(p.parent_path());
  prueba::escribir(p, std::string(bytes));
  const ::utimbuf t{fecha, fecha};
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

// Writes the FF FE mark and then each unit with its low byte first, so ü (U+00FC) becomes FC 00.
// Units are not checked, which lets the tests pass half of a surrogate pair.
std::string utf16(std::u16string_view t) {
  std::string r = "\xFF\xFE";
  for (const char16_t c : t) {
    r += static_cast<char>(c & 0xFF);
    r += static_cast<char>(c >> 8);
  }
  return r;
}

TEST(Lectores, Reglas) {
  using L = std::function<std::optional<double>(std::string_view)>;
  // These four games have readers of their own; the others share general readers that are bound to
  // a key below. One signature lets a single table run them all.
  const L cs2 = leer_sens_cs2, fortnite = leer_sens_fortnite, finals = leer_sens_thefinals, cod = leer_sens_cod;
  const L rust = [](std::string_view t) { return valor_tras_prefijo(t, "input.sensitivity"); };
  const L apex = [](std::string_view t) { return valor_tras_prefijo(t, "mouse_sensitivity"); };
  const L valorant = [](std::string_view t) { return valor_ini(t, "EAresFloatSettingName::MouseSensitivity"); };
  const L marvel = [](std::string_view t) { return valor_json_marvel(t, "MouseHorizontalSensitivity"); };
  // The value sits two strings deep: UserControl is text holding JSON, and its "0" is again text
  // holding JSON, hence the doubled escapes.
  const std::string marvel_json =
      R"({"RemoteUserSetting":{"UserControl":"{\"0\":\"{\\\"MouseHorizontalSensitivity\\\":1.23456}\"}"}})";
  struct Caso {
    const char* que;
    L lector;
    std::string texto;
    std::optional<double> valor;
  };
  // Fortnite values up to 1 are taken as fractions and multiplied by 100 (0.05 gives 5, 1 gives
  // 100), while 3.5 stays. For cs2 the first matching line decides even if its value is unusable;
  // cod goes on to the next. In The Finals the key must end in a NUL and the number may start at
  // most 8 bytes after it: eight letters and then 7 is read, nine letters are too many. The
  // explicit lengths keep that NUL in the string.
  const std::vector<Caso> casos = {
      {"cs2", cs2, "\"convars\"\n{\n\t\"sensitivity\"\t\t\"1.25\"\r\n}", 1.25},
      {"cs2 mayúsculas", cs2, "\" SENSITIVITY \" \" 2 \"", 2.0},
      {"cs2 primera decide", cs2, "\"sensitivity\" \"x\"\n\"sensitivity\" \"2\"", std::nullopt},
      {"cs2 otra clave", cs2, "\"zoom_sensitivity_ratio\" \"1\"", std::nullopt},
      {"rust", rust, "input.sensitivity \"0.5\"", 0.5},
      {"rust tabulador", rust, "  input.sensitivity\t+1.5  ", 1.5},
      {"rust guion bajo", rust, "input.sensitivity_x \"3\"\ninput.sensitivity \"0.7\"", 0.7},
      {"rust sin número", rust, "input.sensitivity \"abc\"", std::nullopt},
      {"apex", apex, "mouse_sensitivity \"2.5e0\"", 2.5},
      {"valorant", valorant, "[S]\neareSFloatSettingName::mousesensitivity = 0.35\r\n", 0.35},
      {"valorant vacío", valorant, "EAresFloatSettingName::MouseSensitivity=\nEAresFloatSettingName::MouseSensitivity=0.4", 0.4},
      {"fortnite pequeño", fortnite, "MouseXSensitivity=0.05", 5.0},
      {"fortnite uno", fortnite, "MouseXSensitivity=1", 100.0},
      {"fortnite grande", fortnite, "MouseXSensitivity=3.5", 3.5},
      {"fortnite minúsculas", fortnite, "mousexsensitivity = 0.1234567", 12.346},
      {"fortnite MouseX", fortnite, "MouseY=0.9\nMouseX=0.2", 20.0},
      {"marvel", marvel, marvel_json, 1.235},
      {"marvel sin cadena", marvel, R"({"RemoteUserSetting":{"UserControl":{}}})", std::nullopt},
      {"the finals", finals, std::string("xxGameplayOption.Controls.MouseSensitivity\0", 43) + "\x01\x02\x03" + "12.5\x00z", 12.5},
      {"the finals lejos", finals, std::string("GameplayOption.Controls.MouseSensitivity\0", 41) + "abcdefghi7", std::nullopt},
      {"the finals a 8", finals, std::string("GameplayOption.Controls.MouseSensitivity\0", 41) + "abcdefgh7", 7.0},
      {"the finals sin NUL", finals, "GameplayOption.Controls.MouseSensitivity 5", std::nullopt},
      {"cod seta", cod, "  seta MouseSensitivity \"4.50\"", 4.5},
      {"cod dos puntos", cod, "MouseSensitivity:0.0 = \"1.2\"", 1.2},
      {"cod arroba", cod, "MouseSensitivity@x \"7\"", 7.0},
      {"cod caja", cod, "mousesensitivity \"3\"\nMouseSensitivityX \"3\"", std::nullopt},
      {"cod sigue", cod, "MouseSensitivity \"x\"\nMouseSensitivity \"6\"", 6.0},
  };
  for (const auto& c : casos) {
    const auto v = c.lector(c.texto);
    // Fatal on purpose: the dereference below needs both sides to agree that there is a value.
    ASSERT_EQ(v.has_value(), c.valor.has_value()) << c.que;
    if (v)
      EXPECT_DOUBLE_EQ(*v, *c.valor) << c.que;
  }
}

TEST(Texto, Utf16YUtf8) {
  EXPECT_EQ(decodificar_texto(utf16(u"sens=1,5 ü")), "sens=1,5 ü");
  // The character is stored as the pair D83D DE00, which must come out as one character and not
  // two.
  EXPECT_EQ(decodificar_texto(utf16(u"a\U0001F600b")), "a\U0001F600b");
  // A lone surrogate of each kind becomes U+FFFD; a trailing odd byte is dropped.
  std::u16string sueltos = u"a";
  sueltos += char16_t(0xD800);
  sueltos += u"b";
  sueltos += char16_t(0xDC00);
  // The "x" added after encoding is the odd byte at the end.
  EXPECT_EQ(decodificar_texto(utf16(sueltos) + "x"), "a\uFFFDb\uFFFD");
  std::u16string al_final = u"z";
  al_final += char16_t(0xD83D);
  // A first half with no unit after it is replaced too, rather than read past the end.
  EXPECT_EQ(decodificar_texto(utf16(al_final)), "z\uFFFD");
  // Without a mark the bytes are read as UTF-8 and the bad one is replaced. The literal is split
  // because b is a hexadecimal digit and would join the escape.
  EXPECT_EQ(decodificar_texto("a\xFF" "b"), "a\uFFFDb");
  // A single FF is just half of the UTF-16 mark, so it is handled as a bad UTF-8 byte.
  EXPECT_EQ(decodificar_texto("\xFF"), "\uFFFD");
}

TEST(Texto, TopeDeLectura) {
  prueba::CarpetaTemporal t;
  // The limit itself is allowed. One byte more gives nothing at all instead of a shortened text,
  // just as an absent file does.
  poner(t / "a.cfg", std::string(tamano_maximo_ajustes, 'a'));
  poner(t / "b.cfg", std::string(tamano_maximo_ajustes + 1, 'a'));
  EXPECT_EQ(leer_texto_utf16(t / "a.cfg")->size(), tamano_maximo_ajustes);
  EXPECT_FALSE(leer_texto_utf16(t / "b.cfg"));
  EXPECT_FALSE(leer_texto_utf16(t / "falta.cfg"));
}

TEST(Cod, BusquedaDeArchivos) {
  prueba::CarpetaTemporal t;
  const fs::path p = t / "players";
  poner(p / "a.cfg", "x");
  poner(p / "B.CFG", "x");
  poner(p / "c.bin", "x");
  poner(p / "1" / "2" / "3" / "d.txt", "x");
  poner(p / "1" / "2" / "3" / "4" / "e.txt", "x");
  poner(p / "justo.cst", std::string(0xFFFFF, ' '));
  poner(p / "grande.cst", std::string(0x100000, ' '));
  // The depth of 3 reaches d.txt, three folders down, but not e.txt, four down. Extensions match
  // in either case, .bin is not among them, and a file must be smaller than 1 MiB: 0xFFFFF bytes
  // pass, 0x100000 do not.
  auto r = archivos_cod(p, 3);
  std::vector<std::string> nombres;
  for (const auto& f : r)
    nombres.push_back(f.filename().string());
  // Folders are listed in no fixed order, so the names are sorted first; capitals come before
  // small letters.
  std::ranges::sort(nombres);
  EXPECT_EQ(nombres, (std::vector<std::string>{"B.CFG", "a.cfg", "d.txt", "justo.cst"}));
}

TEST(Importar, UnoPorJuegoElMasNuevo) {
  prueba::CarpetaTemporal casa;
  const fs::path steam = casa / ".local/share/Steam";
  fs::create_directories(steam / "steamapps");
  const fs::path local = casa / "local", perfil = casa / "perfil";
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable la{"LOCALAPPDATA", local.string()};
  prueba::Variable up{"USERPROFILE", perfil.string()};
  const auto cfg = [&](const char* u) { return steam / "userdata" / u / "730/local/cfg/cs2_user_convars_0_slot0.vcfg"; };
  // Two accounts have a file for the same game; the second is 100 seconds newer, so its 2.2 is the
  // one imported.
  poner(cfg("1"), "\"sensitivity\" \"1.1\"", 1'700'000'100);
  poner(cfg("2"), "\"sensitivity\" \"2.2\"", 1'700'000'200);
  poner(local / "VALORANT/Saved/Config/x/Windows/RiotUserSettings.ini",
        utf16(u"EAresFloatSettingName::MouseSensitivity=0.3"), 1'700'000'050);
  // The newest file among those that count or not, but a sensitivity of 0 is discarded, so
  // Fortnite is absent from the result.
  poner(local / "FortniteGame/Saved/Config/WindowsClient/GameUserSettings.ini", "MouseXSensitivity=0", 1'700'000'300);
  // Horizontal 2 and vertical 2.0 are the same number, so no separate vertical value is kept and
  // the JSON leaves it out.
  poner(local / "Marvel/Saved/Saved/Config/1/MarvelUserSetting.json",
        R"({"RemoteUserSetting":{"UserControl":"{\"0\":\"{\\\"MouseHorizontalSensitivity\\\":2,\\\"MouseVerticalSensitivity\\\":2.0}\"}"}})",
        1'700'000'010);
  // Apex: the newer file holds 1000 (dropped), so the older one counts.
  poner(perfil / "Saved Games/Respawn/Apex/local/settings.cfg", "mouse_sensitivity \"1000\"", 1'700'000'400);
  poner(perfil / "Saved Games/Respawn/Apex/profile/profile.cfg", "mouse_sensitivity \"1.8\"", 1'700'000'020);
  poner(perfil / "OneDrive/Documents/Call of Duty Modern/players/p/ajustes.txt", "seta MouseSensitivity \"5\"", 1'700'000'030);
  const auto r = importar_sensibilidades();
  std::vector<std::string> orden;
  for (const auto& s : r)
    orden.push_back(s.juego);
  // The games come newest first by file date: the offsets are 200, 50, 30, 20 and 10 seconds.
  EXPECT_EQ(orden, (std::vector<std::string>{"cs2", "valorant", "cod", "apex", "marvelrivals"}));
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[0], (Sensibilidad{"cs2", 2.2, std::nullopt, 1'700'000'200}));
  EXPECT_DOUBLE_EQ(r[1].sens, 0.3);
  EXPECT_DOUBLE_EQ(r[3].sens, 1.8);
  EXPECT_EQ(r[4].sens_v, std::nullopt);
  EXPECT_EQ(json::compacto(a_json(r[4])), R"({"juego":"marvelrivals","sens":2.0,"fecha":1700000010})");

  // Equal times: the user listed first wins.
  poner(cfg("1"), "\"sensitivity\" \"1.1\"", 1'700'000'200);
  // Which account is listed first depends on the file system, so the test asks for the order
  // instead of assuming it.
  const auto primero = listar_usuarios_steam(steam / "userdata").front().filename().string();
  EXPECT_DOUBLE_EQ(importar_sensibilidades()[0].sens, primero == "1" ? 1.1 : 2.2);
}

TEST(Importar, NadaSinVariablesNiSteam) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  // An empty optional removes the variable, so the values of the machine running the test cannot
  // leak in; the home is an empty folder, without Steam.
  prueba::Variable la{"LOCALAPPDATA", std::nullopt};
  prueba::Variable up{"USERPROFILE", std::nullopt};
  EXPECT_TRUE(importar_sensibilidades().empty());
}

}  // namespace
}  // namespace zidivur::aimqor
