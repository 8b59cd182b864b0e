// The four runs the copies start, their common frame, trimming and the queue of uploads left unfinished.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <mutex>
#include <set>

#include "nube/estado.h"
#include "nube/proveedores/archivos.h"
#include "nube/proveedores/marco.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nube/traer/traer.h"
#include "nucleo/hilos.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "rozovaz/comandos.h"
#include "rozovaz/copias.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "tiendas/juego.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/eventos.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t copias_por_grupo = 3;

std::mutex m_lanzador;
Lanzador lanzador_sustituto;
std::atomic<bool> limite_avisado{false};

// False when no thread could be started; the caller says what is lost.
bool lanzar_corrida(std::function<void()> corrida) {
  Lanzador l;
  {
    std::lock_guard g(m_lanzador);
    l = lanzador_sustituto;
  }
  if (l)
    return l(std::move(corrida));
  return hilos::lanzar("", std::move(corrida));
}

void emitir_nube(json::Valor datos) {
  ubicaciones::emitir_evento("nube", datos);
}

// The last component of a folder, or "" when it has none.
std::string ultimo_componente(const fs::path& carpeta) {
  auto nombre = carpeta.filename();
  if (nombre.empty())
    nombre = carpeta.parent_path().filename();
  const auto s = nombre.string();
  return s == "." || s == ".." ? std::string() : s;
}

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

std::vector<std::string> fijadas_de(const Indice& indice, const std::string& id) {
  const auto it = indice.fijadas.find(id);
  return it == indice.fijadas.end() ? std::vector<std::string>() : it->second;
}

// The frame's middle: the body inside the retry on rejection, under the lock that abrir_conexion_nube took.
template <class Cuerpo>
Resultado<void> en_conexion(Cuerpo&& cuerpo) {
  auto guardia = abrir_conexion_nube();
  if (!guardia)
    return std::unexpected(std::move(guardia.error()));
  return con_reintento_por_rechazo(guardia->conexion(), cuerpo);
}

// --- The queue of uploads.

// True when the queue in "nube.json" now holds the copy.
bool encolar_subida(const Subida& subida) {
  // A newer copy of the same game makes an older queued one pointless: the index only ever names the newest.
  // Copy names begin with their date, so the greater name is the newer copy, whichever run queues first.
  const auto nombre = fs::path(subida.ruta).filename().string();
  const auto r = modificar_estado_nube([&](Local& l) {
    for (const auto& s : l.subidas) {
      std::error_code ec;
      if (s.juego_id == subida.juego_id && fs::path(s.ruta).filename().string() > nombre &&
          fs::is_regular_file(s.ruta, ec))
        return;
    }
    std::erase_if(l.subidas, [&](const Subida& s) { return s.juego_id == subida.juego_id; });
    l.subidas.push_back(subida);
  });
  if (!r)
    std::cerr << "[nube] no se pudo anotar la subida de " << subida.ruta << ": " << r.error() << '\n';
  return r.has_value();
}

void quitar_subidas(const std::vector<Subida>& quitar) {
  if (quitar.empty())
    return;
  const auto r = modificar_estado_nube([&](Local& l) {
    std::erase_if(l.subidas, [&](const Subida& s) { return std::ranges::find(quitar, s) != quitar.end(); });
  });
  if (!r)
    std::cerr << "[nube] no se pudo guardar la cola de subidas: " << r.error() << '\n';
}

// --- The copy run's body.

struct Copia {
  Subida subida;
  std::vector<std::string> fijadas;  // pinned on this computer
  std::string carpeta;
  std::string archivo;
};

Copia copia_de(Subida subida, std::vector<std::string> fijadas) {
  const fs::path ruta(subida.ruta);
  Copia c{std::move(subida), std::move(fijadas), ultimo_componente(ruta.parent_path()), ruta.filename().string()};
  return c;
}

Resultado<void> recortar(ConexionNube& conexion, const Copia& copia, const Indice& escrito) {
  for (const auto& [id, remota] : escrito.juegos)
    if (id != copia.subida.juego_id && igual_sin_mayusculas(remota.carpeta, copia.carpeta))
      return {};  // the folder is two games': what looks old to one may be the other's newest
  auto listado = listar_archivos_nube(conexion, copia.carpeta);
  if (!listado)
    return std::unexpected(std::move(listado.error()));
  const auto sobrantes =
      copias_sobrantes(copias_recortables(*listado, copia.fijadas, fijadas_de(escrito, copia.subida.juego_id)));
  for (const auto& nombre : sobrantes) {
    if (nombre == copia.archivo)
      continue;
    if (auto b = borrar_archivo_nube(conexion, copia.carpeta + "/" + nombre); !b)
      return b;
  }
  return {};
}

