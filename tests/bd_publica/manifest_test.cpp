// The public database's manifest, signature, labels and install, without the network.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../nucleo/temporal.h"
#include "bd_prueba.h"
#include "firma_prueba.h"
#include "bd_publica/descarga.h"
#include "bd_publica/firma.h"

namespace zidivur::bd_publica {
namespace {

namespace fs = std::filesystem;

// Checks the path of a published database: its manifest is parsed strictly, the message to sign is
// built from it, the minisign signature is verified and the file is installed over the previous
// one. Keys and folders are made on the spot. The crash test runs this same binary again as a
// child, with environment variables naming the data folder and the step at which to die, and then
// inspects what the child left on disk. The child's test skips itself when those variables are
// absent.
TEST(Manifest, SeLeeEstrictamente) {
  // The members come without their braces, so that a case can append more of them before closing
  // the object.
  const std::string base = R"("url":"https://x/y.db","sha256":"AB","size":10,"version":-3)";
  struct Caso {
    std::string cuerpo;
    bool valido;
  };
  // size must fit an unsigned 64-bit integer and version a signed one, so each maximum is accepted
  // and the next number up refused. Numbers with a fraction or an exponent are refused even when
  // their value is whole, as 2.0 and 1e3 are. Unknown members pass, but an optional member of the
  // wrong type, null included, does not.
  const Caso casos[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"firma":"f","nombre":"BD-1.2.3","otra":[1,{}]})", true},
      {"{" + base + R"(,"size":11})", false},  // a repeated member
      {R"({"url":"u","sha256":"s","size":-1,"version":1})", false},
      {R"({"url":"u","sha256":"s","size":1.5,"version":1})", false},
      {R"({"url":"u","sha256":"s","size":1e3,"version":1})", false},
      {R"({"url":"u","sha256":"s","size":18446744073709551615,"version":1})", true},
      {R"({"url":"u","sha256":"s","size":18446744073709551616,"version":1})", false},
      {R"({"url":"u","sha256":"s","size":1,"version":9223372036854775807})", true},
      {R"({"url":"u","sha256":"s","size":1,"version":9223372036854775808})", false},
      {R"({"url":"u","sha256":"s","size":1,"version":2.0})", false},
      {R"({"sha256":"s","size":1,"version":1})", false},
      {R"({"url":"u","sha256":"s","size":1,"version":1,"firma":null})", false},
      {R"({"url":"u","sha256":"s","size":1,"version":1,"nombre":5})", false},
      {R"({"url":7,"sha256":"s","size":1,"version":1})", false},
      {"[1]", false},
      {"no es json", false},
      {std::string(600, '[') + std::string(600, ']'), false},
  };
  // The cut at 120 characters keeps the 1200 brackets of the nested case out of a failure message.
  for (const auto& c : casos)
    EXPECT_EQ(leer_manifest(c.cuerpo).has_value(), c.valido) << c.cuerpo.substr(0, 120);
  // A negative version is kept as it is, and a manifest without a signature is still valid: firma
  // just stays empty.
  const auto m = leer_manifest("{" + base + "}");
  EXPECT_EQ(m->version, -3);
  EXPECT_EQ(m->size, 10u);
  EXPECT_EQ(m->firma, "");
}

TEST(Manifest, ElMensajeFirmadoUsaElDigestoEnMinusculas) {
  Manifest m;
  m.version = 42;
  m.sha256 = "ABCdef";
  m.size = 67108864;
  // Four fields joined by newlines with none at the end; one byte of difference here would make
  // the signature fail.
  EXPECT_EQ(mensaje_firmado(m, "corvalen-bd-v1"), "corvalen-bd-v1\n42\nabcdef\n67108864");
  EXPECT_EQ(contexto_bd().size(), 14u);
}

