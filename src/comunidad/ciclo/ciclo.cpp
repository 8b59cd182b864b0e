/*
 * Runs one contribution cycle from the local stores to the server and back: it reads the settings,
 * collects unsent rows that the consent switches allow, builds one record, sends it and then marks
 * its rows as sent. The gathering functions return rows together with an id or a date, and the
 * marking functions use those keys to find the same entries again afterwards. Store locks are held
 * in short scopes and not across the network call, so each store is read again before it is
 * changed. A failed send marks nothing from the record and stores only the error, which leaves the
 * same rows for a later cycle.
 */
#include "comunidad/ciclo/ciclo.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "aimqor/filas.h"
#include "aimqor/resultados.h"
#include "bd_publica/sqlite.h"
#include "bench/ajustes.h"
#include "bench/archivo.h"
#include "bench/comunidad/filas.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "comunidad/marcas.h"
#include "comunidad/ciclo/registro.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "fps/sesiones/envio.h"
#include "fps/sesiones/sesion.h"
#include "hw/hw.h"
#include "nucleo/archivos.h"
#include "nucleo/fechas.h"
#include "nucleo/texto.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

// Bytes of compact JSON text: 200 * 1024 = 204800. A larger record has its long lists halved in
// step 15.
constexpr std::size_t limite_registro = 204800;
// When more fingerprints than this are stored, the ones at the front, which were added first, are
// dropped. A dropped row counts as unsent again if it is still gathered.
constexpr std::size_t maximo_huellas = 5000;
// Sessions taken per cycle. The rest keep their unsent flag and are picked up by later cycles.
constexpr std::size_t maximo_sesiones = 50;
// Applies to the bench results only; the lab runs are limited by choosing one per group of alike
// runs.
constexpr std::size_t maximo_bench = 10;
// The application's own key for the machine field: the machine id never leaves, and the field cannot be
// matched with what other programs derive from the same id.
constexpr std::string_view clave_maquina = "corvalen.zidivur/contribuciones/maquina/v1";

// Held from the first step of a cycle to its end. It does not protect the stores: those have their
// own locks, since other code also writes them.
std::mutex cerrojo_ciclo;

// Protects the installed environment only while it is copied or replaced, so its callbacks run
// without this lock.
std::mutex cerrojo_entorno;
// Built on first use, which makes it independent of the order in which static objects are
// initialised. The caller must hold cerrojo_entorno while using the reference.
EntornoCiclo& entorno_instalado() {
  static EntornoCiclo e;
  return e;
}
// Returns a copy, so a cycle keeps one environment even if another is installed while it runs. The
// default clock is filled in on the copy alone.
EntornoCiclo entorno() {
  std::lock_guard l(cerrojo_entorno);
  auto e = entorno_instalado();
  if (!e.ahora)
    e.ahora = [] {
      // A clock set before 1970 gives a negative count, which would become a huge number as
      // unsigned; it is turned into 0.
      const auto t = std::chrono::system_clock::now().time_since_epoch();
      const auto s = std::chrono::duration_cast<std::chrono::seconds>(t).count();
      return s > 0 ? static_cast<std::uint64_t>(s) : 0;
    };
  return e;
}

// Seconds elapsed, or 0 when the clock has gone back, because the unsigned subtraction would wrap.
// With ahora 100 and antes 160 the result is 0, so the event counts as just happened and the waits
// of step 4 (3600 s after a success, 600 s after a failure) still apply.
std::uint64_t desde(std::uint64_t ahora, std::uint64_t antes) {
  return ahora > antes ? ahora - antes : 0;
}

// Local time for display. Empty when the time cannot be converted or strftime returns 0, in which
// case the buffer must not be used.
std::string fecha_local(std::uint64_t t) {
  const auto s = static_cast<std::time_t>(t);
  std::tm tm{};
  char texto[32] = {};
  if (!::localtime_r(&s, &tm) || std::strftime(texto, sizeof texto, "%d/%m/%Y %H:%M", &tm) == 0)
    return {};
  return texto;
}

