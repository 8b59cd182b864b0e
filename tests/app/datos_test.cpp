// Every data file the program reads today, against every kind of damage a user's disk can show: the program
// starts, the file is moved aside with its exact bytes (or left as it was, when its reader accepts it),
// never overwritten by defaults; the next write succeeds.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <future>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "app/arranque.h"
#include "app/comandos_shell.h"
#include "app/estados.h"
#include "app/general.h"
#include "app/ventana_principal.h"
#include "comandos/comandos.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "plataforma/estado_ventanas.h"
#include "tiendas/biblioteca.h"
#include "contribuir/ajustes.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using comandos::olvidar_comandos;

using prueba::invocar;

// Lets `preparar_app` run without a desktop. Steps that report a result claim success, and
// `lanzar_hilo` drops the function it is given, so no background work touches the files while a
// test compares them.
EfectosArranque efectos_quietos() {
  EfectosArranque e;
  e.lanzar_hilo = [](const std::string&, std::function<void()>) { return true; };
  e.crear_ventana = [] { return true; };
  e.colocar_ventana = [] {};
  e.crear_bandeja = [] { return true; };
  e.mostrar_ventana = [] {};
  e.enganchar_ventana = [] {};
  return e;
}

// A kind of damage: the bytes put in place of the file (std::nullopt: a folder in its place).
struct Dano {
  std::string nombre;
  std::optional<std::string> bytes;
};

std::vector<Dano> danos() {
  // The binary case passes its length, 8, because it starts with a zero byte and a plain C string
  // would end up empty. The deeply nested cases are well-formed JSON, so it is the depth alone
  // that a reader has to withstand.
  return {
      {"ilegible (una carpeta en su lugar)", std::nullopt},
      {"UTF-8 no válido", "{\"bandeja\":\"\xff\xfe\"}"},
      {"un solo byte 0xFF", "\xff"},
      {"cortado", R"({"bandeja":true,"idi)"},
      {"basura binaria", std::string("\x00\x13\x37\xde\xad\xbe\xef\x00", 8)},
      {"clave repetida", R"({"bandeja":true,"bandeja":false})"},
      {"100.000 niveles", std::string(100000, '[') + std::string(100000, ']')},
      {"100.000 niveles de objetos", [] {
         std::string s;
         for (int i = 0; i < 100000; ++i)
           s += "{\"a\":";
         return s + "1" + std::string(100000, '}');
       }()},
  };
}

// One data file: where it lives, what its reader makes of a file of the wrong types, how the program
// reads it and how it writes it next.
struct Archivo {
  std::string nombre;
  bool en_configuracion;
  std::string tipos_malos;
  // When true, the wrong-types bytes may stay in place and a later write may replace them without
  // a quarantine copy.
  bool acepta_tipos_malos;  // a free JSON value: any JSON is valid for its reader
  bool lee_al_escribir;     // read only as part of a read-change-write
  // Empty when startup already reads the file by itself or when the read happens inside
  // `escribir`.
  std::function<void()> leer;
  // Returns whether the write worked, in most entries by looking at the file or at the writer's
  // own result.
  std::function<bool()> escribir;
};

class ArchivosDeDatos : public testing::Test {
 protected:
  // Commands and cached settings live outside the fixture. A cache left by an earlier test would
  // hide the file that this one puts on disk.
  void SetUp() override {
    registrar_comandos_de_la_shell();
    general_olvidar_cache();
  }
  void TearDown() override {
    olvidar_comandos();
    general_olvidar_cache();
    // Startup may have chosen another language, and messages are compared as text, so Spanish is
    // put back for the next test.
    idioma::fijar_idioma("es");
  }

  fs::path datos() const { return t / "datos" / "com.corvalen.zidivur"; }
  fs::path config() const { return t / "config" / "com.corvalen.zidivur"; }
  // These folders follow from the XDG variables set below; a file put elsewhere would go unread
  // and the test would prove nothing.
  fs::path ruta(const Archivo& a) const { return (a.en_configuracion ? config() : datos()) / a.nombre; }

