// Tests: a scripted TeamSpeak ClientQuery server on 127.0.0.1 (an ephemeral port), and a recorder of the
// client thread's published states.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "nucleo/descriptor.h"
#include "teamspeak/teamspeak.h"

namespace zidivur::prueba {

inline const std::string saludo_cq =
    "TS3 Client\n\rWelcome to the TeamSpeak 3 ClientQuery interface, type \"help\" for a list of commands.\n\r"
    "selected schandlerid=1\n\r";

// A ClientQuery server whose replies a test writes: `responder(linea, conexion)` gives the bytes sent back
// for each line received (nothing sends nothing: the reply is withheld).
class ServidorCQ {
 public:
  using Responder = std::function<std::string(const std::string& linea, int conexion)>;

  // On `puerto` 0 the system picks a free port.
  ServidorCQ(Responder responder, std::string saludo = saludo_cq, std::uint16_t puerto = 0)
      : responder_(std::move(responder)), saludo_(std::move(saludo)) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int uno = 1;
    ::setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(puerto);
    ::bind(escucha_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(escucha_, 16);
    socklen_t l = sizeof a;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&a), &l);
    puerto_ = ntohs(a.sin_port);
    ::pipe2(parar_, O_CLOEXEC);
    aceptador_ = std::thread([this] { aceptar(); });
  }
  ~ServidorCQ() {
    (void)!::write(parar_[1], "x", 1);
    aceptador_.join();
    {
      std::lock_guard l(m_);
      for (int fd : clientes_)
        ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : hilos_)
      t.join();
    ::close(escucha_);
    ::close(parar_[0]);
    ::close(parar_[1]);
  }

  std::uint16_t puerto() const { return puerto_; }
  int conexiones() {
    std::lock_guard l(m_);
    return conexiones_;
  }
  // Every line received, with its connection's number (from 1), in arrival order.
  std::vector<std::pair<int, std::string>> recibidas() {
    std::lock_guard l(m_);
    return recibidas_;
  }
  std::vector<std::string> recibidas_que_empiezan(std::string_view prefijo) {
    std::vector<std::string> r;
    for (auto& [c, l] : recibidas())
      if (l.starts_with(prefijo))
        r.push_back(l);
    return r;
  }

 private:
  void aceptar() {
    for (;;) {
      pollfd p[2] = {{escucha_, POLLIN, 0}, {parar_[0], POLLIN, 0}};
      if (::poll(p, 2, -1) < 0)
        continue;
      if (p[1].revents)
        return;
      const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      std::lock_guard l(m_);
      clientes_.push_back(fd);
      const int n = ++conexiones_;
      hilos_.emplace_back([this, fd, n] { atender(fd, n); });
    }
  }
  void atender(int fd, int n) {
    enviar_todo(fd, saludo_);
    std::string pendiente;
    char b[65536];
    for (;;) {
      const auto r = ::recv(fd, b, sizeof b, 0);
      if (r <= 0)
        break;
      pendiente.append(b, static_cast<std::size_t>(r));
      for (auto lf = pendiente.find('\n'); lf != std::string::npos; lf = pendiente.find('\n')) {
        std::string linea = pendiente.substr(0, lf);
        pendiente.erase(0, lf + 1);
        {
          std::lock_guard l(m_);
          recibidas_.emplace_back(n, linea);
        }
        const auto respuesta = responder_(linea, n);
        if (!respuesta.empty() && !enviar_todo(fd, respuesta))
          break;
      }
    }
  }

  Responder responder_;
  std::string saludo_;
  int escucha_ = -1;
  int parar_[2] = {-1, -1};
  std::uint16_t puerto_ = 0;
  std::thread aceptador_;
  std::mutex m_;
  std::vector<int> clientes_;
  std::vector<std::thread> hilos_;
  std::vector<std::pair<int, std::string>> recibidas_;
  int conexiones_ = 0;
};

