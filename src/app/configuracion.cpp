#include "app/configuracion.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "app/autoarranque.h"
#include "app/general.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "contribuir/ajustes.h"
#include "horas/horas.h"
#include "horas/jugado.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "personajes/personajes.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;

constexpr std::array<std::string_view, 4> hud_paneles_sueltos = {"hud.json", "paneles.json", "sin_launcher.json",
                                                                "vividirov.json"};
// The members of the copy settings that name this machine's folders and choices.
constexpr std::array<std::string_view, 4> copias_del_sistema = {"carpeta", "manuales", "sin_copiar", "exclusiones"};

bool es_del_sistema(std::string_view archivo) {
  return std::find(hud_paneles_sueltos.begin(), hud_paneles_sueltos.end(), archivo) != hud_paneles_sueltos.end();
}

bool igual_ascii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto bajar = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return bajar(x) == bajar(y);
  });
}

bool existe(const std::string& ruta) {
  std::error_code ec;
  return !ruta.empty() && fs::exists(fs::path(ruta), ec);
}

// `local` with every member of `entrante` set into it: a member already there keeps its place, new ones go
// at the end, members only in `local` stay. Anything but two objects: `entrante` whole.
json::Valor fusionar(const std::optional<json::Valor>& local, json::Valor entrante) {
  if (!local || !local->is_object() || !entrante.is_object())
    return entrante;
  json::Valor r = *local;
  for (auto& [clave, valor] : entrante.items())
    r[clave] = std::move(valor);
  return r;
}

const json::Valor* miembro(const std::optional<json::Valor>& v, std::string_view clave) {
  if (!v || !v->is_object())
    return nullptr;
  const auto it = v->find(clave);
  return it == v->end() ? nullptr : &*it;
}

// Two lists of texts joined: this machine's first, then each incoming one that is not there yet (ASCII
// case ignored, as the module compares them), when `admitir` takes it.
template <class Admitir>
json::Valor unir_textos(const json::Valor* local, const json::Valor& entrante, Admitir&& admitir) {
  json::Valor r = local && local->is_array() ? *local : json::Valor::array();
  for (const auto& e : entrante) {
    if (!e.is_string() || !admitir(e.get_ref<const std::string&>()))
      continue;
    const auto& t = e.get_ref<const std::string&>();
    const bool esta = std::any_of(r.begin(), r.end(),
                                  [&](const json::Valor& x) { return x.is_string() && igual_ascii(x.get_ref<const std::string&>(), t); });
    if (!esta)
      r.push_back(e);
  }
  return r;
}

// Games and folders of another machine join this one's: a game added only here stays. Incoming games keep
// only those whose program exists here and that the module can read; a game already here by its program
// (ASCII case ignored) keeps this machine's entry.
void unir_sin_launcher(const std::optional<json::Valor>& local, json::Valor& entrante) {
  if (auto it = entrante.find("juegos"); it != entrante.end() && it->is_array()) {
    const json::Valor* propios = miembro(local, "juegos");
    json::Valor juegos = propios && propios->is_array() ? *propios : json::Valor::array();
    for (const auto& juego : *it) {
      if (!juego.is_object())
        continue;
      const auto exe = juego.find("exe");
      if (exe == juego.end() || !exe->is_string() || !existe(exe->get<std::string>()))
        continue;
      try {
        tiendas::Manual m;
        from_json(juego, m);
      } catch (const std::exception&) {
        continue;
      }
      const auto& ruta = exe->get_ref<const std::string&>();
      const bool esta = std::any_of(juegos.begin(), juegos.end(), [&](const json::Valor& x) {
        const auto e = x.is_object() ? x.find("exe") : x.end();
        return x.is_object() && e != x.end() && e->is_string() && igual_ascii(e->get_ref<const std::string&>(), ruta);
      });
      if (!esta)
        juegos.push_back(juego);
    }
    *it = std::move(juegos);
  }
  if (auto it = entrante.find("carpetas"); it != entrante.end() && it->is_array())
    *it = unir_textos(miembro(local, "carpetas"), *it, existe);
  if (auto it = entrante.find("quitadas"); it != entrante.end() && it->is_array())
    *it = unir_textos(miembro(local, "quitadas"), *it, [](const std::string&) { return true; });
}

// A folder of another machine is taken when it, or the folder that would hold it, exists here; otherwise
// this machine's folder stays. Null stays for a module that reads it (the recorder); the copy settings
// need a path, so there null leaves this machine's folder too.
void ajustar_carpeta(json::Valor& entrante, bool admite_nulo) {
  const auto it = entrante.find("carpeta");
  if (it == entrante.end())
    return;
  if (it->is_null() && admite_nulo)
    return;
  if (it->is_string()) {
    const fs::path p(it->get<std::string>());
    std::error_code ec;
    if (p.is_absolute() && (fs::exists(p, ec) || fs::is_directory(p.parent_path(), ec)))
      return;
  }
  entrante.erase("carpeta");
}

