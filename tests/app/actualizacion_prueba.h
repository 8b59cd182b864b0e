// What the updater's tests and benchmark share: the download site played by a TLS server on 127.0.0.1 under
// its own name (the HTTP client's hooks pointed at it), which can hold an answer halfway so that a test can
// kill the downloader mid-transfer; AppImages that are small shell scripts printing their version; and
// packages signed with a minisign key made by the test.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>

#include "../bd_publica/firma_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "app/actualizador.h"

namespace zidivur::prueba {

inline constexpr const char* sitio_descargas = "descargas.zidivur.invalid";

// An AppImage stand-in of about `tamano` bytes: a shell script that prints "ZidiVur <version>" and ends, then
// comment lines whose text depends on the version, so two versions differ all along.
inline std::string guion_appimage(const std::string& version, std::size_t tamano) {
  std::string s = "#!/bin/sh\necho \"ZidiVur " + version + "\"\nexit 0\n";
  std::mt19937_64 azar(std::hash<std::string>{}(version));
  static constexpr char hex[] = "0123456789abcdef";
  while (s.size() < tamano) {
    s += "# ";
    for (int i = 0; i < 61; ++i)
      s += hex[azar() % 16];
    s += '\n';
  }
  return s;
}

// The trusted comment of a package's signature: it names the version the package holds.
inline std::string comentario_paquete(const std::string& archivo, const std::string& version) {
  return "timestamp:1700000000\tfile:" + archivo + "\tversion:" + version;
}

// The download site: serves each path put with `poner`, with its length announced or (`sin_longitud`) in
// chunks without one. `retener_tras(n)` makes every answer stop after its first `n` bytes until `soltar`.
class SitioPaquetes {
 public:
  explicit SitioPaquetes(bool mantener_conexiones = false) : tls_({sitio_descargas}, mantener_conexiones) {
    tls_.servidor->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) { servir(req, res); });
    tls_.arrancar();
  }
  ~SitioPaquetes() {
    {
      std::lock_guard l(m_);
      parando_ = true;
    }
    cv_.notify_all();
    tls_.parar();
  }
  SitioPaquetes(const SitioPaquetes&) = delete;
  SitioPaquetes& operator=(const SitioPaquetes&) = delete;

  void poner(const std::string& ruta, std::string datos) {
    std::lock_guard l(m_);
    archivos_[ruta] = std::make_shared<const std::string>(std::move(datos));
  }
  std::string url(const std::string& ruta) const { return std::string("https://") + sitio_descargas + ruta; }
  void sin_longitud(bool si) {
    std::lock_guard l(m_);
    sin_longitud_ = si;
  }
  void retener_tras(std::uint64_t n) {
    std::lock_guard l(m_);
    retener_ = n;
    soltado_ = false;
    retenidas_ = 0;
  }
  // Whether an answer came to be held within `plazo`.
  bool esperar_retenida(std::chrono::milliseconds plazo) {
    std::unique_lock l(m_);
    return cv_.wait_for(l, plazo, [&] { return retenidas_ > 0; });
  }
  void soltar() {
    {
      std::lock_guard l(m_);
      soltado_ = true;
      retener_.reset();
    }
    cv_.notify_all();
  }
  int peticiones(const std::string& ruta) { return tls_.cuenta(std::string(sitio_descargas) + ruta); }
  const std::filesystem::path ca() const { return tls_.ca(); }
  int puerto() const { return tls_.puerto(); }

 private:
  void servir(const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<const std::string> datos;
    bool sin_longitud = false;
    {
      std::lock_guard l(m_);
      const auto it = archivos_.find(req.path);
      if (it == archivos_.end()) {
        res.status = 404;
        return;
      }
      datos = it->second;
      sin_longitud = sin_longitud_;
    }
    // One piece per call; a held answer waits before the piece that would pass the limit.
    auto dar = [this, datos](std::size_t desde, httplib::DataSink& sink) {
      std::size_t n = std::min<std::size_t>(datos->size() - desde, 64 * 1024);
      {
        std::unique_lock l(m_);
        if (retener_ && desde + n > *retener_) {
          if (desde < *retener_)
            n = static_cast<std::size_t>(*retener_ - desde);
          else {
            ++retenidas_;
            cv_.notify_all();
            cv_.wait(l, [&] { return soltado_ || parando_; });
            if (parando_)
              return false;
          }
        }
      }
      return sink.write(datos->data() + desde, n);
    };
    if (sin_longitud)
      res.set_chunked_content_provider("application/octet-stream",
                                       [datos, dar](std::size_t desde, httplib::DataSink& sink) {
                                         if (desde >= datos->size()) {
                                           sink.done();
                                           return true;
                                         }
                                         return dar(desde, sink);
                                       });
    else
      res.set_content_provider(datos->size(), "application/octet-stream",
                               [dar](std::size_t desde, std::size_t, httplib::DataSink& sink) { return dar(desde, sink); });
  }

  TiendaTls tls_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<const std::string>> archivos_;
  bool sin_longitud_ = false;
  std::optional<std::uint64_t> retener_;
  bool soltado_ = false, parando_ = false;
  int retenidas_ = 0;
};

}  // namespace zidivur::prueba
