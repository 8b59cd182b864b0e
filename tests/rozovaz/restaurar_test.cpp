/*
 * These tests pin down which destinations a restore may write to and what is left on disk once an
 * archive has been applied. Casa builds a throwaway home and points the environment into it, and
 * its tests put paths through comprobar_destino_restauracion, where an empty optional means
 * accepted and a string is the refusal. Aplicar extends that fixture and runs aplicar_copia on
 * hand-made zips, so that entry names and part numbers can be as odd as a case needs. There too an
 * empty result means success. The checks then read the disk to see which files landed, stayed as
 * they were or never appeared.
 */
#include "rozovaz/restaurar_aplicar.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "../ubicaciones/arbol.h"
#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/seguro.h"
#include "zip_a_mano.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using prueba::Variable;

// Built with the same translation and template calls as a message shown to the user, so the
// comparison does not depend on the language tr returns.
std::string rechazo_ruta(const std::string& r) {
  return texto::rellenar_plantilla(
      tr("Esta copia quiere tocar {ruta}, que no es una carpeta de partidas: no se restaura por seguridad."),
      {{"ruta", r}});
}

// A home with one game's saves, its Wine prefix and the application's folders.
class Casa : public testing::Test {
 protected:
  void SetUp() override {
    // The members are constructed before SetUp runs, so HOME and the XDG variables already point
    // into the temporary tree when the settings are forgotten.
    ubicaciones::olvidar_ajustes_copias();
    fs::create_directories(casa);
  }
  void TearDown() override {
    // Repeated here because a test that ends early, for example through an exception, would skip
    // its own call and leave the injected faults active for the next test.
    disco::quitar_decorador();
    ubicaciones::olvidar_ajustes_copias();
  }
  // Keep this member first: members are initialised in declaration order, and the paths and
  // variables below are computed from it.
  CarpetaTemporal t;
  fs::path casa = t / "casa";
  fs::path partidas = casa / ".local/share/Juego";
  fs::path usuarios = t / "pfx/drive_c/users";
  Variable home{"HOME", casa.string()};
  Variable xdg_datos{"XDG_DATA_HOME", (t / "datos").string()};
  Variable xdg_config{"XDG_CONFIG_HOME", (casa / ".config").string()};
  // The Windows folders get no value, so the results do not hinge on the environment of the
  // machine that runs the tests.
  Variable perfil{"USERPROFILE", std::nullopt};
  Variable appdata{"APPDATA", std::nullopt};
  Variable raiz_sistema{"SystemRoot", std::nullopt};
  // Two roots are folders and the third is a single file. A destination may be a root itself or
  // lie beneath one: both partidas and partidas/Saves/slot1.sav pass.
  ubicaciones::DestinosDelJuego juego{{partidas.string(), usuarios.string(), casa.string() + "/.config/Juego.ini"}};
};