void ajustar_marcas(const std::optional<json::Valor>& local, json::Valor& entrante) {
  const json::Valor* propias = miembro(local, "marcas");
  const auto it = entrante.find("marcas");
  if (!propias || !propias->is_object() || it == entrante.end() || !it->is_object())
    return;
  json::Valor unidas = *propias;
  for (auto& [id, marca] : it->items())
    unidas[id] = std::move(marca);
  *it = std::move(unidas);
}

// What one incoming settings file becomes when merged into this machine's.
std::optional<json::Valor> resultado_de(std::string_view archivo, const std::optional<json::Valor>& local,
                                        json::Valor entrante) {
  const bool es_general = archivo == "general.json";
  // The welcome is over on a machine that took another's settings. A general file that is no object
  // cannot say so: it brings nothing, and this machine's switches stay.
  if (es_general && !entrante.is_object())
    entrante = json::Valor::object();
  if (entrante.is_object()) {
    if (archivo == "sin_launcher.json")
      unir_sin_launcher(local, entrante);
    else if (archivo == "rozovaz.json")
      ajustar_carpeta(entrante, false);
    else if (archivo == "vividirov.json")
      ajustar_carpeta(entrante, true);
    else if (archivo == "clasificados.json")
      ajustar_marcas(local, entrante);
  }
  json::Valor r = fusionar(local, std::move(entrante));
  if (es_general) {
    if (!r.is_object())
      r = json::Valor::object();
    r["bienvenida"] = true;
  }
  if (local && json::iguales(r, *local))
    return std::nullopt;
  return r;
}

std::string archivos_no_guardados(const std::vector<std::string>& nombres) {
  std::string lista;
  for (const auto& n : nombres)
    lista += (lista.empty() ? "" : ", ") + n;
  return texto::rellenar_plantilla(tr("No se pudieron guardar estos archivos: {archivos}"), {{"archivos", lista}});
}

// The contributions switch the bundle carries: "activado" of its "contribuir.json", when a boolean.
std::optional<bool> activado_de(const json::Valor& paquete) {
  const auto a = paquete.find("archivos");
  if (a == paquete.end() || !a->is_object())
    return std::nullopt;
  const auto c = a->find("contribuir.json");
  if (c == a->end() || !c->is_object())
    return std::nullopt;
  const auto v = c->find("activado");
  if (v == c->end() || !v->is_boolean())
    return std::nullopt;
  return v->get<bool>();
}

// A settings file moved aside in this run, by the bundle's read or by its owner (the HUD thread reads its
// file at start, before any cycle): what stands there now, nothing or a file written afresh, is not what the
// user kept, and its absence is no removal. Its half stays out of the sync until the next start, so the base,
// with the other computers' values, stays.
bool apartado_en_esta_sesion(std::string_view archivo) {
  const auto ruta = archivos::ruta_datos(archivo);
  return ruta && archivos::apartado_en_esta_sesion(*ruta);
}

void anotar(std::vector<std::string>& lista, std::string_view nombre) {
  if (std::find(lista.begin(), lista.end(), nombre) == lista.end())
    lista.emplace_back(nombre);
}

}  // namespace

void to_json(json::Valor& j, const ConfiguracionAplicada& c) {
  j = json::Valor::object();
  j["interfaz"] = c.interfaz;
  j["equipo"] = c.equipo;
  j["fecha"] = c.fecha;
  if (!c.omitidos.empty())
    j["omitidos"] = c.omitidos;
}

std::optional<PaqueteReunido> configuracion_reunir() {
  if (!archivos::carpeta_datos())
    return std::nullopt;
  PaqueteReunido r;
  json::Valor archivos = json::Valor::object();
  for (const auto& d : duenos_ajustes()) {
    auto l = d.leer();
    if (l.hallado == Hallado::ilegible || apartado_en_esta_sesion(d.archivo))
      r.ilegibles.emplace_back(d.archivo);
    if (l.hallado != Hallado::documento)
      continue;
    if (d.archivo == "contribuir.json") {
      // Only the switch travels: the installation's id and the send bookkeeping belong to this machine.
      if (!l.documento.is_object())
        continue;
      json::Valor solo = json::Valor::object();
      if (const auto it = l.documento.find("activado"); it != l.documento.end())
        solo["activado"] = *it;
      l.documento = std::move(solo);
    }
    archivos[std::string(d.archivo)] = std::move(l.documento);
  }
  auto interfaz = leer_archivo_de_datos("interfaz.json");
  if (interfaz.hallado == Hallado::ilegible || apartado_en_esta_sesion("interfaz.json"))
    r.ilegibles.emplace_back("interfaz.json");
  r.paquete = json::Valor::object();
  r.paquete["archivos"] = std::move(archivos);
  r.paquete["con_windows"] = autoarranque::activo().value_or(false);
  r.paquete["interfaz"] = interfaz.hallado == Hallado::documento ? std::move(interfaz.documento) : json::Valor();
  return r;
}