  std::vector<Archivo> archivos() {
    // A local copied into the lambdas, since they run after this function returns. The window
    // state entry captures `this` instead, so the list must not outlive the fixture.
    const auto d = datos();
    return {
        {"general.json", false, R"({"bandeja":"sí"})", false, false, [] { general_leer(); },
         [] { return general_modificar([](General& g) { g.discord = false; }).has_value(); }},
        {"horas.json", false, R"({"steam:1":{"segundos":"1","ultima_vez":0,"sesiones":0}})", false, false, [] {},
         [d] {
           horas::DatosHoras h;
           h.archivo = d / "horas.json";
           h.juegos["steam:1"].segundos = 60;
           horas::guardar_horas(h);
           return fs::is_regular_file(d / "horas.json");
         }},
        {"reinicio.json", false, R"({"inicios":{},"volver_normal":"no","escrito":0})", false, false, [] {},
         [d] { return archivos::escribir_atomico(d / "reinicio.json", "{}"); }},
        {"ajustes_remotos.json", false, "[1,2]", false, false, [] {},
         [d] { return archivos::escribir_atomico(d / "ajustes_remotos.json", "{}"); }},
        {"caja_suerte.json", false, R"([1,"dos"])", true, false, [] { (void)invocar("caja_dia"); },
         [] { return invocar("caja_dia_guardar", {{"dia", {{"n", 1}}}}).has_value(); }},
        {"biblioteca.json", false, R"([{"juego":1,"lanzador":2}])", false, false,
         [d] { (void)tiendas::leer_biblioteca(d); },
         [d] {
           // The call's outcome is judged from disk: an empty library must be exactly `[]`.
           tiendas::guardar_biblioteca(d, {});
           return prueba::leer(d / "biblioteca.json") == "[]";
         }},
        {"contribuir.json", false, "[true]", false, true, [] {},
         [d] {
           if (!contribuir::contribuir_activar(true))
             return false;
           // Success of the call is not enough; the flag has to be in the file too.
           auto v = archivos::leer_objeto_json(d / "contribuir.json");
           return v && v->value("activado", false);
         }},
        {".window-state.json", true, R"("ventana")", false, true, [] {},
         [this] {
           // The read back comes after both calls, so a save still under way is not mistaken for a
           // missing file.
           plataforma::guardar_estado_ventanas();
           plataforma::terminar_guardado_ventanas();
           auto v = archivos::leer_objeto_json(config() / ".window-state.json");
           return v && v->is_object();
         }},
    };
  }

  void poner(const fs::path& p, const std::optional<std::string>& bytes) {
    fs::create_directories(p.parent_path());
    if (bytes) {
      prueba::escribir(p, *bytes);
    } else {
      // The folder gets a file inside, so a test can tell a folder moved with its contents from
      // one deleted and made anew.
      fs::create_directory(p);
      prueba::escribir(p / "dentro", "lo que había");
    }
  }

  // The file's data is still somewhere: in place, untouched, or under the quarantine name.
  void comprobar_intacto(const fs::path& p, const std::optional<std::string>& bytes, bool en_su_sitio,
                         const std::string& caso) {
    if (en_su_sitio)
      comprobar_en(p, bytes, caso);
    else
      comprobar_apartado(p, bytes, caso);
  }
  void comprobar_apartado(const fs::path& p, const std::optional<std::string>& bytes, const std::string& caso) {
    // The suffix goes after the full name: general.json becomes general.json.dañado.
    comprobar_en(p.string() + ".dañado", bytes, caso);
  }
  void comprobar_en(const fs::path& donde, const std::optional<std::string>& bytes, const std::string& caso) {
    if (bytes)
      EXPECT_EQ(prueba::leer(donde), *bytes) << caso;
    else
      EXPECT_EQ(prueba::leer(donde / "dentro"), "lo que había") << caso;
  }