// Upload, index entry, trimming. `limite` tells the device-limit failure apart.
Resultado<void> subir_copia_y_apuntar(ConexionNube& conexion, const Copia& copia, bool& limite) {
  limite = false;
  auto descargado = descargar_indice_nube(conexion);
  if (!descargado)
    return std::unexpected(std::move(descargado.error()));
  const std::string equipo_id = leer_estado_nube().equipo_id;
  {
    Indice prueba = descargado->indice;
    if (auto r = registrar_equipo(prueba, equipo_id, max_equipos, sello_de(conexion)); !r) {
      limite = true;
      return r;
    }
  }
  const auto& juego_id = copia.subida.juego_id;
  fijar_como_en_la_nube(descargado->indice, juego_id, copia.carpeta);
  std::error_code ec;
  const auto tamano = fs::file_size(copia.subida.ruta, ec);
  if (auto s = subir_archivo_local(conexion, copia.carpeta + "/" + copia.archivo, copia.subida.ruta); !s)
    return s;
  Indice escrito;
  const auto nombre_equipo = nombre_del_equipo();
  auto e = editar_indice_nube(
      conexion,
      [&](Indice& i, std::uint64_t sello) -> Resultado<bool> {
        if (auto r = registrar_equipo(i, equipo_id, max_equipos, sello); !r)
          return std::unexpected(std::move(r.error()));
        i.juegos[juego_id] =
            Remota{copia.archivo, copia.carpeta, sello, equipo_id, nombre_equipo, ec ? 0 : tamano};
        escrito = i;
        return true;
      },
      std::move(*descargado));
  if (!e)
    return e;
  quitar_subidas({copia.subida});
  return recortar(conexion, copia, escrito);
}

// The queued uploads, newest of each game, except `salvo`'s game (a copy run's own, newer than any queued).
// Answers the first failure; `limite`, when given, tells whether that one is the device-limit failure.
Resultado<void> subir_cola(ConexionNube& conexion, const std::optional<std::string>& salvo, bool* limite = nullptr) {
  if (limite)
    *limite = false;
  const Local l = leer_estado_nube();
  if (!l.sincronizar || l.subidas.empty())
    return {};
  std::vector<Subida> vigentes, descartadas;
  std::set<std::string> vistos;
  for (auto it = l.subidas.rbegin(); it != l.subidas.rend(); ++it) {
    if (!vistos.insert(it->juego_id).second) {
      descartadas.push_back(*it);
      continue;
    }
    if (salvo && it->juego_id == *salvo)
      continue;
    std::error_code ec;
    if (!fs::is_regular_file(it->ruta, ec))
      descartadas.push_back(*it);  // pruned or deleted since: nothing left to upload
    else
      vigentes.insert(vigentes.begin(), *it);
  }
  quitar_subidas(descartadas);
  Resultado<void> primero;
  for (const auto& s : vigentes) {
    if (espera_nube())
      break;
    const auto fijadas = ubicaciones::leer_ajustes_copias().fijadas;
    const auto f = fijadas.find(s.juego_id);
    bool de_limite = false;
    auto r = subir_copia_y_apuntar(conexion, copia_de(s, f == fijadas.end() ? std::vector<std::string>() : f->second),
                                   de_limite);
    if (r) {
      emitir_nube({{"subida", s.juego_id}, {"nombre", s.nombre}});
    } else {
      std::cerr << "[nube] la subida pendiente de " << s.ruta << " sigue en cola: " << r.error() << '\n';
      if (primero) {
        primero = std::unexpected(std::move(r.error()));
        if (limite)
          *limite = de_limite;
      }
    }
  }
  return primero;
}

