// The copy settings on a real data folder: defaults, damaged files, commands through the table, and
// concurrent changes.
#include "ubicaciones/ajustes_copias.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <thread>

#include "copias_prueba.h"
#include "nucleo/disco.h"
#include "plataforma/dialogos.h"
#include "rozovaz/comandos_internos.h"
#include "ubicaciones/filtro.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// The fixture adds two things to the shared one: a writer of raw settings text and the expected
// default folder. The tests mix direct calls into ubicaciones with commands sent through invocar,
// so they check that both ways see the same settings.
class AjustesDeCopias : public prueba::ConCopias {
 protected:
  // ElegirCarpetaUsaLaElegidaOSuSubcarpeta installs a dialog answer that captures its own locals
  // by reference. The answer would outlive those locals, so it is cleared here, before the next
  // test can open a dialog.
  void TearDown() override {
    plataforma::fijar_respuesta_dialogos({});
    ConCopias::TearDown();
  }
  // Writes the bytes straight to the file, behind the back of the settings cache. A test that has
  // already loaded settings must call olvidar_ajustes_copias as well, or the next read answers
  // from memory and never sees this text.
  void guardar_archivo(const std::string& texto) {
    fs::create_directories(datos());
    prueba::escribir(archivo(), texto);
  }
  // Spelled out by hand rather than taken from carpeta_por_defecto, so that a change in that
  // function shows up as a failure. It holds while no user-dirs.dirs names another documents
  // folder.
  std::string carpeta_por_omision() const { return (t / "casa/Documents/Corvalen ZidiVur/Copias").string(); }
};

// A read must be free of side effects: neither the state command nor the defaults behind it may
// create the file.
TEST_F(AjustesDeCopias, SinArchivoSeVenLosValoresPorDefectoYNoSeEscribeNada) {
  const auto r = invocar("rozovaz_estado");
  ASSERT_TRUE(r) << r.error();
  // The raw string is closed and reopened to splice in the folder. The path goes in unescaped, so
  // it must hold no quote or backslash.
  const json::Valor esperado = json::parsear(R"({"carpeta": ")" + carpeta_por_omision() + R"(",
      "al_cerrar": true, "config": true, "copias_por_juego": 5, "copias_juego": {}, "anti_corrupcion": true,
      "periodica_min": 0, "compresion": "normal", "exclusiones": "", "sin_auto": [], "bd_corvalen": null})").value();
  // Comparing the compact text makes the order of the keys part of the check, along with their
  // values.
  EXPECT_EQ(json::compacto(*r), json::compacto(esperado));
  EXPECT_FALSE(fs::exists(archivo()));
  // Automatic copying is stored as a list of exceptions, so a game that sin_auto does not name
  // answers true.
  EXPECT_EQ(invocar("rozovaz_auto", {{"id", "steam:1"}}).value(), true);
}

// "$HOME" at the start is replaced by the home folder, and an absolute path is taken as it stands.
// The second write is seen without any reset in between, so the default folder must be worked out
// again at each call.
TEST_F(AjustesDeCopias, LaCarpetaDeDocumentosSaleDeLasCarpetasDeUsuario) {
  prueba::escribir_con_carpetas(t / "config/user-dirs.dirs", "# comentario\nXDG_DOCUMENTS_DIR=\"$HOME/Mis Documentos\"\n");
  EXPECT_EQ(ubicaciones::carpeta_por_defecto(), (t / "casa/Mis Documentos/Corvalen ZidiVur/Copias").string());
  prueba::escribir_con_carpetas(t / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(ubicaciones::carpeta_por_defecto(), "/srv/docs/Corvalen ZidiVur/Copias");
}

// Reading fills the missing keys from the defaults. Saving writes the known keys and nothing else,
// which is why "otra" is gone afterwards while the 3 from the partial file survives.
TEST_F(AjustesDeCopias, UnArchivoParcialTomaLoQueFaltaYPierdeLasClavesAjenasAlGuardar) {
  guardar_archivo(R"({"otra": [1, 2], "copias_por_juego": 3})");
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().copias_por_juego, 3u);
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().carpeta, carpeta_por_omision());
  // The command changes two fields of the settings already read. A command that started from the
  // defaults instead would put 5 back in copias_por_juego.
  ASSERT_TRUE(invocar("rozovaz_cambiar", {{"alCerrar", false}, {"config", true}}));
  const auto escrito = json::parsear(prueba::leer(archivo())).value();
  std::vector<std::string> claves;
  for (const auto& [k, v] : escrito.items())
    claves.push_back(k);
  // The full key order of the file. It is not the order of the state answer, which leaves out
  // manuales, sin_copiar, grandes_si, fijadas and nombres and adds bd_corvalen. A new setting has
  // to be added here too.
  const std::vector<std::string> orden = {"carpeta",     "al_cerrar",     "config",     "manuales",
                                          "sin_copiar",  "copias_por_juego", "copias_juego", "anti_corrupcion",
                                          "periodica_min", "compresion",   "exclusiones", "sin_auto",
                                          "grandes_si",  "fijadas",       "nombres"};
  EXPECT_EQ(claves, orden);
  EXPECT_EQ(escrito["copias_por_juego"], 3);
  EXPECT_EQ(escrito["al_cerrar"], false);
  EXPECT_NE(prueba::leer(archivo()).find("\n  \"carpeta\""), std::string::npos) << "two-space indent";
}

