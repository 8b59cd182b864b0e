/*
 * Tests how data files are written, read back and set aside. Writes must leave the old or the new
 * content whole and no temporary file beside it; reads must tell a missing file from one that
 * cannot be read and from one whose content is damaged, and the last two are moved to a ".dañado"
 * name instead of being lost. Each test works in its own temporary folder, and a fake clock adds
 * up the waits between attempts so that the number of tries can be checked. The umask and the disk
 * decorator belong to the whole process, so the tests that change them put them back.
 */
#include "nucleo/archivos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "temporal.h"

namespace zidivur::archivos {
namespace {
namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using namespace std::chrono_literals;

// Looks only at the folder itself, not below it, which is enough because a temporary file is made
// next to its destination. An empty list means that no writer left anything behind.
std::vector<std::string> temporales(const fs::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().extension() == ".tmp")
      r.push_back(e.path().filename().string());
  return r;
}

TEST(CarpetaDatos, SigueXdgYHome) {
  {
    // Both variables are set, so the result also shows that an absolute XDG path wins over HOME.
    prueba::Variable x("XDG_DATA_HOME", "/xdg/datos"), h("HOME", "/casa");
    EXPECT_EQ(carpeta_datos(), fs::path("/xdg/datos/com.corvalen.zidivur"));
  }
  {
    // A relative XDG value is not valid and is ignored.
    prueba::Variable x("XDG_DATA_HOME", "relativa"), h("HOME", "/casa");
    EXPECT_EQ(carpeta_datos(), fs::path("/casa/.local/share/com.corvalen.zidivur"));
    // Without its own XDG variable the configuration folder comes from HOME, under .config and not
    // under .local/share.
    prueba::Variable c("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(carpeta_configuracion(), fs::path("/casa/.config/com.corvalen.zidivur"));
  }
}

TEST(EscrituraAtomica, CreaLasCarpetasYLaDeDatosSoloParaElUsuario) {
  CarpetaTemporal t;
  prueba::Variable x("XDG_DATA_HOME", (t / "share").string());
  const auto datos = *carpeta_datos();
  // Neither "share", nor the data folder, nor "sub" exists yet: one write has to create all three.
  ASSERT_TRUE(escribir_atomico(datos / "sub" / "a.json", "{}"));
  EXPECT_EQ(prueba::leer(datos / "sub" / "a.json"), "{}");
  struct stat st{};
  ASSERT_EQ(::stat(datos.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. A folder made with the usual
  // umask of 022 would show 0755, so 0700 has to be asked for on purpose.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Empty content is a valid write: it gives a file of 0 bytes, not a failure.
  ASSERT_TRUE(escribir_atomico(t / "vacio", ""));
  EXPECT_EQ(fs::file_size(t / "vacio"), 0u);
}

TEST(EscrituraAtomica, DosHilosSobreElMismoDestinoDejanUnoDeLosDosEntero) {
  CarpetaTemporal t;
  const auto destino = t / "general.json";
  // The two texts differ in letter and in length (65536 and 49152 bytes), so a mixture, a cut text
  // or a short one with the tail of the long one equals neither.
  const std::string a(64 * 1024, 'a'), b(48 * 1024, 'b');
  auto escritor = [&](const std::string& contenido) {
    // Both threads share one process id, so the id alone cannot keep their temporary names apart.
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(escribir_atomico(destino, contenido));
  };
  std::thread h1(escritor, a), h2(escritor, b);
  for (int i = 0; i < 200; ++i) {
    const auto visto = prueba::leer(destino);
    if (!visto.empty()) {  // before the first rename there is nothing to read
      ASSERT_TRUE(visto == a || visto == b) << visto.size();
    }
  }
  h1.join();
  h2.join();
  const auto final = prueba::leer(destino);
  EXPECT_TRUE(final == a || final == b);
  EXPECT_TRUE(temporales(t.ruta()).empty());
}

TEST(EscrituraAtomica, UnDestinoQueEsCarpetaFallaTrasTresIntentosSinDejarTemporal) {
  CarpetaTemporal t;
  fs::create_directory(t / "carpeta");
  fs::create_directory(t / "carpeta" / "dentro");  // not empty, so no rename can replace it
  reloj::RelojFalso falso;
  EXPECT_FALSE(escribir_atomico(t / "carpeta", "x"));
  // Three attempts have two waits between them: 2 x 150 ms = 300 ms. There is no wait after the
  // last failure.
  EXPECT_EQ(falso.dormido(), 300ms);
  EXPECT_TRUE(temporales(t.ruta()).empty());
  EXPECT_TRUE(fs::is_directory(t / "carpeta"));
}

TEST(EscrituraAtomica, UnArchivoPrivadoNuncaTienePermisosMasAmplios) {
  CarpetaTemporal t;
  const auto destino = t / "nube.json";
  prueba::escribir(destino, "viejo");
  // The old file is open to everyone (0777), so a replacement that took over its mode would fail
  // the check for 0600.
  fs::permissions(destino, fs::perms::all);
  // With no mask nothing trims the mode of a new file, so the 0600 seen below can only come from
  // the write itself. The old mask returns before the first assertion, which could otherwise leave
  // the test with the mask still at 0.
  const auto antes = ::umask(0);
  // Leftover temporary files with wide permissions at the names this process will pick next.
  const auto prefijo = destino.string() + "." + std::to_string(::getpid()) + ".";
  // The range is wide because the number in the name may have moved on already: the test with two
  // threads makes 400 writes in this same process if it runs first.
  for (int i = 0; i < 3000; ++i) {
    prueba::escribir(prefijo + std::to_string(i) + ".tmp", "");
    fs::permissions(prefijo + std::to_string(i) + ".tmp", fs::perms::all);
  }
  const bool escrito = escribir_atomico(destino, "token", Permisos::privados);
  ::umask(antes);
  ASSERT_TRUE(escrito);
  struct stat st{};
  ASSERT_EQ(::stat(destino.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(prueba::leer(destino), "token");
}

TEST(EscrituraAtomica, UnaEscrituraNormalRespetaLaMascara) {
  CarpetaTemporal t;
  // A normal file asks for 0666, and the mask 022 takes away writing for group and others: 0666 &
  // ~022 = 0644.
  const auto antes = ::umask(022);
  ASSERT_TRUE(escribir_atomico(t / "a", "x"));
  ::umask(antes);
  struct stat st{};
  ASSERT_EQ(::stat((t / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(LeerObjetoJson, DevuelveCualquierValorOEnNada) {
  CarpetaTemporal t;
  prueba::escribir(t / "lista.json", "[1,2]");
  // Each half is valid JSON, but a file must hold exactly one value, so anything after the first
  // makes the whole text invalid.
  prueba::escribir(t / "dos.json", "{} {}");
  prueba::escribir(t / "orden.json", R"({"z":1,"a":2})");
  EXPECT_EQ(json::compacto(*leer_objeto_json(t / "lista.json")), "[1,2]");
  // The keys come back in the order of the file, "z" before "a", not sorted.
  EXPECT_EQ(json::compacto(*leer_objeto_json(t / "orden.json")), R"({"z":1,"a":2})");
  EXPECT_FALSE(leer_objeto_json(t / "dos.json"));
  EXPECT_FALSE(leer_objeto_json(t / "falta.json"));
  EXPECT_TRUE(fs::exists(t / "dos.json"));  // no quarantine here
}

// The default "oscuro" tells the tests where a value came from: the files that load well say
// "claro", so "oscuro" means that the defaults were used.
struct Ajustes {
  bool bandeja = true;
  std::string tema = "oscuro";
};
ZIDIVUR_REGISTRO(Ajustes, bandeja, tema)

TEST(ReglaDeLectura, UnArchivoQueFaltaDaLosValoresPorDefectoSinMensaje) {
  CarpetaTemporal t;
  reloj::RelojFalso falso;
  testing::internal::CaptureStderr();
  const auto a = leer_registro<Ajustes>(t / "general.json");
  // A missing file is a normal case: nothing is printed, and the 0 ms below show that it is not
  // tried again.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(a.bandeja);
  EXPECT_EQ(falso.dormido(), 0ms);
}

TEST(ReglaDeLectura, UnArchivoDanadoSeApartaConUnaLineaYValoresPorDefecto) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  prueba::escribir(ruta, "{");
  // The first quarantine name is taken beforehand, so the damaged file has to go to the next free
  // one, with " (2)" before the suffix.
  prueba::escribir(t / "general.json.dañado", "anterior");
  testing::internal::CaptureStderr();
  const auto a = leer_registro<Ajustes>(ruta);
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.tema, "oscuro");
  EXPECT_TRUE(err.starts_with("[datos] " + ruta.string() + " dañado: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(ruta));
  // An older quarantined copy may be all that is left of an earlier failure: both stay.
  EXPECT_EQ(prueba::leer(t / "general.json.dañado"), "anterior");
  EXPECT_EQ(prueba::leer(t / "general.json (2).dañado"), "{");
  prueba::escribir(ruta, "[");
  testing::internal::CaptureStderr();
  (void)leer_registro<Ajustes>(ruta);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(prueba::leer(t / "general.json (3).dañado"), "[");
  EXPECT_EQ(prueba::leer(t / "general.json (2).dañado"), "{");
}

TEST(ReglaDeLectura, UnFalloPasajeroSeReintentaA150ms) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  fs::create_directory(ruta);  // reading a folder fails, but it is not "missing"
  reloj::RelojFalso falso;
  int esperas = 0;
  // The first read fails and waits 150 ms, the second fails and waits again, and during that
  // second wait the folder becomes a good file. The third read then gives "claro", after exactly
  // two waits.
  falso.al_dormir = [&](reloj::Duracion d) {
    EXPECT_EQ(d, 150ms);
    if (++esperas == 2) {
      fs::remove(ruta);
      prueba::escribir(ruta, R"({"tema":"claro"})");
    }
  };
  EXPECT_EQ(leer_registro<Ajustes>(ruta).tema, "claro");
  EXPECT_EQ(esperas, 2);
}

TEST(ReglaDeLectura, FaltaIlegibleYDanadoSeDistinguen) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  reloj::RelojFalso falso;
  EXPECT_EQ(leer_texto_con_reintentos(ruta).estado, Estado::falta);
  EXPECT_EQ(falso.dormido(), 0ms);

  // Bytes that are not UTF-8 count as damaged and not as unreadable: the read itself worked, so
  // waiting would change nothing and the clock stays at 0.
  prueba::escribir(ruta, "{\"tema\":\"\xff\"}");  // not UTF-8: the same bytes at every read
  auto l = leer_texto_con_reintentos(ruta);
  EXPECT_EQ(l.estado, Estado::danado);
  EXPECT_EQ(falso.dormido(), 0ms);

  fs::remove(ruta);
  fs::create_directory(ruta);  // exists, but no read ever succeeds
  l = leer_texto_con_reintentos(ruta);
  EXPECT_EQ(l.estado, Estado::ilegible);
  EXPECT_NE(l.motivo.find("no se puede leer"), std::string::npos) << l.motivo;
  // The earlier cases added nothing, so all 450 ms belong to this read: three waits of 150 ms,
  // which lie between four attempts. A write gives up sooner, after three.
  EXPECT_EQ(falso.dormido(), 450ms);
}

TEST(ReglaDeLectura, UnArchivoIlegibleODanadoSeApartaConSusBytes) {
  const std::string no_utf8 = "{\"tema\":\"\xff\"}";
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  reloj::RelojFalso falso;
  prueba::escribir(ruta, no_utf8);
  testing::internal::CaptureStderr();
  EXPECT_EQ(leer_registro<Ajustes>(ruta).tema, "oscuro");
  EXPECT_TRUE(testing::internal::GetCapturedStderr().starts_with("[datos] " + ruta.string() + " dañado: "));
  EXPECT_FALSE(fs::exists(ruta));
  EXPECT_EQ(prueba::leer(t / "general.json.dañado"), no_utf8);

  // Frees the plain quarantine name, so that the folder below lands on it without a number.
  fs::remove(t / "general.json.dañado");
  fs::create_directory(ruta);
  // A folder with something inside cannot be replaced by a rename. It has to be moved away whole,
  // content included, before the write at the end of this test can succeed.
  prueba::escribir(ruta / "dentro", "x");
  testing::internal::CaptureStderr();
  EXPECT_EQ(leer_registro<Ajustes>(ruta).tema, "oscuro");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(prueba::leer(t / "general.json.dañado" / "dentro"), "x");
  EXPECT_TRUE(escribir_atomico(ruta, R"({"tema":"claro"})"));  // the next write succeeds
}

TEST(ReglaDeLectura, LoQueNoSePuedeApartarNoSeSobrescribeEnEstaSesion) {
  CarpetaTemporal t;
  const auto ruta = t / "horas.json";
  prueba::escribir(ruta, "\xff 100 horas");
  // The rename is refused, as in a read-only folder (which does not stop root, so the disk seam refuses it).
  disco::instalar_decorador({.averias = {{disco::Llamada::renombrar, 1, EACCES, "horas.json"}}});
  testing::internal::CaptureStderr();
  EXPECT_EQ(leer_json_datos(ruta), std::nullopt);
  const auto err = testing::internal::GetCapturedStderr();
  // The disk works again from here on, so the refusals below come from the veto on this path and
  // not from the injected error.
  disco::quitar_decorador();
  EXPECT_NE(err.find("no se pudo apartar"), std::string::npos) << err;
  EXPECT_TRUE(escritura_vetada(ruta));
  EXPECT_FALSE(escribir_atomico(ruta, "{}"));
  EXPECT_FALSE(escribir_atomico(t.ruta() / "." / "horas.json", "{}"));  // the same file by another spelling
  EXPECT_EQ(prueba::leer(ruta), "\xff 100 horas");
  EXPECT_TRUE(temporales(t.ruta()).empty());
  // The veto covers one file, not its folder: a neighbour can still be written.
  EXPECT_TRUE(escribir_atomico(t / "otro.json", "{}"));
}

TEST(ReglaDeLectura, UnJsonLibreSigueLaMismaRegla) {
  struct Caso {
    const char* nombre;
    std::string texto;
    bool valido;
  };
  // A repeated key and 100000 nested lists are refused although their brackets match; the deep one
  // must also end in an answer and not in an exhausted stack. The last text gives its length, 5,
  // because it starts with a zero byte that would otherwise end it at once.
  const Caso casos[] = {
      {"objeto", R"({"a":[1,2]})", true},
      {"lista", "[1]", true},
      {"cortado", R"({"a":[1,)", false},
      {"repetido", R"({"a":1,"a":2})", false},
      {"profundo", std::string(100000, '[') + std::string(100000, ']'), false},
      {"basura", std::string("\0\x01\x02zz", 5), false},
  };
  for (const auto& c : casos) {
    // A new folder for each case keeps the quarantine name free, so the copy never gets a number.
    CarpetaTemporal t;
    const auto ruta = t / "contribuir.json";
    prueba::escribir(ruta, c.texto);
    testing::internal::CaptureStderr();
    const auto v = leer_json_datos(ruta);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.has_value(), c.valido) << c.nombre;
    // A valid file stays where it is; an invalid one is gone from its path and must be found, byte
    // for byte, under the quarantine name.
    EXPECT_EQ(fs::exists(ruta), c.valido) << c.nombre;
    if (!c.valido) {
      EXPECT_EQ(prueba::leer(t / "contribuir.json.dañado"), c.texto) << c.nombre;
    }
  }
}

// --- Temporary files left by a writer that died ---------------------------------------------------------

TEST(TemporalesHuerfanos, SoloSeQuitanLosDeEscritoresQueYaNoEstan) {
  CarpetaTemporal t;
  const auto ahora = fs::file_time_type::clock::now();
  const auto hace_un_ano = ahora - std::chrono::hours(24 * 365);
  const std::string muerto = "99999999";  // above any pid the kernel hands out
  // The parent process stands for another writer that is still running.
  const std::string vivo = std::to_string(::getppid());
  const std::string propio = std::to_string(::getpid());
  struct Caso {
    std::string nombre;
    fs::file_time_type escrito;
    bool se_quita;
  };
  // A name counts only if it ends in a process id, a number and ".tmp". "notas.tmp" and "a.b.tmp"
  // have no id, "x.99999999.tmp" has no number after it, and 4194304000 is more than a signed
  // 32-bit id can hold, so all four stay even when a year old. This process's own file stays too,
  // whatever its age.
  const Caso casos[] = {
      {"biblioteca.json." + muerto + ".3.tmp", ahora, true},
      {"general.json." + vivo + ".0.tmp", ahora, false},       // its writer runs: it may rename it yet
      {"general.json." + vivo + ".1.tmp", hace_un_ano, true},  // that pid is another process now
      {"general.json." + propio + ".7.tmp", hace_un_ano, false},
      {"notas.tmp", hace_un_ano, false},
      {"a.b.tmp", hace_un_ano, false},
      {"x." + muerto + ".tmp", hace_un_ano, false},
      {"general.json.4194304000.1.tmp", hace_un_ano, false},
  };
  for (const auto& c : casos) {
    prueba::escribir(t / c.nombre, "medio");
    fs::last_write_time(t / c.nombre, c.escrito);
  }
  // A folder with a fitting name and a dead writer must stay: only files are removed.
  fs::create_directory(t / ("carpeta." + muerto + ".0.tmp"));
  // The second argument is the start time of the process that looks, in seconds since 1970. Set 60
  // s ahead, it makes the files written just now count as older than that process.
  const auto dentro_de_un_rato = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count() + 60;
  // The two are the file of the dead writer and the year-old one with the parent's id.
  EXPECT_EQ(quitar_temporales_huerfanos(t.ruta(), dentro_de_un_rato), 2u);
  for (const auto& c : casos)
    EXPECT_EQ(fs::exists(t / c.nombre), !c.se_quita) << c.nombre;
  EXPECT_TRUE(fs::exists(t / ("carpeta." + muerto + ".0.tmp")));

  // Files younger than the process that looks are never its business.
  prueba::escribir(t / ("general.json." + muerto + ".9.tmp"), "medio");
  // The limit is now 3540 s in the past, so the file just written is newer than it and stays,
  // although its writer is dead.
  EXPECT_EQ(quitar_temporales_huerfanos(t.ruta(), dentro_de_un_rato - 3600), 0u);
}

TEST(CarpetaDatos, SePreparaSoloParaElUsuarioAunqueOtroLaCreaseAntes) {
  CarpetaTemporal t;
  prueba::Variable x("XDG_DATA_HOME", t.ruta().string()), c("XDG_CONFIG_HOME", (t / "config").string());
  const auto datos = t / "com.corvalen.zidivur";
  // The first pass finds no folder and must create it with 0700; the second finds one that others
  // can enter (0755) and must narrow it.
  for (const bool existia : {false, true}) {
    fs::remove_all(datos);
    if (existia) {
      fs::create_directory(datos);
      ::chmod(datos.c_str(), 0755);
    }
    preparar_carpeta_datos();
    struct stat st{};
    ASSERT_EQ(::stat(datos.c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set
    // either.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << existia;
  }
}

}  // namespace
}  // namespace zidivur::archivos