std::string primeros(std::string_view s, std::size_t n) {
  return std::string(texto::cortar(s, n));
}

// Records a failure under the settings' lock (a failed save is not reported).
void registrar_fallo_envio(const std::string& error, std::uint64_t ahora) {
  (void)contribuir::modificar_ajustes_contribuir([&](contribuir::Ajustes& a) {
    // Starts the ten-minute wait, and its clock hour decides how long a "limite" answer holds. A
    // failure at 7190 lies in hour 1 (7190 / 3600) and a new try at 7210 in hour 2, so the limit
    // check lets that one through. ultimo_intento is left alone, because it counts from the last
    // success.
    a.ultimo_error = ahora;
    a.motivo_error = primeros(error, 200);
    a.motivo_fecha = fecha_local(ahora);
  });
}

// --- Marks ---

struct MarcaPendiente {
  std::string id;
  Marca marca;
};

// True only when the database knows the game and its kind agrees with the mark. A failed query, a
// missing row or another kind gives false, so in doubt the mark is sent. The mark's id has the
// form store:game id, which the query builds on its side by joining the two columns.
bool bd_coincide(const bd_publica::ConexionBd& bd, const MarcaPendiente& m) {
  auto q = bd.preparar(
      "SELECT g.kind FROM games g JOIN game_store_ids s ON s.game_id = g.id WHERE s.store || ':' || s.store_game_id = ?1");
  if (!q || !q->ligar(1, m.id) || q->paso() != bd_publica::Paso::fila)
    return false;
  const auto tipo = q->texto(0);
  return tipo && ((*tipo == "game" && m.marca.es_juego) || (*tipo == "not_game" && !m.marca.es_juego));
}

// Looks each id up in the current marks instead of writing back an old copy, so a mark removed in
// the meantime is not created again.
void marcar_enviadas(const std::vector<std::string>& ids) {
  if (ids.empty())
    return;
  (void)modificar_marcas([&](Marcas& marcas) {
    for (const auto& id : ids)
      if (const auto it = marcas.find(id); it != marcas.end())
        it->second.enviada = true;
  });
}

// The unsent marks (those the public database already agrees with are settled at once) and their rows.
std::vector<MarcaPendiente> marcas_por_enviar(std::vector<json::Valor>& filas) {
  std::vector<MarcaPendiente> pendientes;
  for (auto& [id, m] : copiar_marcas())
    if (!m.enviada)
      pendientes.push_back({id, m});
  // Without a data folder or a database that opens, nothing is settled here and every pending mark
  // stays in the list.
  if (!pendientes.empty())
    if (const auto datos = archivos::carpeta_datos())
      if (const auto bd = bd_publica::abrir_bd_publica(*datos)) {
        std::vector<std::string> conocidas;
        // The predicate also collects the ids it removes: these marks are set as sent although
        // they never enter a record.
        std::erase_if(pendientes, [&](const MarcaPendiente& m) {
          if (!bd_coincide(*bd, m))
            return false;
          conocidas.push_back(m.id);
          return true;
        });
        marcar_enviadas(conocidas);
      }
  // A mark without a store id makes no row but stays in the returned list, so it is settled
  // together with the others.
  for (const auto& p : pendientes)
    if (!p.marca.id_tienda.empty())
      filas.push_back(fila_marca(p.marca.nombre, p.marca.tienda, p.marca.id_tienda, p.marca.es_juego));
  return pendientes;
}

// --- Play sessions ---