// A TeamSpeak client's world as the server answers it; tests change it under its lock.
struct MundoTS {
  std::mutex m;
  std::vector<std::string> claves{"CLAVE"};
  std::string clid = "5", cid = "2", servidor = "Servidor\\sde\\sprueba", canal = "Sala";
  bool sin_servidor = false;
  std::string clientlist = "clid=5 cid=2 client_nickname=Yo client_type=0";
  std::string notificacion_en_whoami;  // a notify line put in the middle of the next "whoami" reply

  std::string responder(const std::string& linea) {
    std::lock_guard l(m);
    const std::string ok = "error id=0 msg=ok\n\r";
    if (linea.starts_with("auth apikey=")) {
      for (const auto& k : claves)
        if (linea == "auth apikey=" + teamspeak::escapar_clientquery(k))
          return ok;
      return "error id=520 msg=invalid\\sapikey\n\r";
    }
    if (linea == "whoami") {
      if (sin_servidor)
        return "error id=1794 msg=not\\sconnected\n\r";
      auto n = std::exchange(notificacion_en_whoami, "");
      return "clid=" + clid + " cid=" + cid + "\n\r" + (n.empty() ? "" : n + "\n\r") + ok;
    }
    if (linea == "servervariable virtualserver_name")
      return "virtualserver_name=" + servidor + "\n\r" + ok;
    if (linea.starts_with("channelvariable cid="))
      return "cid=" + cid + " channel_name=" + canal + "\n\r" + ok;
    if (linea.starts_with("clientvariable clid="))
      return "clid=" + clid + " client_input_muted=0 client_output_muted=1\n\r" + ok;
    if (linea == "clientlist -voice")
      return clientlist + "\n\r" + ok;
    return ok;
  }
};

// The states a client thread published, in order.
struct EstadosTS {
  std::mutex m;
  std::condition_variable cv;
  std::vector<json::Valor> lista;

  teamspeak::EmitirTeamSpeak emisor() {
    return [this](const json::Valor& v) {
      std::lock_guard l(m);
      lista.push_back(v);
      cv.notify_all();
    };
  }
  // Waits (up to 30 s) until `listo(lista)` holds; a condition on the server's side is looked at again
  // every few milliseconds, since only publications wake this wait.
  template <class F>
  bool esperar(F listo) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::unique_lock l(m);
    while (!listo(lista)) {
      if (std::chrono::steady_clock::now() > limite)
        return false;
      cv.wait_for(l, std::chrono::milliseconds(5));
    }
    return true;
  }
  bool esperar_estado(const std::string& estado) {
    return esperar([&](const auto& v) { return !v.empty() && v.back()["estado"] == estado; });
  }
  std::vector<std::string> estados() {
    std::lock_guard l(m);
    std::vector<std::string> r;
    for (auto& v : lista)
      r.push_back(v["estado"].get<std::string>());
    return r;
  }
};

// A client thread for one test: ended by dropping its sender, then joined.
struct HiloTS {
  std::optional<teamspeak::CanalOrdenes::Emisor> emisor;
  std::thread t;
  std::atomic<bool> terminado{false};
  HiloTS(teamspeak::EmitirTeamSpeak emitir, std::optional<std::string> clave, teamspeak::Parametros p) {
    auto [e, r] = teamspeak::CanalOrdenes::crear();
    emisor.emplace(std::move(e));
    t = std::thread([this, r = std::move(r), emitir, clave, p]() mutable {
      teamspeak::hilo_teamspeak(std::move(r), emitir, clave, p);
      terminado = true;
    });
  }
  ~HiloTS() {
    emisor.reset();
    if (t.joinable())
      t.join();
  }
};

inline teamspeak::Parametros parametros_rapidos(std::uint16_t puerto) {
  using namespace std::chrono_literals;
  return {.puerto = puerto, .espera_clave = 20ms, .reintento = 20ms, .lectura = 500ms, .ciclo = 1ms};
}

}  // namespace zidivur::prueba