  // Declared before the variables because their initial values use its path.
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable xdg_config{"XDG_CONFIG_HOME", (t / "config").string()};
  prueba::Variable lang{"LANG", "es_ES.UTF-8"};
  // Unset, so the tests behave the same when launched from inside an AppImage.
  prueba::Variable appimage{"APPIMAGE", std::nullopt};
};

TEST_F(ArchivosDeDatos, NingunDanoImpideArrancarNiSeSobrescribe) {
  reloj::RelojFalso falso;  // the retries of unreadable files sleep on the fake clock
  auto lista_danos = danos();
  // The nullopt is a placeholder that is never written: in this round the bytes come from each
  // file's `tipos_malos`. With eight kinds before it, `tipos` is true at k = 8.
  lista_danos.push_back({"tipos equivocados", std::nullopt});  // per file, below
  for (std::size_t k = 0; k < lista_danos.size(); ++k) {
    const bool tipos = k + 1 == lista_danos.size();
    const auto& dano = lista_danos[k];
    // Each round starts from empty folders and forgotten caches. Otherwise a quarantine file or
    // cached settings from the previous kind of damage could make this one pass.
    fs::remove_all(t / "datos");
    fs::remove_all(t / "config");
    general_olvidar_cache();
    contribuir::olvidar_ajustes_contribuir();
    auto lista = archivos();
    for (const auto& a : lista)
      poner(ruta(a), tipos ? std::optional(a.tipos_malos) : dano.bytes);

    testing::internal::CaptureStderr();
    // All the files are damaged at the same time, so startup has to get past every one of them,
    // not just the first.
    ASSERT_TRUE(preparar_app({"zv", "--reinicio"}, efectos_quietos())) << dano.nombre;
    for (const auto& a : lista)
      a.leer();
    for (const auto& a : lista) {
      const auto caso = a.nombre + " / " + dano.nombre;
      const auto bytes = tipos ? std::optional(a.tipos_malos) : dano.bytes;
      // Some owners read only when they are about to write: until then the file may still be in place.
      const bool en_su_sitio = fs::exists(ruta(a));
      // A damaged file may still be in place for two reasons: its reader accepts the value, as
      // caja_suerte.json does with `[1,"dos"]`, or it is not read until the write.
      EXPECT_TRUE(!en_su_sitio || (tipos && a.acepta_tipos_malos) || a.lee_al_escribir) << caso;
      comprobar_intacto(ruta(a), bytes, en_su_sitio, caso);
      EXPECT_TRUE(a.escribir()) << caso;
      // The second look catches a write that clobbers the quarantined copy, and covers the files
      // that are moved aside only during the write.
      if (!(tipos && a.acepta_tipos_malos))
        comprobar_apartado(ruta(a), bytes, caso + " (tras escribir)");
      // Matters most in the folder round, where the write must end with a real file under the
      // original name.
      EXPECT_TRUE(fs::is_regular_file(ruta(a))) << caso;
    }
    const auto err = testing::internal::GetCapturedStderr();
    // Moving data aside must leave a trace on stderr. One line per round is enough here; the test
    // does not ask for one per file.
    EXPECT_NE(err.find("[datos] "), std::string::npos) << dano.nombre;
  }
}

TEST_F(ArchivosDeDatos, SinArchivosSeArrancaSinApartarNadaYTodoSeEscribe) {
  testing::internal::CaptureStderr();
  ASSERT_TRUE(preparar_app({"zv", "--reinicio"}, efectos_quietos()));
  for (const auto& a : archivos())
    a.leer();
  // A missing file is a normal first start, not damage. The capture ends before the writes, so
  // only startup and reading have to be silent.
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("[datos]"), std::string::npos);
  for (const auto& a : archivos()) {
    EXPECT_TRUE(a.escribir()) << a.nombre;
    EXPECT_FALSE(fs::exists(ruta(a).string() + ".dañado")) << a.nombre;
  }
}

