// The ClientQuery protocol's pieces: escaping both ways, records, the user order and the line reader's limits.
#include <gtest/gtest.h>

#include "servidor_cq.h"

namespace zidivur::teamspeak {
namespace {

TEST(ClientQuery, EscapaLosSieteCaracteresYNadaMas) {
  EXPECT_EQ(escapar_clientquery("a b/c|d\\e\nf\rg\th=ñ"), "a\\sb\\/c\\pd\\\\e\\nf\\rg\\th=ñ");
  EXPECT_EQ(linea_orden(Texto{"a|b c\\"}), "sendtextmessage targetmode=2 msg=a\\pb\\sc\\\\");
  EXPECT_EQ(linea_orden(Micro{true}), "clientupdate client_input_muted=1");
  EXPECT_EQ(linea_orden(Cascos{false}), "clientupdate client_output_muted=0");
}

TEST(ClientQuery, LeeRegistrosDesescapados) {
  struct Caso {
    std::string_view linea;
    std::vector<Registro> esperado;
  };
  const Caso casos[] = {
      {"clid=5 cid=2", {{{"clid", "5"}, {"cid", "2"}}}},
      {"msg=hola\\smundo\\p\\/\\\\x\\q", {{{"msg", "hola mundo|/\\xq"}}}},
      {"a=1\\  b  c=", {{{"a", "1"}, {"b", ""}, {"c", ""}}}},  // a final backslash is dropped
      {"a=1 a=2", {{{"a", "2"}}}},
      {"x=1=2", {{{"x", "1=2"}}}},
      {"a=1||b=2|", {{{"a", "1"}}, {}, {{"b", "2"}}, {}}},
      {"", {{}}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(separar_registros_clientquery(c.linea), c.esperado) << c.linea;
  // What escaping writes reads back the same.
  const std::string raro = "a b/c|d\\e\nf\rg\th";
  EXPECT_EQ(leer_registro_clientquery("k=" + escapar_clientquery(raro)).at("k"), raro);
}

TEST(ClientQuery, OrdenaALosUsuariosPropioPrimeroSinMirarMayusculas) {
  std::vector<UsuarioTeamSpeak> u = {{"carla", false, false}, {"Zoe", false, true}, {"Bruno", true, false},
                                     {"ÉLODIE", false, false}, {"ana", false, false}, {"Ángel", false, false}};
  std::stable_sort(u.begin(), u.end(), comparar_usuarios_teamspeak);
  std::vector<std::string> nombres;
  for (auto& x : u)
    nombres.push_back(x.nombre);
  // Lower case as bytes: "á" and "é" (0xC3 …) come after every ASCII letter.
  EXPECT_EQ(nombres, (std::vector<std::string>{"Zoe", "ana", "Bruno", "carla", "Ángel", "ÉLODIE"}));
}

// The reader against a real socket: lines cut at CR/LF, invalid UTF-8, the 4 MiB cap, a reply withheld.
TEST(ClientQuery, ElLectorDeLineasTieneSusLimites) {
  using namespace std::chrono_literals;
  struct Caso {
    std::string enviado;  // after the greeting
    bool valida;
    std::size_t largo = 0;
  };
  const std::string casi(linea_maxima - 1, 'a');
  const Caso casos[] = {
      {"\r\nhola\r\r\n", true, 0},  // the greeting's "\n\r" leaves a lone "\r" first
      {"\xff\xfe\n", false},
      {casi + "\n", true, casi.size()},
      {casi + "a", false},  // 4 MiB without a line feed
      {"", false},          // nothing comes within the time-out
  };
  for (const auto& c : casos) {
    prueba::ServidorCQ s([](const std::string&, int) { return std::string(); }, c.enviado.empty() ? "" : c.enviado);
    auto con = ConexionClientQuery::conectar(s.puerto(), 300ms);
    ASSERT_TRUE(con);
    auto l = con->leer_linea();
    if (c.valida && c.largo == 0) {
      ASSERT_TRUE(l) << l.error().texto;
      EXPECT_EQ(*l, "");
      l = con->leer_linea();
      ASSERT_TRUE(l) << l.error().texto;
      EXPECT_EQ(*l, "hola");
    } else if (c.valida) {
      ASSERT_TRUE(l) << l.error().texto;
      EXPECT_EQ(l->size(), c.largo);
    } else {
      EXPECT_FALSE(l) << c.enviado.substr(0, 10);
      if (!l && c.enviado.starts_with('\xff'))
        EXPECT_EQ(l.error().texto, "stream did not contain valid UTF-8");
    }
  }
}

TEST(ClientQuery, UnaRespuestaTerminaEnSuLineaDeErrorYGuardaLasNotificaciones) {
  using namespace std::chrono_literals;
  prueba::ServidorCQ s([](const std::string& l, int) -> std::string {
    if (l == "uno")
      return "a=1\n\r\n\rnotifytextmessage targetmode=2 msg=x\n\rb=2\n\rerror id=0 msg=ok\n\r";
    if (l == "dos")
      return "error id=+1794 msg=no\n\r";
    if (l == "tres")
      return "error msg=sin\\sid\n\r";
    return "error id=abc\n\r";
  });
  auto c = ConexionClientQuery::conectar(s.puerto(), 2s);
  ASSERT_TRUE(c);
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(c->leer_linea());
  auto uno = c->comando("uno");
  ASSERT_TRUE(uno);
  EXPECT_EQ(*uno, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(c->tomar_notificaciones(), (std::vector<std::string>{"notifytextmessage targetmode=2 msg=x"}));
  auto dos = c->comando("dos");
  ASSERT_FALSE(dos);
  EXPECT_EQ(dos.error().tipo, FalloClientQuery::Tipo::servidor);
  EXPECT_EQ(dos.error().id, 1794u);
  EXPECT_TRUE(c->comando("tres"));
  EXPECT_TRUE(c->comando("cuatro"));  // an id that is not a number counts as success
}

TEST(CanalOrdenes, CadaLadoVeCuandoElOtroSeFue) {
  std::optional<CanalOrdenes::Receptor> r;
  {
    auto [e, rr] = CanalOrdenes::crear();
    r.emplace(std::move(rr));
    auto copia = e;
    ASSERT_TRUE(copia.enviar(Micro{true}));
  }
  // The order sent before the senders went is still handed out, then the end is told.
  auto [orden, sin] = r->intentar();
  ASSERT_TRUE(orden);
  EXPECT_TRUE(std::get<Micro>(*orden).silenciado);
  EXPECT_EQ(r->intentar().second, CanalOrdenes::Sin::emisores);

  auto [e2, r2] = CanalOrdenes::crear();
  EXPECT_EQ(r2.intentar().second, CanalOrdenes::Sin::nada);
  { auto fuera = std::move(r2); }
  auto enviado = e2.enviar(Texto{"hola"});
  ASSERT_FALSE(enviado);
  EXPECT_EQ(enviado.error(), "sending on a closed channel");
}

}  // namespace
}  // namespace zidivur::teamspeak
