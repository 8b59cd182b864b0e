#include "app/ajustes_remotos.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"

namespace zidivur::app {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Makes `texto` the settings in force, the way a start does: through the file.
void poner_documento(const std::string& texto) {
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "ajustes_remotos.json", texto);
  cargar_ajustes_remotos(t / "ajustes_remotos.json");
}

// --- Reading ------------------------------------------------------------------------------------------

TEST(AjustesRemotosLeer, SigueLaRutaMiembroAMiembro) {
  poner_documento(R"({"envios":{"supabase":false,"apps_script":true},"aviso":null,"texto":"hola",)"
                  R"("lista":[{"a":1}],"n":{"m":{"o":3}}})");
  struct Caso {
    std::vector<std::string_view> ruta;
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {{"envios", "supabase"}, "false"},
      {{"envios"}, R"({"supabase":false,"apps_script":true})"},
      {{"n", "m", "o"}, "3"},
      {{"aviso"}, "null"},  // a member holding null is there: null, not nothing
      {{"falta"}, std::nullopt},
      {{"envios", "falta"}, std::nullopt},
      {{"texto", "hola"}, std::nullopt},  // a step into a text
      {{"lista", "0"}, std::nullopt},     // names never index arrays
      {{"n", "m", "o", "p"}, std::nullopt},
  };
  for (const auto& c : casos) {
    std::string ruta;
    for (const auto nombre : c.ruta)
      ruta += "/" + std::string(nombre);
    const auto valor = leer_config_remota(c.ruta);
    ASSERT_EQ(valor.has_value(), c.esperado.has_value()) << ruta;
    if (valor) {
      EXPECT_EQ(json::compacto(*valor), *c.esperado) << ruta;
    }
  }
}

TEST(AjustesRemotosCargar, SoloUnObjetoEntraYLoAnteriorNoQueda) {
  struct Caso {
    std::optional<std::string> archivo;  // nullopt: no file at all
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {R"({"aviso":{"es":"hola"}})", R"({"aviso":{"es":"hola"}})"},
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {"{roto", std::nullopt},
      {"[1,2]", std::nullopt},
      {"null", std::nullopt},
      {R"("texto")", std::nullopt},
  };
  for (const auto& c : casos) {
    poner_documento(R"({"anterior":true})");
    prueba::CarpetaTemporal t;
    if (c.archivo)
      prueba::escribir(t / "ajustes_remotos.json", *c.archivo);
    cargar_ajustes_remotos(t / "ajustes_remotos.json");
    const auto documento = leer_config_remota({});
    ASSERT_EQ(documento.has_value(), c.esperado.has_value()) << c.archivo.value_or("(sin archivo)");
    if (documento) {
      EXPECT_EQ(json::compacto(*documento), *c.esperado);
    }
  }
}

// --- Service addresses ----------------------------------------------------------------------------------