// Whatever made the file unusable, its bytes go aside whole, one line says so, and the next save writes a
// fresh file without touching the set-aside copy.
TEST_F(AjustesDeCopias, UnArchivoIlegibleODanadoSeApartaYNuncaSeSobrescribe) {
  struct Caso {
    const char* nombre;
    std::string bytes;
  };
  // One bad field condemns the whole file: there is no partial rescue of the good ones. 4294967296
  // is 2^32, one more than 32 bits hold, and is refused here, although the rozovaz_extra command
  // takes such a number by its low 32 bits. A repeated key and text after the closing brace also
  // count as damage.
  const Caso casos[] = {
      {"no es JSON", "{carpeta"},
      {"periodica_min negativo", R"({"periodica_min": -1})"},
      {"fuera de rango", R"({"periodica_min": 4294967296})"},
      {"clave repetida", R"({"al_cerrar": true, "al_cerrar": false})"},
      {"tipo equivocado", R"({"fijadas": {"a": "b.zip"}})"},
      {"texto tras el objeto", R"({} x)"},
      {"no es UTF-8", "{\"carpeta\": \"/a\xff\"}"},
  };
  for (const auto& c : casos) {
    // The cache and the folder both start empty for each case. Otherwise the read would answer
    // with the previous case's settings, and its set-aside file, which has the same fixed name,
    // would still be there.
    ubicaciones::olvidar_ajustes_copias();
    fs::remove_all(datos());
    guardar_archivo(c.bytes);
    // The message is printed by the read itself, so the capture has to surround just that call.
    testing::internal::CaptureStderr();
    const auto a = ubicaciones::leer_ajustes_copias();
    const auto error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a, ubicaciones::ajustes_por_defecto()) << c.nombre;
    EXPECT_NE(error.find("[saveqor] rozovaz.json dañado: "), std::string::npos) << c.nombre << ": " << error;
    // The file is moved, not copied: its own name must be free once the read returns.
    EXPECT_FALSE(fs::exists(archivo())) << c.nombre;
    EXPECT_EQ(prueba::leer(datos() / "rozovaz.json.dañado"), c.bytes) << c.nombre;
    // The save after the damage works from the defaults. It must create a new file with the 7 in
    // it and leave the set-aside bytes as they were.
    ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", {{"copias_por_juego", 7}}}})) << c.nombre;
    EXPECT_EQ(json::parsear(prueba::leer(archivo())).value()["copias_por_juego"], 7) << c.nombre;
    EXPECT_EQ(prueba::leer(datos() / "rozovaz.json.dañado"), c.bytes) << c.nombre;
  }
}

// A file that cannot be read (here a folder stands in its place, EISDIR at every attempt) holds what it
// holds: it is moved aside, never replaced by the defaults.
TEST_F(AjustesDeCopias, LoQueNoSePuedeLeerSeApartaAntesDeEscribir) {
  // The folder in the file's place is not empty, so the check on "dato" further down shows that
  // the whole tree was moved and nothing in it was deleted.
  fs::create_directories(archivo() / "dentro");
  prueba::escribir(archivo() / "dentro/dato", "x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ubicaciones::leer_ajustes_copias(), ubicaciones::ajustes_por_defecto());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[saveqor] rozovaz.json dañado: "), std::string::npos);
  EXPECT_EQ(prueba::leer(datos() / "rozovaz.json.dañado/dentro/dato"), "x");
  // This save can succeed only because the move freed the name: a file cannot be renamed over a
  // folder.
  ASSERT_TRUE(invocar("rozovaz_cambiar", {{"alCerrar", true}, {"config", false}}));
  EXPECT_TRUE(fs::is_regular_file(archivo()));
}

