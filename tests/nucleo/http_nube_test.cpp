// Requests of the cloud drives: bodies streamed from a byte source, answers streamed to a sink, the time
// without a byte, and redirects followed by hand over TLS. The servers hash what they receive, so a body is
// checked byte for byte without being kept.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "autoridad.h"
#include "nucleo/http.h"
#include "servidor.h"
#include "temporal.h"

namespace zidivur::http {
namespace {
using namespace std::chrono_literals;

// Hashes data piece by piece, so a body of several MiB never has to be held. hex() finishes the
// digest, so it is called once, after the last sumar().
class Sha256 {
 public:
  Sha256() { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void sumar(std::string_view datos) { EVP_DigestUpdate(ctx_.get(), datos.data(), datos.size()); }
  std::string hex() {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), d, &n);
    static constexpr char cifras[] = "0123456789abcdef";
    std::string r;
    for (unsigned i = 0; i < n; ++i) {
      // High half first: the byte 0x3a gives "3" and then "a".
      r += cifras[d[i] >> 4];
      r += cifras[d[i] & 15];
    }
    return r;
  }

 private:
  // The member initializer runs before the constructor's body, so the context exists when the
  // digest is started; the deleter frees it.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};

// The byte at each offset of an endless synthetic file: no two nearby pieces alike, so a piece sent from
// the wrong offset changes the hash.
char byte_en(std::uint64_t i) {
  // The product wraps modulo 2^64, which is well defined for unsigned types. The result depends on
  // the offset alone, so the source and the check can each compute the same bytes without sharing
  // a buffer.
  std::uint64_t x = i * 0x9E3779B97F4A7C15ull;
  x ^= x >> 29;
  return static_cast<char>(x >> 7);
}

// The expected hash of a piece, built in blocks of at most 64 KiB: 100,000 bytes go in as 65,536
// and then 34,464. The inner loop is what advances i. A length of 0 skips both loops and gives the
// hash of no data, the same one Registro stores for a request without body.
std::string sha_de(std::uint64_t desde, std::uint64_t largo) {
  Sha256 s;
  std::string trozo;
  for (std::uint64_t i = 0; i < largo;) {
    trozo.clear();
    for (; i < largo && trozo.size() < 65536; ++i)
      trozo += byte_en(desde + i);
    s.sumar(trozo);
  }
  return s.hex();
}

// A source over the synthetic file of `largo` bytes that counts how it is read.
struct Generador {
  explicit Generador(std::uint64_t largo_, bool rebobinable_ = true, std::optional<std::string> error_ = {})
      : largo(largo_), rebobinable(rebobinable_), error(std::move(error_)) {}
  std::uint64_t largo;
  bool rebobinable;
  std::optional<std::string> error;  // given instead of bytes once `largo` is reached
  std::size_t lecturas = 0;
  std::size_t mayor = 0;  // the largest piece asked for at once