void corrida_copia(Copia copia) {
  const Local estado = leer_estado_nube();
  if (!estado.token || !estado.sincronizar)
    return;
  // Queued before any request: a program closed during the upload finds it at the next start.
  const bool encolada = encolar_subida(copia.subida);
  const auto& id = copia.subida.juego_id;
  const auto& nombre = copia.subida.nombre;
  emitir_nube({{"subiendo", id}, {"nombre", nombre}});
  bool limite = false;
  bool superada = false, comprobada = false;
  const auto r = en_conexion([&](ConexionNube& c) -> Resultado<void> {
    if (const auto espera = espera_nube())
      return fallo(espera->mensaje);  // the drive asked us to wait: the copy stays queued
    borrar_pendientes_nube(c);
    // Not in the queue (any more): a newer copy of the game took its place (this older one must not become
    // the index's newest after it), or another retry of the queue sent it already. Asked once: a retry after
    // a rejected token would find the copy gone because its first try sent it.
    if (!comprobada) {
      comprobada = true;
      const auto cola = leer_estado_nube().subidas;
      superada = encolada && std::ranges::find(cola, copia.subida) == cola.end();
    }
    if (superada)
      return subir_cola(c, std::nullopt, &limite);  // its failure is this run's: the same once-only notice
    (void)subir_cola(c, id);
    return subir_copia_y_apuntar(c, copia, limite);
  });
  if (r && superada)
    return;
  if (r) {
    emitir_nube({{"subida", id}, {"nombre", nombre}});
    return;
  }
  if (limite && limite_avisado.exchange(true))
    return;
  emitir_nube({{"error", r.error()}, {"id", id}, {"nombre", nombre}});
}

// --- The slots run.

struct Renombrado {
  std::uint32_t n = 0;
  std::uint64_t fecha = 0;
  std::string nombre;
};

std::string nombre_remoto_hueco(const std::string& carpeta, std::uint32_t n) {
  return carpeta + "/Huecos/Hueco " + std::to_string(n) + ".zip";
}

// True when something changed in the cloud.
Resultado<bool> sincronizar_huecos(ConexionNube& conexion, const tiendas::Juego& juego, const fs::path& carpeta_huecos,
                                   const std::vector<rozovaz::Hueco>& lista, const std::string& carpeta,
                                   std::optional<std::uint32_t> borrado) {
  const std::string equipo_id = leer_estado_nube().equipo_id;
  const auto nombre_equipo = nombre_del_equipo();
  auto descargado = descargar_indice_nube(conexion);
  if (!descargado)
    return std::unexpected(std::move(descargado.error()));
  {
    Indice prueba = descargado->indice;
    if (auto r = registrar_equipo(prueba, equipo_id, max_equipos, sello_de(conexion)); !r)
      return std::unexpected(std::move(r.error()));
  }
  const auto ref_it = descargado->indice.huecos.find(juego.id);
  const HuecosRemotos referencia = ref_it == descargado->indice.huecos.end() ? HuecosRemotos{} : ref_it->second;
  if (borrado)
    if (auto b = borrar_archivo_nube(conexion, nombre_remoto_hueco(carpeta, *borrado)); !b)
      return std::unexpected(std::move(b.error()));
  std::vector<HuecoRemoto> subidos;
  std::vector<Renombrado> renombrados;
  for (const auto& h : lista) {
    std::error_code ec;
    if (h.fecha == 0 || !fs::is_regular_file(rozovaz::ruta_zip_hueco(carpeta_huecos, h.n), ec) || h.n == borrado)
      continue;
    // Deleted in the cloud after this content was saved: another computer's deletion wins.
    if (std::ranges::any_of(referencia.borrados,
                            [&](const HuecoBorrado& b) { return b.n == h.n && b.fecha >= h.fecha; }))
      continue;
    const auto remoto = std::ranges::find_if(referencia.lista, [&](const HuecoRemoto& r) { return r.n == h.n; });
    if (remoto != referencia.lista.end()) {
      if (remoto->fecha > h.fecha)
        continue;
      if (remoto->fecha == h.fecha && remoto->tamano == h.tamano) {
        if (remoto->nombre != h.nombre)
          renombrados.push_back({h.n, h.fecha, h.nombre});
        continue;
      }
    }
    if (auto s = subir_archivo_local(conexion, nombre_remoto_hueco(carpeta, h.n),
                                     rozovaz::ruta_zip_hueco(carpeta_huecos, h.n));
        !s)
      return std::unexpected(std::move(s.error()));
    subidos.push_back({h.n, h.nombre, h.fecha, h.tamano, equipo_id, nombre_equipo});
  }
  if (!borrado && subidos.empty() && renombrados.empty())
    return false;
  auto e = editar_indice_nube(
      conexion,
      [&](Indice& i, std::uint64_t sello) -> Resultado<bool> {
        if (auto r = registrar_equipo(i, equipo_id, max_equipos, sello); !r)
          return std::unexpected(std::move(r.error()));
        auto& huecos = i.huecos[juego.id];
        huecos.carpeta = carpeta;
        if (borrado) {
          std::erase_if(huecos.lista, [&](const HuecoRemoto& r) { return r.n == *borrado; });
          std::erase_if(huecos.borrados, [&](const HuecoBorrado& b) { return b.n == *borrado; });
          const auto ahora = reloj::unix_segundos();
          huecos.borrados.push_back({*borrado, ahora > 0 ? static_cast<std::uint64_t>(ahora) : 0});
        }
        for (const auto& s : subidos) {
          if (std::ranges::any_of(huecos.lista, [&](const HuecoRemoto& r) { return r.n == s.n && r.fecha > s.fecha; }))
            continue;
          std::erase_if(huecos.lista, [&](const HuecoRemoto& r) { return r.n == s.n; });
          huecos.lista.push_back(s);
          std::erase_if(huecos.borrados, [&](const HuecoBorrado& b) { return b.n == s.n; });
        }
        for (const auto& r : renombrados) {
          const auto it = std::ranges::find_if(
              huecos.lista, [&](const HuecoRemoto& x) { return x.n == r.n && x.fecha == r.fecha; });
          if (it != huecos.lista.end())
            it->nombre = r.nombre;
        }
        std::ranges::stable_sort(huecos.lista, {}, &HuecoRemoto::n);
        return true;
      },
      std::move(*descargado));
  if (!e)
    return std::unexpected(std::move(e.error()));
  return true;
}