std::vector<Partida> partidas_por_enviar(const contribuir::Metricas& m) {
  // With no stored hardware an empty one is used, and the sessions can still be sent. The filter
  // must run before the fields are copied below, or values behind a closed switch would reach the
  // session rows.
  auto h = hw::hw_guardado().value_or(hw::Hw{});
  filtrar_hw_por_permisos(h, m);
  fps::EquipoEnvio e;
  e.cpu = h.cpu_modelo;
  e.gpu = h.gpu_modelo;
  e.vram_gb = h.gpu_vram_gb;
  e.gpu_w = h.gpu_w;
  e.ram_gb = h.ram_gb;
  e.ram_mts = h.ram_mts;
  e.so = h.so;
  e.sistema = h.sistema;
  e.pantalla_hz = h.pantalla_hz;
  e.memoria_virtual_gb = h.memoria_virtual_gb;
  e.monitor_permitido = m.pantallas;
  e.gpu_comparacion = h.gpu_modelo;
  std::vector<graficos::Sesion> elegidas;
  {
    // The lock covers reading and choosing only; the rows are built after it is released, from
    // sessions moved out of the list.
    std::lock_guard l(graficos::bloqueo_fps_json());
    for (auto& s : graficos::leer_sesiones_fps()) {
      if (elegidas.size() == maximo_sesiones)
        break;
      // Sessions under a minute are left out: one of 59 seconds stays unsent, one of 60 goes.
      if (!s.enviada && s.segundos >= 60)
        elegidas.push_back(std::move(s));
    }
  }
  std::vector<Partida> r;
  for (auto& s : elegidas) {
    // The id and the date travel beside the row because marcar_sesiones needs both to recognise
    // the session.
    auto f = fps::sesiones_para_enviar(e, std::move(s));
    r.push_back({std::move(f.id), f.fecha, std::move(f.fila)});
  }
  return r;
}

// --- Bench results, lab runs and the nickname ---

struct Banco {
  // The first of each pair is the entry's date, by which marcar_banco and marcar_aim find it
  // again; the second is the row to send.
  std::vector<std::pair<std::uint64_t, json::Valor>> bench, lab;
  // Set only when there is a nickname that differs from the last one sent.
  std::optional<std::string> apodo;
  // The aim trainer's grid results: their own switch, but they travel only where the server takes bench data.
  std::vector<std::pair<std::uint64_t, json::Valor>> aim;
};

bool tiene_puntos(const bench::comunidad::Puntuacion& p) {
  return p.cpu || p.ram || p.gpu || p.total;
}

// `no_mejora` of the unsent results: a result whose every score a newer result of the same machine matches
// or beats is not worth sending.
void marcar_no_mejora(std::vector<bench::comunidad::Resultado>& lista) {
  using bench::comunidad::Componente;
  using bench::comunidad::Puntuacion;
  // The verdict is made afresh in each cycle for unsent results, since a newer result may have
  // arrived. Sent ones keep their flag.
  for (auto& r : lista)
    if (!r.enviada)
      r.no_mejora = false;
  // Goes from the end of the list to its start; an entry at a higher index counts as newer.
  // Testing before decrementing handles an empty list and stops at index 0 without wrapping.
  for (std::size_t i = lista.size(); i-- > 0;) {
    auto& r = lista[i];
    if (!r.valida || r.enviada || r.no_mejora || !r.piezas)
      continue;
    std::vector<std::size_t> nuevas;
    // The positions after i, last first: with five results and i = 2 they are 4 and 3.
    for (std::size_t j = lista.size(); j-- > i + 1;)
      nuevas.push_back(j);
    bench::comunidad::Posiciones p(std::move(nuevas));
    std::vector<Puntuacion> otras;
    // The same p goes into each search. The loop ends when no further match is found or at the
    // first match that has no score at all.
    while (const auto* o = bench::comunidad::buscar_resultado_mismo_equipo(lista, p, r)) {
      auto pts = bench::comunidad::calcular_puntos(*o);
      if (!tiene_puntos(pts))
        break;
      otras.push_back(pts);
    }
    // With no newer result to compare against, the flag stays false and the result may be sent.
    if (otras.empty())
      continue;
    const auto mias = bench::comunidad::calcular_puntos(r);
    bool supera = false;
    // Compares one score with the best newer score of the same clave; one strictly higher score is
    // enough to keep the result. Own cpu 100 against 90 and 105 does not beat 105, but own gpu 80
    // against 75 sets supera. A score without a counterpart also counts as beating, and a missing
    // own score decides nothing. NaN values are skipped because they cannot be ordered.
    const auto mirar = [&](const std::optional<Componente>& mio, auto campo) {
      if (!mio)
        return;
      std::optional<double> mejor;
      for (const auto& o : otras)
        if (const auto& c = o.*campo; c && c->clave == mio->clave && !std::isnan(c->valor))
          mejor = std::max(mejor.value_or(c->valor), c->valor);
      if (!mejor || mio->valor > *mejor)
        supera = true;
    };
    mirar(mias.cpu, &Puntuacion::cpu);
    mirar(mias.ram, &Puntuacion::ram);
    mirar(mias.gpu, &Puntuacion::gpu);
    mirar(mias.total, &Puntuacion::total);
    r.no_mejora = !supera;
  }
}