TEST_F(Casa, SoloSeAceptanDestinosDelJuegoYNuncaLaCasaNiLoQueLaArranca) {
  const fs::path copias = ubicaciones::carpeta_por_defecto();
  // A textual prefix is not enough: partidas + "/../../.bashrc" starts with an accepted root but
  // is refused, while a harmless "/./Saves" passes. The registry keys accepted here are not among
  // the roots in juego, so they are judged by their own shape: a named key below HKCU\Software
  // passes, even with trailing backslashes, but a blank name, the Microsoft branch and the
  // lower-case spelling do not.
  const struct {
    std::string destino;
    bool aceptado;
  } casos[] = {
      {partidas.string(), true},
      {(partidas / "Saves/slot1.sav").string(), true},
      {partidas.string() + "/./Saves", true},
      {(usuarios / "steamuser/AppData/Roaming/Juego").string(), true},
      {casa.string() + "/.config/Juego.ini", true},
      {"HKCU\\Software\\Estudio\\Juego", true},
      {"relativo/Saves", false},
      {"/", false},
      {partidas.string() + "/../../.bashrc", false},
      {partidas.string() + "/C:/x", false},
      {casa.string(), false},
      {t.ruta().string(), false},
      {casa.string() + "/.bashrc", false},
      {casa.string() + "/.config/autostart/x.desktop", false},
      {casa.string() + "/.ssh/authorized_keys", false},
      {(copias / "Juego/x.zip").string(), false},
      {"/etc/profile.d/x.sh", false},
      {"/usr/local/bin/x", false},
      {"hkcu\\software\\Juego", false},
      {"HKCU\\Software\\Microsoft\\Windows", false},
      {"HKCU\\Software\\", false},
      {"HKCU\\Software\\ \\x", false},
      {"HKCU\\Software\\Estudio\\\\", true},
  };
  for (const auto& c : casos) {
    const auto r = ubicaciones::comprobar_destino_restauracion(c.destino, juego);
    EXPECT_EQ(!r.has_value(), c.aceptado) << c.destino << ": " << r.value_or("");
    // The exact text is compared only for paths; for a refused registry key the test just requires
    // that there is a refusal.
    if (r && !ubicaciones::es_clave_hkcu(c.destino)) {
      EXPECT_EQ(*r, rechazo_ruta(c.destino));
    }
  }
  // Even inside the game's own set, the application's copies and the home's secrets stay out.
  ubicaciones::DestinosDelJuego todo{{casa.string()}};
  // From here on the optional itself is the condition, so EXPECT_TRUE means refused and
  // EXPECT_FALSE means accepted.
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion(casa.string() + "/.ssh/id_ed25519", todo));
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion(casa.string() + "/.config/systemd/user/x.service", todo));
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion((copias / "Juego/Huecos/huecos.json").string(), todo));
  EXPECT_FALSE(ubicaciones::comprobar_destino_restauracion(casa.string() + "/Juego/partida.sav", todo));
  // A game folder that is a link into the user's keys is the keys.
  fs::create_directories(casa / ".ssh");
  fs::create_directories(casa / "Enlazado");
  fs::create_directory_symlink(casa / ".ssh", casa / "Enlazado/Partidas");
  // The written path never mentions .ssh, so only following the link reveals the real target. The
  // authorized_keys file does not exist, which means the check must also resolve paths whose last
  // piece is missing.
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion(casa.string() + "/Enlazado/Partidas/authorized_keys", todo));
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion(casa.string() + "/Enlazado/Partidas", todo));
}

// Even when a game's places hold the whole home, no restore writes into the user's keys, keyrings,
// passwords, browser profiles or shell start-up files.
TEST_F(Casa, LasClavesLosNavegadoresYElArranqueDelShellNoSeEscribenNuncaDentroDeLaCasa) {
  // XDG_DATA_HOME lies outside casa in this fixture, so it is added as a second root. That lets
  // the table try keyrings both under .local/share and under the configured data folder.
  const ubicaciones::DestinosDelJuego todo{{casa.string(), (t / "datos").string()}};
  // The accepted rows show that a hidden folder is no reason for refusal by itself: .config/Juego
  // passes where .config/chromium does not.
  const struct {
    std::string destino;
    bool aceptado;
  } casos[] = {
      {casa.string() + "/.juego/partida.sav", true},
      {(t / "datos/Juego/partida.sav").string(), true},
      {casa.string() + "/.config/Juego/ajustes.ini", true},
      {casa.string() + "/.gnupg/pubring.kbx", false},
      {casa.string() + "/.pki/nssdb/cert9.db", false},
      {casa.string() + "/.password-store/correo.gpg", false},
      {casa.string() + "/.local/share/keyrings/login.keyring", false},
      {(t / "datos/keyrings/login.keyring").string(), false},
      {casa.string() + "/.mozilla/firefox/perfil/logins.json", false},
      {casa.string() + "/.config/google-chrome/Default/Cookies", false},
      {casa.string() + "/.config/chromium/Default/Cookies", false},
      {casa.string() + "/.config/BraveSoftware/Brave-Browser/Default/Cookies", false},
      {casa.string() + "/.profile", false},
      {casa.string() + "/.bash_profile", false},
      {casa.string() + "/.zshrc", false},
      {casa.string() + "/.local/bin/juego", false},
      {casa.string() + "/.config/environment.d/juego.conf", false},
      {(t / "datos/com.corvalen.zidivur/aprendido.json").string(), false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(!ubicaciones::comprobar_destino_restauracion(c.destino, todo).has_value(), c.aceptado) << c.destino;
}

TEST_F(Casa, LasCarpetasDeWindowsDelEntornoSiguenProtegidas) {
  const auto u = casa / "Perfil";
  Variable perfil_puesto{"USERPROFILE", u.string()};
  ubicaciones::DestinosDelJuego todo{{casa.string()}};
  // The profile folder and AppData/LocalLow are refused as whole destinations, but a folder inside
  // them, such as Documents or LocalLow/Estudio, is accepted. None of these folders is created, so
  // the answer cannot depend on their existence.
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion(u.string(), todo));
  EXPECT_FALSE(ubicaciones::comprobar_destino_restauracion((u / "Documents").string(), todo));
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion((u / "AppData/LocalLow").string(), todo));
  EXPECT_FALSE(ubicaciones::comprobar_destino_restauracion((u / "AppData/LocalLow/Estudio").string(), todo));
  Variable appdata_puesto{"APPDATA", (u / "AppData/Roaming").string()};
  EXPECT_TRUE(ubicaciones::comprobar_destino_restauracion((u / "AppData/Roaming/Microsoft/Windows").string(), todo));
}

