#include "imagenes/precarga.h"

#include <sys/stat.h>

#include <atomic>
#include <fstream>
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
      archivos::escribir_atomico(f, *d.bytes);
      seguidos = 0;
    } else if (d.fallo == FalloDescarga::definitivo) {
      seguidos = 0;
    } else if (++seguidos >= max_transitorios) {
      return;  // offline: keep the cache as it is, and check the sizes again next time
    }
    if (pausa.count() > 0)
      reloj::dormir(pausa);
  }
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