// Three stages of the same fault: a passing one, a lasting one, and a lasting one where the move
// aside fails too. In each of them the original bytes or the values they held must survive the
// change that follows.
TEST_F(AjustesDeCopias, UnEioAlLeerNuncaDejaSobrescribirElArchivo) {
  const std::string original = R"({"copias_por_juego": 3, "sin_auto": ["a"]})";
  guardar_archivo(original);
  // One EIO: the next attempt reads the file, and a change keeps what it held.
  disco::instalar_decorador({.averias = {{disco::Llamada::leer, 1, EIO}}});
  // Only the first read call fails. Getting 3 instead of the default 5 proves that the read was
  // tried again.
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().copias_por_juego, 3u);
  disco::quitar_decorador();
  // The change must be built on the values that the second attempt read. Were it built on the
  // defaults, sin_auto would come back empty.
  ASSERT_TRUE(invocar("rozovaz_cambiar", {{"alCerrar", false}, {"config", true}}));
  auto escrito = json::parsear(prueba::leer(archivo())).value();
  EXPECT_EQ(escrito["copias_por_juego"], 3);
  EXPECT_EQ(escrito["sin_auto"], json::Valor::array({"a"}));

  // EIO at every attempt: the file goes aside whole before anything is written.
  ubicaciones::olvidar_ajustes_copias();
  guardar_archivo(original);
  disco::Decorador d;
  // The faults are numbered by call, so one is needed for each attempt. Four in a row are enough
  // to make the read give up.
  for (std::uint64_t n = 1; n <= 4; ++n)
    d.averias.push_back({disco::Llamada::leer, n, EIO});
  disco::instalar_decorador(d);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ubicaciones::leer_ajustes_copias(), ubicaciones::ajustes_por_defecto());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("[saveqor] rozovaz.json dañado: "), std::string::npos);
  disco::quitar_decorador();
  ASSERT_TRUE(invocar("rozovaz_cambiar", {{"alCerrar", false}, {"config", true}}));
  // The set-aside copy is compared after the change, not just after the read, since it is the save
  // that could destroy the data.
  EXPECT_EQ(prueba::leer(datos() / "rozovaz.json.dañado"), original);

  // When it cannot even be moved aside, nothing overwrites it in this run: the changes fail instead.
  ubicaciones::olvidar_ajustes_copias();
  // With the earlier set-aside copy gone, the file under its own name is the only holder of these
  // bytes.
  fs::remove(datos() / "rozovaz.json.dañado");
  guardar_archivo(original);
  // The decorator still carries the four read faults from the stage above, so now both the read
  // and the move aside fail.
  d.averias.push_back({disco::Llamada::renombrar, 1, EACCES});
  disco::instalar_decorador(d);
  testing::internal::CaptureStderr();
  (void)ubicaciones::leer_ajustes_copias();
  (void)testing::internal::GetCapturedStderr();
  // The disk works again before the command runs. The refusal below therefore comes from what the
  // failed read left remembered, not from another fault. If that memory were lost, the save would
  // replace the file with defaults.
  disco::quitar_decorador();
  EXPECT_FALSE(invocar("rozovaz_cambiar", {{"alCerrar", false}, {"config", true}}));
  EXPECT_EQ(prueba::leer(archivo()), original);
}

// Only the folder is replaced by the default. The rejected text is kept for one reader to collect,
// so that it can be reported once.
TEST_F(AjustesDeCopias, UnaCarpetaVaciaORelativaPasaALaDeOmisionYQuedaComoRota) {
  for (const std::string carpeta : {"", "Copias/relativa"}) {
    ubicaciones::olvidar_ajustes_copias();
    guardar_archivo(json::compacto({{"carpeta", carpeta}}));
    EXPECT_EQ(ubicaciones::carpeta_de_copias(), carpeta_por_omision());
    // An empty string is a rejected value too, so it has to come back as "" and stay distinct from
    // nullopt, which means that nothing was rejected.
    EXPECT_EQ(ubicaciones::tomar_carpeta_rota(), carpeta);
    EXPECT_EQ(ubicaciones::tomar_carpeta_rota(), std::nullopt) << "taken once";
  }
}

