#include "imagenes/precarga.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_set>

#include "imagenes/imagenes.h"
#include "imagenes/remotas.h"
#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"

namespace zidivur::imagenes {
namespace fs = std::filesystem;

namespace {

std::atomic<bool> activa{false};

constexpr std::int64_t edad_vieja = 604'801;
constexpr int max_transitorios = 5;
constexpr std::size_t escritores_por_pasada = 8;

// Enough of the file for any header we read; a JPEG with a large preamble is read whole.
std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensiones_de_archivo(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::string cabeza(64 * 1024, '\0');
  in.read(cabeza.data(), static_cast<std::streamsize>(cabeza.size()));
  cabeza.resize(static_cast<std::size_t>(in.gcount()));
  if (auto d = dimensiones_imagen(cabeza))
    return d;
  if (cabeza.size() < 64 * 1024)
    return std::nullopt;
  const auto todo = ajenos::leer_bytes(f, 16u << 20);
  return todo ? dimensiones_imagen(*todo) : std::nullopt;
}

void revisar_tamano(const fs::path& f) {
  const auto d = dimensiones_de_archivo(f);
  if (!d)
    return;
  const auto [w, h] = *d;
  if (!(w > h ? w > 1920 : h > 900))
    return;
  auto bytes = ajenos::leer_bytes(f, 16u << 20);
  if (!bytes)
    return;
  const auto antes = bytes->size();
  auto reducida = reducir_imagen(std::move(*bytes), 1920, 900);
  if (reducida.size() != antes)
    archivos::escribir_atomico(f, reducida);
}

// The durable writes of a pass. Each costs a flush of the file and of the folder, and one after another they
// took most of a pass; handed to a few writers, the downloads go on meanwhile and the file system commits
// several flushes at once. Every write has ended when terminar returns, before the marker and the sweep (which
// would otherwise take a writer's temporary file for a leftover).
class Escritores {
 public:
  explicit Escritores(std::size_t cuantos) : cuantos_(cuantos) {}
  ~Escritores() { terminar(); }
  Escritores(const Escritores&) = delete;
  Escritores& operator=(const Escritores&) = delete;

  // Blocks while too much waits to be written; without any writer thread, writes here.
  void escribir(fs::path destino, std::string bytes) {
    // Started with the first write: a pass that downloads nothing starts no thread.
    for (; cuantos_ > 0; --cuantos_) {
      auto h = std::make_unique<hilos::Unible>();
      if (!h->iniciar("precarga_escr", [this] { atender(); })) {
        cuantos_ = 0;
        break;
      }
      hilos_.push_back(std::move(h));
    }
    if (hilos_.empty()) {
      archivos::escribir_atomico(destino, bytes);
      return;
    }
    std::unique_lock l(m_);
    sitio_.wait(l, [&] { return pendientes_ == 0 || pendientes_ + bytes.size() <= max_pendientes; });
    pendientes_ += bytes.size();
    cola_.emplace_back(std::move(destino), std::move(bytes));
    hay_.notify_one();
  }

  void terminar() {
    {
      std::lock_guard l(m_);
      fin_ = true;
    }
    hay_.notify_all();
    for (auto& h : hilos_)
      h->unir();
    hilos_.clear();
  }

 private:
  static constexpr std::size_t max_pendientes = 32u << 20;

