// The copy writer's parallel part: the pool of workers that read the saves' files and compress them, the
// DEFLATE pieces they make (whole small files, and the chunks of a large one that join into one stream), and the
// reading of a file that a game may be writing while it is read.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace zidivur::rozovaz::escritura {

// Files up to this size are read and compressed whole by one worker; larger ones in chunks.
constexpr std::uint64_t limite_entero = 4u << 20;
constexpr std::size_t trozo = 1u << 20;
constexpr int lecturas_maximas = 4;

using Bytes = std::vector<std::uint8_t>;

// ---- Worker pool ----------------------------------------------------------------------------------------

class Reserva {
 public:
  explicit Reserva(unsigned n) {
    for (unsigned i = 0; i < n; ++i)
      hilos_.emplace_back([this] { trabajar(); });
  }
  ~Reserva() {
    {
      std::lock_guard b(m_);
      fin_ = true;
    }
    cv_.notify_all();
    for (auto& h : hilos_)
      h.join();
  }
  template <class F>
  auto enviar(F f) -> std::future<decltype(f())> {
    auto tarea = std::make_shared<std::packaged_task<decltype(f())()>>(std::move(f));
    auto futuro = tarea->get_future();
    {
      std::lock_guard b(m_);
      cola_.emplace_back([tarea] { (*tarea)(); });
    }
    cv_.notify_one();
    return futuro;
  }

 private:
  void trabajar() {
    while (true) {
      std::function<void()> t;
      {
        std::unique_lock b(m_);
        cv_.wait(b, [&] { return fin_ || !cola_.empty(); });
        if (cola_.empty())
          return;
        t = std::move(cola_.front());
        cola_.pop_front();
      }
      t();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> cola_;
  bool fin_ = false;
  std::vector<std::thread> hilos_;
};

// ---- Compression ----------------------------------------------------------------------------------------

// The whole raw DEFLATE stream of `datos`.
Bytes deflate_entero(std::span<const std::uint8_t> datos, int nivel);

// One chunk of a large file as a raw DEFLATE piece ending in a sync flush.
struct TrozoHecho {
  Bytes datos;
  std::uint32_t crc = 0;
  std::size_t pedido = 0;  // bytes of the file asked for
  std::size_t largo = 0;   // bytes of the file it holds
  int error = 0;           // the read failed (errno)
};

// Reads [desde, desde + largo) of a large file (fewer bytes at its end) and compresses it: a worker's task.
TrozoHecho leer_trozo(int fd, std::uint64_t desde, std::size_t largo, int nivel);

// ---- Reading a file that may change -----------------------------------------------------------------------

struct Huella {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t tamano = 0;
  timespec mtim{};
  timespec ctim{};
};

// A writer paused between two writes (or inside one) leaves a file that is half old, half new with no
// change under way. Nothing in the file tells that apart from a finished save except time: a file changed
// less than this long ago is read only once it is that old, and then any write that begins while it is
// read stamps a new time, which the check after the read sees.
constexpr auto edad_minima = std::chrono::milliseconds(250);

std::chrono::nanoseconds edad(const Huella& h);

// True when the file is old enough to trust; otherwise sleeps until it is, for the caller to read again.
bool asentado(const Huella& h);

enum class Lectura { bien, ilegible, no_normal, cambiante, grande };

struct Abierto {
  int fd = -1;
  Huella antes;
  Lectura estado = Lectura::bien;
  int error = 0;
};

// Opens only a regular file: a FIFO or a device would block or stream for ever under the operations lock.
Abierto abrir_normal(const std::filesystem::path& ruta);

// After a whole read: the same file, with the same size and times.
bool quieto(int fd, const std::filesystem::path& ruta, const Huella& antes, std::uint64_t leidos);

struct Entero {
  Lectura estado = Lectura::bien;
  int error = 0;
  std::uint32_t crc = 0;
  std::uint64_t tamano = 0;
  Bytes datos;  // compressed
};

// A file of up to twice limite_entero read whole, once it is still, and compressed.
Entero leer_entero(const std::filesystem::path& ruta, int nivel);

}  // namespace zidivur::rozovaz::escritura