// A save has to be all or nothing, on disk and in memory: each fault hits a different step, and
// the file and the cached settings must both still say 4 afterwards.
TEST_F(AjustesDeCopias, UnaEscrituraFallidaFallaElComandoYNoCambiaNada) {
  // The disk's own failures at each step of the write (a rename is tried three times).
  using L = disco::Llamada;
  // Each entry gives the call, which occurrence of it fails, and the error. The rename cases list
  // occurrences 1, 2 and 3, because a single failure would be overcome by the next try and the
  // command would succeed.
  const std::vector<disco::Averia> averias[] = {
      {{L::escribir, 1, ENOSPC}},
      {{L::escribir, 1, 0}, {L::escribir, 2, ENOSPC}},  // a short write, then a full disk
      {{L::sincronizar, 1, EIO}},
      {{L::renombrar, 1, EXDEV}, {L::renombrar, 2, EXDEV}, {L::renombrar, 3, EXDEV}},
      {{L::renombrar, 1, EACCES}, {L::renombrar, 2, EACCES}, {L::renombrar, 3, EACCES}},
  };
  // The known starting point. Its 4 differs from both the default 5 and the attempted 9, so a
  // wrong result also tells where it came from.
  ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", {{"copias_por_juego", 4}}}}));
  const auto antes = prueba::leer(archivo());
  for (const auto& averia : averias) {
    disco::Decorador d;
    d.averias = averia;
    disco::instalar_decorador(d);
    const auto r = invocar("rozovaz_extra", {{"cambio", {{"copias_por_juego", 9}}}});
    // The decorator goes before the checks, so that they read the real disk and a failed assertion
    // cannot leave the faults installed.
    disco::quitar_decorador();
    ASSERT_FALSE(r) << static_cast<int>(averia[0].llamada) << " " << averia[0].error;
    EXPECT_EQ(prueba::leer(archivo()), antes);
    // The cache may take the new value only once the write has succeeded. Were it updated first,
    // this would read 9 while the file still said 4.
    EXPECT_EQ(ubicaciones::leer_ajustes_copias().copias_por_juego, 4u);
  }
  // A folder that holds something in the file's place: the rename over it fails.
  fs::remove(archivo());
  // The folder holds an entry, so it cannot be replaced as an empty one might be. The settings are
  // still in the cache, so the commands get as far as the write.
  fs::create_directories(archivo() / "x");
  for (const auto& [comando, args] : std::vector<std::pair<const char*, json::Valor>>{
           {"rozovaz_cambiar", {{"alCerrar", false}, {"config", false}}},
           {"rozovaz_extra", {{"cambio", {{"copias_por_juego", 9}}}}}}) {
    const auto r = invocar(comando, args);
    ASSERT_FALSE(r) << comando;
    // The user sees this one fixed sentence rather than the system's text for the error, whichever
    // command was refused.
    EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  }
  // Neither refused command left a trace: al_cerrar keeps its default true and copias_por_juego
  // its 4.
  const auto a = ubicaciones::leer_ajustes_copias();
  EXPECT_TRUE(a.al_cerrar);
  EXPECT_EQ(a.copias_por_juego, 4u);
}

