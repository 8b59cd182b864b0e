// An unbounded channel with many senders and one receiver: the receiver learns when every sender is gone,
// a sender learns when the receiver is gone. Neither side ever waits.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "nucleo/resultado.h"

namespace zidivur::teamspeak {

inline constexpr const char* texto_canal_cerrado = "sending on a closed channel";

template <class T>
class Canal {
  struct Estado {
    std::mutex m;
    std::deque<T> cola;
    std::size_t emisores = 0;
    bool receptor = true;
  };

 public:
  class Emisor {
   public:
    Emisor(const Emisor& o) : e_(o.e_) { sumar(); }
    Emisor(Emisor&& o) noexcept = default;
    Emisor& operator=(Emisor o) {
      std::swap(e_, o.e_);
      return *this;
    }
    ~Emisor() {
      if (e_) {
        std::lock_guard l(e_->m);
        --e_->emisores;
      }
    }
    // Any thread; never waits. Fails once the receiver is gone.
    Resultado<void> enviar(T valor) const {
      if (!e_)
        return fallo(texto_canal_cerrado);
      std::lock_guard l(e_->m);
      if (!e_->receptor)
        return fallo(texto_canal_cerrado);
      e_->cola.push_back(std::move(valor));
      return {};
    }

   private:
    friend class Canal;
    explicit Emisor(std::shared_ptr<Estado> e) : e_(std::move(e)) { sumar(); }
    void sumar() {
      if (!e_)
        return;
      std::lock_guard l(e_->m);
      ++e_->emisores;
    }
    std::shared_ptr<Estado> e_;
  };

  enum class Sin { nada, emisores };  // why intentar gave no value: empty for now, or for ever

  class Receptor {
   public:
    Receptor(Receptor&& o) noexcept = default;
    Receptor(const Receptor&) = delete;
    ~Receptor() {
      if (e_) {
        std::lock_guard l(e_->m);
        e_->receptor = false;
        e_->cola.clear();
      }
    }
    // Never waits. The oldest value; else whether senders remain. Values queued before the last sender went
    // are still handed out.
    std::pair<std::optional<T>, Sin> intentar() {
      std::lock_guard l(e_->m);
      if (!e_->cola.empty()) {
        auto v = std::move(e_->cola.front());
        e_->cola.pop_front();
        return {std::move(v), Sin::nada};
      }
      return {std::nullopt, e_->emisores == 0 ? Sin::emisores : Sin::nada};
    }

   private:
    friend class Canal;
    explicit Receptor(std::shared_ptr<Estado> e) : e_(std::move(e)) {}
    std::shared_ptr<Estado> e_;
  };

  static std::pair<Emisor, Receptor> crear() {
    auto e = std::make_shared<Estado>();
    return {Emisor(e), Receptor(e)};
  }
};

}  // namespace zidivur::teamspeak
