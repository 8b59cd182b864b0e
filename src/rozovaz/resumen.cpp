#include "rozovaz/resumen.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <iostream>

#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/carpeta_juego.h"
#include "rozovaz/copias.h"
#include "ubicaciones/eventos.h"
#include "rozovaz/partidas.h"
#include "ubicaciones/ubicaciones.h"
#include "tiendas/biblioteca.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t tamano_maximo_cache = 32u << 20;

// The background refresh: whether one runs, and the games of the last call that came while it ran. Such a call
// may follow a copy that landed after the running refresh measured its game, so one more refresh runs after it.
struct Refresco {
  std::mutex m;
  bool en_curso = false;
  std::optional<std::vector<tiendas::Juego>> otra_vez;
};

Refresco& refresco() {
  static Refresco r;
  return r;
}

void soltar_refresco() {
  auto& r = refresco();
  std::lock_guard l(r.m);
  r.en_curso = false;
  r.otra_vez.reset();
}

std::optional<std::uint64_t> entero(const json::Valor& v) {
  if (v.is_number_unsigned())
    return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::optional<fs::path> ruta_cache() { return archivos::ruta_datos("rozovaz_resumen.json"); }

// The cache as the page may use it; a damaged or unusable file is moved aside (then computed again).
std::optional<MapaResumen> leer_cache() {
  const auto ruta = ruta_cache();
  if (!ruta)
    return std::nullopt;
  return archivos::leer_con_regla<MapaResumen>(*ruta, resumen_de_texto, std::nullopt);
}

json::Valor a_json(const MapaResumen& mapa) {
  json::Valor r = json::Valor::object();
  for (const auto& [id, e] : mapa) {
    json::Valor v = json::Valor::object();
    v["tamano"] = e.tamano;
    v["copias"] = e.copias;
    v["ultima"] = e.ultima ? json::Valor(*e.ultima) : json::Valor();
    r[id] = std::move(v);
  }
  return r;
}

Resumen resumen_de_juego(const tiendas::Juego& juego, const fs::path& copias, bool& hay) {
  mantener_carpeta_del_juego(juego, Registrar::no);
  const auto ubicaciones = ubicaciones::ubicaciones_a_copiar(juego);
  const auto lista = lista_de_copias(copias, juego.nombre);
  Resumen r;
  hay = !ubicaciones.empty() || !lista.empty();
  if (!hay)
    return r;
  for (const auto& u : ubicaciones)
    r.tamano += medir_ubicacion(u.ruta).bytes;
  for (const auto& c : lista) {
    if (c.motivo == Motivo::antes_de_restaurar)
      continue;
    if (!r.ultima)
      r.ultima = c.fecha;
    ++r.copias;
  }
  return r;
}

}  // namespace

std::string resumen_a_texto(const MapaResumen& mapa) { return json::compacto(a_json(mapa)); }

Resultado<MapaResumen> resumen_de_texto(std::string_view texto) {
  if (texto.size() > tamano_maximo_cache)
    return fallo("resumen demasiado grande");
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  if (!valor->is_object())
    return fallo("el resumen no es un objeto");
  MapaResumen mapa;
  for (const auto& [id, v] : valor->items()) {
    if (!v.is_object())
      return fallo("entrada del resumen no válida: " + id);
    const auto t = v.find("tamano");
    const auto c = v.find("copias");
    if (t == v.end() || c == v.end())
      return fallo("falta tamano o copias en " + id);
    const auto tamano = entero(*t);
    const auto copias = entero(*c);
    if (!tamano || !copias)
      return fallo("tamano o copias no válidos en " + id);
    Resumen r{*tamano, *copias, std::nullopt};
    if (const auto u = v.find("ultima"); u != v.end() && !u->is_null()) {
      r.ultima = entero(*u);
      if (!r.ultima)
        return fallo("ultima no válida en " + id);
    }
    mapa[id] = r;
  }
  return mapa;
}

MapaResumen resumen_copias(const std::vector<tiendas::Juego>& juegos) {
  const fs::path copias = ubicaciones::carpeta_de_copias();
  // Games are measured a few at a time: most of the wait is the disk's, one folder after another.
  std::vector<std::optional<Resumen>> resultados(juegos.size());
  std::atomic<std::size_t> siguiente{0};
  auto trabajar = [&] {
    for (std::size_t i; (i = siguiente.fetch_add(1)) < juegos.size();) {
      bool hay = false;
      auto r = resumen_de_juego(juegos[i], copias, hay);
      if (hay)
        resultados[i] = r;
    }
  };
  const std::size_t hilos = std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                                                   juegos.size() == 0 ? 1 : juegos.size()});
  {
    std::vector<std::jthread> ayudantes;
    for (std::size_t k = 1; k < hilos; ++k)
      ayudantes.emplace_back(trabajar);
    trabajar();
  }
  // In list order: a later game with the same id replaces an earlier one.
  MapaResumen mapa;
  for (std::size_t i = 0; i < juegos.size(); ++i)
    if (resultados[i])
      mapa[juegos[i].id] = *resultados[i];
  return mapa;
}

void guardar_resumen(const MapaResumen& mapa) {
  const auto ruta = ruta_cache();
  if (!ruta)
    return;
  if (!archivos::escribir_atomico(*ruta, resumen_a_texto(mapa)))
    std::cerr << "[saveqor] no se pudo guardar " << ruta->string() << '\n';
}

void refrescar_resumen(std::vector<tiendas::Juego> juegos) {
  // However the refresh ends, a failure inside included, the state is cleared; else no refresh would run again.
  struct Fin {
    bool hecho = false;
    ~Fin() {
      if (!hecho)
        soltar_refresco();
    }
  } fin;
  auto& r = refresco();
  for (;;) {
    const auto mapa = resumen_copias(juegos);
    guardar_resumen(mapa);
    ubicaciones::emitir_evento("rozovaz_resumen", a_json(mapa));
    // Deciding to stop and clearing the flag happen under one lock, so a call cannot slip between them.
    std::lock_guard l(r.m);
    if (!r.otra_vez) {
      r.en_curso = false;
      fin.hecho = true;
      return;
    }
    juegos = std::move(*r.otra_vez);
    r.otra_vez.reset();
  }
}

bool resumen_en_curso() {
  auto& r = refresco();
  std::lock_guard l(r.m);
  return r.en_curso;
}

tareas::Tarea<Resultado<json::Valor>> rozovaz_resumen(tiendas::Biblioteca& biblioteca) {
  auto instalados = biblioteca.con([](const auto& m) {
    std::vector<tiendas::Juego> r;
    for (const auto& [id, j] : m)
      if (j.instalado)
        r.push_back(j);
    return r;
  });
  if (!instalados)
    co_return std::unexpected(instalados.error());
  auto juegos = std::move(*instalados);
  auto cache = co_await tareas::en_bloqueante([] { return leer_cache(); });
  if (cache) {
    if (!juegos.empty()) {
      bool lanzar = false;
      {
        auto& r = refresco();
        std::lock_guard l(r.m);
        if (r.en_curso)
          r.otra_vez = juegos;
        else
          lanzar = r.en_curso = true;
      }
      // A refresh that cannot start must not keep the flag: no later call would start one.
      if (lanzar && !hilos::lanzar("", [juegos] { refrescar_resumen(juegos); }))
        soltar_refresco();
    }
    co_return a_json(*cache);
  }
  auto r = co_await tareas::en_bloqueante([&juegos] {
    auto mapa = resumen_copias(juegos);
    guardar_resumen(mapa);
    return a_json(mapa);
  });
  co_return r;
}

}  // namespace zidivur::rozovaz