Banco banco_por_enviar() {
  Banco b;
  const auto apodo = bench::leer_ajustes_bench().apodo;
  {
    // One lock spans both the bench results and the lab history, from reading to saving, so the
    // flags are written over the same content they were worked out from.
    auto l = bench::bloqueo_bench();
    auto resultados = bench::comunidad::leer_resultados_bench();
    // Kept to compare with afterwards, so the file is written only when a flag really changed.
    const auto antes = resultados;
    marcar_no_mejora(resultados);
    if (resultados != antes)
      (void)bench::comunidad::guardar_resultados_bench(resultados);
    for (const auto& r : resultados) {
      if (b.bench.size() == maximo_bench)
        break;
      if (!r.valida || r.enviada || r.no_mejora)
        continue;
      // A result that yields no row is passed over and does not use up one of the ten places.
      if (auto fila = bench::comunidad::filas_envio_bench(r, apodo))
        b.bench.emplace_back(r.fecha, std::move(*fila));
    }

    auto runs = bench::leer_historial_lab();
    const auto runs_antes = runs;
    // Also guards the pointers: parecidas dereferences piezas, and the comparisons below
    // dereference puntos.total, so candidata or enviada must be tested first in each condition.
    const auto candidata = [](const bench::Lab& x) { return x.valida && x.piezas && x.puntos.total && !x.enviada; };
    const auto enviada = [](const bench::Lab& x) { return x.enviada && x.valida && x.piezas && x.puntos.total; };
    const auto parecidas = [](const bench::Lab& x, const bench::Lab& y) {
      return x.version == y.version && x.version_gpu == y.version_gpu && bench::mismo_equipo(*x.piezas, *y.piezas);
    };
    std::vector<std::size_t> elegidas;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (!candidata(runs[i]))
        continue;
      // Finds the highest total among the unsent runs like this one. For alike runs with totals
      // 500, 700 and 700, the first loses to the second; the third starts as its own best, because
      // 700 is not above 700, and the tie loop then moves it to the second. Only the second
      // remains.
      std::size_t mejor = i;
      for (std::size_t j = 0; j < runs.size(); ++j)
        if (candidata(runs[j]) && parecidas(runs[i], runs[j]) && *runs[j].puntos.total > *runs[mejor].puntos.total)
          mejor = j;
      // On a tie, the first in the file.
      for (std::size_t j = 0; j < mejor; ++j)
        if (candidata(runs[j]) && parecidas(runs[i], runs[j]) && *runs[j].puntos.total == *runs[mejor].puntos.total) {
          mejor = j;
          break;
        }
      // The highest total already sent for alike runs. The winner must exceed it: after a sent
      // 700, another 700 is flagged as no improvement and 701 is chosen.
      std::optional<std::uint32_t> ya;
      for (const auto& x : runs)
        if (enviada(x) && parecidas(runs[i], x))
          ya = std::max(ya.value_or(*x.puntos.total), *x.puntos.total);
      if (mejor != i) {
        runs[i].no_mejora = true;
      } else if (!ya || *runs[i].puntos.total > *ya) {
        runs[i].no_mejora = false;
        elegidas.push_back(i);
      } else {
        runs[i].no_mejora = true;
      }
    }
    if (runs != runs_antes)
      (void)bench::guardar_historial_lab(runs);
    // These are indexes into runs, so the list must keep its order and size until the loop below
    // has ended.
    bench::comunidad::Posiciones p(elegidas);
    while (auto fila = bench::comunidad::filas_envio_lab(runs, p, apodo))
      b.lab.push_back(std::move(*fila));
  }
  // Needs an existing settings file. An empty nickname is not sent, nor one equal to the last one
  // sent.
  if (bench::hay_ajustes_bench()) {
    const auto a = bench::leer_ajustes_bench();
    if (!a.apodo.empty() && !(a.enviado && *a.enviado == a.apodo))
      b.apodo = a.apodo;
  }
  return b;
}

