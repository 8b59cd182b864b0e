// Saving and restoring on real files in a temporary tree: the copy taken before the first change, the file's
// own encoding and mode, and the ways a save could lose or mix up the user's file.
#include "graficos_editar/editor.h"

#include <sys/stat.h>

#include <thread>

#include <gtest/gtest.h>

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
  Resultado<EditorGraficos> guardar(const graficos::ResumenGraficos& f, Cambios c, bool restaurar = false) const {
    return aplicar_de(f, copias, std::move(c), restaurar, std::nullopt);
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
  // SHA-256 of "/x" begins 0d7c5d8a…
  EXPECT_EQ(nombre_copia_graficos("/x"), nombre_copia_graficos("/X"));
  EXPECT_EQ(nombre_copia_graficos("/x").size(), 21u);
  EXPECT_TRUE(nombre_copia_graficos("/x").ends_with(".json"));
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
  ASSERT_TRUE(guardar(fuente(enlace, "Unreal Engine"), {{"@resolucion", "800x600"}}));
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
  prueba::escribir(t.ruta() / "w3/user.settings.bak", "viejo");
  const auto q = archivo("w3b/user.settings", "[Viewport]\nVSync=false\n");
  ASSERT_TRUE(guardar(fuente(p, "REDengine 3"), {{"Viewport|VSync", "1"}}));
  ASSERT_TRUE(guardar(fuente(q, "REDengine 3"), {{"Viewport|VSync", "1"}}));
  EXPECT_EQ(prueba::leer(p), "[Viewport]\nVSync=true\n");
  EXPECT_EQ(prueba::leer(t.ruta() / "w3/user.settings.bak"), "[Viewport]\nVSync=true\n");
  EXPECT_FALSE(fs::exists(t.ruta() / "w3b/user.settings.bak"));
}

}  // namespace
}  // namespace zidivur::graficos_editar
