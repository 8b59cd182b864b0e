// A stand-in sensor service on a real Unix socket: it reads each request to its end, as the service does,
// then answers with the text it was given (or keeps silent) and closes. It counts its exchanges.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zidivur::prueba {

class ServicioPrueba {
 public:
  enum class Modo {
    responder,  // reads the request, writes the answer, closes
    callar,     // reads the request and writes nothing until the client leaves
  };

  // With `demora`, the answer waits that long after the request has been read.
  ServicioPrueba(std::filesystem::path socket, std::string respuesta, Modo modo = Modo::responder,
                 std::chrono::milliseconds demora = std::chrono::milliseconds(0))
      : ruta_(std::move(socket)), respuesta_(std::move(respuesta)), modo_(modo), demora_(demora) {
    escucha_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un d{};
    d.sun_family = AF_UNIX;
    std::strncpy(d.sun_path, ruta_.c_str(), sizeof d.sun_path - 1);
    ::unlink(ruta_.c_str());
    if (::bind(escucha_, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(escucha_, 8) != 0)
      throw std::runtime_error("no se pudo escuchar en " + ruta_.string());
    if (::pipe2(parar_, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    hilo_ = std::thread([this] { atender(); });
  }
  ~ServicioPrueba() {
    (void)!::write(parar_[1], "x", 1);
    hilo_.join();
    ::close(escucha_);
    ::close(parar_[0]);
    ::close(parar_[1]);
    ::unlink(ruta_.c_str());
  }
  ServicioPrueba(const ServicioPrueba&) = delete;
  ServicioPrueba& operator=(const ServicioPrueba&) = delete;

  int intercambios() const { return intercambios_.load(); }
  std::vector<std::string> peticiones() const {
    std::lock_guard l(m_);
    return peticiones_;
  }
  void cambiar_respuesta(std::string r) {
    std::lock_guard l(m_);
    respuesta_ = std::move(r);
  }

 private:
  // False when asked to stop.
  bool esperar(int fd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {parar_[0], POLLIN, 0}};
    while (::poll(p, 2, -1) < 0) {
    }
    return !(p[1].revents & POLLIN);
  }

  void atender() {
    while (esperar(escucha_)) {
      const int c = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0)
        continue;
      std::string peticion;
      char b[256];
      while (esperar(c)) {
        const auto n = ::read(c, b, sizeof b);
        if (n <= 0)
          break;
        peticion.append(b, static_cast<std::size_t>(n));
      }
      std::string respuesta;
      {
        std::lock_guard l(m_);
        peticiones_.push_back(peticion);
        respuesta = respuesta_;
      }
      ++intercambios_;
      if (demora_.count() > 0) {
        pollfd p{parar_[0], POLLIN, 0};
        (void)::poll(&p, 1, static_cast<int>(demora_.count()));
      }
      if (modo_ == Modo::responder) {
        std::string_view resto = respuesta;
        while (!resto.empty()) {
          const auto n = ::send(c, resto.data(), resto.size(), MSG_NOSIGNAL);
          if (n <= 0)
            break;
          resto.remove_prefix(static_cast<std::size_t>(n));
        }
      } else {
        // Silent until the client gives up and closes the connection (its request already ended its half).
        pollfd p[2] = {{c, 0, 0}, {parar_[0], POLLIN, 0}};
        while (::poll(p, 2, -1) < 0 || !(p[0].revents & POLLHUP || p[1].revents & POLLIN)) {
        }
      }
      ::close(c);
    }
  }

  std::filesystem::path ruta_;
  std::string respuesta_;
  Modo modo_;
  std::chrono::milliseconds demora_;
  int escucha_ = -1;
  int parar_[2] = {-1, -1};
  std::atomic<int> intercambios_{0};
  mutable std::mutex m_;
  std::vector<std::string> peticiones_;
  std::thread hilo_;
};

}  // namespace zidivur::prueba