// --- Marking after a successful send ---

void marcar_sesiones(const std::vector<Partida>& enviadas) {
  // Held over both the read and the save, so a session stored by another holder of this lock is
  // not overwritten.
  std::lock_guard l(graficos::bloqueo_fps_json());
  auto todas = graficos::leer_sesiones_fps();
  bool cambio = false;
  for (auto& s : todas)
    for (const auto& p : enviadas)
      if (s.id == p.id && s.fecha == p.fecha && !s.enviada)
        s.enviada = true, cambio = true;
  if (cambio)
    (void)graficos::guardar_sesiones_fps(todas);
}

void marcar_banco(const Banco& b) {
  // Returns before taking the lock when there is nothing to mark; each file below is likewise read
  // and written only if its own list has rows.
  if (b.bench.empty() && b.lab.empty())
    return;
  auto l = bench::bloqueo_bench();
  const auto entre = [](const auto& filas, std::uint64_t fecha) {
    return std::any_of(filas.begin(), filas.end(), [&](const auto& f) { return f.first == fecha; });
  };
  if (!b.bench.empty()) {
    auto r = bench::comunidad::leer_resultados_bench();
    for (auto& x : r)
      if (entre(b.bench, x.fecha))
        x.enviada = true;
    (void)bench::comunidad::guardar_resultados_bench(r);
  }
  if (!b.lab.empty()) {
    auto runs = bench::leer_historial_lab();
    for (auto& x : runs)
      if (entre(b.lab, x.fecha))
        x.enviada = true;
    (void)bench::guardar_historial_lab(runs);
  }
}

// Under the results' own lock, loaded from their file when this process has not read it yet; the page's results
// saved during the send stay.
void marcar_aim(const std::vector<std::pair<std::uint64_t, json::Valor>>& filas) {
  if (filas.empty())
    return;
  auto& c = aimqor::cache_resultados_aim();
  std::lock_guard l(c.m);
  // Changes are made on a copy, and the cache takes it over only after the file was saved. If
  // saving fails, memory and file still agree that the results are unsent.
  json::Valor lista = c.cargada();
  bool cambio = false;
  for (auto& r : lista) {
    if (!r.is_object())
      continue;
    // An entry without an unsigned date cannot be matched with a sent row and is left as it is.
    const auto f = r.find("fecha");
    if (f == r.end() || !f->is_number_unsigned())
      continue;
    const auto fecha = f->get<std::uint64_t>();
    if (std::any_of(filas.begin(), filas.end(), [&](const auto& x) { return x.first == fecha; }))
      r["enviada"] = true, cambio = true;
  }
  if (cambio && aimqor::guardar_resultados_aim(lista))
    c.lista = std::move(lista);
}

// Stores the nickname that was sent, not the one now in the settings. If it was changed during the
// send, the two differ and the new one goes out next time.
void marcar_apodo(const std::string& apodo) {
  auto a = bench::leer_ajustes_bench();
  a.enviado = apodo;
  (void)bench::guardar_ajustes_bench(a);
}

// Takes the rows of the marks, not the pending marks: marks that made no row give no reason to
// send. Used after gathering and again after the destination has ruled out some kinds.
bool vacio(const ListasRutas& l, const std::vector<json::Valor>& marcas, const std::vector<Partida>& partidas,
           const Banco& b, const std::optional<ObjetosHw>& hw) {
  return l.a.empty() && l.b.empty() && l.c.empty() && marcas.empty() && partidas.empty() && b.bench.empty() &&
         b.lab.empty() && b.aim.empty() && !hw && !b.apodo;
}

