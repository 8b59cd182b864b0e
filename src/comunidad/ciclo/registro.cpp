/*
 * Turns the gathered rows into the JSON of one contribution and computes the fingerprints by which
 * sent content is recognised. Nothing here keeps state or touches files: what was sent earlier
 * comes in as arguments. Hardware has to pass in order through the permission filter, then
 * objetos_hw, which splits off the network measurement and fingerprints the rest, and then
 * hw_toca_enviar, which decides whether it is due. construir_contribucion groups location rows and
 * marks by game and leaves its inputs unchanged, so it can be called again with shorter lists.
 */
#include "comunidad/ciclo/registro.h"

#include <sodium.h>

#include <utility>

#include "nucleo/fechas.h"

namespace zidivur::comunidad {
namespace {

// The last second of the year 9999: a later "time" is no time.
constexpr std::uint64_t ultimo_instante = 253402300799ull;
// 30 * 86400 seconds.
constexpr std::uint64_t treinta_dias = 2592000;

// A missing field, a field of another type or a row that is no object all give empty text, so
// callers can compare without checking first.
std::string texto_de_fila(const json::Valor& fila, const char* clave) {
  if (!fila.is_object())
    return {};
  const auto it = fila.find(clave);
  return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Finds the game's entry or appends one, and returns its index instead of a reference, because a
// later push_back may move the entries. Name, store and store id must all match, so one name in
// two stores makes two entries. New entries start with empty save_paths and reports; the other
// lists appear only when something is put in them.
std::size_t entrada_de_juego(json::Valor& juegos, const json::Valor& fila) {
  const auto nombre = texto_de_fila(fila, "juego"), tienda = texto_de_fila(fila, "launcher"),
             id = texto_de_fila(fila, "id_tienda");
  for (std::size_t i = 0; i < juegos.size(); ++i) {
    const auto& e = juegos[i];
    const auto igual = [&](const char* clave, const std::string& valor) {
      const auto it = e.find(clave);
      return it != e.end() && it->is_string() && it->get_ref<const std::string&>() == valor;
    };
    if (igual("name", nombre) && igual("store", tienda) && igual("store_id", id))
      return i;
  }
  json::Valor e = json::Valor::object();
  e["name"] = nombre;
  e["store"] = tienda;
  e["store_id"] = id;
  e["save_paths"] = json::Valor::array();
  e["reports"] = json::Valor::array();
  juegos.push_back(std::move(e));
  return juegos.size() - 1;
}

void anadir_a_lista_de_juego(json::Valor& juegos, std::size_t i, const char* clave, json::Valor item) {
  auto& e = juegos[i];
  if (!e.contains(clave) || !e[clave].is_array())
    e[clave] = json::Valor::array();
  e[clave].push_back(std::move(item));
}

// Copies the value with its own type, and gives null when the field is missing.
json::Valor copia_o_nulo(const json::Valor& fila, const char* clave) {
  if (fila.is_object())
    if (const auto it = fila.find(clave); it != fila.end())
      return *it;
  return nullptr;
}

}  // namespace

// The first 12 bytes of the SHA-256 of the compact JSON, as 24 hex digits. It depends on the exact
// text, so a change in the row's fields or in how they are written makes rows that were already
// sent count as new.
std::string huella_fila(const json::Valor& v) {
  const auto texto = json::compacto(v);
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(texto.data()), texto.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (int i = 0; i < 12; ++i) {
    r += hex[h[i] >> 4];
    r += hex[h[i] & 15];
  }
  return r;
}

void filtrar_hw_por_permisos(hw::Hw& h, const contribuir::Metricas& m) {
  if (!m.hardware) {
    // Starts from an empty Hw and copies over only the date and the fields ruled by the other
    // switches. A field added to Hw later therefore stays out, with hardware switched off, until
    // it is copied here.
    hw::Hw queda;
    queda.fecha = h.fecha;
    queda.pantalla = h.pantalla;
    queda.pantalla_hz = h.pantalla_hz;
    queda.pantalla_modelo = h.pantalla_modelo;
    queda.pantalla_pulgadas = h.pantalla_pulgadas;
    queda.pantalla_panel = h.pantalla_panel;
    queda.pantallas = h.pantallas;
    queda.monitores = h.monitores;
    queda.teclado = h.teclado;
    queda.raton = h.raton;
    queda.mandos = h.mandos;
    queda.red_tipo = h.red_tipo;
    queda.red_enlace_mbps = h.red_enlace_mbps;
    queda.red_bajada_mbps = h.red_bajada_mbps;
    queda.red_subida_mbps = h.red_subida_mbps;
    queda.red_ping_ms = h.red_ping_ms;
    queda.red_fecha = h.red_fecha;
    queda.pais = h.pais;
    h = std::move(queda);
  }
  // These switches also apply to what the block above copied, so they have to come after it.
  if (!m.pantallas) {
    h.monitores.clear();
    h.pantalla.clear();
    h.pantalla_modelo.clear();
    h.pantalla_panel.clear();
    h.pantallas.clear();
    h.pantalla_hz = 0;
    h.pantalla_pulgadas = 0;
  }
  if (!m.perifericos) {
    h.teclado.clear();
    h.raton.clear();
    h.mandos.clear();
  }
  if (!m.red) {
    h.red_tipo.clear();
    h.red_enlace_mbps = 0;
    // A zero date also makes objetos_hw leave out the network block.
    h.red_fecha = 0;
    h.red_bajada_mbps.reset();
    h.red_subida_mbps.reset();
    h.red_ping_ms.reset();
  }
  if (!m.pais)
    h.pais.clear();
}

// Works on a copy and removes what should not count as a hardware change, such as the link speed
// or the virtual memory size. A value that is no object comes back as it is.
json::Valor base_huella_hw(const json::Valor& objeto) {
  if (!objeto.is_object())
    return objeto;
  auto b = objeto;
  for (const char* k : {"red_tipo", "red_enlace_mbps", "fingerprint", "memoria_virtual_auto", "memoria_virtual_gb"})
    json::quitar_miembro(b, k);
  // Only main monitors count: connecting a second one leaves the fingerprint as it was, though the
  // sent object still lists it.
  if (const auto it = b.find("monitores"); it != b.end() && it->is_array()) {
    auto principales = json::Valor::array();
    for (const auto& mon : *it)
      if (mon.is_object())
        if (const auto p = mon.find("principal"); p != mon.end() && p->is_boolean() && p->get<bool>())
          principales.push_back(mon);
    *it = std::move(principales);
  }
  return b;
}

ObjetosHw objetos_hw(const hw::Hw& filtrado, std::uint64_t red_enviada) {
  ObjetosHw r;
  auto o = json::Valor(filtrado);
  for (const char* k : {"fecha", "gpu_rebar", "ram_tiempos", "ram_mezclada"})
    json::quitar_miembro(o, k);
  std::uint64_t t = 0;
  if (const auto it = o.find("red_fecha"); it != o.end() && it->is_number_unsigned())
    t = it->get<std::uint64_t>();
  json::quitar_miembro(o, "red_fecha");
  // Takes a member out of the object and returns it, or null if it is missing. The three
  // measurements leave the hardware object even when no network block follows.
  const auto sacar = [&](const char* k) {
    json::Valor v = nullptr;
    if (const auto it = o.find(k); it != o.end())
      v = *it;
    json::quitar_miembro(o, k);
    return v;
  };
  auto bajada = sacar("red_bajada_mbps");
  auto subida = sacar("red_subida_mbps");
  auto ping = sacar("red_ping_ms");
  // Sends a measurement once: with red_enviada 1000, one taken at 1000 is skipped and one at 1001
  // goes. A zero time means no measurement.
  if (t != 0 && t <= ultimo_instante && t > red_enviada) {
    json::Valor red = json::Valor::object();
    red["measured_at"] = fechas::escribir_utc(static_cast<std::int64_t>(t));
    red["down_mbps"] = std::move(bajada);
    red["up_mbps"] = std::move(subida);
    red["ping_ms"] = std::move(ping);
    r.red = std::move(red);
    r.medida_red = t;
  }
  for (const char* k : {"pantallas", "pantalla", "pantalla_hz", "pantalla_modelo", "pantalla_pulgadas", "pantalla_panel"})
    json::quitar_miembro(o, k);
  // Computed after the removals above, so fields that are not sent cannot change it.
  r.huella = huella_fila(base_huella_hw(o));
  r.hardware = std::move(o);
  return r;
}

// Due when never sent or when more than 30 days have passed: 2592000 seconds are not enough,
// 2592001 are. Within that time a changed fingerprint counts only in a forced cycle. A clock that
// has gone back gives 0 seconds passed.
bool hw_toca_enviar(const contribuir::Ajustes& a, const std::string& huella, std::uint64_t ahora, bool forzar) {
  if (a.hw_enviado == 0)
    return true;
  const auto pasado = ahora > a.hw_enviado ? ahora - a.hw_enviado : 0;
  if (pasado > treinta_dias)
    return true;
  return forzar && huella != a.hw_huella;
}

json::Valor fila_sesion_envio(const Partida& p) {
  // Left the name in the record, right the field of the session row. Each pair is written for
  // every session, with null where the row lacks the field, so all entries have the same keys.
  static constexpr std::pair<const char*, const char*> claves[] = {
      {"store", "launcher"},
      {"store_id", "id_tienda"},
      {"name", "juego"},
      {"played_on", "dia"},
      {"minutes", "minutos"},
      {"fps_avg", "fps_media"},
      {"fps_median", "fps_mediana"},
      {"fps_1low", "fps_1_bajo"},
      {"stutters", "tirones"},
      {"whea", "whea"},
      {"gpu_busy_pct", "gpu_uso_pct"},
      {"bottleneck", "cuello"},
      {"ram_max_pct", "ram_max_pct"},
      {"pagefile_max_pct", "virtual_max_pct"},
      {"vram_max_gb", "vram_max_gb"},
      {"frame_generation", "generacion"},
      {"engine", "motor"},
      {"quality", "calidad"},
      {"quality_avg", "calidad_media"},
      {"resolution", "resolucion"},
      {"display_mode", "pantalla"},
      {"upscaler", "escalado"},
      {"render_scale", "escala_render"},
      {"fps_limit", "limite_fps"},
      {"vsync", "vsync"},
      {"ray_tracing", "trazado_rayos"},
      {"monitor", "monitor"},
      {"os", "sistema"},
  };
  json::Valor e = json::Valor::object();
  // The same id and date that identify the session in its store: id "abc" with date 1700000000
  // gives "abc@1700000000".
  e["key"] = p.id + "@" + std::to_string(p.fecha);
  for (const auto& [ingles, espanol] : claves)
    e[ingles] = copia_o_nulo(p.fila, espanol);
  return e;
}

// Gives a mark the shape of a location row, so construir_contribucion can report both through the
// same code. The two estado texts must match those compared there; another text would be reported
// as "no_save_path".
json::Valor fila_marca(const std::string& nombre, const std::string& tienda, const std::string& id_tienda,
                       bool es_juego) {
  json::Valor f = json::Valor::object();
  f["juego"] = nombre;
  f["launcher"] = tienda;
  f["id_tienda"] = id_tienda;
  f["en_bd"] = false;
  f["estado"] = es_juego ? "marcado_juego" : "marcado_no_juego";
  return f;
}

json::Valor construir_contribucion(const Fijos& f, const std::vector<json::Valor>& a,
                                   const std::vector<json::Valor>& b, const std::vector<json::Valor>& c,
                                   const std::vector<json::Valor>& sesiones) {
  auto juegos = json::Valor::array();
  // List C goes first, so its games open the record's list; the later lists add to those entries
  // or append new ones.
  for (const auto& fila : c) {
    const auto i = entrada_de_juego(juegos, fila);
    // Plain assignment: if several rows of C name the same game, the last one stays.
    juegos[i]["install_dir"] = copia_o_nulo(fila, "install_dir");
    juegos[i]["main_exe"] = copia_o_nulo(fila, "main_exe");
    juegos[i]["exes"] = copia_o_nulo(fila, "exes");
  }
  for (const auto& fila : a) {
    const auto i = entrada_de_juego(juegos, fila);
    // origen has two uses: for a "quitada" row it is passed on unchanged as "how", otherwise it is
    // translated into a fixed set of English words.
    const auto tipo = texto_de_fila(fila, "tipo"), plantilla = texto_de_fila(fila, "plantilla"),
               origen = texto_de_fila(fila, "origen"), clase = texto_de_fila(fila, "clase");
    // tipo chooses the list. Any value not named here, including an empty one, goes to save_paths
    // in the last branch.
    if (tipo == "registro") {
      anadir_a_lista_de_juego(juegos, i, "registry_keys", json::Valor{{"key", plantilla}, {"origin", "process"}});
    } else if (tipo == "config") {
      // An origin that is not recognised becomes "candidate", here and for the save paths.
      const char* o = origen == "motor" ? "engine" : origen == "proceso" ? "process" : "candidate";
      anadir_a_lista_de_juego(juegos, i, "config_paths", json::Valor{{"template", plantilla}, {"origin", o}});
    } else if (tipo == "quitada") {
      anadir_a_lista_de_juego(juegos, i, "removed_paths",
                              json::Valor{{"kind", clase}, {"template", plantilla}, {"how", origen}});
    } else {
      const char* o = origen == "motor"       ? "engine"
                      : origen == "manual"    ? "manual"
                      : origen == "proceso"   ? "process"
                      : origen == "observada" ? "observed"
                                              : "candidate";
      anadir_a_lista_de_juego(juegos, i, "save_paths", json::Valor{{"template", plantilla}, {"origin", o}});
    }
  }
  const auto informe = [&](const json::Valor& fila) {
    const auto i = entrada_de_juego(juegos, fila);
    const auto estado = texto_de_fila(fila, "estado");
    const std::string r = estado == "marcado_no_juego" ? "marked_not_game"
                          : estado == "marcado_juego"  ? "marked_game"
                                                       : "no_save_path";
    // The reference stays valid because nothing is added to juegos before the function returns.
    auto& lista = juegos[i]["reports"];
    if (!lista.is_array())
      lista = json::Valor::array();
    // Each report appears once per game, even if several rows of B or the marks give the same one.
    for (const auto& x : lista)
      if (x.is_string() && x.get_ref<const std::string&>() == r)
        return;
    lista.push_back(r);
  };
  for (const auto& fila : b)
    informe(fila);
  for (const auto& fila : f.marcas)
    informe(fila);

  json::Valor app = json::Valor::object();
  app["version"] = f.version;
  // Decided by the text alone: "1.2-beta" is beta, "1.2" is stable.
  app["channel"] = f.version.find("beta") != std::string::npos ? "beta" : "stable";
  app["os"] = "linux";
  json::Valor r = json::Valor::object();
  r["format"] = "corvalen.contribution";
  r["v"] = 2;
  r["id"] = f.id;
  r["created_at"] = f.creado;
  r["installation"] = f.instalacion;
  r["machine"] = f.maquina;
  r["app"] = std::move(app);
  // Copied, not moved, since f is needed again if the record is rebuilt. An absent part is written
  // as null, so the key is there in every record.
  r["hardware"] = f.hardware ? *f.hardware : json::Valor(nullptr);
  r["network"] = f.red ? *f.red : json::Valor(nullptr);
  r["games"] = std::move(juegos);
  r["sessions"] = json::Valor(sesiones);
  r["benchmarks"] = json::Valor(f.bench);
  r["benchlabs"] = json::Valor(f.lab);
  r["aimqor"] = json::Valor(f.aim);
  return r;
}

}  // namespace zidivur::comunidad
