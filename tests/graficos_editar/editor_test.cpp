// Saving and restoring on real files in a temporary tree: the copy taken before the first change, the file's
// own encoding and mode, and the ways a save could lose or mix up the user's file.
#include "graficos_editar/editor.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "../comun/hijo.h"
#include "../nucleo/temporal.h"
#include "nucleo/base64.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"

namespace zidivur::graficos_editar {
namespace {
namespace fs = std::filesystem;

class EditorArchivos : public ::testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  fs::path copias = t.ruta() / "datos" / "graficos_originales";

  graficos::ResumenGraficos fuente(const fs::path& ruta, std::string motor) const {
    graficos::ResumenGraficos r;
    r.motor = std::move(motor);
    r.origen = ruta.string();
    return r;
  }
  fs::path archivo(const std::string& nombre, std::string_view bytes) const {
    const auto p = t.ruta() / nombre;
    fs::create_directories(p.parent_path());
    prueba::escribir(p, std::string(bytes));
    return p;
  }
  Resultado<EditorGraficos> guardar(const graficos::ResumenGraficos& f, Cambios c, bool restaurar = false,
                                    const std::vector<fs::path>& carpetas = {}) const {
    return aplicar_de(f, copias, std::move(c), restaurar, std::nullopt, carpetas);
  }
  json::Valor copia_de(const fs::path& ruta) const {
    return *json::parsear(prueba::leer(copias / nombre_copia_graficos(ruta.string())));
  }
};

const AjusteGrafico* buscar(const std::vector<AjusteGrafico>& l, std::string_view clave) {
  for (const auto& a : l)
    if (a.clave == clave)
      return &a;
  return nullptr;
}

TEST(NombreCopia, PrimerosOchoBytesDelResumenDeLaRutaEnMinusculas) {
  // SHA-256 of "/x" begins b3d1db318671a024: another name would orphan every copy an earlier version took.
  EXPECT_EQ(nombre_copia_graficos("/x"), "b3d1db318671a024.json");
  EXPECT_EQ(nombre_copia_graficos("/X"), "b3d1db318671a024.json");
  EXPECT_NE(nombre_copia_graficos("/x"), nombre_copia_graficos("/y"));
}

TEST_F(EditorArchivos, GuardarDosVecesYVolverAComoEstaba) {
  const std::string original = "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=1\r\nFrameRateLimit=60.000000\r\n";
  const auto ini = archivo("Saved/GameUserSettings.ini", original);
  const auto f = fuente(ini, "Unreal Engine");

  auto r = guardar(f, {{"sg.ShadowQuality", "3"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->copia);
  EXPECT_EQ(buscar(r->ajustes, "sg.ShadowQuality")->valor, "3");
  r = guardar(f, {{"FrameRateLimit", "144"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(prueba::leer(ini), "[/Script/Engine.GameUserSettings]\r\nsg.ShadowQuality=3\r\nFrameRateLimit=144.000000\r\n");
  const auto c = copia_de(ini);
  EXPECT_EQ(json::compacto(c), json::compacto(json::Valor{{"origen", ini.string()}, {"archivo", base64::codificar(original)}}));

  r = guardar(f, {{"sg.ShadowQuality", "0"}}, true);  // a restore looks at nothing else
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(prueba::leer(ini), original);
  EXPECT_FALSE(r->copia);
  EXPECT_FALSE(fs::exists(copias / nombre_copia_graficos(ini.string())));

  const auto sin_copia = guardar(f, {}, true);
  ASSERT_FALSE(sin_copia);
  EXPECT_EQ(prueba::leer(ini), original);
}

TEST_F(EditorArchivos, CadaCodificacionVuelveComoEra) {
  struct Caso {
    const char* nombre;
    std::string bytes;
    std::string esperado;
  };
  const auto utf16 = [](std::u16string_view s) {
    std::string r = "\xFF\xFE";
    for (const char16_t u : s) {
      r.push_back(static_cast<char>(u & 0xFF));
      r.push_back(static_cast<char>(u >> 8));
    }
    return r;
  };
  const Caso casos[] = {
      {"utf16", utf16(u"[SystemSettings]\r\nResX=1280\r\nNombre=Ñandú 𝄞\r\n"),
       utf16(u"[SystemSettings]\r\nResX=1920\r\nNombre=Ñandú 𝄞\r\n")},
      {"bom", "\xEF\xBB\xBF[SystemSettings]\nResX=1280\n", "\xEF\xBB\xBF[SystemSettings]\nResX=1920\n"},
      {"latin1", "[SystemSettings]\nResX=1280\nNombre=caf\xE9\n", "[SystemSettings]\nResX=1920\nNombre=caf\xE9\n"},
  };
  for (const auto& c : casos) {
    const auto p = archivo(std::string(c.nombre) + "/Engine.ini", c.bytes);
    const auto r = guardar(fuente(p, "Unreal Engine 3"), {{"@resolucion", "1920x1080"}});
    ASSERT_TRUE(r) << c.nombre << ' ' << r.error();
    EXPECT_EQ(prueba::leer(p), c.esperado) << c.nombre;
  }
  // A new character beyond Latin-1 in a Latin-1 file becomes "?".
  const auto p = archivo("latin1b/Engine.ini", "[SystemSettings]\nNombre=caf\xE9\n");
  ASSERT_TRUE(guardar(fuente(p, "Unreal Engine 3"), {{"Nombre", "€"}}));
  EXPECT_EQ(prueba::leer(p), "[SystemSettings]\nNombre=?\n");
}

TEST_F(EditorArchivos, LoQueNoSeGuarda) {
  const std::string texto = "[SystemSettings]\nResX=1280\nResY=720\n";
  // Read-only: refused after the copy was taken, the file untouched.
  {
    const auto p = archivo("solo/Engine.ini", texto);
    fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto r = guardar(fuente(p, "Unreal Engine 3"), {{"ResX", "1920"}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("El archivo de ajustes es de solo lectura")) << r.error();
    EXPECT_EQ(prueba::leer(p), texto);
    EXPECT_TRUE(fs::exists(copias / nombre_copia_graficos(p.string())));
  }
  // A lone surrogate or an odd byte in UTF-16 would not come back as it was: nothing is written or copied.
  for (const std::string& bytes : {std::string("\xFF\xFE[\0\n\0\x00\xD8k\0=\0001\0", 14), std::string("\xFF\xFEk\0=\0001\0X", 9)}) {
    const auto p = archivo("sustituto/Engine.ini", bytes);
    const auto r = guardar(fuente(p, "Unreal Engine 3"), {{"k", "2"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(prueba::leer(p), bytes);
    EXPECT_FALSE(fs::exists(copias / nombre_copia_graficos(p.string())));
    fs::remove(p);
  }
  // A value that would add a line of its own: refused before anything is copied.
  {
    const auto p = archivo("inyectado/Engine.ini", texto);
    const auto r = guardar(fuente(p, "Unreal Engine 3"), {{"ResX", "1920\nbGodMode=True"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(prueba::leer(p), texto);
    EXPECT_FALSE(fs::exists(copias / nombre_copia_graficos(p.string())));
  }
  // An engine that is not editable, and Unity, which is copied but not written here.
  {
    const auto p = archivo("otro/x.cfg", texto);
    EXPECT_EQ(guardar(fuente(p, "Frostbite"), {{"a", "b"}}).error(),
              "Los ajustes de este juego todavía no se pueden cambiar desde ZidiVur");
    const auto u = guardar(fuente(p, "Unity"), {{"a", "b"}});
    EXPECT_EQ(u.error(), "solo en Windows");
    EXPECT_EQ(json::compacto(copia_de(p)), json::compacto(json::Valor{{"origen", p.string()}}));
    const auto editor = cargar_editor_de(fuente(p, "Unity"), copias, std::nullopt);
    EXPECT_TRUE(editor.ajustes.empty());
    EXPECT_TRUE(editor.copia);
    // Its restore deletes the copy and writes nothing: the copy holds no file.
    ASSERT_TRUE(guardar(fuente(p, "Unity"), {}, true));
    EXPECT_EQ(prueba::leer(p), texto);
    EXPECT_FALSE(fs::exists(copias / nombre_copia_graficos(p.string())));
  }
}

TEST_F(EditorArchivos, SinCambioRealNoSeTocaNada) {
  const std::string texto = "{\n  \"data\": [{\"group_name\": \"/graphics/advanced\", \"options\": [\n"
                            "   {\"name\": \"TextureQuality\", \"type\": \"name\", \"value\": \"High\", \"values\": [\"Low\", \"High\"]}]}]}\n";
  const auto p = archivo("r4/UserSettings.json", texto);
  fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(24));
  const auto antes = fs::last_write_time(p);
  const auto r = guardar(fuente(p, "REDengine"), {{"/graphics/advanced|TextureQuality", "High"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->copia);
  EXPECT_EQ(prueba::leer(p), texto);
  EXPECT_EQ(fs::last_write_time(p), antes);
  EXPECT_FALSE(fs::exists(copias));
}

TEST_F(EditorArchivos, EnlaceSeSigueYElModoSeQueda) {
  const auto real = archivo("real/GameUserSettings.ini", "[S]\nResolutionSizeX=1\nResolutionSizeY=1\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  const auto enlace = t.ruta() / "juego" / "GameUserSettings.ini";
  fs::create_directories(enlace.parent_path());
  fs::create_symlink(real, enlace);
  // The link leads to a file inside the game's folders (here the whole tree).
  ASSERT_TRUE(guardar(fuente(enlace, "Unreal Engine"), {{"@resolucion", "800x600"}}, false, {t.ruta()}));
  EXPECT_TRUE(fs::is_symlink(enlace));
  EXPECT_EQ(prueba::leer(real), "[S]\nResolutionSizeX=800\nResolutionSizeY=600\n");
  struct stat st{};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(EditorArchivos, DosHilosGuardandoElMismoJuego) {
  const std::string original = "[S]\nA=0\nB=0\n";
  const auto p = archivo("hilos/GameUserSettings.ini", original);
  const auto f = fuente(p, "Unreal Engine");
  std::atomic<int> fallos{0};
  const auto trabajar = [&](const char* clave) {
    for (int i = 1; i <= 100; ++i)
      if (!guardar(f, {{clave, std::to_string(i)}}))
        ++fallos;
  };
  std::thread uno(trabajar, "A"), dos(trabajar, "B");
  uno.join();
  dos.join();
  EXPECT_EQ(fallos.load(), 0);
  EXPECT_EQ(prueba::leer(p), "[S]\nA=100\nB=100\n");
  EXPECT_EQ(copia_de(p)["archivo"], base64::codificar(original));
}

TEST_F(EditorArchivos, RutasGemelasNoCompartenCopia) {
  const auto a = archivo("Gemelo/user.settings", "[Rendering]\nMaxTextureAnizotropy=4\n");
  const auto b = archivo("gemelo/user.settings", "[Rendering]\nMaxTextureAnizotropy=8\n");
  ASSERT_EQ(nombre_copia_graficos(a.string()), nombre_copia_graficos(b.string()));
  ASSERT_TRUE(guardar(fuente(a, "REDengine 3"), {{"Rendering|MaxTextureAnizotropy", "16"}}));
  const auto editor_b = cargar_editor_de(fuente(b, "REDengine 3"), copias, std::nullopt);
  EXPECT_FALSE(editor_b.copia);
  EXPECT_FALSE(guardar(fuente(b, "REDengine 3"), {{"Rendering|MaxTextureAnizotropy", "2"}}));
  EXPECT_FALSE(guardar(fuente(b, "REDengine 3"), {}, true));
  EXPECT_EQ(prueba::leer(b), "[Rendering]\nMaxTextureAnizotropy=8\n");
  EXPECT_EQ(prueba::leer(a), "[Rendering]\nMaxTextureAnizotropy=16\n");
  // The copy still belongs to the first file, which gets it back.
  ASSERT_TRUE(guardar(fuente(a, "REDengine 3"), {}, true));
  EXPECT_EQ(prueba::leer(a), "[Rendering]\nMaxTextureAnizotropy=4\n");
}

TEST_F(EditorArchivos, UnDiscoLlenoDejaElArchivoComoEstaba) {
  const auto p = archivo("lleno/GameUserSettings.ini", "[S]\nA=0\n");
  const auto f = fuente(p, "Unreal Engine");
  ASSERT_TRUE(guardar(f, {{"A", "1"}}));  // the copy is taken
  for (const auto llamada : {disco::Llamada::escribir, disco::Llamada::sincronizar, disco::Llamada::renombrar}) {
    disco::instalar_decorador({.averias = {{.llamada = llamada, .enesima = 1, .error = ENOSPC, .ruta = ".tmp"}}});
    const auto r = guardar(f, {{"A", "2"}});
    disco::quitar_decorador();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se pudieron guardar los ajustes del juego");
    EXPECT_EQ(prueba::leer(p), "[S]\nA=1\n");
    EXPECT_EQ(prueba::nombres_en(p.parent_path()), std::vector<std::string>{"GameUserSettings.ini"});
  }
}

TEST_F(EditorArchivos, Redengine3LlevaSuBak) {
  const auto p = archivo("w3/user.settings", "[Viewport]\nVSync=false\n");
  const auto bak = t.ruta() / "w3/user.settings.bak";
  prueba::escribir(bak, "viejo");
  struct stat antes{};
  ASSERT_EQ(::stat(bak.c_str(), &antes), 0);
  const auto q = archivo("w3b/user.settings", "[Viewport]\nVSync=false\n");
  ASSERT_TRUE(guardar(fuente(p, "REDengine 3"), {{"Viewport|VSync", "1"}}));
  ASSERT_TRUE(guardar(fuente(q, "REDengine 3"), {{"Viewport|VSync", "1"}}));
  EXPECT_EQ(prueba::leer(p), "[Viewport]\nVSync=true\n");
  EXPECT_EQ(prueba::leer(bak), "[Viewport]\nVSync=true\n");
  EXPECT_FALSE(fs::exists(t.ruta() / "w3b/user.settings.bak"));
  // A new file put in place by a rename, never the old one rewritten where a kill would leave it cut short.
  struct stat despues{};
  ASSERT_EQ(::stat(bak.c_str(), &despues), 0);
  EXPECT_NE(despues.st_ino, antes.st_ino);
  // A full disk while writing it leaves it whole, as it was.
  disco::Decorador d;
  d.averias = {{.llamada = disco::Llamada::escribir, .enesima = 2, .error = ENOSPC, .ruta = ".tmp"}};
  disco::instalar_decorador(std::move(d));  // the settings file's write goes through, the .bak's fails
  const auto r = guardar(fuente(p, "REDengine 3"), {{"Viewport|VSync", "0"}});
  disco::quitar_decorador();
  EXPECT_TRUE(r) << r.error();
  EXPECT_EQ(prueba::leer(p), "[Viewport]\nVSync=false\n");
  EXPECT_EQ(prueba::leer(bak), "[Viewport]\nVSync=true\n");
  EXPECT_EQ(prueba::nombres_en(p.parent_path()), (std::vector<std::string>{"user.settings", "user.settings.bak"}));
}

TEST_F(EditorArchivos, VacioONoFinitoNoEsUnCambio) {
  struct Caso {
    const char* motor;
    const char* nombre;
    std::string texto;
    Cambios cambios;
  };
  const Caso casos[] = {
      {"Unreal Engine 3", "ue3/Engine.ini", "[SystemSettings]\nScreenPercentage=80\n", {{"ScreenPercentage", ""}}},
      {"Unreal Engine", "ue4/GameUserSettings.ini", "[S]\nsg.ResolutionQuality=75.000000\n", {{"sg.ResolutionQuality", ""}}},
      {"Unreal Engine", "ue4n/GameUserSettings.ini", "[S]\nsg.ResolutionQuality=75.000000\n", {{"sg.ResolutionQuality", "nan"}}},
      {"RAGE (Rockstar)", "rage/settings.xml", "<CityDensity value=\"0.500000\" />\n", {{"CityDensity", ""}}},
      {"RAGE (Rockstar)", "ragei/settings.xml", "<CityDensity value=\"0.500000\" />\n", {{"CityDensity", "-inf"}}},
      {"REDengine 3", "w3/user.settings", "[Rendering]\nGrassDensity=2950\n", {{"Rendering|GrassDensity", "inf"}}},
      {"Dunia (Far Cry)", "fc/GamerProfile.xml", "<RenderProfile ResolutionScale=\"1\" />", {{"@escala", "1e999"}}},
      {"REDengine", "r4/UserSettings.json",
       R"({"data": [{"group_name": "/graphics/advanced", "options": [{"name": "S", "type": "float", "value": 1.5}]}]})",
       {{"/graphics/advanced|S", "NaN"}}},
  };
  for (const auto& c : casos) {
    const auto p = archivo(c.nombre, c.texto);
    const auto r = guardar(fuente(p, c.motor), c.cambios);
    ASSERT_TRUE(r) << c.nombre << ' ' << r.error();
    EXPECT_EQ(prueba::leer(p), c.texto) << c.nombre;
    EXPECT_FALSE(r->copia) << c.nombre;  // nothing to change: no copy taken
  }
}

TEST_F(EditorArchivos, EnlaceFueraDelJuegoNoSeEscribe) {
  prueba::CarpetaTemporal fuera;
  const std::string ajeno = "[S]\nResolutionSizeX=1\nResolutionSizeY=1\n";
  prueba::escribir(fuera / "GameUserSettings.ini", ajeno);
  const auto juego = t.ruta() / "juego";
  // The settings file a link out of the game: neither written nor copied.
  fs::create_directories(juego / "Config");
  const auto ruta = juego / "Config/GameUserSettings.ini";
  fs::create_symlink(fuera / "GameUserSettings.ini", ruta);
  const auto r = guardar(fuente(ruta, "Unreal Engine"), {{"@resolucion", "800x600"}}, false, {juego});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "El archivo de ajustes es un enlace a un archivo fuera de las carpetas del juego: ZidiVur no lo cambia");
  EXPECT_EQ(prueba::leer(fuera / "GameUserSettings.ini"), ajeno);
  EXPECT_FALSE(fs::exists(copias / nombre_copia_graficos(ruta.string())));
  // A folder link on the way, as Steam's "~/.steam/steam", still leads to a file that is written.
  fs::create_symlink(juego, t.ruta() / "atajo");
  const auto por_atajo = archivo("juego/Otro/GameUserSettings.ini", ajeno);
  ASSERT_TRUE(guardar(fuente(t.ruta() / "atajo/Otro/GameUserSettings.ini", "Unreal Engine"), {{"@resolucion", "800x600"}},
                      false, {juego}));
  EXPECT_EQ(prueba::leer(por_atajo), "[S]\nResolutionSizeX=800\nResolutionSizeY=600\n");
  // A restore through a file that became such a link after its copy was taken.
  const auto propio = archivo("juego/Saved/GameUserSettings.ini", "[S]\nResolutionSizeX=2\nResolutionSizeY=2\n");
  ASSERT_TRUE(guardar(fuente(propio, "Unreal Engine"), {{"@resolucion", "800x600"}}, false, {juego}));
  fs::remove(propio);
  fs::create_symlink(fuera / "GameUserSettings.ini", propio);
  EXPECT_FALSE(guardar(fuente(propio, "Unreal Engine"), {}, true, {juego}));
  EXPECT_EQ(prueba::leer(fuera / "GameUserSettings.ini"), ajeno);
}

// The child of the kill tests: a save that dies just before its k-th change to the disk
// (ZIDIVUR_PRUEBA_MORIR_EN), or kills itself just before its settings file's rename.
TEST(MuerteEditorHijo, DISABLED_Guardar) {
  const char* ruta = std::getenv("ZIDIVUR_PRUEBA_AJUSTES");
  const char* copias = std::getenv("ZIDIVUR_PRUEBA_COPIAS");
  const char* motor = std::getenv("ZIDIVUR_PRUEBA_MOTOR");
  const char* clave = std::getenv("ZIDIVUR_PRUEBA_CLAVE");
  const char* valor = std::getenv("ZIDIVUR_PRUEBA_VALOR");
  ASSERT_TRUE(ruta && copias && motor && clave && valor);
  disco::Decorador d;
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"); k && std::atoi(k) > 0) {
    d.morir_antes_de_mutacion = static_cast<std::uint64_t>(std::atoi(k));
  } else {
    const auto nombre = fs::path(ruta).filename().string() + ".";
    d.observar = [nombre](disco::Llamada l, const std::string& p) {
      if (l == disco::Llamada::renombrar && p.ends_with(".tmp") && p.find("/" + nombre) != std::string::npos)
        ::kill(::getpid(), SIGKILL);
    };
  }
  disco::instalar_decorador(std::move(d));
  graficos::ResumenGraficos f;
  f.motor = motor;
  f.origen = ruta;
  const auto r = aplicar_de(f, copias, {{clave, valor}}, false, std::nullopt);
  std::_Exit(r ? 0 : 1);
}

// Runs the child's save of `ruta`; its wait status.
int guardar_en_hijo(const fs::path& carpeta, const fs::path& ruta, const fs::path& copias, const std::string& motor,
                    const std::string& clave, const std::string& valor, int morir_en) {
  auto hijo = prueba::lanzar_hijo(
      "MuerteEditorHijo.DISABLED_Guardar",
      prueba::entorno_hijo({"ZIDIVUR_PRUEBA_AJUSTES=" + ruta.string(), "ZIDIVUR_PRUEBA_COPIAS=" + copias.string(),
                            "ZIDIVUR_PRUEBA_MOTOR=" + motor, "ZIDIVUR_PRUEBA_CLAVE=" + clave,
                            "ZIDIVUR_PRUEBA_VALOR=" + valor, "ZIDIVUR_PRUEBA_MORIR_EN=" + std::to_string(morir_en)}),
      carpeta / "hijo.err", O_TRUNC);
  int estado = -1;
  if (hijo.pid > 0)
    ::waitpid(hijo.pid, &estado, 0);
  return estado;
}

TEST_F(EditorArchivos, MorirAntesDeCadaEscrituraDejaCadaArchivoEnteroYNingunTemporal) {
  const std::string viejo = "[Viewport]\nVSync=false\n", nuevo = "[Viewport]\nVSync=true\n";
  const auto p = archivo("w3m/user.settings", viejo);
  const auto bak = p.parent_path() / "user.settings.bak";
  prueba::escribir(bak, viejo);
  // Every moment of a save, one after the other: the first run dies before its first change to the disk,
  // each next one a step later, until one runs to its end.
  for (int k = 1;; ++k) {
    ASSERT_LT(k, 100) << "the save never ran to its end";
    const auto estado = guardar_en_hijo(t.ruta(), p, copias, "REDengine 3", "Viewport|VSync", "1", k);
    ASSERT_TRUE(WIFEXITED(estado)) << k << ' ' << prueba::leer(t.ruta() / "hijo.err");
    quitar_temporales_graficos(copias);  // the next start
    EXPECT_EQ(prueba::nombres_en(p.parent_path()), (std::vector<std::string>{"user.settings", "user.settings.bak"})) << k;
    const auto ajustes = prueba::leer(p), copia_bak = prueba::leer(bak);
    EXPECT_TRUE(ajustes == viejo || ajustes == nuevo) << k << ": " << ajustes;
    EXPECT_TRUE(copia_bak == viejo || copia_bak == nuevo) << k << ": " << copia_bak;
    if (fs::exists(copias)) {
      for (const auto& e : prueba::nombres_en(copias))
        EXPECT_TRUE(e.ends_with(".json")) << k << ": " << e;
      // The settings change only once the copy of the first state is in place.
      if (fs::exists(copias / nombre_copia_graficos(p.string())))
        EXPECT_EQ(copia_de(p)["archivo"], base64::codificar(viejo)) << k;
      else
        EXPECT_EQ(ajustes, viejo) << k;
    }
    // A run that finds the settings already changed by the one before has nothing left to do: the .bak a
    // kill left behind stays whole, in its earlier state.
    if (WEXITSTATUS(estado) == 0) {
      EXPECT_EQ(ajustes, nuevo);
      break;
    }
    ASSERT_EQ(WEXITSTATUS(estado), 86) << k << ' ' << prueba::leer(t.ruta() / "hijo.err");
  }
}

TEST_F(EditorArchivos, UnGuardadoMuertoNoDejaTemporales) {
  const auto p = archivo("muerte/GameUserSettings.ini", "[S]\nA=0\n");
  // Not named after the settings file, though no process 999999999 runs: they stay.
  const std::vector<std::string> ajenos = {"GameUserSettings.ini.x.999999999.1.tmp", "Otro.ini.999999999.2.tmp"};
  for (const auto& n : ajenos)
    prueba::escribir(p.parent_path() / n, "de otro");
  auto quedan = ajenos;
  quedan.insert(quedan.begin(), "GameUserSettings.ini");
  const auto matar = [&](const char* valor) {
    const auto estado = guardar_en_hijo(t.ruta(), p, copias, "Unreal Engine", "A", valor, 0);
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << prueba::leer(t.ruta() / "hijo.err");
    EXPECT_EQ(prueba::leer(p), "[S]\nA=0\n");
    EXPECT_EQ(prueba::nombres_en(p.parent_path()).size(), 4u);  // the settings, the other two, the temporary
  };
  // The next start removes it, under the save's lock...
  matar("1");
  quitar_temporales_graficos(copias);
  EXPECT_EQ(prueba::nombres_en(p.parent_path()), quedan);
  // ... and so does the next save of the same file.
  matar("2");
  ASSERT_TRUE(guardar(fuente(p, "Unreal Engine"), {{"A", "3"}}));
  EXPECT_EQ(prueba::leer(p), "[S]\nA=3\n");
  EXPECT_EQ(prueba::nombres_en(p.parent_path()), quedan);
}

}  // namespace
}  // namespace zidivur::graficos_editar