// Leaves out the dates, which serve only for marking after the send.
std::vector<json::Valor> segundos(const std::vector<std::pair<std::uint64_t, json::Valor>>& v) {
  std::vector<json::Valor> r;
  for (const auto& [_, f] : v)
    r.push_back(f);
  return r;
}

}  // namespace

// A cycle that is already past its settings check keeps its own copy, so the new environment
// applies from the next one.
void fijar_entorno_ciclo(EntornoCiclo e) {
  std::lock_guard l(cerrojo_entorno);
  entorno_instalado() = std::move(e);
}

std::string maquina_de(std::string_view machine_id) {
  // Trimming keeps the line break at the end of the file from changing the hash.
  const auto id = texto::recortar(machine_id);
  // sodium_init returns 1 when it has already run, so only a negative value is a failure.
  if (id.empty() || sodium_init() < 0)
    return {};
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state s;
  // The multi-part form is used because it takes a key of any length, while the one-call form
  // expects exactly crypto_auth_hmacsha256_KEYBYTES bytes.
  crypto_auth_hmacsha256_init(&s, reinterpret_cast<const unsigned char*>(clave_maquina.data()), clave_maquina.size());
  crypto_auth_hmacsha256_update(&s, reinterpret_cast<const unsigned char*>(id.data()), id.size());
  crypto_auth_hmacsha256_final(&s, mac);
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (const auto c : mac) {
    // High half first: the byte 0xaf becomes "af", and 32 bytes become 64 digits.
    r += hex[c >> 4];
    r += hex[c & 15];
  }
  return r;
}