TEST_F(AjustesDeCopias, LasExclusionesSeRecortanYElNivelSaleDelTextoExacto) {
  // The list is split at semicolons, commas and line breaks. Pieces are trimmed and empty ones
  // dropped, which leaves *.BAK, Registros and cache*. Matching ignores case, so "partida.bak" and
  // "registros" are both caught. The returned number is the compression level, 9 for "maxima".
  EXPECT_EQ(ubicaciones::aplicar_ajustes_copias("  *.BAK ;; Registros ,\ncache*\n", "maxima"), 9);
  EXPECT_EQ(ubicaciones::nivel_compresion(), 9);
  EXPECT_TRUE(ubicaciones::es_ruido("partida.bak", false));
  EXPECT_TRUE(ubicaciones::es_ruido("registros", true));
  EXPECT_TRUE(ubicaciones::es_ruido("cacheX", true));
  EXPECT_FALSE(ubicaciones::es_ruido("partida.sav", false));
  // Applying a list replaces the one before it. After an empty list "partida.bak" is ordinary
  // again.
  EXPECT_EQ(ubicaciones::aplicar_ajustes_copias("", "rapida"), 1);
  EXPECT_FALSE(ubicaciones::es_ruido("partida.bak", false));
  // The level is matched letter by letter: "Maxima" with a capital is as unknown as "otra", and
  // both fall back to 6.
  EXPECT_EQ(ubicaciones::aplicar_ajustes_copias("", "Maxima"), 6);
  EXPECT_EQ(ubicaciones::aplicar_ajustes_copias("", "otra"), 6);
  // Saved settings are applied, and an unknown text is kept as it stands.
  ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", {{"compresion", "MAXIMA"}, {"exclusiones", "*.tmp"}}}}));
  // Saving through the command also applies the settings at once. "MAXIMA" gives level 6, yet the
  // state answer below still returns the text as it was sent.
  EXPECT_EQ(ubicaciones::nivel_compresion(), 6);
  EXPECT_TRUE(ubicaciones::es_ruido("x.tmp", false));
  EXPECT_EQ(invocar("rozovaz_estado").value()["compresion"], "MAXIMA");
}

// Each case pairs the JSON sent with the effect expected on the settings, written as a function,
// and everything outside that effect is compared too.
TEST_F(AjustesDeCopias, CadaCambioExtraTocaSoloLoQueDice) {
  struct Caso {
    const char* nombre;
    const char* cambio;
    std::function<void(ubicaciones::AjustesCopias&)> efecto;
  };
  // Fields are judged one by one, and a field of the wrong type is skipped while the others apply.
  // Only numbers written as integers count, so 2.0 and 1e1 are ignored. 4294967311 is 2^32 + 15
  // and is stored as 15. For one game's copies, null or a fraction removes its entry, while
  // leaving "copias" out keeps it.
  const Caso casos[] = {
      {"copias", R"({"copias_por_juego": 8})", [](auto& a) { a.copias_por_juego = 8; }},
      {"copias negativas", R"({"copias_por_juego": -2})", [](auto&) {}},
      {"copias con fracción", R"({"copias_por_juego": 2.0})", [](auto&) {}},
      {"copias con exponente", R"({"copias_por_juego": 1e1})", [](auto&) {}},
      {"antes de tipo equivocado", R"({"anti_corrupcion": "no", "periodica_min": 30})",
       [](auto& a) { a.periodica_min = 30; }},
      {"32 bits bajos", R"({"periodica_min": 4294967311})", [](auto& a) { a.periodica_min = 15; }},
      {"no es objeto", R"([1, 2])", [](auto&) {}},
      {"sin auto", R"({"id": "j", "auto": false})", [](auto& a) { a.sin_auto = {"x", "j"}; }},
      {"con auto", R"({"id": "x", "auto": true})", [](auto& a) { a.sin_auto = {}; }},
      {"copias de juego", R"({"id": "j", "copias": 2})", [](auto& a) { a.copias_juego = {{"j", 2}, {"k", 4}}; }},
      {"copias null", R"({"id": "k", "copias": null})", [](auto& a) { a.copias_juego = {}; }},
      {"copias fracción", R"({"id": "k", "copias": 1.5})", [](auto& a) { a.copias_juego = {}; }},
      {"id sin más", R"({"id": "k"})", [](auto&) {}},
  };
  for (const auto& c : casos) {
    // Saved directly instead of by command, so that every case starts from the same state: x
    // without automatic copies and k with a limit of 4.
    ubicaciones::AjustesCopias antes = ubicaciones::ajustes_por_defecto();
    antes.sin_auto = {"x"};
    antes.copias_juego = {{"k", 4}};
    ASSERT_TRUE(ubicaciones::guardar_ajustes_copias(antes));
    // The settings remain in the cache, so the command still starts from antes. With the file
    // gone, finding one at the end proves that this command wrote it.
    fs::remove(archivo());
    // An ignored change is not an error: the command succeeds even when nothing in it could be
    // used, as with [1, 2].
    ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", json::parsear(c.cambio).value()}})) << c.nombre;
    ubicaciones::AjustesCopias esperado = antes;
    c.efecto(esperado);
    EXPECT_EQ(ubicaciones::leer_ajustes_copias(), esperado) << c.nombre;
    EXPECT_TRUE(fs::exists(archivo())) << c.nombre << ": every change rewrites the file";
  }
}