std::pair<json::Valor, json::Valor> configuracion_partir(const json::Valor& paquete) {
  json::Valor comun = {{"archivos", json::Valor::object()}};
  json::Valor sistema = {{"archivos", json::Valor::object()}};
  if (!paquete.is_object())
    return {std::move(comun), std::move(sistema)};
  if (const auto a = paquete.find("archivos"); a != paquete.end() && a->is_object()) {
    for (const auto& [nombre, documento] : a->items()) {
      if (nombre == "rozovaz.json" && documento.is_object()) {
        json::Valor propio = json::Valor::object();
        json::Valor compartido = json::Valor::object();
        for (const auto& [clave, valor] : documento.items()) {
          const bool del_sistema =
              std::find(copias_del_sistema.begin(), copias_del_sistema.end(), clave) != copias_del_sistema.end();
          (del_sistema ? propio : compartido)[clave] = valor;
        }
        if (!propio.empty())
          sistema["archivos"][nombre] = std::move(propio);
        comun["archivos"][nombre] = std::move(compartido);
      } else {
        (es_del_sistema(nombre) ? sistema : comun)["archivos"][nombre] = documento;
      }
    }
  }
  if (const auto i = paquete.find("interfaz"); i != paquete.end() && !i->is_null())
    comun["interfaz"] = *i;
  if (const auto w = paquete.find("con_windows"); w != paquete.end() && w->is_boolean())
    sistema["con_windows"] = *w;
  return {std::move(comun), std::move(sistema)};
}

std::string configuracion_sistema(const json::Valor& paquete) {
  if (!paquete.is_object())
    return "linux";
  if (const auto s = paquete.find("sistema"); s != paquete.end() && s->is_string())
    return s->get<std::string>();
  if (const auto e = paquete.find("equipo"); e != paquete.end() && e->is_string() && !e->get_ref<const std::string&>().empty())
    return "windows";
  return "linux";
}

namespace {

template <class T>
std::optional<std::string> motivo_de(const Resultado<T>& r) {
  return r ? std::nullopt : std::optional(r.error());
}

// The incoming copy without the records its owner cannot read, each left out with one line: the merged
// document must read back as the owner's records, and one bad record would otherwise drop the whole file's
// merge.
json::Valor registros_legibles(std::string_view archivo, const json::Valor& entrante) {
  if (entrante.is_array() && (archivo == "bench.json" || archivo == "benchlab.json")) {
    json::Valor limpio = json::Valor::array();
    for (std::size_t i = 0; i < entrante.size(); ++i) {
      const auto& r = entrante[i];
      const auto motivo = archivo == "bench.json" ? motivo_de(bench::comunidad::resultado_bench_de_json(r))
                                                  : motivo_de(bench::lab_de_json(r));
      if (motivo) {
        std::cerr << "[datos] " << archivo << " entrante: se deja fuera el registro " << i << ": " << *motivo << '\n';
        continue;
      }
      limpio.push_back(r);
    }
    return limpio;
  }
  if (!entrante.is_object())
    return entrante;
  json::Valor limpio = json::Valor::object();
  for (const auto& [id, valor] : entrante.items()) {
    if (archivo == "horas.json") {
      json::Valor uno = json::Valor::object();
      uno[id] = valor;
      if (auto r = horas::horas_de_texto(json::compacto(uno)); !r) {
        std::cerr << "[datos] " << archivo << " entrante: se deja fuera " << r.error() << '\n';
        continue;
      }
      limpio[id] = valor;
    } else if (archivo == "personajes.json" && valor.is_array()) {
      json::Valor lista = json::Valor::array();
      for (const auto& p : valor) {
        if (auto r = personajes::personaje_de_json(p); !r) {
          std::cerr << "[datos] " << archivo << " entrante: se deja fuera un personaje de " << id << ": " << r.error()
                    << '\n';
          continue;
        }
        lista.push_back(p);
      }
      limpio[id] = std::move(lista);
    } else {
      limpio[id] = valor;
    }
  }
  return limpio;
}

}  // namespace