  // The lambda captures this, so the generator must outlive any request that uses the source. The
  // counters can be read once the request is over.
  FuenteBytes fuente() {
    return {[this](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
              ++lecturas;
              mayor = std::max(mayor, destino.size());
              // The error comes only from a read that starts at or past the end. A read that
              // straddles the end gives a short count first, and the next one fails.
              if (offset >= largo && error)
                return fallo(*error);
              // The inner min keeps the subtraction from wrapping when the offset is past the end.
              // With 300,000 bytes, a read of 65,536 at 280,000 gives 20,000, and one at 400,000
              // gives 0.
              const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(destino.size(), largo - std::min(offset, largo)));
              for (std::size_t i = 0; i < n; ++i)
                destino[i] = byte_en(offset + i);
              return n;
            },
            rebobinable};
  }
};

// What a server saw of one request.
struct Visto {
  // Headers are kept as text, and one that was not sent reads as an empty string.
  std::string host, metodo, ruta, autorizacion, expect, largo, codificacion;
  std::uint64_t bytes = 0;
  std::string sha;
};

// Records every request, hashing its body as it arrives; `responder` then shapes the answer.
class Registro {
 public:
  // The handlers keep a copy of responder but only a pointer to this object, so the Registro must
  // outlive the server. Both kinds record the request before they answer, so a client that has its
  // answer will find the request in vistos().
  template <class Servidor>
  void atender(Servidor& s, std::function<void(const httplib::Request&, httplib::Response&)> responder) {
    auto con_cuerpo = [this, responder](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& leer) {
      Visto v = ver(req);
      Sha256 sha;
      // The reader hands over the body in pieces and returns when it ends, so the hash is complete
      // on the lines below. Returning true asks for the next piece.
      leer([&](const char* d, std::size_t n) {
        sha.sumar({d, n});
        v.bytes += n;
        return true;
      });
      v.sha = sha.hex();
      guardar(v);
      responder(req, res);
    };
    auto sin_cuerpo = [this, responder](const httplib::Request& req, httplib::Response& res) {
      auto v = ver(req);
      // A GET arrives here without a content reader; it gets the hash of no data and 0 bytes,
      // which equals sha_de(0, 0).
      v.sha = Sha256().hex();
      guardar(v);
      responder(req, res);
    };
    s.Get(".*", sin_cuerpo);
    s.Post(".*", con_cuerpo);
    s.Put(".*", con_cuerpo);
    s.Patch(".*", con_cuerpo);
    s.Delete(".*", con_cuerpo);
  }
  // Returns a copy made under the lock, because the handlers add entries from the server's
  // threads.
  std::vector<Visto> vistos() {
    std::lock_guard l(m_);
    return vistos_;
  }
  // Called before each case, so that its checks see only its own requests.
  void olvidar() {
    std::lock_guard l(m_);
    vistos_.clear();
  }

 private:
  static Visto ver(const httplib::Request& req) {
    Visto v;
    v.host = req.get_header_value("Host");
    v.metodo = req.method;
    v.ruta = req.path;
    v.autorizacion = req.get_header_value("Authorization");
    v.expect = req.get_header_value("Expect");
    v.largo = req.get_header_value("Content-Length");
    v.codificacion = req.get_header_value("Transfer-Encoding");
    return v;
  }
  void guardar(const Visto& v) {
    std::lock_guard l(m_);
    vistos_.push_back(v);
  }
  std::mutex m_;
  std::vector<Visto> vistos_;
};

// ---- Plain HTTP: bodies, sinks and the time without a byte ----

class Flujo : public testing::Test {
 protected:
  // One handler serves all paths: an error with a body, a long download, a silent answer, a slow
  // one, and a plain "ok" for the uploads.
  void SetUp() override {
    registro.atender(s.http, [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/falta") {
        res.status = 404;
        res.set_content("no existe", "text/plain");
      } else if (req.path == "/datos") {
        // The provider is called again with a new offset until the announced length is sent. At
        // 100,000 bytes a call, the 3,145,739 bytes take 32 calls, the last of 45,739, so the
        // client's sink gets the body in several pieces.
        res.set_content_provider(largo_datos, "application/octet-stream",
                                 [](std::size_t offset, std::size_t n, httplib::DataSink& sink) {
                                   std::string trozo;
                                   for (std::size_t i = 0; i < std::min<std::size_t>(n, 100'000); ++i)
                                     trozo += byte_en(offset + i);
                                   sink.write(trozo.data(), trozo.size());
                                   return true;
                                 });
      } else if (req.path == "/callado") {
        // Longer than the 600 ms of silence that the test allows, so the client gives up first.
        esperar(3s);
        res.set_content("tarde", "text/plain");
      } else if (req.path == "/goteo") {
        // A byte every 100 ms for 1.5 s: slow, never silent (and not a type the server would compress, which
        // would hold the bytes back).
        res.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
          // The offset counts the bytes already written, one per call, so the answer ends after
          // 15.
          if (offset >= 15) {
            sink.done();
            return true;
          }
          esperar(100ms);
          sink.write("g", 1);
          return true;
        });
      } else {
        res.set_content("ok", "text/plain");
      }
    });
    s.arrancar();
  }
  void TearDown() override {
    {
      std::lock_guard l(m);
      // The flag is set under the mutex so that a handler about to wait cannot miss the wake-up.
      // Handlers still waiting then return at once instead of holding up the end of the test.
      soltar = true;
    }
    cv.notify_all();
  }
  // Waits for t, or less if TearDown has released the handlers; the predicate also covers spurious
  // wake-ups.
  void esperar(std::chrono::milliseconds t) {
    std::unique_lock l(m);
    cv.wait_for(l, t, [this] { return soltar; });
  }

