/*
 * Checks how juzgar_vuelta sorts the HTTP request line of a browser's return from sign-in, given
 * the state that was sent out. A table covers the verdicts with their code and detail, and a
 * second test feeds a line longer than tamano_maximo_linea. Both use "E" as the expected state and
 * share nothing else.
 */
#include "nube/vuelta.h"

#include <gtest/gtest.h>

namespace zidivur::nube {
namespace {

TEST(VueltaDelNavegador, SoloUnCampoConElEstadoEnviadoCuenta) {
  struct Caso {
    const char* linea;
    Veredicto veredicto;
    const char* codigo;
    const char* detalle;
  };
  // Names and values are both percent-decoded: in a%2Bb+c%2 the %2B becomes a plus, the bare plus
  // a space, and the cut-off %2 stays as it is. A repeated code takes its last value, an error
  // outranks a code, and error_description replaces the bare error as detail.
  const Caso casos[] = {
      {"GET /?code=abc&state=E HTTP/1.1\r\n", Veredicto::codigo, "abc", ""},
      {"GET /?state=E&code=a%2Bb+c%2 HTTP/1.1\r\n", Veredicto::codigo, "a+b c%2", ""},
      {"GET /?code=1&state=E&code=2 HTTP/1.1\r\n", Veredicto::codigo, "2", ""},
      {"GET /?code=abc&st%61te=E HTTP/1.1\r\n", Veredicto::codigo, "abc", ""},
      // The site icon, a bare visit and a field that merely ends in "code" are not answers.
      {"GET /favicon.ico HTTP/1.1\r\n", Veredicto::otra, "", ""},
      {"GET / HTTP/1.1\r\n", Veredicto::otra, "", ""},
      {"GET /?xcode=abc&state=E HTTP/1.1\r\n", Veredicto::otra, "", ""},
      {"GET /?state=E HTTP/1.1\r\n", Veredicto::otra, "", ""},
      {"GET\r\n", Veredicto::otra, "", ""},
      {"", Veredicto::otra, "", ""},
      {"GET /?code=\xff&state=E HTTP/1.1\r\n", Veredicto::otra, "", ""},
      // A code or an error that does not carry this sign-in's state came from somewhere else.
      {"GET /?code=abc HTTP/1.1\r\n", Veredicto::invalida, "", ""},
      {"GET /?code=abc&state=F HTTP/1.1\r\n", Veredicto::invalida, "", ""},
      {"GET /?code=abc&state=e HTTP/1.1\r\n", Veredicto::invalida, "", ""},
      {"GET /?code=abc&state= HTTP/1.1\r\n", Veredicto::invalida, "", ""},
      {"GET /?error=access_denied&state=F HTTP/1.1\r\n", Veredicto::invalida, "", ""},
      {"GET /?error=access_denied&state=E HTTP/1.1\r\n", Veredicto::negada, "", "access_denied"},
      {"GET /?error=access_denied&error_description=No+quiso%21&state=E HTTP/1.1\r\n", Veredicto::negada, "",
       "No quiso!"},
      {"GET /?code=abc&error=server_error&state=E HTTP/1.1\r\n", Veredicto::negada, "", "server_error"},
  };
  for (const auto& c : casos) {
    // EXPECT_EQ lets the loop go on after a failure, so the trace tells which request line failed.
    SCOPED_TRACE(c.linea);
    const auto v = juzgar_vuelta(c.linea, "E");
    EXPECT_EQ(v.veredicto, c.veredicto);
    EXPECT_EQ(v.codigo, c.codigo);
    EXPECT_EQ(v.detalle, c.detalle);
  }
}

TEST(VueltaDelNavegador, LineaDemasiadoLargaSeCorta) {
  // The state comes before the long code so that it survives the cut; the HTTP version falls
  // beyond it.
  const std::string linea = "GET /?state=E&code=" + std::string(tamano_maximo_linea, 'c') + " HTTP/1.1\r\n";
  const auto v = juzgar_vuelta(linea, "E");
  EXPECT_EQ(v.veredicto, Veredicto::codigo);
  // The prefix takes 19 characters of the limit, and the code keeps the rest.
  EXPECT_EQ(v.codigo.size(), tamano_maximo_linea - std::string("GET /?state=E&code=").size());
}

}  // namespace
}  // namespace zidivur::nube