std::vector<std::string> fusionar_historial(const json::Valor& entrante) {
  std::vector<std::string> no_guardados;
  if (!entrante.is_object())
    return no_guardados;
  for (const auto& d : duenos_historial()) {
    const auto it = entrante.find(d.archivo);
    if (it == entrante.end() || it->is_null())
      continue;
    const json::Valor anadido = registros_legibles(d.archivo, *it);
    auto r = d.modificar([&](const std::optional<json::Valor>& actual) -> std::optional<json::Valor> {
      auto junto = horas::juntar_lo_jugado(d.archivo, actual ? *actual : json::Valor(), anadido);
      if (!junto || (actual && json::iguales(*junto, *actual)))
        return std::nullopt;
      return junto;
    });
    if (!r || r->rechazo) {
      std::cerr << "[configuracion] " << d.archivo << ": " << (r ? *r->rechazo : r.error()) << '\n';
      no_guardados.emplace_back(d.archivo);
    }
  }
  return no_guardados;
}

Resultado<ConfiguracionAplicada> configuracion_aplicar(const json::Valor& paquete) {
  if (!archivos::carpeta_datos_creada())
    return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
  std::vector<std::string> no_guardados;

  if (paquete.is_object())
    if (const auto h = paquete.find("historial"); h != paquete.end() && h->is_object())
      no_guardados = fusionar_historial(*h);

  const json::Valor* archivos = nullptr;
  if (paquete.is_object())
    if (const auto a = paquete.find("archivos"); a != paquete.end() && a->is_object())
      archivos = &*a;
  ConfiguracionAplicada aplicada;
  // A file its owner refuses is skipped, not failed: the same bundle would be refused on every try, and a
  // failure here would leave a choice that can never be finished.
  const auto guardar = [&](const Dueno& d, json::Valor entrante) {
    auto r = d.modificar([&](const std::optional<json::Valor>& local) {
      return resultado_de(d.archivo, local, entrante);
    });
    if (!r) {
      std::cerr << "[configuracion] " << d.archivo << ": " << r.error() << '\n';
      anotar(no_guardados, d.archivo);
      return false;
    }
    if (r->rechazo) {
      std::cerr << "[configuracion] " << d.archivo << " que llega no sirve aquí, se deja como está: " << *r->rechazo
                << '\n';
      anotar(aplicada.omitidos, d.archivo);
      return false;
    }
    return true;
  };
  bool con_general = false;
  if (archivos) {
    for (const auto& [nombre, documento] : archivos->items()) {
      const auto filas = duenos_ajustes();
      const auto d = std::find_if(filas.begin(), filas.end(), [&](const Dueno& x) { return x.archivo == nombre; });
      if (d == filas.end())
        continue;
      json::Valor entrante = documento;
      if (nombre == "contribuir.json") {
        if (!entrante.is_object())
          continue;
        json::Valor solo = json::Valor::object();
        if (const auto it = entrante.find("activado"); it != entrante.end())
          solo["activado"] = *it;
        entrante = std::move(solo);
      }
      const bool guardado = guardar(*d, std::move(entrante));
      con_general = con_general || (nombre == "general.json" && guardado);
    }
  }
  // Settings taken from another machine end the welcome here too, also when they carried no general file
  // or one this computer refused (unless the file cannot be stored at all).
  if (!con_general && std::find(no_guardados.begin(), no_guardados.end(), "general.json") == no_guardados.end())
    guardar(*dueno_de("general.json"), json::Valor::object());

  if (paquete.is_object()) {
    if (const auto activado = activado_de(paquete))
      if (auto r = contribuir::contribuir_activar(*activado); !r)
        anotar(no_guardados, "contribuir.json");

    if (const auto w = paquete.find("con_windows"); w != paquete.end() && w->is_boolean())
      if (auto r = general_cambiar(general_leer().bandeja, w->get<bool>()); !r)
        std::cerr << "[configuracion] iniciar con el sistema: " << r.error() << '\n';
  }

  if (paquete.is_object()) {
    if (const auto i = paquete.find("interfaz"); i != paquete.end() && !i->is_null()) {
      aplicada.interfaz = *i;
      if (auto r = configuracion_interfaz(*i); !r)
        anotar(no_guardados, "interfaz.json");
    }
    if (const auto e = paquete.find("equipo"); e != paquete.end() && e->is_string())
      aplicada.equipo = e->get<std::string>();
    if (const auto f = paquete.find("fecha");
        f != paquete.end() && f->is_number_integer() && (f->is_number_unsigned() || f->get<std::int64_t>() >= 0))
      aplicada.fecha = f->get<std::uint64_t>();
  }
  if (!no_guardados.empty())
    return fallo(archivos_no_guardados(no_guardados));
  return aplicada;
}

}  // namespace zidivur::app