  // The extra 11 bytes keep the length off any round piece size, so the last piece is a short one.
  static constexpr std::size_t largo_datos = 3 * 1024 * 1024 + 11;
  std::mutex m;
  std::condition_variable cv;
  bool soltar = false;
  Registro registro;
  // Declared last and so destroyed first, while the mutex, the flag and the record its handlers
  // use still exist.
  prueba::Servidor s;
};

TEST_F(Flujo, ElCuerpoSaleDeLaFuenteConSuLargoExactoYSinExpect) {
  struct Caso {
    const char* metodo;
    std::uint64_t desde, largo;
  };
  const std::uint64_t mib = 1024 * 1024;
  const Caso casos[] = {
      {"PUT", 0, 6 * mib + 5},     // several MiB: the library would ask "Expect: 100-continue" on its own
      {"POST", mib + 3, 2 * mib},  // a piece in the middle of the source, as a chunk of an upload session
      {"PATCH", 5, 1000},
      {"DELETE", 7, 10},
      {"PUT", 0, 0},  // an empty file still says how long it is
      {"POST", 9, 0},
  };
  for (const auto& c : casos) {
    // The label shown on failure, such as "PUT 0+6291461" for the first case.
    const auto que = std::string(c.metodo) + " " + std::to_string(c.desde) + "+" + std::to_string(c.largo);
    registro.olvidar();
    // With 4096 more bytes available, a request that read beyond its piece would send too much and
    // change the count and the hash.
    Generador g(c.desde + c.largo + 4096);  // the source goes on after the piece
    Peticion p;
    p.metodo = c.metodo;
    p.url = s.base() + "/subir";
    p.tramo = Tramo{g.fuente(), c.desde, c.largo};
    const auto r = enviar(p);
    ASSERT_TRUE(r) << que << ": " << r.error();
    EXPECT_EQ(r->estado, 200) << que;
    const auto vistos = registro.vistos();
    ASSERT_EQ(vistos.size(), 1u) << que;
    const auto& v = vistos[0];
    EXPECT_EQ(v.metodo, c.metodo) << que;
    // Also holds for the empty bodies, which must announce "0" rather than leave the header out.
    EXPECT_EQ(v.largo, std::to_string(c.largo)) << que;
    EXPECT_EQ(v.expect, "") << que;
    // No transfer encoding, so the body goes with a fixed length and not in chunks.
    EXPECT_EQ(v.codificacion, "") << que;
    EXPECT_EQ(v.bytes, c.largo) << que;
    EXPECT_EQ(v.sha, sha_de(c.desde, c.largo)) << que;
    // Read in pieces, never whole: memory does not grow with the body.
    EXPECT_LE(g.mayor, 1024u * 1024) << que;
    if (c.largo > 2 * mib) {
      // Only the first case is above 2 MiB. Its 6 MiB and 5 bytes need at least 7 reads of up to 1
      // MiB, and the division gives 6.
      EXPECT_GT(g.lecturas, c.largo / (1024 * 1024)) << que;
    }
  }
}