TEST_F(ArchivosDeDatos, UnArchivoSinPermisoDeLecturaSeAparta) {
  // Root ignores permission bits, so mode 0 would not make the file unreadable and the test would
  // check nothing.
  if (::geteuid() == 0)
    GTEST_SKIP() << "como root todo archivo se puede leer: esta prueba corre también como nobody "
                    "(prueba datos_sin_permiso)";
  reloj::RelojFalso falso;
  for (const auto& a : archivos()) {
    // The contents are valid JSON, so the lack of permission is what has to trigger the
    // quarantine.
    poner(ruta(a), "{}");
    ::chmod(ruta(a).c_str(), 0);
    testing::internal::CaptureStderr();
    general_olvidar_cache();
    ASSERT_TRUE(preparar_app({"zv", "--reinicio"}, efectos_quietos()));
    a.leer();
    EXPECT_TRUE(a.escribir()) << a.nombre;
    testing::internal::GetCapturedStderr();
    // Existence is all that is checked, because a file with mode 0 could not be read back by this
    // user.
    EXPECT_TRUE(fs::exists(ruta(a).string() + ".dañado")) << a.nombre;
    EXPECT_TRUE(fs::is_regular_file(ruta(a))) << a.nombre;
  }
}

// --- A full disk ---------------------------------------------------------------------------------------

// A small tmpfs as the data home, for one test; unmounted when done.
class DiscoPequeno {
 public:
  explicit DiscoPequeno(const fs::path& punto) : punto_(punto) {
    fs::create_directories(punto);
    // Mounting needs privileges. A failure is only remembered, so the test can skip instead of
    // failing.
    montado_ = ::mount("tmpfs", punto.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  // The lazy unmount works even if a file there is still open. The object is local to the test, so
  // it goes before the fixture's temporary folder is removed. A folder that was never mounted is
  // left alone.
  ~DiscoPequeno() {
    if (montado_)
      ::umount2(punto_.c_str(), MNT_DETACH);
  }
  bool montado() const { return montado_; }

 private:
  fs::path punto_;
  bool montado_ = false;
};

TEST_F(ArchivosDeDatos, ConElDiscoLlenoUnCambioDeAjustesFallaYNoSePierdeNada) {
  // Mounted before the first write: mounting later would hide any settings already saved
  // underneath.
  DiscoPequeno disco(t / "datos");
  if (!disco.montado())
    GTEST_SKIP() << "no se puede montar un tmpfs aquí (hace falta ser root o CAP_SYS_ADMIN)";
  general_olvidar_cache();
  // This change must succeed while there is room; it gives the known state, `bandeja` true, that
  // the failed change has to leave standing.
  ASSERT_TRUE(general_modificar([](General& g) { g.bandeja = true; }));
  const auto antes = prueba::leer(datos() / "general.json");
  // Fill what is left of the disk.
  {
    std::ofstream relleno(t / "datos" / "relleno", std::ios::binary);
    const std::string bloque(4096, 'r');
    // Flushing after each block makes the lack of space show up at once instead of staying in the
    // stream's buffer. At 64 KiB the disk holds 16 blocks of 4096 bytes at most, so the loop ends
    // quickly.
    while (relleno.write(bloque.data(), bloque.size()) && relleno.flush()) {
    }
  }
  // Anything the request writes under the home folder lands in the temporary one and not in the
  // real home.
  prueba::Variable home("HOME", t.ruta().string());
  auto r = invocar("general_cambiar", {{"bandeja", false}, {"conWindows", false}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), tr("No se pudieron guardar los cambios en el disco."));
  // The old bytes are still whole, so the failed save did not truncate the file before running out
  // of space.
  EXPECT_EQ(prueba::leer(datos() / "general.json"), antes);
  EXPECT_TRUE((*invocar("general_estado"))["bandeja"].get<bool>());  // the cache says what the file says
  // The check above may be answered from the cache; dropping it forces this one to read the disk,
  // and both must agree on true.
  general_olvidar_cache();
  EXPECT_TRUE(general_leer().bandeja);
  // A failed save must also remove its half-written temporary file, which would go on taking space
  // on a full disk.
  for (const auto& e : fs::directory_iterator(datos()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

}  // namespace
}  // namespace zidivur::app
