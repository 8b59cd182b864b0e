// Named background threads: detached, with a chosen stack, and nothing thrown ever escapes them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace zidivur::hilos {

inline constexpr std::size_t pila_por_defecto = 2 * 1024 * 1024;

// Any thread. Starts `cuerpo` on a detached thread named `nombre` (the system shows its first 15 bytes).
// False when the thread could not be started. An exception that leaves `cuerpo` is reported on standard
// error as "[hilos] <nombre>: <motivo>" and handed to the failure hook.
bool lanzar(std::string nombre, std::function<void()> cuerpo, std::size_t pila = pila_por_defecto);

// Blocks: runs `cuerpo` on a new thread with the given stack and waits for it. False when the thread
// could not start or `cuerpo` threw (reported as above).
bool ejecutar_y_esperar(std::string nombre, std::function<void()> cuerpo, std::size_t pila);

// A named thread that its owner waits for: started by iniciar, joined by unir or at destruction.
class Unible {
 public:
  Unible();
  ~Unible();
  Unible(const Unible&) = delete;
  Unible& operator=(const Unible&) = delete;

  // Any thread. False when the thread could not start (or one is already running).
  bool iniciar(std::string nombre, std::function<void()> cuerpo, std::size_t pila = pila_por_defecto);
  // Blocks until the thread has ended; nothing when none runs. Never from the thread itself.
  void unir();

 private:
  struct Estado;
  Estado* e_;
};

// Called with the thread's name and the message of every exception caught at a thread's top; the
// failure reports install theirs at start-up. Any thread; the hook must not throw.
using AvisoFallo = void (*)(std::string_view hilo, std::string_view mensaje);
void fijar_aviso_fallo(AvisoFallo aviso);

// Reports a failure caught at the top of some other loop (the task runtime, GLib callbacks).
void avisar_fallo(std::string_view donde, std::string_view mensaje);

// Named threads that take jobs from one queue. With one thread the jobs run one after another, in the
// order they were put (the synchronous commands); with more, up to that many at once (the URI schemes'
// file reads). Its threads start with the first job and live as long as the process; a job that throws is
// reported like a thread's top and the next job runs.
class Cola {
 public:
  Cola(std::string nombre, std::size_t hilos);
  Cola(const Cola&) = delete;
  Cola& operator=(const Cola&) = delete;
  // A queue lives as long as the process: its threads may still be running when statics are destroyed.
  ~Cola() = delete;

  // Any thread. Returns at once.
  void poner(std::function<void()> trabajo);

  // Blocks until every job put before this call has ended. Never from one of the queue's own threads.
  void esperar_vacia();

 private:
  void atender();

  std::string nombre_;
  std::size_t maximo_;
  std::mutex m_;
  std::condition_variable hay_trabajo_;
  std::condition_variable vacia_;
  std::deque<std::function<void()>> pendientes_;
  std::size_t hilos_ = 0;
  std::size_t ocupados_ = 0;
};

}  // namespace zidivur::hilos