TEST_F(Flujo, LasFuentesDeMemoriaYDeArchivoEnvianElTramoPedido) {
  prueba::CarpetaTemporal t;
  std::string bytes;
  for (std::uint64_t i = 0; i < 700'000; ++i)
    bytes += byte_en(i);
  prueba::escribir(t / "origen.bin", bytes);
  auto archivo = fuente_de_archivo(t / "origen.bin");
  ASSERT_TRUE(archivo) << archivo.error();
  struct Caso {
    const char* que;
    FuenteBytes fuente;
    std::uint64_t desde, largo;
  };
  // The file piece ends exactly at the last byte: 99,999 + 600,001 = 700,000. The memory piece
  // starts and ends inside the data.
  const Caso casos[] = {
      {"memory, whole", fuente_de_memoria(bytes), 0, bytes.size()},
      {"memory, a piece", fuente_de_memoria(bytes), 123'457, 300'000},
      {"file, a piece", *archivo, 99'999, 600'001},
  };
  for (const auto& c : casos) {
    registro.olvidar();
    Peticion p;
    p.metodo = "PUT";
    p.url = s.base() + "/subir";
    p.tramo = Tramo{c.fuente, c.desde, c.largo};
    const auto r = enviar(p);
    ASSERT_TRUE(r) << c.que << ": " << r.error();
    const auto vistos = registro.vistos();
    ASSERT_EQ(vistos.size(), 1u) << c.que;
    EXPECT_EQ(vistos[0].bytes, c.largo) << c.que;
    EXPECT_EQ(vistos[0].sha, sha_de(c.desde, c.largo)) << c.que;
  }
  // Past its end a file source gives nothing, so a length beyond the file fails the request.
  Peticion p;
  p.metodo = "PUT";
  p.url = s.base() + "/subir";
  // The piece would end at 800,000, but the file holds 700,000 bytes, so half of it is missing.
  p.tramo = Tramo{*archivo, 600'000, 200'000};
  EXPECT_FALSE(enviar(p));
  // A missing file is reported when the source is made, before there is any request.
  const auto falta = fuente_de_archivo(t / "no-esta.bin");
  ASSERT_FALSE(falta);
  EXPECT_TRUE(falta.error().starts_with("No se pudo leer ")) << falta.error();
}

TEST_F(Flujo, UnaFuenteQueAcabaAntesOFallaHaceFallarLaPeticion) {
  struct Caso {
    const char* que;
    std::uint64_t tiene;                // bytes the source holds
    std::optional<std::string> error;  // what it says past them
    std::string mensaje;                // the start of the request's failure
  };
  // The first case spells out host and port, with the port taken from after the last colon of the
  // base address. The last case expects the source's own message to come through in place of the
  // general one.
  const Caso casos[] = {
      {"ends early", 300'000, std::nullopt,
       "Los datos para 127.0.0.1:" + s.base().substr(s.base().rfind(':') + 1) + " terminaron antes de tiempo: "},
      {"ends at once", 0, std::nullopt, "Los datos para"},
      {"a read fails", 300'000, "No se pudo leer /x: disco roto", "No se pudo leer /x: disco roto"},
  };
  for (const auto& c : casos) {
    Generador g(c.tiene, true, c.error);
    Peticion p;
    p.metodo = "PUT";
    p.url = s.base() + "/subir";
    // Bounds the test in case the request waits for an answer to a body that never completes.
    p.total = 20s;
    // Asks for 1,000,000 bytes, more than any of the sources holds, so each case runs into the
    // end.
    p.tramo = Tramo{g.fuente(), 0, 1'000'000};
    const auto r = enviar(p);
    ASSERT_FALSE(r) << c.que;
    EXPECT_TRUE(r.error().starts_with(c.mensaje)) << c.que << ": " << r.error();
  }
}

TEST_F(Flujo, ElSumideroSoloRecibeElCuerpoDeUnaRespuestaBuena) {
  struct Caso {
    const char* ruta;
    long estado;
    std::uint64_t al_sumidero;
    std::string cuerpo;
  };
  // The body of the 404 goes to the response as usual, so the caller can still read the error
  // text, and the sink gets nothing.
  const Caso casos[] = {
      {"/datos", 200, largo_datos, ""},
      {"/falta", 404, 0, "no existe"},
  };
  for (const auto& c : casos) {
    Sha256 sha;
    std::uint64_t recibido = 0;
    std::size_t trozos = 0;
    // The headers come once, before the first piece, and only with a body for the sink.
    std::vector<std::pair<std::size_t, std::string>> cabeceras_vistas;  // pieces seen by then, announced length
    Peticion p;
    p.url = s.base() + c.ruta;
    p.sumidero = [&](std::string_view trozo) {
      sha.sumar(trozo);
      recibido += trozo.size();
      ++trozos;
      return true;
    };
    p.al_empezar_sumidero = [&](const Cabeceras& cabeceras) {
      std::string largo;
      for (const auto& [nombre, valor] : cabeceras)
        if (nombre == "content-length")
          largo = valor;
      // Stores how many pieces had arrived by then; a 0 proves that the headers came before the
      // first one.
      cabeceras_vistas.emplace_back(trozos, largo);
    };
    const auto r = enviar(p);
    ASSERT_TRUE(r) << c.ruta << ": " << r.error();
    EXPECT_EQ(r->estado, c.estado) << c.ruta;
    EXPECT_EQ(recibido, c.al_sumidero) << c.ruta;
    EXPECT_EQ(r->cuerpo, c.cuerpo) << c.ruta;
    if (c.al_sumidero) {
      EXPECT_EQ(sha.hex(), sha_de(0, c.al_sumidero)) << c.ruta;
      EXPECT_GT(trozos, 1u) << c.ruta;
      // Comparing the whole vector also checks that the callback ran exactly once, with the
      // announced length "3145739".
      EXPECT_EQ(cabeceras_vistas, (decltype(cabeceras_vistas){{0, std::to_string(c.al_sumidero)}})) << c.ruta;
    } else {
      EXPECT_TRUE(cabeceras_vistas.empty()) << c.ruta;
    }
  }

  // A sink that cannot take more stops the transfer, and the request says so.
  Peticion p;
  p.url = s.base() + "/datos";
  // Refuses the very first piece, which ends the transfer long before the 3 MiB are through.
  p.sumidero = [](std::string_view) { return false; };
  const auto r = enviar(p);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("Se interrumpió la descarga desde 127.0.0.1:")) << r.error();
}

TEST_F(Flujo, SinUnByteDuranteElLimiteLaPeticionTermina) {
  struct Caso {
    const char* ruta;
    bool termina;
  };
  // The overall limit is off: only silence ends a request, however long it lasts.
  for (const auto& c : {Caso{"/callado", false}, Caso{"/goteo", true}}) {
    Peticion p;
    p.url = s.base() + c.ruta;
    p.total = 0ms;
    // The drip takes 1.5 s in all, well over this limit, but its gaps are about 100 ms, so it must
    // finish. The silent answer leaves 3 s without a byte and must not.
    p.sin_datos = 600ms;
    const auto r = enviar(p);
    if (c.termina) {
      ASSERT_TRUE(r) << c.ruta << ": " << r.error();
      EXPECT_EQ(r->cuerpo, std::string(15, 'g'));
    } else {
      ASSERT_FALSE(r) << c.ruta;
      EXPECT_EQ(r.error(), "Tiempo de espera agotado con " + s.base().substr(7) + ".");
    }
  }
  // The cloud's own limits.
  const auto nube = peticion_nube("PUT", "https://graph.microsoft.com/v1.0/me/drive");
  EXPECT_EQ(nube.conexion, 15s);
  EXPECT_EQ(nube.sin_datos, 120s);
  EXPECT_EQ(nube.total, 0ms);
}

// ---- TLS: redirects of cloud requests ----

constexpr const char* principal = "graph.microsoft.com";
constexpr const char* otro = "api.onedrive.com";

// One local TLS server plays both cloud hosts with a certificate issued for the two names, and a
// plain HTTP server stands ready as the target of the forbidden redirect. Both write to the same
// record, so a request that reached the wrong one would show.
class Redirecciones : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure inside the helper returns only from the helper; this macro stops SetUp too,
    // before the certificate files are loaded.
    ASSERT_NO_FATAL_FAILURE(prueba::emitir_certificados(t.ruta(), {principal, otro}));
    tls = std::make_unique<httplib::SSLServer>((t / "srv.pem").c_str(), (t / "srv.key").c_str());
    ASSERT_TRUE(tls->is_valid());
    prueba::cerrar_tras_responder(*tls);
    const auto responder = [this](const httplib::Request& req, httplib::Response& res) {
      const auto& r = req.path;
      if (r.starts_with("/cadena/")) {
        // The 8 characters dropped are "/cadena/", and the number left is how many redirects
        // remain: /cadena/3 goes to 2, then 1, then /fin.
        const int n = std::stoi(r.substr(8));
        res.status = 302;
        res.set_header("Location", n > 1 ? "/cadena/" + std::to_string(n - 1) : std::string("/fin"));
      } else if (r == "/mismo") {
        res.status = 307;
        // A relative address, so the request must be resolved against the host it was sent to.
        res.set_header("Location", "/fin");
      } else if (r == "/a-otro") {
        res.status = 308;
        res.set_header("Location", std::string("https://") + otro + "/fin");
      } else if (r == "/a-puerto") {
        res.status = 307;
        res.set_header("Location", std::string("https://") + principal + ":8443/fin");
      } else if (r == "/ver-otro") {
        res.status = 303;
        res.set_header("Location", std::string("https://") + otro + "/fin");
      } else if (r == "/a-http") {
        res.status = 302;
        res.set_header("Location", plano.base() + "/fin");
      } else {
        res.set_content("fin", "text/plain");
      }
    };
    registro.atender(*tls, responder);
    registro.atender(plano.http, responder);
    // Binding comes before the thread starts, so the port is known here and can go into the
    // redirections below.
    puerto = tls->bind_to_any_port("127.0.0.1");
    hilo = std::thread([this] { tls->listen_after_bind(); });
    // Waits until the server is really listening before any test sends to it.
    while (!tls->is_running())
      std::this_thread::yield();
    plano.arrancar();
    const auto a = [&](const std::string& h, int p) {
      return h + ":" + std::to_string(p) + ":127.0.0.1:" + std::to_string(puerto);
    };
    ca.emplace("ZIDIVUR_HTTP_CA", (t / "ca.pem").string());
    // Three entries, one for each host and port that a case may reach over TLS; all lead to the
    // same server, which tells them apart by the Host header.
    desvios.emplace("ZIDIVUR_HTTP_CONECTAR_A", a(principal, 443) + "," + a(principal, 8443) + "," + a(otro, 443));
  }
  void TearDown() override {
    // SetUp may have stopped before making the server or the thread. The server is stopped first,
    // because the thread ends only when listening does, and destroying a thread still joinable
    // would end the process.
    if (tls)
      tls->stop();
    if (hilo.joinable())
      hilo.join();
  }

  prueba::CarpetaTemporal t;
  Registro registro;
  std::unique_ptr<httplib::SSLServer> tls;
  prueba::Servidor plano;
  int puerto = 0;
  std::thread hilo;
  std::optional<prueba::Variable> ca, desvios;
};

