// The two slots between the clip recorder and the rest of the program: `canal_replay`, where a recorder
// installs the sending end of its control channel, and `estado_replay`, where it publishes what it does;
// and the last saved clip that the HUD shows. This program has no recorder: nothing fills the slots, so
// every message is dropped at once and every reader sees the idle state. The toolkit alone, so the HUD and
// the session watcher below the page commands can reach it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/reloj.h"

namespace zidivur::replay {

// An unbounded channel of many senders and one receiver. Sending never waits; the receiver learns when
// every sender is gone.
template <class T>
class Canal {
  struct Comun {
    std::mutex m;
    std::condition_variable cv;
    std::deque<T> cola;
    std::size_t emisores = 0;
    bool receptor = true;
  };

 public:
  class Emisor {
   public:
    Emisor(const Emisor& o) : c_(o.c_) { sumar(); }
    Emisor(Emisor&& o) noexcept = default;
    Emisor& operator=(Emisor o) noexcept {
      std::swap(c_, o.c_);
      return *this;
    }
    ~Emisor() {
      if (!c_)
        return;
      std::lock_guard l(c_->m);
      if (--c_->emisores == 0)
        c_->cv.notify_all();
    }
    // False, and the value dropped, when the receiver is gone.
    bool enviar(T valor) const {
      std::lock_guard l(c_->m);
      if (!c_->receptor)
        return false;
      c_->cola.push_back(std::move(valor));
      c_->cv.notify_one();
      return true;
    }

   private:
    friend class Canal;
    explicit Emisor(std::shared_ptr<Comun> c) : c_(std::move(c)) { sumar(); }
    void sumar() {
      if (!c_)
        return;
      std::lock_guard l(c_->m);
      ++c_->emisores;
    }
    std::shared_ptr<Comun> c_;
  };

  class Receptor {
   public:
    Receptor(Receptor&&) noexcept = default;
    ~Receptor() {
      if (!c_)
        return;
      std::lock_guard l(c_->m);
      c_->receptor = false;
      c_->cola.clear();
    }
    // Blocks until a value comes, every sender is gone (nothing) or the deadline passes (nothing).
    std::optional<T> recibir_hasta(std::chrono::steady_clock::time_point limite) {
      std::unique_lock l(c_->m);
      c_->cv.wait_until(l, limite, [&] { return !c_->cola.empty() || c_->emisores == 0; });
      if (c_->cola.empty())
        return std::nullopt;
      T v = std::move(c_->cola.front());
      c_->cola.pop_front();
      return v;
    }

   private:
    friend class Canal;
    explicit Receptor(std::shared_ptr<Comun> c) : c_(std::move(c)) {}
    std::shared_ptr<Comun> c_;
  };

  static std::pair<Emisor, Receptor> crear() {
    auto c = std::make_shared<Comun>();
    return {Emisor(c), Receptor(c)};
  }
};

// The recorder's control messages.
struct Juegos {
  std::vector<std::string> ids;  // the games running now, as the session watcher lists them
};
struct AjustesGuardados {};
struct ClipYa {};
struct Probar {
  bool activo = false;
};
struct Grabar {};
struct Pausar {};
struct Acuse {};
struct Detener {
  Canal<Acuse>::Emisor acuse;  // answered, or dropped, once the recorder has stopped
};
using MensajeReplay = std::variant<Juegos, AjustesGuardados, ClipYa, Probar, Grabar, Pausar, Detener>;

// The rolling buffer while a game is buffered.
struct BufferReplay {
  std::string juego;
  std::string nombre;
  std::uint64_t desde = 0;  // Unix seconds
  std::uint32_t segundos = 0;
  std::vector<std::string> pistas;
  std::string codificador;
  std::string formato;
  double mb = 0;
};

// A recording in progress.
struct GrabacionReplay {
  std::string nombre;
  std::string ruta;
  double segundos = 0;
  double mb = 0;
  bool pausada = false;
};

// What the recorder reports; the defaults are the idle state.
struct EstadoReplay {
  std::optional<BufferReplay> grabando;
  std::optional<GrabacionReplay> grabacion;
  std::optional<std::string> error;
  bool tecla_ocupada = false;
  bool tecla_grabar_ocupada = false;
  bool tecla_pausa_ocupada = false;
  std::optional<std::string> ultimo_clip;
  bool probando = false;
};

void to_json(json::Valor& j, const BufferReplay& b);
void to_json(json::Valor& j, const GrabacionReplay& g);
// The eight entries, in order, added to `j` (an object).
void anadir_estado(json::Valor& j, const EstadoReplay& e);

Protegido<std::optional<Canal<MensajeReplay>::Emisor>>& canal_replay();
Protegido<std::optional<EstadoReplay>>& estado_replay();

// Any thread; never waits for the recorder. Hands the message to the installed channel; with no channel,
// a poisoned slot or a receiver that is gone, the message is dropped with whatever it carries.
void enviar_replay(MensajeReplay mensaje);
// Any thread. A copy of the reported state; the idle state when nothing reports or the slot is poisoned.
EstadoReplay leer_estado_replay();
// Blocks at most 5 s: asks the recorder to stop and waits for its answer. Returns at once when no recorder
// listens.
void detener_replay();
// Any thread; returns at once. Tells the recorder which games run now.
void orden_replay_juegos(const std::vector<std::string>& en_marcha);

// Any thread. The last saved clip: its name and when it was saved, which the HUD shows for under 5 s. Only
// a recorder would fill it.
Protegido<std::optional<std::pair<std::string, reloj::Monotono>>>& ultimo_clip();

}  // namespace zidivur::replay
