// A real HTTP server on 127.0.0.1 for the tests, on a port the system picks, stopped on destruction.
#pragma once

#include <httplib.h>

#include <string>
#include <thread>

namespace zidivur::prueba {

class Servidor {
 public:
  httplib::Server http;

  void arrancar() {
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
