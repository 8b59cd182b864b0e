// A real HTTP server on 127.0.0.1 for the tests, on a port the system picks, stopped on destruction.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace zidivur::prueba {

// The program's HTTP client keeps its connection open for a next request. A server stopping with such a
// connection waits out its keep-alive time (five seconds) before the test can end; a "Connection: close"
// on every answer makes the client hang up at once, so the server's threads end with the last answer.
inline void cerrar_tras_responder(httplib::Server& s) {
  s.set_post_routing_handler([](const httplib::Request&, httplib::Response& res) { res.set_header("Connection", "close"); });
}

class Servidor {
 public:
  httplib::Server http;

  void arrancar() {
    cerrar_tras_responder(http);
    puerto_ = http.bind_to_any_port("127.0.0.1");
    hilo_ = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running())
      std::this_thread::yield();
  }
  ~Servidor() {
    http.stop();
    if (hilo_.joinable())
      hilo_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

 private:
  int puerto_ = 0;
  std::thread hilo_;
};

}  // namespace zidivur::prueba