// Switching the same game off twice must leave one entry. With two, switching it on again could
// remove just the first and the game would stay off.
TEST_F(AjustesDeCopias, SinAutoGuardaCadaJuegoUnaVez) {
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", {{"id", "steam:9"}, {"auto", false}}}}));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().sin_auto, std::vector<std::string>{"steam:9"});
  EXPECT_EQ(invocar("rozovaz_auto", {{"id", "steam:9"}}).value(), false);
  ASSERT_TRUE(invocar("rozovaz_extra", {{"cambio", {{"id", "steam:9"}, {"auto", true}}}}));
  EXPECT_EQ(invocar("rozovaz_auto", {{"id", "steam:9"}}).value(), true);
}

TEST_F(AjustesDeCopias, ElegirCarpetaUsaLaElegidaOSuSubcarpeta) {
  std::optional<fs::path> elegida;
  std::string titulo;
  // The answer reads elegida by reference, so assigning to it below is enough to change what the
  // next dialog returns.
  plataforma::fijar_respuesta_dialogos([&](const plataforma::PeticionDialogo& p) {
    titulo = p.titulo;
    EXPECT_TRUE(p.carpeta);
    // There are three outcomes to tell apart: a path was chosen, the optional is empty because the
    // dialog was cancelled, or the result is an error.
    return Resultado<std::optional<fs::path>>(elegida);
  });
  auto r = invocar("rozovaz_elegir_carpeta");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(titulo, "Carpeta donde guardar las copias de tus partidas");
  EXPECT_FALSE(fs::exists(archivo())) << "a cancelled dialog changes nothing";

  // A folder whose own name contains "corvalen" in any mix of case is used as it is. Any other
  // gets a "Corvalen ZidiVur" subfolder, so "Copias" becomes "Copias/Corvalen ZidiVur".
  const std::pair<fs::path, std::string> casos[] = {
      {"/media/disco/Mis CorValen", "/media/disco/Mis CorValen"},
      {"/media/disco/Copias", "/media/disco/Copias/Corvalen ZidiVur"},
      {"/media/corvalen/x", "/media/corvalen/x/Corvalen ZidiVur"},  // only the last component counts
  };
  for (const auto& [carpeta, esperada] : casos) {
    elegida = carpeta;
    r = invocar("rozovaz_elegir_carpeta");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, esperada);
    EXPECT_EQ(ubicaciones::leer_ajustes_copias().carpeta, esperada);
    EXPECT_FALSE(fs::exists(esperada)) << "nothing is created";
  }
  plataforma::fijar_respuesta_dialogos(
      [](const plataforma::PeticionDialogo&) -> Resultado<std::optional<fs::path>> { return fallo("no es local"); });
  // An error from the dialog reaches the caller with its text unchanged, unlike a cancelled
  // dialog, which is a success with null.
  r = invocar("rozovaz_elegir_carpeta");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no es local");
}

TEST(NombresDeCopia, SoloLosQueEscribeElCopiador) {
  // A name must end in ".zip" in lower case and hold no slash, backslash, colon or double dot.
  // ".zip" alone passes, while "..zip" fails for its two dots. An unfinished "a.zip.parcial" fails
  // because the ending has to be the last thing in the name.
  const std::pair<const char*, bool> casos[] = {
      {"2026-01-02_03-04-05_manual.zip", true}, {"a b (2).zip", true}, {".zip", true},
      {"a/b.zip", false},  {"a\\b.zip", false}, {"c:b.zip", false}, {"..zip", false},
      {"a.ZIP", false},    {"zip", false},      {"a.zip.parcial", false},
  };
  for (const auto& [nombre, valido] : casos)
    EXPECT_EQ(ubicaciones::es_nombre_de_copia(nombre), valido) << nombre;
}