TEST(Seguro, ProgramasClavesLargas) {
  // The extension is matched without regard to case, as x.Lnk and b.DLL show.
  for (const auto* p : {"/a/game.exe", "/a/x.Lnk", "/a/b.DLL", "/a/c.appref-ms"})
    EXPECT_TRUE(ubicaciones::es_programa_o_script(p)) << p;
  // Only a real final extension counts: ".exe" alone is a hidden file's name, and "x." has nothing
  // after the dot.
  for (const auto* p : {"/a/x.txt", "/a/x.tar.gz", "/a/sin", "/a/.exe", "/a/x."})
    EXPECT_FALSE(ubicaciones::es_programa_o_script(p)) << p;
  // Parts name keys with the short HKCU root while .reg text uses the long one, so both must
  // reduce to one form. A key already in the long form comes back unchanged.
  EXPECT_EQ(ubicaciones::normalizar_clave_registro("HKCU\\Software\\J"), "HKEY_CURRENT_USER\\Software\\J");
  EXPECT_EQ(ubicaciones::normalizar_clave_registro("HKEY_CURRENT_USER\\Software\\J"), "HKEY_CURRENT_USER\\Software\\J");
}

// ---- Putting an archive in place ----------------------------------------------------------------------

Indice indice_de(std::vector<Parte> partes) {
  // Only the parts vary between tests. A part's position in the vector is the number its entries
  // carry, so "partes/1/..." belongs to partes[1].
  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.partes = std::move(partes);
  i.omitidos = 0;
  return i;
}

// A Wine that records each run ("args|WINEPREFIX") and keeps a copy of every imported file.
fs::path wine_que_anota(const fs::path& carpeta) {
  const auto wine = carpeta / "wine";
  // The script turns the third argument back into a host path before copying the file, so
  // "Z:\tmp\x.reg" is read as "/tmp/x.reg". Both outputs are appended to, so whatever earlier runs
  // wrote stays until a test deletes it.
  prueba::escribir(wine, "#!/bin/sh\n"
                         "printf '%s|' \"$@\" >> '" + (carpeta / "notas.txt").string() + "'\n"
                         "echo \"$WINEPREFIX\" >> '" + (carpeta / "notas.txt").string() + "'\n"
                         "if [ \"$2\" = import ]; then f=$(printf '%s' \"$3\" | sed 's/^Z://; s#\\\\#/#g'); "
                         "cat \"$f\" >> '" + (carpeta / "importado.reg").string() + "'; fi\n");
  // Without the execute permission the script could not be started as a program.
  fs::permissions(wine, fs::perms::owner_all);
  return wine;
}