TEST(AjustesRemotosDireccion, SoloDaBasesHttpsLimpias) {
  struct Caso {
    std::string valor;  // JSON of direcciones.bd
    std::optional<std::string> esperado;
  };
  const Caso casos[] = {
      {R"("  https://bd.ejemplo.com/v1 \n")", "https://bd.ejemplo.com/v1/"},
      {R"("https://bd.ejemplo.com/v1/")", "https://bd.ejemplo.com/v1/"},
      {R"("https://bd.ejemplo.com")", "https://bd.ejemplo.com/"},
      {R"("HTTPS://Bd.Ejemplo.com:8443/x")", "HTTPS://Bd.Ejemplo.com:8443/x/"},
      {R"("https://192.168.1.10/bd")", "https://192.168.1.10/bd/"},
      {R"("https://[::1]:8443")", "https://[::1]:8443/"},
      {R"("")", std::nullopt},
      {R"("   ")", std::nullopt},
      {R"("bd")", std::nullopt},
      {R"("bd.ejemplo.com")", std::nullopt},
      {R"("https:bd.ejemplo.com")", std::nullopt},
      {R"("https://")", std::nullopt},
      {R"("https:///bd")", std::nullopt},
      {R"("http://bd.ejemplo.com/")", std::nullopt},
      {R"("ftp://bd.ejemplo.com/")", std::nullopt},
      {R"("file:///etc/")", std::nullopt},
      {R"("httpsx://bd.ejemplo.com/")", std::nullopt},
      {R"("https://usuario:clave@bd.ejemplo.com/")", std::nullopt},
      {R"("https://bd.ejemplo.com@otro.ejemplo.com/")", std::nullopt},
      {R"("https://bd.ejemplo.com/?a=1")", std::nullopt},
      {R"("https://bd.ejemplo.com/#a")", std::nullopt},
      {R"("https://bd ejemplo.com/")", std::nullopt},
      {R"("https://bd.ejemplo.com\\otro")", std::nullopt},
      {R"("https://bd.ejemplo.com:99999/")", std::nullopt},
      {R"("https://bd.ejemplo.com:x/")", std::nullopt},
      {R"("https://1.2.3.999/")", std::nullopt},
      {R"("https://10.1/")", std::nullopt},
      {R"("https://[bd]/")", std::nullopt},
      {"42", std::nullopt},
      {"null", std::nullopt},
      {R"(["https://bd.ejemplo.com/"])", std::nullopt},
  };
  for (const auto& c : casos) {
    poner_documento(R"({"direcciones":{"bd":)" + c.valor + "}}");
    EXPECT_EQ(direccion_remota(servicio_remoto::bd), c.esperado) << c.valor;
  }
}

TEST(AjustesRemotosDireccion, SinDireccionParaEseNombreNoHayNada) {
  struct Caso {
    std::optional<std::string> documento;  // nullopt: no settings at all
    std::string_view nombre;
  };
  const Caso casos[] = {
      {R"({"direcciones":{"bd":"https://bd.ejemplo.com/"}})", "otro"},
      {R"({"direcciones":{"bd":"https://bd.ejemplo.com/"}})", servicio_remoto::descargas},
      {R"({"direcciones":{"bd":"https://bd.ejemplo.com/"}})", "BD"},
      {R"({"direcciones":"https://bd.ejemplo.com/"})", servicio_remoto::bd},
      {R"({"bd":"https://bd.ejemplo.com/"})", servicio_remoto::bd},
      {std::nullopt, servicio_remoto::contribuciones},
  };
  for (const auto& c : casos) {
    if (c.documento)
      poner_documento(*c.documento);
    else
      cargar_ajustes_remotos("/no/existe/ajustes_remotos.json");
    EXPECT_EQ(direccion_remota(c.nombre), std::nullopt) << c.documento.value_or("(nada)") << " " << c.nombre;
  }
}

// --- The fetch loop ----------------------------------------------------------------------------------

// Plays the maker's backend: each question for the settings row gets the next answer of the list (the last
// one repeats). Any other question gets 404.
class BackendFalso {
 public:
  struct Respuesta {
    int estado = 200;
    std::string cuerpo;
    std::string ubicacion = {};  // Location of a redirect
  };

  explicit BackendFalso(std::vector<Respuesta> respuestas) : respuestas_(std::move(respuestas)) {
    servidor_.http.Get("/rest/v1/publico", [this](const httplib::Request& q, httplib::Response& r) {
      if (q.get_param_value("select") != "datos" || q.get_param_value("clave") != "eq.ajustes") {
        r.status = 404;
        return;
      }
      std::lock_guard l(m_);
      consultas_.push_back(reloj::monotono());
      claves_.push_back(q.has_header("apikey") ? q.get_header_value("apikey") : "(sin clave)");
      const auto& a = respuestas_[std::min(consultas_.size(), respuestas_.size()) - 1];
      r.status = a.estado;
      if (!a.ubicacion.empty())
        r.set_header("Location", a.ubicacion);
      r.set_content(a.cuerpo, "application/json");
    });
    servidor_.http.Get("/rest/v1/desvio", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(R"([{"datos":{"desviado":true}}])", "application/json");
    });
    servidor_.arrancar();
    direccion_.emplace("ZIDIVUR_DIR_BACKEND", servidor_.base() + "/rest/v1");
  }

  std::vector<reloj::Monotono> consultas() {
    std::lock_guard l(m_);
    return consultas_;
  }
  std::vector<std::string> claves() {
    std::lock_guard l(m_);
    return claves_;
  }

 private:
  std::mutex m_;
  std::vector<Respuesta> respuestas_;
  std::vector<reloj::Monotono> consultas_;
  std::vector<std::string> claves_;
  std::optional<prueba::Variable> direccion_;
  prueba::Servidor servidor_;  // last, so that it stops before what its handlers use goes away
};

// Not a std::exception, so that nothing in the loop can mistake it for a failed attempt.
struct Alto {};

// Runs the loop on this thread until its `intentos`-th long sleep, which follows that many attempts;
// `tras_intento(i)` looks at the world right after attempt i. Returns every duration slept.
std::vector<reloj::Duracion> correr_bucle(reloj::RelojFalso& reloj, const fs::path& archivo, int intentos,
                                          const std::function<void(int)>& tras_intento = {}) {
  std::vector<reloj::Duracion> dormidos;
  int hechos = 0;
  reloj.al_dormir = [&](reloj::Duracion d) {
    dormidos.push_back(d);
    if (dormidos.size() > 20)
      throw Alto{};  // a loop that never takes its long sleep must not hang the tests
    if (d < 1h)
      return;
    ++hechos;
    if (tras_intento)
      tras_intento(hechos);
    if (hechos == intentos)
      throw Alto{};
  };
  try {
    ajustes_remotos_bucle(archivo);
    ADD_FAILURE() << "el bucle terminó";
  } catch (const Alto&) {
  }
  reloj.al_dormir = nullptr;
  return dormidos;
}

constexpr std::string_view documento_viejo = R"({"direcciones":{"bd":"https://viejo.ejemplo.com/"},"aviso":1})";

// A data folder whose settings file holds the old document, loaded as at start.
struct CarpetaConAjustes {
  prueba::CarpetaTemporal t;
  fs::path archivo = t / "ajustes_remotos.json";
  CarpetaConAjustes() {
    prueba::escribir(archivo, std::string(documento_viejo));
    cargar_ajustes_remotos(archivo);
  }
};

TEST(AjustesRemotosBucle, ConsultaALos10SegundosYDespuesCada6Horas) {
  BackendFalso backend({{200, R"([{"datos":{}}])"}});
  CarpetaConAjustes carpeta;
  reloj::RelojFalso reloj;
  const auto inicio = reloj.monotono();

  const auto dormidos = correr_bucle(reloj, carpeta.archivo, 3);

  EXPECT_EQ(dormidos, (std::vector<reloj::Duracion>{10s, 6h, 6h, 6h}));
  EXPECT_EQ(backend.consultas(),
            (std::vector<reloj::Monotono>{inicio + 10s, inicio + 10s + 6h, inicio + 10s + 12h}));
}

TEST(AjustesRemotosBucle, CadaRespuestaDejaOReemplazaArchivoYMemoria) {
  struct Caso {
    const char* que;
    BackendFalso::Respuesta respuesta;
    std::optional<std::string> nuevo = std::nullopt;  // the file's text afterwards; nullopt: the old one stays everywhere
  };
  const Caso casos[] = {
      {"error del servidor", {500, "[]"}},
      {"clave rechazada", {401, R"({"message":"Invalid API key"})"}},
      {"página en vez de datos", {200, "<html>mantenimiento</html>"}},
      {"cuerpo vacío", {200, ""}},
      {"objeto en vez de filas", {200, R"({"datos":{"aviso":2}})"}},
      {"redirección", {302, "", "/rest/v1/desvio"}},  // not followed
      {"sin fila", {200, "[]"}, "{}"},
      {"fila buena", {200, R"([{"datos":{"direcciones":{"descargas":"https://d.ejemplo.com"},"otro":[1,2.5]}}])"},
       R"({"direcciones":{"descargas":"https://d.ejemplo.com"},"otro":[1,2.5]})"},
      {"varias filas", {200, R"([{"datos":{"a":1}},{"datos":{"b":2}}])"}, R"({"a":1})"},
      {"datos vacío", {200, R"([{"datos":{}}])"}, "{}"},
      // A row without an object of settings answers nothing, as an empty document does; stored as one, so
      // that the next start reads it instead of setting the file aside.
      {"fila sin datos", {200, R"([{"clave":"ajustes"}])"}, "{}"},
      {"datos nulos", {200, R"([{"datos":null}])"}, "{}"},
      {"datos que no son objeto", {200, R"([{"datos":[1]}])"}, "{}"},
      {"fila que no es objeto", {200, "[7]"}, "{}"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    BackendFalso backend({c.respuesta});
    CarpetaConAjustes carpeta;
    reloj::RelojFalso reloj;

    const auto dormidos = correr_bucle(reloj, carpeta.archivo, 1);

    EXPECT_EQ(dormidos, (std::vector<reloj::Duracion>{10s, 6h}));  // a failure waits the full interval too
    EXPECT_EQ(backend.consultas().size(), 1u);
    const std::string esperado = c.nuevo.value_or(std::string(documento_viejo));
    EXPECT_EQ(prueba::leer(carpeta.archivo), esperado);
    const auto memoria = leer_config_remota({});
    ASSERT_TRUE(memoria.has_value());
    EXPECT_EQ(json::compacto(*memoria), esperado);
    // The next start finds the same document in its file, and nothing set aside beside it.
    cargar_ajustes_remotos(carpeta.archivo);
    const auto de_nuevo = leer_config_remota({});
    ASSERT_TRUE(de_nuevo.has_value());
    EXPECT_EQ(json::compacto(*de_nuevo), esperado);
    EXPECT_EQ(std::distance(fs::directory_iterator(carpeta.t.ruta()), fs::directory_iterator()), 1);
  }
}

TEST(AjustesRemotosBucle, SinRespuestaDelBackendNadaCambia) {
  std::string base;
  {
    prueba::Servidor cerrado;
    cerrado.arrancar();
    base = cerrado.base();
  }
  prueba::Variable direccion("ZIDIVUR_DIR_BACKEND", base + "/rest/v1");
  CarpetaConAjustes carpeta;
  reloj::RelojFalso reloj;

  correr_bucle(reloj, carpeta.archivo, 1);

  EXPECT_EQ(prueba::leer(carpeta.archivo), documento_viejo);
  EXPECT_EQ(direccion_remota(servicio_remoto::bd), "https://viejo.ejemplo.com/");
}

TEST(AjustesRemotosBucle, TrasUnFalloElSiguienteIntentoTraeLosAjustesNuevos) {
  BackendFalso backend({{503, ""}, {200, R"([{"datos":{"direcciones":{"bd":"https://nuevo.ejemplo.com"}}}])"}});
  CarpetaConAjustes carpeta;
  reloj::RelojFalso reloj;
  std::vector<std::optional<std::string>> vistas;

  correr_bucle(reloj, carpeta.archivo, 2, [&](int) { vistas.push_back(direccion_remota(servicio_remoto::bd)); });

  EXPECT_EQ(vistas, (std::vector<std::optional<std::string>>{"https://viejo.ejemplo.com/",
                                                             "https://nuevo.ejemplo.com/"}));
  EXPECT_EQ(prueba::leer(carpeta.archivo), R"({"direcciones":{"bd":"https://nuevo.ejemplo.com"}})");
}

TEST(AjustesRemotosBucle, SiNoPuedeEscribirElArchivoLaMemoriaTieneLosNuevos) {
  BackendFalso backend({{200, R"([{"datos":{"direcciones":{"bd":"https://nuevo.ejemplo.com"}}}])"}});
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "no_es_carpeta", "");
  const fs::path archivo = t / "no_es_carpeta" / "ajustes_remotos.json";
  poner_documento(std::string(documento_viejo));
  reloj::RelojFalso reloj;

  correr_bucle(reloj, archivo, 1);

  EXPECT_FALSE(fs::exists(archivo));
  EXPECT_EQ(direccion_remota(servicio_remoto::bd), "https://nuevo.ejemplo.com/");
}

TEST(AjustesRemotosBucle, PresentaLaClaveDelBackendCuandoLaHay) {
  BackendFalso backend({{200, "[]"}});
  CarpetaConAjustes carpeta;
  reloj::RelojFalso reloj;
  {
    prueba::Variable clave("ZIDIVUR_CLAVE_BACKEND", "clave-publica");
    correr_bucle(reloj, carpeta.archivo, 1);
  }
  {
    prueba::Variable clave("ZIDIVUR_CLAVE_BACKEND", std::nullopt);
    correr_bucle(reloj, carpeta.archivo, 1);
  }
  EXPECT_EQ(backend.claves(), (std::vector<std::string>{"clave-publica", "(sin clave)"}));
}

}  // namespace
}  // namespace zidivur::app