void corrida_huecos(const tiendas::Juego& juego, std::optional<std::uint32_t> borrado) {
  const Local estado = leer_estado_nube();
  if (!estado.token || !estado.sincronizar)
    return;
  const auto carpeta_huecos = rozovaz::carpeta_huecos(juego);
  // Read under the copies' lock, as every reader of the journal, and let go before the connection's: the two
  // are never held together.
  const auto archivo = [&] {
    std::lock_guard l(rozovaz::bloqueo_operaciones());
    return rozovaz::leer_huecos(carpeta_huecos);
  }();
  const auto lista = archivo ? archivo->lista : std::vector<rozovaz::Hueco>();
  if (lista.empty() && !borrado)
    return;
  const auto carpeta = ultimo_componente(carpeta_huecos.parent_path());
  bool cambiado = false;
  const auto r = en_conexion([&](ConexionNube& c) -> Resultado<void> {
    auto s = sincronizar_huecos(c, juego, carpeta_huecos, lista, carpeta, borrado);
    if (!s)
      return std::unexpected(std::move(s.error()));
    cambiado = *s;
    return {};
  });
  if (!r)
    emitir_nube({{"error", r.error()}, {"id", juego.id}, {"nombre", juego.nombre}});
  else if (cambiado)
    emitir_nube({{"subida", juego.id}, {"nombre", juego.nombre}, {"huecos", true}});
}

// --- The pin run and the deletion run.

void corrida_fijada(const std::string& id, const std::string& archivo, bool fijada) {
  if (!leer_estado_nube().token)
    return;
  // A lost pin is not retried: the next pin change of the game, or another computer's, writes the list again.
  (void)en_conexion([&](ConexionNube& c) {
    return editar_indice_nube(c, [&](Indice& i, std::uint64_t) -> Resultado<bool> {
      if (!fijada) {
        const auto it = i.fijadas.find(id);
        if (it == i.fijadas.end())
          return false;
        const auto quitadas = std::erase(it->second, archivo);
        if (it->second.empty())
          i.fijadas.erase(it);
        return quitadas > 0;
      }
      auto& lista = i.fijadas[id];
      if (std::ranges::find(lista, archivo) != lista.end())
        return false;
      lista.push_back(archivo);
      return true;
    });
  });
}

void encolar_borrado(const Pendiente& pendiente) {
  const auto r = modificar_estado_nube([&](Local& l) {
    if (std::ranges::find(l.pendientes, pendiente) == l.pendientes.end())
      l.pendientes.push_back(pendiente);
  });
  if (!r)
    std::cerr << "[nube] no se pudo anotar el borrado de " << pendiente.carpeta << "/" << pendiente.archivo << ": "
              << r.error() << '\n';
}

void corrida_borrado(const Pendiente& pendiente) {
  if (!leer_estado_nube().token)
    return;
  if (!en_conexion([&](ConexionNube& c) { return borrar_copia_nube(c, pendiente); }))
    encolar_borrado(pendiente);  // after the connection lock is released
}

}  // namespace

// --- Trimming.