// Only a successful send sets ultimo_intento to the present time, so a cycle that ends in "nada
// nuevo" starts no one-hour wait. forzar skips the waits of step 4 but not the consent switches or
// the hourly limit of step 12.
std::string enviar_contribuciones(const std::vector<json::Valor>& juegos, bool forzar) {
  // 1. One cycle at a time, never waited for.
  std::unique_lock ciclo(cerrojo_ciclo, std::try_to_lock);
  if (!ciclo.owns_lock())
    return "en curso";
  // 2.
  auto a = contribuir::contribuir_leer();
  if (!a.activado)
    return "desactivado";
  // Environment and time are taken once, so the waits, the record's date and the stored marks all
  // use the same moment.
  const auto e = entorno();
  const auto ahora = e.ahora();
  // 3. An older bookkeeping starts over: everything counts as unsent.
  if (a.formato < 2) {
    {
      std::lock_guard l(graficos::bloqueo_fps_json());
      auto s = graficos::leer_sesiones_fps();
      // Only a file that holds a sent session is written: none is made where there was none.
      if (std::any_of(s.begin(), s.end(), [](const auto& x) { return x.enviada; })) {
        for (auto& x : s)
          x.enviada = false;
        (void)graficos::guardar_sesiones_fps(s);
      }
    }
    const auto marcas_todas = copiar_marcas();
    if (std::any_of(marcas_todas.begin(), marcas_todas.end(), [](const auto& x) { return x.second.enviada; }))
      (void)modificar_marcas([](Marcas& marcas) {
        for (auto& [_, m] : marcas)
          m.enviada = false;
      });
    // Applied to the stored settings or, if that fails, to the local copy, so this cycle goes on
    // from a clean start either way. hw_enviado at 0 makes the hardware due and ultimo_intento at
    // 0 lifts the hour's wait; ultimo_error stays, so a recent failure still delays.
    const auto reinicio = [](contribuir::Ajustes& x) {
      x.huellas.clear();
      x.hw_huella.clear();
      x.ultimo_intento = 0;
      x.hw_enviado = 0;
      x.formato = 2;
    };
    if (auto r = contribuir::modificar_ajustes_contribuir(reinicio))
      a = *r;
    else
      reinicio(a);
  }
  // 4.
  if (!forzar && (desde(ahora, a.ultimo_intento) < 3600 || desde(ahora, a.ultimo_error) < 600))
    return "espera";
  // 5. Consent before anything is gathered.
  const auto m = contribuir::metricas_leer();
  // 6.
  ListasRutas listas;
  std::vector<json::Valor> filas_marcas;
  // May be longer than filas_marcas: it also holds the marks that made no row.
  std::vector<MarcaPendiente> marcas;
  if (m.rutas) {
    if (e.rutas)
      listas = e.rutas(juegos);
    // Rows are recognised by content, so a row with any changed field has a new fingerprint and is
    // sent again.
    const std::unordered_set<std::string> enviadas(a.huellas.begin(), a.huellas.end());
    for (auto* lista : {&listas.a, &listas.b, &listas.c})
      std::erase_if(*lista, [&](const json::Valor& f) { return enviadas.contains(huella_fila(f)); });
    marcas = marcas_por_enviar(filas_marcas);
  }
  // 7.
  std::optional<ObjetosHw> objetos;
  if (auto h = hw::hw_guardado()) {
    // Must come before objetos_hw, so that neither the object nor its fingerprint contains
    // anything the switches forbid.
    filtrar_hw_por_permisos(*h, m);
    auto o = objetos_hw(*h, a.red_enviada);
    if (hw_toca_enviar(a, o.huella, ahora, forzar))
      objetos = std::move(o);
  }
  // 8.
  std::vector<Partida> partidas;
  if (m.partidas)
    partidas = partidas_por_enviar(m);
  // 9.
  Banco banco;
  if (m.bench)
    banco = banco_por_enviar();
  // 10.
  if (m.aimqor)
    banco.aim = aimqor::filas_rejilla_aim();
  // 11.
  if (vacio(listas, filas_marcas, partidas, banco, objetos)) {
    // No rows were made, so any marks left here have no store id. Settling them keeps them from
    // coming back in each cycle.
    std::vector<std::string> ids;
    for (const auto& p : marcas)
      ids.push_back(p.id);
    marcar_enviadas(ids);
    return "nada nuevo";
  }
  // 12. The server's hourly limit, counted in clock hours.
  if (!a.motivo_error.empty() && contribuir::texto_respuesta_servidor(a.motivo_error) == "limite" &&
      ahora / 3600 == a.ultimo_error / 3600)
    return "limite";
  // 13.
  const auto destino = contribuir::destinos_contribucion();
  if (!destino) {
    // Recorded like a failed send, so the next unforced cycle waits ten minutes.
    registrar_fallo_envio("servidor no disponible", ahora);
    return "servidor no disponible";
  }
  // Kinds the destination does not take are removed from the very lists used for marking later, so
  // they stay unsent.
  if (!destino->hardware)
    objetos.reset();
  if (!destino->partidas)
    partidas.clear();
  if (!destino->bench) {
    banco.bench.clear();
    banco.lab.clear();
    banco.aim.clear();
    banco.apodo.reset();
  }
  if (vacio(listas, filas_marcas, partidas, banco, objetos))
    return "nada nuevo";
  // Added only now, after the fingerprint has been computed from the object without it.
  if (objetos)
    objetos->hardware["fingerprint"] = objetos->huella;
  // 14.
  std::string maquina;
  {
    // An unreadable file, or one of 4096 bytes or more, leaves the machine field empty and the
    // cycle goes on.
    const auto l = archivos::leer_texto_con_reintentos(e.machine_id, archivos::Reintentos::no);
    if (l.estado == archivos::Estado::leido && l.texto.size() < 4096)
      maquina = maquina_de(l.texto);
  }
  // Holds what stays the same while step 15 rebuilds the record, including its id and creation
  // date; the lists that can shrink are passed separately.
  Fijos fijos;
  fijos.marcas = filas_marcas;
  fijos.id = contribuir::nuevo_uuid();
  fijos.creado = fechas::escribir_utc(static_cast<std::int64_t>(ahora));
  fijos.instalacion = a.instalacion;
  fijos.maquina = maquina;
  fijos.version = ZIDIVUR_VERSION;
  if (objetos) {
    fijos.hardware = objetos->hardware;
    fijos.red = objetos->red;
  }
  fijos.bench = segundos(banco.bench);
  fijos.lab = segundos(banco.lab);
  fijos.aim = segundos(banco.aim);
  std::vector<json::Valor> entradas;
  // Keeps the order of partidas, index for index, which lets step 15 cut both to the same length.
  for (const auto& p : partidas)
    entradas.push_back(fila_sesion_envio(p));
  auto registro = construir_contribucion(fijos, listas.a, listas.b, listas.c, entradas);
  // 15. Halve the long lists until the record fits (the sessions cut away wait for the next cycle).
  while (json::compacto(registro).size() > limite_registro) {
    const auto hay_dos = [](std::size_t n) { return n >= 2; };
    // Ends the loop when no list can shrink further: a list of one stays at (1 + 1) / 2 = 1, so
    // the loop would otherwise never finish. The record is then sent at the size it has.
    if (!hay_dos(listas.a.size()) && !hay_dos(listas.b.size()) && !hay_dos(listas.c.size()) &&
        !hay_dos(partidas.size()))
      break;
    // Rounds up and keeps the front: 5 rows become 3, then 2, then 1, while an empty list stays
    // empty.
    const auto mitad = [](auto& v) { v.resize((v.size() + 1) / 2); };
    mitad(listas.a);
    mitad(listas.b);
    mitad(listas.c);
    mitad(partidas);
    entradas.resize(partidas.size());
    registro = construir_contribucion(fijos, listas.a, listas.b, listas.c, entradas);
  }
  // 16.
  std::vector<std::string> huellas;
  // Taken after the cut, so rows removed in step 15 are not remembered as sent.
  for (const auto* lista : {&listas.a, &listas.b, &listas.c})
    for (const auto& f : *lista)
      huellas.push_back(huella_fila(f));
  // 17.
  if (banco.apodo)
    registro["bench_nickname"] = *banco.apodo;
  // 18. A copy for the user to look at; its failure changes nothing.
  if (const auto ruta = archivos::ruta_datos("ultimo_envio.json"))
    (void)archivos::escribir_atomico(*ruta, json::bonito(registro));
  // 19.
  const auto r = contribuir::enviar_registro(*destino, registro);
  // 20.
  if (!r) {
    std::cerr << "[contribuir] " << r.error() << '\n';
    // The error text is kept for step 12, which reads the "limite" answer back from it; the caller
    // gets only the short state.
    registrar_fallo_envio(r.error(), ahora);
    return contribuir::texto_respuesta_servidor(r.error()) == "limite" ? "limite" : "error";
  }
  // 21. Each owner's file read again under its lock, so what was stored during the send stays.
  marcar_sesiones(partidas);
  marcar_banco(banco);
  marcar_aim(banco.aim);
  if (banco.apodo)
    marcar_apodo(*banco.apodo);
  {
    std::vector<std::string> ids;
    for (const auto& p : marcas)
      ids.push_back(p.id);
    marcar_enviadas(ids);
  }
  (void)contribuir::modificar_ajustes_contribuir([&](contribuir::Ajustes& x) {
    // New fingerprints go to the end, so the cut below removes the oldest: with 5020 stored, the
    // first 20 go.
    x.huellas.insert(x.huellas.end(), huellas.begin(), huellas.end());
    x.huellas.erase(std::unique(x.huellas.begin(), x.huellas.end()), x.huellas.end());
    if (x.huellas.size() > maximo_huellas)
      x.huellas.erase(x.huellas.begin(), x.huellas.end() - static_cast<std::ptrdiff_t>(maximo_huellas));
    if (objetos) {
      x.hw_huella = objetos->huella;
      x.hw_enviado = ahora;
      // The measurement time moves only when a network block was really sent, and max keeps it
      // from going back.
      if (objetos->red)
        x.red_enviada = std::max(x.red_enviada, objetos->medida_red);
    }
    // Clearing the error ends both the ten-minute wait and the hourly limit check.
    x.ultimo_error = 0;
    x.motivo_error.clear();
    x.motivo_fecha.clear();
    x.ultimo_intento = ahora;
    x.ultimo_envio = fecha_local(ahora);
  });
  return "enviado";
}

}  // namespace zidivur::comunidad