TEST_F(Redirecciones, HastaCincoSoloAHttpsYLaAutorizacionNoSaleDeSuAnfitrion) {
  struct Caso {
    const char* que;
    const char* metodo;
    const char* ruta;
    std::uint64_t cuerpo;  // bytes of a streamed body; 0: none
    bool rebobinable;
    std::optional<std::string> fallo;  // the start of the failure; nullopt: "fin" arrives
    std::string anfitrion_final;
    std::string metodo_final;
    bool autorizado_al_final;
    std::uint64_t bytes_al_final;
  };
  // The Host header carries the port when it is not the default one, hence the third name.
  const std::string dueno = principal, ajeno = otro, otro_puerto = std::string(principal) + ":8443";
  // In the refused chain, five redirects lead from /cadena/6 to /cadena/1, and the answer there is
  // the sixth, so /fin is never asked for. The source that cannot be read again fails on a 307,
  // which needs the body twice, but passes on a 303, which drops it.
  const Caso casos[] = {
      {"same host keeps the credentials", "GET", "/mismo", 0, true, {}, dueno, "GET", true, 0},
      {"another host gets none", "GET", "/a-otro", 0, true, {}, ajeno, "GET", false, 0},
      {"another port is another host", "GET", "/a-puerto", 0, true, {}, otro_puerto, "GET", false, 0},
      {"five redirects are followed", "GET", "/cadena/5", 0, true, {}, dueno, "GET", true, 0},
      {"a sixth is refused", "GET", "/cadena/6", 0, true, "Demasiadas redirecciones desde", "", "", false, 0},
      {"http is refused", "GET", "/a-http", 0, true, std::string(principal) + " redirigió a una dirección que no es https.",
       "", "", false, 0},
      {"a 307 sends the whole body again", "PUT", "/mismo", 3'000'000, true, {}, dueno, "PUT", true, 3'000'000},
      {"a 308 to another host, body and no credentials", "POST", "/a-otro", 100'000, true, {}, ajeno, "POST", false,
       100'000},
      {"a stream read once is not sent short", "PUT", "/mismo", 3'000'000, false,
       "No se pudieron volver a enviar los datos a", "", "", false, 0},
      {"a 303 turns into a GET without body", "POST", "/ver-otro", 100'000, false, {}, ajeno, "GET", false, 0},
  };
  for (const auto& c : casos) {
    registro.olvidar();
    // A body of 0 makes no Tramo below, so those requests are sent without one.
    Generador g(c.cuerpo, c.rebobinable);
    auto p = peticion_nube(c.metodo, std::string("https://") + principal + c.ruta);
    p.cabeceras = {{"Authorization", "Bearer secreto"}};
    if (c.cuerpo)
      p.tramo = Tramo{g.fuente(), 0, c.cuerpo};
    const auto r = enviar(p);
    const auto vistos = registro.vistos();
    // Whatever happened, the credentials reached no host but their own.
    for (const auto& v : vistos) {
      // The comparison includes the port, so the same name on 8443 counts as a foreign host and
      // must not see the credentials.
      if (v.host != principal) {
        EXPECT_EQ(v.autorizacion, "") << c.que << ": " << v.host << v.ruta;
      }
    }
    if (c.fallo) {
      ASSERT_FALSE(r) << c.que;
      EXPECT_TRUE(r.error().starts_with(*c.fallo)) << c.que << ": " << r.error();
      // A refused redirect must not be requested at all, on the TLS server or the plain one.
      for (const auto& v : vistos)
        EXPECT_NE(v.ruta, "/fin") << c.que << ": " << v.host;
      continue;
    }
    ASSERT_TRUE(r) << c.que << ": " << r.error();
    EXPECT_EQ(r->cuerpo, "fin") << c.que;
    ASSERT_FALSE(vistos.empty()) << c.que;
    // Requests are recorded in order of arrival, so the last one is the end of the chain.
    const auto& fin = vistos.back();
    EXPECT_EQ(fin.ruta, "/fin") << c.que;
    EXPECT_EQ(fin.host, c.anfitrion_final) << c.que;
    EXPECT_EQ(fin.metodo, c.metodo_final) << c.que;
    EXPECT_EQ(fin.autorizacion, c.autorizado_al_final ? "Bearer secreto" : "") << c.que;
    EXPECT_EQ(fin.bytes, c.bytes_al_final) << c.que;
    // The hash covers the last request alone, so a body resent from the middle or cut short would
    // fail here. For a GET it is the hash of no data.
    EXPECT_EQ(fin.sha, sha_de(0, c.bytes_al_final)) << c.que;
  }
}

}  // namespace
}  // namespace zidivur::http