std::vector<std::string> copias_recortables(const std::vector<ArchivoRemoto>& listado,
                                            const std::vector<std::string>& fijadas_locales,
                                            const std::vector<std::string>& fijadas_nube) {
  std::vector<std::string> r;
  for (const auto& a : listado) {
    if (!a.nombre.ends_with(".zip"))
      continue;
    if (std::ranges::find(fijadas_locales, a.nombre) != fijadas_locales.end() ||
        std::ranges::find(fijadas_nube, a.nombre) != fijadas_nube.end())
      continue;
    r.push_back(a.nombre);
  }
  return r;
}

std::vector<std::string> copias_sobrantes(std::vector<std::string> nombres) {
  // The names start with the copy's date, so byte order is age order, newest first.
  std::ranges::sort(nombres, std::greater<>());
  std::map<std::pair<std::uint32_t, bool>, std::size_t> vistos;
  std::vector<std::string> sobrantes;
  for (auto& nombre : nombres) {
    const auto grupo = std::pair(rozovaz::hueco_del_nombre(nombre).value_or(1),
                                 nombre.find(" durante la partida") != std::string::npos);
    if (++vistos[grupo] > copias_por_grupo)
      sobrantes.push_back(std::move(nombre));
  }
  return sobrantes;
}

// --- Starters.

void sincronizar_nube(std::string id, std::string nombre, fs::path ruta, std::vector<std::string> fijadas) {
  auto copia = copia_de(Subida{std::move(id), std::move(nombre), ruta.string()}, std::move(fijadas));
  if (lanzar_corrida([copia]() mutable { corrida_copia(std::move(copia)); }))
    return;
  // Without a thread the copy waits in the queue, as after a failed upload, for the next run or start.
  std::cerr << "[nube] no se pudo iniciar la subida de " << ruta << '\n';
  if (const Local l = leer_estado_nube(); l.token && l.sincronizar)
    encolar_subida(copia.subida);
}

void lanzar_sincronizacion(const tiendas::Juego& juego, std::optional<std::uint32_t> hueco_borrado) {
  if (!lanzar_corrida([juego, hueco_borrado] { corrida_huecos(juego, hueco_borrado); }))
    std::cerr << "[nube] no se pudieron sincronizar los huecos de " << juego.id << '\n';
}

void sincronizar_fijada(std::string id, std::string archivo, bool fijada) {
  if (!lanzar_corrida([id, archivo, fijada] { corrida_fijada(id, archivo, fijada); }))
    std::cerr << "[nube] no se pudo fijar " << archivo << " en la nube\n";
}

void hilo_borrar_copia_nube(Pendiente pendiente) {
  // Without a thread the deletion waits in the queue like a failed one.
  if (!lanzar_corrida([pendiente] { corrida_borrado(pendiente); }) && leer_estado_nube().token)
    encolar_borrado(pendiente);
}

void subir_pendientes_nube(ConexionNube& conexion) {
  if (espera_nube())
    return;
  (void)subir_cola(conexion, std::nullopt);
}

void reanudar_subidas_nube() {
  (void)lanzar_corrida([] {
    const Local l = leer_estado_nube();
    if (!l.token || !l.sincronizar || l.subidas.empty() || espera_nube())
      return;
    (void)en_conexion([](ConexionNube& c) -> Resultado<void> {
      if (espera_nube())
        return {};
      return subir_cola(c, std::nullopt);
    });
  });
}

void instalar_sincronizacion() {
  rozovaz::nube::instalar({
      .sincronizar =
          [](const std::string& id, const std::string& nombre, const std::string& ruta,
             const std::vector<std::string>& fijadas) { sincronizar_nube(id, nombre, ruta, fijadas); },
      .fijar = [](const std::string& id, const std::string& archivo,
                  bool fijar) { sincronizar_fijada(id, archivo, fijar); },
      .lanzar = [](const tiendas::Juego& juego,
                   std::optional<std::uint32_t> hueco_borrado) { lanzar_sincronizacion(juego, hueco_borrado); },
      // Asked on the way to an answer of the page: never waits for the state's file or lock.
      .conectada = [] { return hay_token_guardado(); },
      .traer = [](const tiendas::Juego& juego) -> Resultado<void> {
        if (auto r = traer_huecos_nube(juego); !r)
          return fallo(r.error());
        return {};
      },
  });
  rozovaz::fijar_borrado_en_nube([](const std::string& id, const std::string& carpeta, const std::string& archivo) {
    hilo_borrar_copia_nube(Pendiente{id, carpeta, archivo});
  });
}

void fijar_lanzador(Lanzador lanzador) {
  std::lock_guard g(m_lanzador);
  lanzador_sustituto = std::move(lanzador);
}

void olvidar_limite_avisado() {
  limite_avisado.store(false);
}

}  // namespace zidivur::nube