class Aplicar : public Casa {
 protected:
  OpcionesAplicar opciones() {
    OpcionesAplicar o;
    // Copied at the time of the call, so a test that adds roots to juego must do so before calling
    // opciones().
    o.destinos = juego;
    o.registro = Registro{wine_que_anota(t.ruta()), t / "pfx", std::chrono::seconds(30)};
    o.hilos = 3;
    return o;
  }
  fs::path zip = t / "copia.zip";
};

TEST_F(Aplicar, TablaDeArchivosHechosAMano) {
  const auto copias = fs::path(ubicaciones::carpeta_por_defecto());
  const auto docs = copias.parent_path().parent_path();  // the documents folder that holds the copies
  // The default copies folder ends in "Corvalen ZidiVur/Copias", so with docs as a root the entry
  // "partes/0/Corvalen ZidiVur/Copias/Juego/backup.zip" would land on copias/Juego/backup.zip.
  // Being inside one of the game's roots must not be enough to let it through.
  juego.raices.push_back(docs.string());  // a game that keeps its saves right in the documents folder
  const std::string raras(tr("La copia está dañada o modificada (tiene rutas raras): no se restaura."));
  const std::string ajena(tr("La copia del registro toca claves que no son de este juego: no se restaura"));
  const std::string fuera = (casa / ".config/autostart").string();
  // The two flags mark a folder and a registry key; with both false the part is a single file.
  const Parte carpeta{partidas.string(), true, false};
  const Parte archivo{(casa / ".config/Juego.ini").string(), false, false};
  const Parte clave{"HKCU\\Software\\Estudio\\Juego", false, true};
  // The last line deletes a subkey. It is acceptable because that subkey sits below the game's own
  // key.
  const std::string reg_bueno = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Estudio\\Juego]\r\n"
                                "\"a\"=dword:1\r\n[-HKEY_CURRENT_USER\\Software\\Estudio\\Juego\\Viejo]\r\n";
  // UTF-16 little-endian with its byte order mark: "W" becomes the bytes 57 00. Padding with a
  // zero byte is enough because the text is plain ASCII.
  std::string reg_utf16 = "\xFF\xFE";
  for (char c : reg_bueno)
    reg_utf16 += std::string{c, '\0'};
  // The cases separate two outcomes. An odd path, a part outside the game or a foreign registry
  // key refuses the whole archive, and even a valid a.sav listed before it must not appear.
  // Programs, files bound for the copies folder and entries with an unusable part number are left
  // out quietly while the rest is restored.
  struct Caso {
    const char* que;
    std::vector<Parte> partes;
    std::vector<std::pair<std::string, std::string>> entradas;
    std::optional<std::string> error;                        // nothing: success
    std::vector<std::pair<fs::path, std::string>> quedan;    // files and their content afterwards
    std::vector<fs::path> no_estan;
  };
  // In "números" part 0 is the ini file and part 1 the folder. "+1" and "01" both read as 1, so
  // uno.sav and dos.sav land in partidas. "+", "-" and "1x" are not numbers, and 2 is past the
  // last part. 18446744073709551617 is 2^64 + 1, which would wrap round to 1 in 64 bits, so
  // overflow must be rejected too. "partes/0/lo/que/sea" still fills Juego.ini, because a
  // single-file part ignores the rest of the entry name.
  const std::vector<Caso> casos = {
      {"dos puntos fuera", {carpeta}, {{"partes/0/a.sav", "A"}, {"partes/0/../../../.bashrc", "x"}}, raras, {}, {partidas / "a.sav", casa / ".bashrc"}},
      {"dos puntos en medio", {carpeta}, {{"partes/0/x/../y.sav", "x"}}, raras, {}, {partidas / "y.sav"}},
      {"unidad", {carpeta}, {{"partes/0/C:x.sav", "x"}}, raras, {}, {}},
      {"barra invertida", {carpeta}, {{"partes/0/a\\b.sav", "x"}}, raras, {}, {}},
      {"segmento vacío", {carpeta}, {{"partes/0/a//b.sav", "x"}}, raras, {}, {}},
      {"números", {archivo, carpeta},
       {{"partes/+1/uno.sav", "1"}, {"partes/01/dos.sav", "2"}, {"partes/+/x.sav", "x"}, {"partes/-/x.sav", "x"},
        {"partes/1x/x.sav", "x"}, {"partes/2/x.sav", "x"}, {"partes/18446744073709551617/x.sav", "x"},
        {"partes/0/lo/que/sea", "ini"}},
       std::nullopt, {{partidas / "uno.sav", "1"}, {partidas / "dos.sav", "2"}, {casa / ".config/Juego.ini", "ini"}},
       {partidas / "x.sav"}},
      {"fuera del juego", {carpeta, {fuera, true, false}}, {{"partes/0/a.sav", "A"}, {"partes/1/x.desktop", "x"}},
       rechazo_ruta(fuera), {}, {partidas / "a.sav", fs::path(fuera) / "x.desktop"}},
      {"programa", {carpeta}, {{"partes/0/game.exe", "MZ"}, {"partes/0/bin/Run.BAT", "x"}, {"partes/0/a.sav", "A"}},
       std::nullopt, {{partidas / "a.sav", "A"}}, {partidas / "game.exe", partidas / "bin/Run.BAT"}},
      {"copias", {{docs.string(), true, false}},
       {{"partes/0/Corvalen ZidiVur/Copias/Juego/backup.zip", "PK"},
        {"partes/0/Corvalen ZidiVur/Copias/Juego/Huecos/huecos.json", "{}"}, {"partes/0/nota.txt", "n"}},
       std::nullopt, {{docs / "nota.txt", "n"}}, {copias / "Juego/backup.zip", copias / "Juego/Huecos/huecos.json"}},
      {"registro ajeno", {carpeta, clave},
       {{"partes/0/a.sav", "A"},
        {"partes/1/Juego.reg", reg_bueno + "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"}},
       ajena, {}, {partidas / "a.sav", t / "importado.reg"}},
      {"registro utf16", {carpeta, clave}, {{"partes/0/a.sav", "A"}, {"partes/1/Juego.reg", reg_utf16}}, std::nullopt,
       {{partidas / "a.sav", "A"}, {t / "importado.reg", reg_utf16}}, {}},
      {"sin partes", {}, {{"partes/0/a.sav", "A"}, {"otra/cosa", "x"}}, std::nullopt, {}, {partidas / "a.sav"}},
      {"carpeta vacía", {carpeta}, {{"partes/0/", ""}, {"partes/0/Vacia/", ""}}, std::nullopt, {}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    std::error_code ec;
    // Each case needs a clean start: "sin partes" expects a.sav to be absent, yet the case before
    // it has just written that file.
    fs::remove_all(partidas, ec);
    fs::remove(t / "importado.reg", ec);
    prueba::zip_a_mano(zip, indice_de(c.partes), c.entradas);
    const auto r = aplicar_copia(zip, opciones());
    EXPECT_EQ(r, c.error);
    for (const auto& [ruta, datos] : c.quedan)
      EXPECT_EQ(prueba::leer(ruta), datos) << ruta;
    for (const auto& ruta : c.no_estan)
      EXPECT_FALSE(fs::exists(ruta)) << ruta;
  }
  // This relies on "carpeta vacía" being the last row, since every round begins by wiping
  // partidas. Add new cases above it.
  EXPECT_TRUE(fs::is_directory(partidas / "Vacia"));
  const auto notas = prueba::leer(t / "notas.txt");
  // The notes cover all the cases together. Wine must be given the file as a Z: path with
  // backslashes, and the run must use the prefix from the options.
  EXPECT_NE(notas.find("reg|import|Z:\\"), std::string::npos) << notas;
  EXPECT_NE(notas.find("|" + (t / "pfx").string() + "\n"), std::string::npos) << notas;
}

