// The user's own covers on a temporary data folder, with the file dialog answered by the test.
#include "portadas/propias.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "../nucleo/temporal.h"
#include "plataforma/dialogos.h"

namespace zidivur {
namespace {
namespace fs = std::filesystem;

template <class T>
std::string error_de(const Resultado<T>& r) {
  return r ? std::string() : r.error();
}
using portadas::elegir_portada_propia;
using portadas::quitar_portada_propia;
using portadas::todas_las_portadas_propias;

class PortadasPropias : public testing::Test {
 protected:
  void SetUp() override {
    // Called from many threads at once by the test of simultaneous changes.
    plataforma::fijar_respuesta_dialogos([this](const plataforma::PeticionDialogo& p) {
      std::lock_guard l(cerrojo_peticion);
      peticion = p;
      return Resultado<std::optional<fs::path>>(elegido);
    });
  }
  void TearDown() override { plataforma::fijar_respuesta_dialogos({}); }

  fs::path imagen(const std::string& nombre, std::size_t tam, char byte = 'x') {
    const auto r = t / nombre;
    prueba::escribir(r, std::string(tam, byte));
    return r;
  }
  fs::path carpeta() const { return t.ruta() / "datos" / "com.corvalen.zidivur" / "portadas_propias"; }
  std::vector<std::string> archivos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(carpeta()))
      r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", (t.ruta() / "datos").string()};
  std::optional<fs::path> elegido;
  std::mutex cerrojo_peticion;
  plataforma::PeticionDialogo peticion;
};

TEST_F(PortadasPropias, CerrarElDialogoNoCambiaNada) {
  const auto r = elegir_portada_propia("steam:570");
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, std::nullopt);
  EXPECT_EQ(peticion.titulo, "Elige una imagen para la portada");
  ASSERT_EQ(peticion.filtros.size(), 1u);
  EXPECT_EQ(peticion.filtros[0].extensiones, (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
  EXPECT_FALSE(fs::exists(carpeta()));
}

TEST_F(PortadasPropias, LaExtensionYElTamanoDecidenAntesDeEscribirNada) {
  struct Caso {
    std::string nombre;
    std::size_t tam;
    std::optional<std::string> error;
  } casos[] = {
      {"portada.gif", 10, "Tiene que ser una imagen PNG, JPG o WEBP"},
      {"portada.jpe", 10, "Tiene que ser una imagen PNG, JPG o WEBP"},
      {"portada", 10, "Tiene que ser una imagen PNG, JPG o WEBP"},
      {".png", 10, "Tiene que ser una imagen PNG, JPG o WEBP"},
      {"grande.png", (8u << 20) + 1, "La imagen es demasiado grande (máximo 8 MB)"},
      {"justa.png", 8u << 20, std::nullopt},
      {"cover.PNG", 10, std::nullopt},
  };
  for (const auto& c : casos) {
    elegido = imagen(c.nombre, c.tam);
    const auto r = elegir_portada_propia("steam:570");
    if (c.error) {
      EXPECT_EQ(error_de(r), *c.error) << c.nombre;
      EXPECT_FALSE(fs::exists(carpeta())) << c.nombre;
    } else {
      ASSERT_TRUE(r && *r) << c.nombre;
      EXPECT_TRUE((*r)->starts_with("data:image/png;base64,eHh4")) << c.nombre;
    }
  }
  // "cover.PNG" is kept with the extension in lower case, under the id's digest.
  EXPECT_EQ(archivos(), (std::vector<std::string>{portadas::nombre_portada_propia("steam:570", "png"), "indice.json"}));
}

TEST_F(PortadasPropias, OtraImagenDejaSoloLaNuevaYQuitarLaBorra) {
  elegido = imagen("a.png", 100, 'p');
  ASSERT_TRUE(elegir_portada_propia("epic:Fortnite"));
  elegido = imagen("b.jpeg", 100, 'j');
  const auto r = elegir_portada_propia("epic:Fortnite");
  ASSERT_TRUE(r && *r);
  EXPECT_TRUE((*r)->starts_with("data:image/jpeg;base64,ampq"));
  const auto jpeg = portadas::nombre_portada_propia("epic:Fortnite", "jpeg");
  EXPECT_EQ(jpeg.substr(0, 16), portadas::nombre_portada_propia("epic:Fortnite", "png").substr(0, 16));
  EXPECT_EQ(archivos(), (std::vector<std::string>{jpeg, "indice.json"}));
  EXPECT_EQ(todas_las_portadas_propias(), json::Valor({{"epic:Fortnite", **r}}));
  ASSERT_TRUE(quitar_portada_propia("epic:Fortnite"));
  EXPECT_EQ(archivos(), (std::vector<std::string>{"indice.json"}));
  EXPECT_EQ(prueba::leer(carpeta() / "indice.json"), "{}");
  // Removing what has no entry still writes the index.
  fs::remove(carpeta() / "indice.json");
  ASSERT_TRUE(quitar_portada_propia("gog:1"));
  EXPECT_EQ(prueba::leer(carpeta() / "indice.json"), "{}");
}

// A copy that cannot be made keeps the old image and the index that names it.
TEST_F(PortadasPropias, UnaCopiaFallidaConservaLaAnterior) {
  elegido = imagen("a.png", 100, 'p');
  ASSERT_TRUE(elegir_portada_propia("steam:1"));
  const auto antes = todas_las_portadas_propias();
  elegido = t / "no-existe.jpg";
  EXPECT_FALSE(elegir_portada_propia("steam:1"));
  EXPECT_EQ(todas_las_portadas_propias(), antes);
  EXPECT_EQ(archivos().size(), 2u);
}

TEST_F(PortadasPropias, UnIndiceRotoSeApartaYNoSeEntierra) {
  fs::create_directories(carpeta());
  prueba::escribir(carpeta() / "indice.json", R"({"steam:1": 5})");
  EXPECT_EQ(todas_las_portadas_propias(), json::Valor::object());
  EXPECT_EQ(prueba::leer(carpeta() / "indice.json.dañado"), R"({"steam:1": 5})");
  elegido = imagen("a.webp", 70);
  ASSERT_TRUE(elegir_portada_propia("steam:2"));
  EXPECT_EQ(todas_las_portadas_propias().size(), 1u);
  // An entry whose file was deleted by hand is left out.
  fs::remove(carpeta() / portadas::nombre_portada_propia("steam:2", "webp"));
  EXPECT_EQ(todas_las_portadas_propias(), json::Valor::object());
}

// Choices and removals for many games at once: every change reaches the index.
TEST_F(PortadasPropias, CambiosALaVezNoSePierden) {
  elegido = imagen("a.png", 80);
  std::vector<std::thread> hilos;
  for (int i = 0; i < 16; ++i)
    hilos.emplace_back([i] { ASSERT_TRUE(elegir_portada_propia("juego:" + std::to_string(i))); });
  for (auto& h : hilos)
    h.join();
  hilos.clear();
  for (int i = 0; i < 16; i += 2)
    hilos.emplace_back([i] { ASSERT_TRUE(quitar_portada_propia("juego:" + std::to_string(i))); });
  for (auto& h : hilos)
    h.join();
  const auto todas = todas_las_portadas_propias();
  EXPECT_EQ(todas.size(), 8u);
  for (int i = 1; i < 16; i += 2)
    EXPECT_TRUE(todas.contains("juego:" + std::to_string(i))) << i;
}

}  // namespace
}  // namespace zidivur
