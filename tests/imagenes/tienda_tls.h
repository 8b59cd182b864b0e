// A TLS server on 127.0.0.1 that plays the stores' image and API hosts under their real names: an
// authority and a certificate made for the test, and the HTTP client's hooks pointed at it. It counts the
// requests per path so a test can tell a cache hit from a download.
#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"

namespace zidivur::prueba {

class TiendaTls {
 public:
  // Every name gets a redirect of port 443 to the server and a place in the certificate. A benchmark
  // keeps its connections open, as a real store would; a test has each answer close its own.
  explicit TiendaTls(std::vector<std::string> nombres, bool mantener_conexiones = false)
      : nombres_(std::move(nombres)) {
    emitir();
    servidor = std::make_unique<httplib::SSLServer>((dir_ / "srv.pem").c_str(), (dir_ / "srv.key").c_str());
    servidor->set_keep_alive_max_count(100000);
    if (!mantener_conexiones)
      cerrar_tras_responder(*servidor);
    servidor->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard l(m_);
      ++cuentas_[req.get_header_value("Host") + req.path];
      ++total_;
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~TiendaTls() { parar(); }

  void arrancar() {
    puerto_ = servidor->bind_to_any_port("127.0.0.1");
    hilo_ = std::thread([this] { servidor->listen_after_bind(); });
    while (!servidor->is_running())
      std::this_thread::yield();
    ca_.emplace("ZIDIVUR_HTTP_CA", (dir_ / "ca.pem").string());
    desvio_.emplace("ZIDIVUR_HTTP_CONECTAR_A", desvios());
  }
  void parar() {
    if (servidor)
      servidor->stop();
    if (hilo_.joinable())
      hilo_.join();
  }
  std::string desvios() const {
    std::string d;
    for (const auto& n : nombres_)
      d += (d.empty() ? "" : ",") + n + ":443:127.0.0.1:" + std::to_string(puerto_);
    return d;
  }
  int puerto() const { return puerto_; }
  std::filesystem::path ca() const { return dir_ / "ca.pem"; }
  // Requests for host + path ("cdn.akamai.steamstatic.com/a.jpg").
  int cuenta(const std::string& host_y_ruta) {
    std::lock_guard l(m_);
    return cuentas_[host_y_ruta];
  }
  int total() {
    std::lock_guard l(m_);
    return total_;
  }
  void reiniciar_cuentas() {
    std::lock_guard l(m_);
    cuentas_.clear();
    total_ = 0;
  }

  std::unique_ptr<httplib::SSLServer> servidor;

 private:
  void emitir() {
    const auto d = [&](const char* n) { return (dir_ / n).string(); };
    const auto openssl = [](const std::string& args) {
      const auto orden = "openssl " + args + " >/dev/null 2>&1";
      if (std::system(orden.c_str()) != 0)
        throw std::runtime_error("openssl: " + args);
    };
    openssl("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d("ca.key") + " -out " +
            d("ca.pem") + " -days 2 -subj '/CN=Autoridad de prueba' -addext basicConstraints=critical,CA:TRUE " +
            "-addext keyUsage=critical,keyCertSign");
    openssl("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d("srv.key") + " -out " +
            d("srv.csr") + " -subj /CN=" + nombres_.front());
    std::string san = "subjectAltName=";
    for (std::size_t i = 0; i < nombres_.size(); ++i)
      san += (i ? ",DNS:" : "DNS:") + nombres_[i];
    escribir(dir_ / "ext.cnf", san + "\nextendedKeyUsage=serverAuth\n");
    openssl("x509 -req -in " + d("srv.csr") + " -CA " + d("ca.pem") + " -CAkey " + d("ca.key") +
            " -CAcreateserial -out " + d("srv.pem") + " -days 2 -extfile " + d("ext.cnf"));
  }

  std::vector<std::string> nombres_;
  CarpetaTemporal carpeta_;
  std::filesystem::path dir_ = carpeta_.ruta();
  int puerto_ = 0;
  std::thread hilo_;
  std::mutex m_;
  std::map<std::string, int> cuentas_;
  int total_ = 0;
  std::optional<Variable> ca_, desvio_;
};

}  // namespace zidivur::prueba