TEST_F(Aplicar, UnEnlaceDeLaPartidaNoLlevaFueraDeElla) {
  prueba::arbol(t.ruta(), {"fuera/", ".local/"});
  fs::create_directories(partidas);
  fs::create_directory_symlink(t / "fuera", partidas / "enlace");
  prueba::zip_a_mano(zip, indice_de({{partidas.string(), true, false}}),
                     {{"partes/0/enlace/x.sav", "x"}, {"partes/0/enlace/sub/", ""}, {"partes/0/a.sav", "A"}});
  // Entries that would pass through the link are skipped, folders included, and the restore still
  // succeeds. This differs from names containing "..", which refuse the whole archive.
  EXPECT_EQ(aplicar_copia(zip, opciones()), std::nullopt);
  EXPECT_FALSE(fs::exists(t / "fuera/x.sav"));
  EXPECT_FALSE(fs::exists(t / "fuera/sub"));
  EXPECT_EQ(prueba::leer(partidas / "a.sav"), "A");
}

TEST_F(Aplicar, UnFalloAlPrepararNoCambiaNingunArchivoVivoNiDejaRestos) {
  prueba::arbol(partidas, {"a.sav=viejo a", "b.sav=viejo b", "c.sav=viejo c"});
  prueba::zip_a_mano(zip, indice_de({{partidas.string(), true, false}}),
                     {{"partes/0/a.sav", "nuevo a"}, {"partes/0/b.sav", std::string(300000, 'b')},
                      {"partes/0/c.sav", "nuevo c"}});
  // The faults hit different moments: a full disk while writing b.sav, a denied open for c.sav,
  // and a sync error tied to no particular path. When c.sav fails, a.sav and b.sav may already be
  // prepared, so live files may be replaced only after every new one is ready.
  const disco::Averia averias[] = {
      {disco::Llamada::escribir, 1, ENOSPC, "b.sav.corvalen-parcial"},
      {disco::Llamada::abrir, 1, EACCES, "c.sav.corvalen-parcial"},
      {disco::Llamada::sincronizar, 1, EIO},
  };
  for (const auto& a : averias) {
    disco::instalar_decorador({.averias = {a}});
    const auto r = aplicar_copia(zip, opciones());
    // Removed before the checks, so the fault affects the restore alone.
    disco::quitar_decorador();
    EXPECT_TRUE(r.has_value()) << a.ruta;
    EXPECT_EQ(prueba::leer(partidas / "a.sav"), "viejo a");
    EXPECT_EQ(prueba::leer(partidas / "b.sav"), "viejo b");
    EXPECT_EQ(prueba::leer(partidas / "c.sav"), "viejo c");
    // The new content is first written beside the live file under this suffix, and a failed
    // restore must clean those files up.
    for (const auto& e : fs::directory_iterator(partidas))
      EXPECT_FALSE(e.path().string().ends_with(".corvalen-parcial")) << e.path();
  }
  // A damaged entry (its checksum no longer matches its bytes) fails the same way.
  auto bytes = prueba::leer(zip);
  const auto central = bytes.rfind("partes/0/b.sav");  // the central directory's record: CRC 30 bytes before
  // A fatal check, because the index below would be meaningless if the name were not found.
  ASSERT_NE(central, std::string::npos);
  // A central record has 46 fixed bytes before the name and keeps its CRC at offset 16, hence 46 -
  // 16 = 30. XOR with a non-zero value is sure to change the byte, whatever it was.
  bytes[central - 30] ^= 0x55;
  prueba::escribir(zip, bytes);
  // No fault is installed this time, so the failure has to come from checking the archive's own
  // data.
  EXPECT_TRUE(aplicar_copia(zip, opciones()).has_value());
  EXPECT_EQ(prueba::leer(partidas / "a.sav"), "viejo a");
  EXPECT_EQ(prueba::leer(partidas / "b.sav"), "viejo b");
  EXPECT_EQ(prueba::leer(partidas / "c.sav"), "viejo c");
}

}  // namespace
}  // namespace zidivur::rozovaz
