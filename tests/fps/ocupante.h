// Another local user holding an abstract datagram name, as anyone may: a child process that binds the name
// (as nobody when the tests run as root) and keeps it until the object goes.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zidivur::prueba {

class Ocupante {
 public:
  explicit Ocupante(const std::string& nombre) {
    int tubo[2], listo[2];
    if (::pipe(tubo) != 0 || ::pipe(listo) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    hijo_ = ::fork();
    if (hijo_ == 0) {
      // System calls only: the test program has other threads.
      ::close(tubo[1]);
      ::close(listo[0]);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        ::_exit(2);
      const int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
      sockaddr_un a{};
      a.sun_family = AF_UNIX;
      std::memcpy(a.sun_path + 1, nombre.data(), nombre.size());
      const char r = ::bind(s, reinterpret_cast<sockaddr*>(&a),
                            static_cast<socklen_t>(sizeof(sa_family_t) + 1 + nombre.size())) == 0 ? 1 : 0;
      (void)!::write(listo[1], &r, 1);
      char c;
      (void)!::read(tubo[0], &c, 1);  // until the parent lets go
      ::_exit(0);
    }
    ::close(tubo[0]);
    ::close(listo[1]);
    tubo_ = tubo[1];
    char r = 0;
    ligado_ = ::read(listo[0], &r, 1) == 1 && r == 1;
    ::close(listo[0]);
  }
  ~Ocupante() { soltar(); }
  bool ligado() const { return ligado_; }
  // The other user's program ends and the name is free again.
  void soltar() {
    if (hijo_ <= 0)
      return;
    ::close(tubo_);
    ::waitpid(hijo_, nullptr, 0);
    hijo_ = -1;
  }

 private:
  pid_t hijo_ = -1;
  int tubo_ = -1;
  bool ligado_ = false;
};

inline std::string nombre_receptor_propio() {
  return "corvalen-zidivur-fps-" + std::to_string(::getuid());
}

}  // namespace zidivur::prueba
