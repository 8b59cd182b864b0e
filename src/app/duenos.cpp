// The owners of the files the bundle and the play history carry: each row reads and stores its file
// through the module that owns it, under that module's lock and through its cache, so no cache can write
// an old copy back over a stored one.
#include "app/configuracion.h"

#include <array>
#include <functional>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <system_error>

#include "app/general.h"
#include "bench/ajustes.h"
#include "bench/archivo.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "comunidad/marcas.h"
#include "contribuir/ajustes.h"
#include "horas/comandos.h"
#include "horas/horas.h"
#include "hud/ajustes/ajustes.h"
#include "hw/hw.h"
#include "mirilla/ajustes/ajustes.h"
#include "nucleo/archivos.h"
#include "nucleo/tr.h"
#include "personajes/personajes.h"
#include "replay/ajustes/ajustes.h"
#include "tiendas/sin_launcher.h"
#include "ubicaciones/ajustes_copias.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;

// Thrown inside an owner's change to leave it without writing: every owner holds its lock in a scoped
// guard, so leaving by an exception releases it and stores nothing.
struct SinCambio {};
struct Rechazado {
  std::string motivo;
};

// Something other than a file in a data file's place (a folder, a device): it is not ours to move, and
// nothing is written over it.
bool otra_cosa_en_su_sitio(const fs::path& ruta) {
  std::error_code ec;
  const auto estado = fs::status(ruta, ec);
  if (ec)
    return ec != std::errc::no_such_file_or_directory;
  return fs::exists(estado) && !fs::is_regular_file(estado);
}

// What a row does with a file of its that exists but cannot be used: the read rule moves it aside.
using Apartar = std::function<void(const fs::path&, std::string_view motivo)>;

void apartar_sin_mas(const fs::path& ruta, std::string_view motivo) {
  archivos::apartar_danado(ruta, motivo);
}

// A play-history file that cannot be read still holds this machine's results: an incoming copy merged over
// nothing would replace them. It stays where it is, untouched, and its merge is skipped.
void dejar_como_esta(const fs::path& ruta, std::string_view motivo) {
  std::cerr << "[datos] " << ruta.string() << " ilegible: " << motivo << "; se deja como está\n";
}

// The read rule with the strict parser, as the modules read their own files.
Leido leer_ruta(const fs::path& ruta, const Apartar& apartar = apartar_sin_mas) {
  if (otra_cosa_en_su_sitio(ruta))
    return {Hallado::ilegible, {}};
  auto l = archivos::leer_texto_con_reintentos(ruta);
  switch (l.estado) {
    case archivos::Estado::falta:
      return {};
    case archivos::Estado::ilegible:
    case archivos::Estado::danado:
      apartar(ruta, l.motivo);
      return {Hallado::ilegible, {}};
    case archivos::Estado::leido:
      break;
  }
  auto valor = json::parsear_estricto(l.texto);
  if (!valor) {
    apartar(ruta, valor.error());
    return {Hallado::ilegible, {}};
  }
  return {Hallado::documento, std::move(*valor)};
}

// The consent switches' module has its own rule for a damaged file: it is replaced by one with every
// switch off, so nothing is shared until the user decides again. Moving it aside alone would turn them on.
void apartar_metricas(const fs::path&, std::string_view) {
  (void)contribuir::metricas_leer();
}

std::string sin_carpeta_de_datos() {
  return std::string(tr("No se encuentra la carpeta de datos de ZidiVur"));
}

// The checks every row makes before its owner sees the change.
Resultado<fs::path> ruta_para_guardar(std::string_view archivo) {
  const auto ruta = archivos::ruta_datos(archivo);
  if (!ruta)
    return fallo(sin_carpeta_de_datos());
  if (otra_cosa_en_su_sitio(*ruta))
    return fallo("no es un archivo");
  return *ruta;
}