TEST(Manifest, NombreAceptado) {
  // The accepted form is "BD-" and exactly three groups of one to four ASCII digits: 9999 passes
  // and 12345 does not. Digits of other scripts, lower-case "bd" and a trailing space are refused.
  const std::pair<const char*, bool> casos[] = {
      {"BD-1.2.3", true},   {"BD-2025.12.1", true}, {"BD-0000.0.9999", true}, {"BD-1.2", false},
      {"BD-1.2.3.4", false}, {"BD-12345.1.1", false}, {"BD-1.a.3", false},     {"1.2.3", false},
      {"bd-1.2.3", false},  {"BD-1..3", false},     {"BD-", false},           {"BD-1.2.3 ", false},
      {"", false},          {"BD-١.٢.٣", false},
  };
  for (const auto& [nombre, valido] : casos)
    EXPECT_EQ(nombre_aceptado(nombre), valido) << nombre;
}

TEST(Manifest, LaEtiquetaSaleDelNombreODeLaVersion) {
  prueba::CarpetaTemporal t;
  // A name that is not empty wins. Otherwise the version is padded to three digits without cutting
  // longer ones: 7 gives v007, 1234 gives v1234 and -5 gives v-005. Version 0 or no version gives
  // no label.
  const std::pair<const char*, const char*> casos[] = {
      {R"({"version":7,"nombre":"","comprobado":1})", "v007"},
      {R"({"version":1234,"nombre":"","comprobado":1})", "v1234"},
      {R"({"version":0,"nombre":"","comprobado":1})", ""},
      {R"({"version":7,"nombre":"BD-1.2.3","comprobado":1})", "BD-1.2.3"},
      {R"({"version":-5})", "v-005"},
      {R"({})", ""},
  };
  for (const auto& [estado, etiqueta] : casos) {
    prueba::escribir(t / "bd_publica.json", estado);
    EXPECT_EQ(nombre_bd_publica(t.ruta()), etiqueta) << estado;
  }
  // A missing state file gives the same empty label as a state without a version.
  fs::remove(t / "bd_publica.json");
  EXPECT_EQ(nombre_bd_publica(t.ruta()), "");
}