  void atender() {
    for (;;) {
      std::unique_lock l(m_);
      hay_.wait(l, [&] { return fin_ || !cola_.empty(); });
      if (cola_.empty())
        return;
      auto [destino, bytes] = std::move(cola_.front());
      cola_.pop_front();
      l.unlock();
      try {
        archivos::escribir_atomico(destino, bytes);  // outcome ignored: the scheme fetches it again on request
      } catch (...) {
        // Out of memory for a path: that cover is fetched again on request; the count below must still drop.
      }
      l.lock();
      pendientes_ -= bytes.size();
      sitio_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable hay_, sitio_;
  std::deque<std::pair<fs::path, std::string>> cola_;
  std::size_t cuantos_;
  std::size_t pendientes_ = 0;
  bool fin_ = false;
  std::vector<std::unique_ptr<hilos::Unible>> hilos_;
};

void barrer(const fs::path& carpeta, const std::unordered_set<std::string>& conservar) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return;
  const auto ahora = reloj::unix_segundos();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      return;
    const auto nombre = it->path().filename().string();
    if (nombre.starts_with('.') || conservar.contains(nombre))
      continue;
    struct stat st{};
    if (::lstat(it->path().c_str(), &st) == 0 && ahora - static_cast<std::int64_t>(st.st_mtim.tv_sec) >= edad_vieja) {
      std::error_code e;
      fs::remove(it->path(), e);
    } else if (nombre.ends_with(".tmp")) {
      std::error_code e;
      fs::remove(it->path(), e);
    }
  }
}

}  // namespace

bool precarga_activa() { return activa.load(); }

void precargar_portadas(const fs::path& datos, const std::vector<std::string>& textos, reloj::Duracion pausa) {
  const auto carpeta = datos / "imagenes";
  std::error_code ec;
  fs::create_directories(carpeta, ec);
  // What a pass killed mid-write left (the marker's temporary file is a dot name the sweep keeps).
  (void)archivos::quitar_temporales_huerfanos(carpeta);
  std::set<std::string> urls;
  for (const auto& t : textos) {
    if (!t.starts_with("https://"))
      continue;
    std::string_view resto(t);
    resto.remove_prefix(8);
    const auto q = resto.find('?');
    std::optional<std::string_view> consulta;
    if (q != std::string_view::npos)
      consulta = resto.substr(q + 1);
    if (auto u = url_remota(resto.substr(0, q), consulta))
      urls.insert(std::move(*u));
  }
  std::unordered_set<std::string> conservar;
  for (const auto& u : urls) {
    conservar.insert(nombre_cache(u));
    conservar.insert(nombre_cache_mini(u));
  }
  const auto marcador = carpeta / marcador_reducidas;
  const bool reducidas = fs::exists(marcador, ec);
  int seguidos = 0;
  Escritores escritores(escritores_por_pasada);
  for (const auto& u : urls) {
    const auto f = carpeta / nombre_cache(u);
    if (fs::exists(f, ec)) {
      if (!reducidas)
        revisar_tamano(f);
      continue;
    }
    if (url_ausente(u))
      continue;
    auto d = descargar_imagen_remota(u);
    if (d.bytes) {
      escritores.escribir(f, std::move(*d.bytes));
      seguidos = 0;
    } else if (d.fallo == FalloDescarga::definitivo) {
      seguidos = 0;
    } else if (++seguidos >= max_transitorios) {
      return;  // offline: keep the cache as it is, and check the sizes again next time (the writes end first)
    }
    if (pausa.count() > 0)
      reloj::dormir(pausa);
  }
  escritores.terminar();
  archivos::escribir_atomico(marcador, "");
  if (!conservar.empty())
    barrer(carpeta, conservar);
}

InicioPrecarga iniciar_precarga(fs::path datos, std::vector<std::string> textos, reloj::Duracion pausa,
                                Lanzador lanzador) {
  if (activa.exchange(true))
    return InicioPrecarga::ya_activa;
  auto cuerpo = [datos = std::move(datos), textos = std::move(textos), pausa] {
    struct Bajar {
      ~Bajar() { activa.store(false); }
    } bajar;  // also when the pass throws
    precargar_portadas(datos, textos, pausa);
  };
  const bool arranco = lanzador ? lanzador("precarga", std::move(cuerpo)) : hilos::lanzar("precarga", std::move(cuerpo));
  if (!arranco) {
    activa.store(false);
    return InicioPrecarga::sin_hilo;
  }
  return InicioPrecarga::iniciada;
}

}  // namespace zidivur::imagenes