TEST_F(AjustesDeCopias, UnirFijadasSoloFijaLasQueExistenYCallaSiNadaCambia) {
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.carpeta = (t / "copias").string(); }));
  // Empty files are enough: pinning asks whether the copy exists, not whether it is a good
  // archive.
  prueba::escribir_con_carpetas(t / "copias/Juego/a.zip", "");
  prueba::escribir_con_carpetas(t / "copias/Juego/b.zip", "");
  // The list is merged in its own order: "a.zip" is pinned, "falta.zip" is dropped for having no
  // file, "b.zip" is pinned, and the second "a.zip" is already there. The result is a.zip, b.zip.
  const std::map<std::string, std::vector<std::string>> remotas = {{"j", {"a.zip", "falta.zip", "b.zip", "a.zip"}}};
  olvidar_eventos();
  ubicaciones::unir_fijadas(remotas, "j", "Juego");
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas.at("j"), (std::vector<std::string>{"a.zip", "b.zip"}));
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"j"})"});
  // Without the file, any save by the calls below would show as its return. They bring the same
  // pins again, a folder name that climbs out of the copies folder, and an empty list.
  fs::remove(archivo());
  ubicaciones::unir_fijadas(remotas, "j", "Juego");
  ubicaciones::unir_fijadas(remotas, "j", "../Juego");
  ubicaciones::unir_fijadas({{"j", {}}}, "j", "Juego");
  EXPECT_FALSE(fs::exists(archivo())) << "nothing new: nothing saved";
  EXPECT_EQ(eventos().size(), 1u);
  // A well-formed name without a file and a name that is not allowed give different messages.
  EXPECT_EQ(ubicaciones::ruta_de_copia(t / "copias/Juego", "falta.zip").error(), "Esa copia ya no existe");
  EXPECT_EQ(ubicaciones::ruta_de_copia(t / "copias/Juego", "../x.zip").error(), "Copia no válida");
}

// Eight threads pin copies and add folders at once; each step also takes back its previous one, so a lost
// update leaves a stray entry behind. With read, change and write under one lock the end is what the
// same steps give one after another.
TEST_F(AjustesDeCopias, OchoHilosCambiandoALaVezDejanElResultadoSecuencial) {
  // fsync on tmpfs costs nothing: the test measures the lock, not the disk.
  const bool hay_shm = fs::is_directory("/dev/shm");
  // The process number keeps two runs of the tests on one machine from sharing a folder.
  const auto rapida = fs::path("/dev/shm") / ("zidivur-copias-" + std::to_string(::getpid()));
  prueba::Variable datos_rapidos("XDG_DATA_HOME", (hay_shm ? rapida : t / "datos").string());
  // 10000 / 8 gives 1250 steps for each thread, an even number, on which the expected last names
  // below depend.
  constexpr int hilos = 8, pasos = 10000 / hilos;
  std::vector<std::thread> h;
  for (int n = 0; n < hilos; ++n)
    h.emplace_back([n] {
      const auto id = "juego" + std::to_string(n);
      for (int k = 0; k < pasos; ++k) {
        const auto nombre = std::to_string(k);
        // Even steps pin a copy and odd ones add a folder, so the previous step of the same kind
        // is k - 2. At k = 0 and 1 this gives "-2" and "-1", which match nothing, and the erase
        // does nothing.
        const auto anterior = std::to_string(k - 2);
        // The function gets the current settings and changes them in place. Reading them first
        // with leer_ajustes_copias and saving later would open the gap in which another thread's
        // change is lost.
        auto r = ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
          if (k % 2 == 0) {
            std::erase(a.fijadas[id], anterior + ".zip");
            a.fijadas[id].push_back(nombre + ".zip");
          } else {
            std::erase(a.manuales[id], "/f/" + anterior);
            a.manuales[id].push_back("/f/" + nombre);
          }
        });
        EXPECT_TRUE(r);
      }
    });
  for (auto& x : h)
    x.join();
  const auto a = ubicaciones::leer_ajustes_copias();
  for (int n = 0; n < hilos; ++n) {
    const auto id = "juego" + std::to_string(n);
    // With 1250 steps the last even one is 1248 and the last odd one 1249, so each game ends with
    // just "1248.zip" and "/f/1249". Any further entry is a removal that was overwritten.
    EXPECT_EQ(a.fijadas.at(id), std::vector<std::string>{std::to_string(pasos - 2) + ".zip"}) << id;
    EXPECT_EQ(a.manuales.at(id), std::vector<std::string>{"/f/" + std::to_string(pasos - 1)}) << id;
  }
  // What the cache says is what the file says.
  ubicaciones::olvidar_ajustes_copias();
  EXPECT_EQ(ubicaciones::leer_ajustes_copias(), a);
  if (hay_shm)
    fs::remove_all(rapida);
}

}  // namespace
}  // namespace zidivur::rozovaz