TEST(Minisign, SoloAceptaFirmasPrehashDeLaClaveConSuComentario) {
  const prueba::ClaveMinisign clave, otra;
  const std::string mensaje = "corvalen-bd-v1\n5\nabc\n10";
  struct Caso {
    const char* que;
    std::string firma;
    std::string mensaje;
    bool valida;
  };
  // The legacy case carries a correct signature over the message and is refused for its form
  // alone. In the edited comment case the first signature still matches, so only the global one,
  // made over "timestamp:1", can reveal the change to "timestamp:2".
  const Caso casos[] = {
      {"the right signature", clave.firmar(mensaje), mensaje, true},
      {"another message", clave.firmar(mensaje), mensaje + "0", false},
      {"legacy form", clave.firmar(mensaje, prueba::Forma::antigua), mensaje, false},
      {"another key", otra.firmar(mensaje), mensaje, false},
      {"edited trusted comment", clave.firmar(mensaje, prueba::Forma::prehash, "timestamp:1", "timestamp:2"), mensaje,
       false},
      {"empty", "", mensaje, false},
      {"three lines", "untrusted comment: x\nRWQ=\ntrusted comment: y\n", mensaje, false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(verificar_minisign(clave.archivo_publico(), c.firma, c.mensaje).has_value(), c.valida) << c.que;
  // Another key that claims the same id is still another key.
  auto impostora = otra;
  // With the id copied, comparing ids no longer tells the keys apart; only checking the signature
  // itself does.
  impostora.id = clave.id;
  EXPECT_FALSE(verificar_minisign(clave.archivo_publico(), impostora.firmar(mensaje), mensaje));
  EXPECT_FALSE(verificar_minisign("no es una clave", clave.firmar(mensaje), mensaje));
}

TEST(Minisign, UnResumenHechoAlLeerDaElComentarioDeConfianza) {
  const prueba::ClaveMinisign clave, otra;
  // 300000 bytes are not a multiple of 16384, so the loop makes 18 full pieces and a last one of
  // 5088.
  const std::string mensaje(300000, 'z');
  // The hash of a message read in pieces, as a download computes it.
  crypto_generichash_state estado;
  // No key and the full 64-byte length, the same settings firmar uses; another length would give a
  // different hash, not a shortened one.
  crypto_generichash_init(&estado, nullptr, 0, crypto_generichash_BYTES_MAX);
  for (std::size_t i = 0; i < mensaje.size(); i += 16384)
    crypto_generichash_update(&estado, reinterpret_cast<const unsigned char*>(mensaje.data()) + i,
                              std::min<std::size_t>(16384, mensaje.size() - i));
  ResumenMinisign resumen{};
  crypto_generichash_final(&estado, resumen.data(), resumen.size());
  const std::string comentario = "timestamp:1\tversion:2.0.0";
  const auto firma = clave.firmar(mensaje, prueba::Forma::prehash, comentario);
  const auto r = verificar_minisign_resumen(clave.archivo_publico(), firma, resumen);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, comentario);
  auto otro_resumen = resumen;
  // One flipped bit is enough for the signature to stop matching.
  otro_resumen[0] ^= 1;
  EXPECT_FALSE(verificar_minisign_resumen(clave.archivo_publico(), clave.firmar(mensaje), otro_resumen));
  EXPECT_FALSE(verificar_minisign_resumen(clave.archivo_publico(), otra.firmar(mensaje), resumen));
  EXPECT_FALSE(verificar_minisign_resumen(clave.archivo_publico(),
                                          clave.firmar(mensaje, prueba::Forma::prehash, comentario, comentario + "x"),
                                          resumen));
}

TEST(Minisign, LaVariableDeEntornoSustituyeLaClaveDeLaCompilacion) {
  const prueba::ClaveMinisign clave;
  {
    // The variable holds the whole key file encoded in base64, and clave_bd gives back the decoded
    // text. The inner block ends this Variable before the next one is made.
    prueba::Variable v("ZIDIVUR_BD_CLAVE", clave.base64_publico());
    EXPECT_EQ(clave_bd(), clave.archivo_publico());
  }
  prueba::Variable v("ZIDIVUR_BD_CLAVE", std::nullopt);
  const auto propia = clave_bd();
  ASSERT_TRUE(propia);
  // 113 bytes are a 56-character comment line, its newline included, plus 56 characters of base64
  // and the last newline.
  EXPECT_EQ(propia->size(), 113u) << "the build's key is a whole minisign key file";
  EXPECT_TRUE(propia->starts_with("untrusted comment: minisign public key "));
}

// Returns the bytes of a small database whose meta table holds `version` as text. The value is
// pasted into the SQL unescaped, so it must not contain a quote. The random blob makes the file
// span several pages.
std::string bd_con_version(const fs::path& carpeta, const std::string& version) {
  const auto ruta = carpeta / ("origen-" + version + ".db");
  prueba::crear_bd(ruta, "CREATE TABLE meta(key TEXT, value); INSERT INTO meta VALUES ('version', '" + version +
                             "'); CREATE TABLE relleno(x); INSERT INTO relleno VALUES (randomblob(20000));");
  return prueba::leer(ruta);
}

std::string version_instalada(const fs::path& datos) {
  std::string v;
  sqlite3* db = nullptr;
  sqlite3_open_v2((datos / "CorvalenZidiVur.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // The callback has to be a plain C function pointer, so the lambda captures nothing and receives
  // `v` through the void pointer. If there is no row, `v` stays empty.
  sqlite3_exec(
      db, "SELECT value FROM meta WHERE key = 'version'",
      [](void* p, int, char** valores, char**) {
        *static_cast<std::string*>(p) = valores[0] ? valores[0] : "";
        // Any other value would make SQLite abort the query.
        return 0;
      },
      &v, nullptr);
  sqlite3_close(db);
  return v;
}

TEST(Instalacion, RechazaLoQueNoEsUnaBdConVersionDeTextoYNoDejaTemporal) {
  prueba::CarpetaTemporal t;
  const auto datos = t / "datos";
  fs::create_directories(datos);
  // Version 1 is installed first so that each refusal can be seen to leave it in place.
  prueba::escribir(datos / "CorvalenZidiVur.db", bd_con_version(t.ruta(), "1"));
  // Reuses x.db for each case: crear_bd replaces the file, and its bytes have been read by then.
  const auto sql_a_bytes = [&](const std::string& sql) {
    prueba::crear_bd(t / "x.db", sql);
    return prueba::leer(t / "x.db");
  };
  // In order: bytes that are not a database, a version stored as an integer, a meta table without
  // a version row, and no meta table.
  const std::pair<std::string, std::string> casos[] = {
      {"esto no es SQLite", "BD no válida: "},
      {sql_a_bytes("CREATE TABLE meta(key, value); INSERT INTO meta VALUES ('version', 7);"), "BD no válida: "},
      {sql_a_bytes("CREATE TABLE meta(key, value);"), "BD no válida: "},
      {sql_a_bytes("CREATE TABLE otra(x);"), "BD no válida: "},
  };
  for (const auto& [bytes, inicio] : casos) {
    const auto r = instalar_bd(datos, bytes);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with(inicio)) << r.error();
    EXPECT_GT(r.error().size(), inicio.size()) << "the database's own text follows";
    EXPECT_FALSE(fs::exists(datos / "CorvalenZidiVur.db.tmp"));
    EXPECT_EQ(version_instalada(datos), "1");
  }
  ASSERT_TRUE(instalar_bd(datos, bd_con_version(t.ruta(), "2")));
  EXPECT_EQ(version_instalada(datos), "2");
  EXPECT_FALSE(fs::exists(datos / "CorvalenZidiVur.db.tmp"));
}

// The child's side: installs version 2 over version 1 and ends abruptly at the step named in the
// environment. Skipped when run on its own.
TEST(InstalacionHija, InstalaYMuereEnUnPaso) {
  const char* paso = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN");
  const char* datos = std::getenv("ZIDIVUR_PRUEBA_DATOS");
  if (!paso || !datos)
    GTEST_SKIP() << "only as a child of InstalacionInterrumpida";
  // _exit runs no destructors or exit handlers, so files stay as they were at that step, much as
  // if the process had been killed.
  fijar_punto_de_instalacion([](std::string_view p) {
    if (p == std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"))
      ::_exit(7);
  });
  // The exit code tells the parent what happened: 0 installed, 3 refused, 7 died at the chosen
  // step. The new file is read from beside the data folder.
  const auto r = instalar_bd(datos, prueba::leer(fs::path(datos).parent_path() / "nueva.db"));
  ::_exit(r ? 0 : 3);
}

TEST(InstalacionInterrumpida, LaBdInstaladaSiempreRespondeSuVersion) {
  prueba::CarpetaTemporal t;
  const auto datos = t / "datos";
  const auto vieja = bd_con_version(t.ruta(), "1");
  prueba::escribir(t / "nueva.db", bd_con_version(t.ruta(), "2"));
  // "ninguno" matches no step, so that child finishes the install and exits with 0.
  const std::pair<const char*, int> pasos[] = {{"temporal_creado", 7},       {"temporal_escrito", 7},
                                               {"temporal_sincronizado", 7}, {"renombrado", 7},
                                               {"carpeta_sincronizada", 7},  {"ninguno", 0}};
  for (const auto& [paso, salida] : pasos) {
    // Each step starts again from version 1 alone; otherwise a rename or a leftover temporary from
    // the previous round would decide the result.
    fs::remove_all(datos);
    fs::create_directories(datos);
    prueba::escribir(datos / "CorvalenZidiVur.db", vieja);
    // The child sets the variables after the fork, so the parent's environment does not change,
    // and then replaces itself with a fresh run of this program limited to the child test.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::setenv("ZIDIVUR_PRUEBA_MORIR_EN", paso, 1);
      ::setenv("ZIDIVUR_PRUEBA_DATOS", datos.c_str(), 1);
      ::execl("/proc/self/exe", "pruebas_bd_publica", "--gtest_filter=InstalacionHija.*", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    ASSERT_TRUE(WIFEXITED(estado)) << paso;
    // A 7 also proves that the step was reached: a name the installer never reports would let the
    // child end with 0.
    EXPECT_EQ(WEXITSTATUS(estado), salida) << paso;
    EXPECT_TRUE(comprobar_bd(datos / "CorvalenZidiVur.db")) << paso;
    const auto v = version_instalada(datos);
    EXPECT_TRUE(v == "1" || v == "2") << paso << ": " << v;
    // Until the rename the old file is in place; from the rename on, the new one, whole.
    EXPECT_EQ(v, std::string_view(paso).starts_with("temporal_") ? "1" : "2") << paso;
  }
}

}  // namespace
}  // namespace zidivur::bd_publica