// A row for a module that keeps its file as a typed record: the change sees the record as a document, and
// what it returns must read back as the record, or nothing is stored.
template <class T, class Modificar, class ADocumento, class DeDocumento>
Resultado<Modificado> por_registro(std::string_view archivo, Modificar&& modificar_dueno, ADocumento&& a_documento,
                                   DeDocumento&& de_documento, const CambioDocumento& cambio) {
  // Checked before the module loads its file: its first read would move a folder aside as damage and then
  // write, answering success over what stood there.
  if (const auto ruta = archivos::ruta_datos(archivo); ruta && otra_cosa_en_su_sitio(*ruta))
    return fallo("no es un archivo");
  try {
    auto r = modificar_dueno([&](T& registro) {
      auto nuevo = cambio(std::optional<json::Valor>(a_documento(registro)));
      if (!nuevo)
        throw SinCambio{};
      Resultado<T> leido = de_documento(*nuevo);
      if (!leido)
        throw Rechazado{leido.error()};
      registro = std::move(*leido);
    });
    if (!r)
      return std::unexpected(r.error());
    return Modificado{};
  } catch (const SinCambio&) {
    return Modificado{};
  } catch (const Rechazado& e) {
    return Modificado{e.motivo};
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

// A typed record read from a document the way its module reads it: missing keys keep their defaults,
// unknown keys are dropped, a value of the wrong kind refuses the whole document.
template <class T>
Resultado<T> registro_de(const json::Valor& documento) {
  return json::registro_de_valor<T>(documento);
}

Resultado<general::General> general_de(const json::Valor& d) {
  return registro_de<general::General>(d);
}

Resultado<ubicaciones::AjustesCopias> copias_de(const json::Valor& d) {
  auto r = registro_de<ubicaciones::AjustesCopias>(d);
  // Every part of the copy work takes the folder as absolute; the module's own read makes it so.
  if (r && (r->carpeta.empty() || r->carpeta.front() != '/'))
    return fallo("carpeta: se esperaba una ruta absoluta");
  return r;
}

Resultado<tiendas::SinLauncher> sueltos_de(const json::Valor& d) {
  return registro_de<tiendas::SinLauncher>(d);
}

Resultado<hud::Ajustes> hud_de(const json::Valor& d) {
  return registro_de<hud::Ajustes>(d);
}

Resultado<mirilla::AjustesMirilla> mirilla_de(const json::Valor& d) {
  return registro_de<mirilla::AjustesMirilla>(d);
}

Resultado<replay::AjustesReplay> replay_de(const json::Valor& d) {
  return registro_de<replay::AjustesReplay>(d);
}

Resultado<comunidad::Marcas> marcas_de(const json::Valor& d) {
  return comunidad::leer_marcas(json::compacto(d));
}

Resultado<contribuir::Ajustes> contribuir_de(const json::Valor& d) {
  return contribuir::leer_ajustes(json::compacto(d));
}

Resultado<hw::Paneles> paneles_de(const json::Valor& d) {
  return hw::leer_texto_paneles(json::compacto(d));
}

json::Valor documento_de_paneles(const hw::Paneles& p) {
  json::Valor o = json::Valor::object();
  for (const auto& [codigo, panel] : p)
    o[codigo] = panel;
  return o;
}

json::Valor documento_de_marcas(const comunidad::Marcas& m) {
  json::Valor marcas = json::Valor::object();
  for (const auto& [id, marca] : m)
    marcas[id] = marca;
  return json::Valor{{"marcas", std::move(marcas)}};
}

// A file no module owns yet: the read rule and an atomic write under the row's own lock. `valida` is the
// record check of its future owner, where one is known.
struct Generico {
  std::string_view archivo;
  std::shared_ptr<std::mutex> cerrojo = std::make_shared<std::mutex>();
  std::function<Resultado<void>(const json::Valor&)> valida = {};
  bool historial = false;  // a play-history file: left as it is when it cannot be read (dejar_como_esta)
};

Resultado<Modificado> modificar_generico(const Generico& g, const CambioDocumento& cambio) {
  std::lock_guard l(*g.cerrojo);
  auto ruta = ruta_para_guardar(g.archivo);
  if (!ruta)
    return std::unexpected(ruta.error());
  auto actual = leer_ruta(*ruta, g.historial ? Apartar(dejar_como_esta) : Apartar(apartar_sin_mas));
  if (g.historial && actual.hallado == Hallado::ilegible)
    return fallo("no se puede leer; se deja como está");
  std::optional<json::Valor> nuevo;
  try {
    nuevo = cambio(actual.hallado == Hallado::documento ? std::optional(std::move(actual.documento)) : std::nullopt);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  if (!nuevo)
    return Modificado{};
  if (g.valida)
    if (auto v = g.valida(*nuevo); !v)
      return Modificado{v.error()};
  if (!archivos::escribir_atomico(*ruta, json::bonito(*nuevo)))
    return fallo(texto_no_guardado());
  return Modificado{};
}

// The lock the writers of a file hold around their read-change-write.
using Cerrojo = std::function<std::unique_lock<std::mutex>()>;

// A row's read takes no lock, so where the writers' lock is known it never moves a file by its name on what
// it read: a writer holding that lock may have stored a good file there since. What it cannot use is read
// again under the lock, and only what is still unusable then is moved aside.
Leido leer_generico(std::string_view archivo, bool historial = false, const Cerrojo& cerrojo = {}) {
  const auto ruta = archivos::ruta_datos(archivo);
  if (!ruta)
    return {};
  if (historial)
    return leer_ruta(*ruta, dejar_como_esta);
  if (!cerrojo)
    return leer_ruta(*ruta, apartar_sin_mas);
  auto l = leer_ruta(*ruta, [](const fs::path&, std::string_view) {});
  if (l.hallado != Hallado::ilegible || otra_cosa_en_su_sitio(*ruta))
    return l;
  const auto bloqueo = cerrojo();
  return leer_ruta(*ruta, apartar_sin_mas);
}

Dueno fila_generica(Generico g) {
  // Until its module exists, this file is read and written here; the row then goes through that module.
  return {g.archivo,
          [archivo = g.archivo, historial = g.historial, cerrojo = g.cerrojo] {
            return leer_generico(archivo, historial, [cerrojo] { return std::unique_lock(*cerrojo); });
          },
          [g](const CambioDocumento& c) { return modificar_generico(g, c); }};
}

Resultado<void> horas_validas(const json::Valor& d) {
  auto r = horas::horas_de_texto(json::compacto(d));
  if (!r)
    return std::unexpected(r.error());
  return {};
}

// --- The rows of the modules that exist.

Dueno fila_general() {
  return {"general.json", [] { return leer_generico("general.json"); },
          [](const CambioDocumento& c) {
            return por_registro<general::General>(
                "general.json", [](const auto& f) { return general_modificar(f); },
                [](const general::General& g) { return json::Valor(g); }, general_de, c);
          }};
}

Dueno fila_copias() {
  return {"rozovaz.json", [] { return leer_generico("rozovaz.json"); },
          [](const CambioDocumento& c) {
            return por_registro<ubicaciones::AjustesCopias>(
                "rozovaz.json", [](const auto& f) { return ubicaciones::modificar_ajustes_copias(f); },
                [](const ubicaciones::AjustesCopias& a) { return json::Valor(a); }, copias_de, c);
          }};
}

Dueno fila_sueltos() {
  return {"sin_launcher.json", [] { return leer_generico("sin_launcher.json"); },
          [](const CambioDocumento& c) {
            return por_registro<tiendas::SinLauncher>(
                "sin_launcher.json", [](const auto& f) { return tiendas::sueltos_modificar(f); },
                [](const tiendas::SinLauncher& s) { return json::Valor(s); }, sueltos_de, c);
          }};
}

// The panel choices: under the hardware module's lock, which hw_panel takes too.
Dueno fila_paneles() {
  return {"paneles.json", [] { return leer_generico("paneles.json"); },
          [](const CambioDocumento& c) {
            return por_registro<hw::Paneles>(
                "paneles.json",
                [](const auto& f) {
                  return hw::modificar_paneles([&](hw::Paneles& p) {
                    f(p);
                    return true;
                  });
                },
                documento_de_paneles, paneles_de, c);
          }};
}

Dueno fila_marcas() {
  return {"clasificados.json", [] { return leer_generico("clasificados.json"); },
          [](const CambioDocumento& c) {
            return por_registro<comunidad::Marcas>(
                "clasificados.json", [](const auto& f) { return comunidad::modificar_marcas(f); },
                documento_de_marcas, marcas_de, c);
          }};
}

Dueno fila_contribuir() {
  return {"contribuir.json", [] { return leer_generico("contribuir.json"); },
          [](const CambioDocumento& c) {
            return por_registro<contribuir::Ajustes>(
                "contribuir.json", [](const auto& f) { return contribuir::modificar_ajustes_contribuir(f); },
                [](const contribuir::Ajustes& a) { return json::Valor(a); }, contribuir_de, c);
          }};
}

// The bench files: their module reads and writes them under bloqueo_bench, in its own exact form. A local
// history file it cannot read is left as it is and its merge skipped (SiIlegible::dejar): merging the
// other machine's copy over nothing would replace this machine's runs.
template <class T>
Dueno fila_bench(std::string_view archivo, bool historial, Resultado<T> (*de_texto)(std::string_view),
                 Resultado<void> (*modificar)(const std::function<void(T&)>&)) {
  return {archivo, [archivo, historial] { return leer_generico(archivo, historial, bench::bloqueo_bench); },
          [archivo, de_texto, modificar](const CambioDocumento& c) {
            return por_registro<T>(
                archivo, [modificar](const auto& f) { return modificar(f); },
                [](const T& registro) { return json::Valor(registro); },
                [de_texto](const json::Valor& d) { return de_texto(json::compacto(d)); }, c);
          }};
}

Resultado<void> modificar_historial_lab(const std::function<void(std::vector<bench::Lab>&)>& f) {
  return bench::modificar_historial_lab(bench::SiIlegible::dejar, f);
}

Resultado<void> modificar_resultados_bench(const std::function<void(std::vector<bench::comunidad::Resultado>&)>& f) {
  return bench::comunidad::modificar_resultados_bench(bench::SiIlegible::dejar, f);
}

// The overlays' files: under their modules' locks, which their commands take too; the overlay threads see
// the new content at their next timed read (no re-read flag is set).
Dueno fila_hud() {
  return {"hud.json", [] { return leer_generico("hud.json"); },
          [](const CambioDocumento& c) {
            return por_registro<hud::Ajustes>(
                "hud.json", [](const auto& f) { return hud::modificar_hud(f); },
                [](const hud::Ajustes& a) { return json::Valor(a); }, hud_de, c);
          }};
}

Dueno fila_mirilla() {
  return {"mirilla.json", [] { return leer_generico("mirilla.json"); },
          [](const CambioDocumento& c) {
            return por_registro<mirilla::AjustesMirilla>(
                "mirilla.json", [](const auto& f) { return mirilla::modificar_mirilla(f); },
                [](const mirilla::AjustesMirilla& a) { return json::Valor(a); }, mirilla_de, c);
          }};
}

// The recorder's settings: through their module, under the lock its save takes too.
Dueno fila_replay() {
  return {"vividirov.json", [] { return leer_generico("vividirov.json"); },
          [](const CambioDocumento& c) {
            return por_registro<replay::AjustesReplay>(
                "vividirov.json", [](const auto& f) { return replay::modificar_ajustes_replay(f); },
                [](const replay::AjustesReplay& a) { return json::Valor(a); }, replay_de, c);
          }};
}

// The consent switches have no lock or cache of their own: the row's lock orders its writes, and the
// module writes the switches in its own form.
Dueno fila_metricas() {
  auto cerrojo = std::make_shared<std::mutex>();
  return {"metricas.json",
          []() -> Leido {
            const auto ruta = archivos::ruta_datos("metricas.json");
            return ruta ? leer_ruta(*ruta, apartar_metricas) : Leido{};
          },
          [cerrojo](const CambioDocumento& c) -> Resultado<Modificado> {
            std::lock_guard l(*cerrojo);
            auto ruta = ruta_para_guardar("metricas.json");
            if (!ruta)
              return std::unexpected(ruta.error());
            auto actual = leer_ruta(*ruta, apartar_metricas);
            std::optional<json::Valor> nuevo;
            try {
              nuevo = c(actual.hallado == Hallado::documento ? std::optional(std::move(actual.documento))
                                                              : std::nullopt);
            } catch (const std::exception& e) {
              return fallo(e.what());
            }
            if (!nuevo)
              return Modificado{};
            auto m = contribuir::leer_metricas(json::compacto(*nuevo));
            if (!m)
              return Modificado{m.error()};
            if (auto g = contribuir::guardar_metricas(*m); !g)
              return std::unexpected(g.error());
            return Modificado{};
          }};
}

// Play time: the shared state when the setup step registered it (it is what every session writes to), the
// file otherwise.
Dueno fila_horas() {
  Generico archivo{"horas.json", std::make_shared<std::mutex>(), horas_validas, true};
  return {"horas.json",
          []() -> Leido {
            auto* h = comandos::estado_registrado<horas::Horas>();
            if (!h)
              return leer_generico("horas.json", true);
            auto g = h->bloquear();
            if (!g)
              return {Hallado::ilegible, {}};
            return {Hallado::documento, horas::a_json((*g)->juegos)};
          },
          [archivo](const CambioDocumento& c) -> Resultado<Modificado> {
            auto* h = comandos::estado_registrado<horas::Horas>();
            if (!h)
              return modificar_generico(archivo, c);
            auto g = h->bloquear();
            if (!g)
              return std::unexpected(g.error());
            std::optional<json::Valor> nuevo;
            // Nothing thrown may leave the guard: it would poison the state for every later session.
            try {
              nuevo = c(horas::a_json((*g)->juegos));
            } catch (const std::exception& e) {
              return fallo(e.what());
            }
            if (!nuevo)
              return Modificado{};
            auto mapa = horas::horas_de_texto(json::compacto(*nuevo));
            if (!mapa)
              return Modificado{mapa.error()};
            horas::DatosHoras datos{(*g)->archivo, std::move(*mapa)};
            if (!horas::guardar_horas(datos))
              return fallo(texto_no_guardado());
            (*g)->juegos = std::move(datos.juegos);
            return Modificado{};
          }};
}

// Characters: the process-wide character state, under its lock and refreshed from the file first, so the
// detection thread and the commands never write an older copy back over the merged one.
Dueno fila_personajes() {
  return {"personajes.json",
          []() -> Leido {
            if (const auto ruta = archivos::ruta_datos("personajes.json"); ruta && otra_cosa_en_su_sitio(*ruta))
              return {Hallado::ilegible, {}};
            auto g = personajes::bloqueo_personajes();
            personajes::refrescar_personajes(*g);
            // No file and nothing recorded yet: absent, as every other row says of a missing file (an empty
            // document would be uploaded as if this computer had characters to share).
            if (!g->fecha && g->listas.empty())
              return {Hallado::falta, {}};
            return {Hallado::documento, personajes::a_json(g->listas)};
          },
          [](const CambioDocumento& c) -> Resultado<Modificado> {
            // Checked before the state loads the file: its read would move a folder aside as damage.
            auto ruta = ruta_para_guardar("personajes.json");
            if (!ruta)
              return std::unexpected(ruta.error());
            auto g = personajes::bloqueo_personajes();
            personajes::refrescar_personajes(*g);
            std::optional<json::Valor> nuevo;
            try {
              nuevo = c(personajes::a_json(g->listas));
            } catch (const std::exception& e) {
              return fallo(e.what());
            }
            if (!nuevo)
              return Modificado{};
            auto listas = personajes::personajes_de_texto(json::compacto(*nuevo));
            if (!listas)
              return Modificado{listas.error()};
            auto antes = std::move(g->listas);
            g->listas = std::move(*listas);
            if (!personajes::guardar_personajes(*g)) {
              // What the file holds now is not known: the next user reads it again.
              g->listas = std::move(antes);
              g->fecha = personajes::Fecha{-1, -1};
              return fallo(texto_no_guardado());
            }
            return Modificado{};
          }};
}

}  // namespace

Leido leer_archivo_de_datos(std::string_view archivo) {
  return leer_generico(archivo);
}

std::span<const Dueno> duenos_ajustes() {
  static const std::array<Dueno, 13> tabla = {
      fila_general(),
      fila_copias(),
      fila_generica({"chat.json"}),
      fila_metricas(),
      fila_hud(),
      fila_mirilla(),
      fila_replay(),
      fila_paneles(),
      fila_sueltos(),
      fila_marcas(),
      fila_bench<bench::AjustesBench>("bench_ajustes.json", false, bench::ajustes_bench_de_texto,
                                      bench::modificar_ajustes_bench),
      fila_generica({"aimqor_ajustes.json"}),
      fila_contribuir(),
  };
  return tabla;
}

std::span<const Dueno> duenos_historial() {
  static const std::array<Dueno, 5> tabla = {
      fila_horas(),
      fila_personajes(),
      fila_generica({.archivo = "aimqor.json", .historial = true}),
      fila_bench<std::vector<bench::comunidad::Resultado>>("bench.json", true, bench::comunidad::resultados_bench_de_texto,
                                                            modificar_resultados_bench),
      fila_bench<std::vector<bench::Lab>>("benchlab.json", true, bench::historial_lab_de_texto, modificar_historial_lab),
  };
  return tabla;
}

const Dueno* dueno_de(std::string_view archivo) {
  for (const auto tabla : {duenos_ajustes(), duenos_historial()})
    for (const auto& d : tabla)
      if (d.archivo == archivo)
        return &d;
  return nullptr;
}

}  // namespace zidivur::app
