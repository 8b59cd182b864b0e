#include "catalogo/descubiertos.h"

#include <algorithm>
#include <exception>

#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "tiendas/ejecutable.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::catalogo {
namespace fs = std::filesystem;
namespace {

// The record nests three levels; keys we do not know may hold more, but nothing legitimate holds this much.
constexpr std::size_t profundidad_maxima = 64;

bool igual_ascii(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto bajar = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return bajar(x) == bajar(y);
  });
}

template <class T>
void exigido(const json::Valor& j, const char* clave, T& destino) {
  if (!j.contains(clave))
    throw json::ErrorRegistro(std::string("missing field `") + clave + "`");
  json::leer_campo(j, clave, destino);
}

Descubierto descubierto_de(const json::Valor& j) {
  json::exigir_objeto(j);
  Descubierto d;
  exigido(j, "exe", d.exe);
  exigido(j, "nombre", d.nombre);
  exigido(j, "tienda", d.tienda);
  exigido(j, "carpeta", d.carpeta);
  exigido(j, "seguro", d.seguro);
  exigido(j, "fuente", d.fuente);
  return d;
}

json::Valor a_json(const Descubiertos& d) {
  json::Valor j = json::Valor::object();
  j["pendientes"] = json::Valor::array();
  for (const auto& p : d.pendientes)
    j["pendientes"].push_back(serializar_descubierto(p));
  j["descartados"] = d.descartados;
  return j;
}

// The slot outlives static destruction: threads that are never joined may still hold it at exit.
struct Ranura {
  std::mutex m;
  std::optional<Descubiertos> lista;
};
Ranura& ranura() {
  static auto* r = new Ranura();
  return *r;
}

}  // namespace

Resultado<Descubiertos> parsear_descubiertos(std::string_view texto) {
  if (texto.size() > tamano_maximo_descubiertos)
    return fallo("más de " + std::to_string(tamano_maximo_descubiertos) + " bytes");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("anidamiento de más de " + std::to_string(profundidad_maxima) + " niveles");
  auto valor = json::parsear_estricto(texto);
  if (!valor)
    return std::unexpected(valor.error());
  try {
    json::exigir_objeto(*valor);
    Descubiertos d;
    if (const auto it = valor->find("pendientes"); it != valor->end()) {
      if (!it->is_array())
        throw json::ErrorRegistro("pendientes: se esperaba una lista");
      for (const auto& e : *it) {
        try {
          d.pendientes.push_back(descubierto_de(e));
        } catch (const std::exception& ex) {
          throw json::ErrorRegistro(std::string("pendientes: ") + ex.what());
        }
      }
    }
    json::leer_campo(*valor, "descartados", d.descartados);
    return d;
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
}

std::optional<std::string> guardar_descubiertos(const Descubiertos& d) {
  try {
    return json::bonito(a_json(d));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

json::Valor serializar_descubierto(const Descubierto& d) {
  return json::Valor(d);
}

std::optional<fs::path> ruta_descubiertos() {
  return archivos::ruta_datos("descubiertos.json");
}

Descubiertos leer_descubiertos(const fs::path& ruta) {
  // Known to be too large before it is read into memory.
  std::error_code ec;
  if (const auto tam = fs::file_size(ruta, ec); !ec && tam > tamano_maximo_descubiertos) {
    archivos::apartar_danado(ruta, "más de " + std::to_string(tamano_maximo_descubiertos) + " bytes");
    return {};
  }
  auto r = archivos::leer_con_regla<Descubiertos>(ruta, parsear_descubiertos, Descubiertos{});
  return r ? std::move(*r) : Descubiertos{};
}

void AccesoDescubiertos::guardar() const {
  const auto ruta = ruta_descubiertos();
  if (!ruta)
    return;
  if (const auto texto = guardar_descubiertos(*lista_))
    (void)archivos::escribir_atomico(*ruta, *texto);
}

AccesoDescubiertos bloqueo_descubiertos() {
  auto& r = ranura();
  std::unique_lock candado(r.m);
  if (!r.lista) {
    const auto ruta = ruta_descubiertos();
    r.lista = ruta ? leer_descubiertos(*ruta) : Descubiertos{};
  }
  return AccesoDescubiertos(std::move(candado), &*r.lista);
}

void olvidar_descubiertos() {
  auto& r = ranura();
  std::lock_guard candado(r.m);
  r.lista.reset();
}

Resultado<void> anadir_descubierto(tiendas::Biblioteca& biblioteca, const std::string& exe, std::string_view nombre,
                                   std::string_view tienda) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(exe), ec))
    return fallo(std::string(tr("Ya no está el .exe del juego")));
  const std::string limpio(texto::recortar(nombre));
  const auto id = tiendas::id_sin_launcher(exe);
  // Read, change and write in one hold of the file's lock: a scan or the loose-game commands writing the
  // file meanwhile would otherwise lose this game, or this write would lose theirs. A failed write is not
  // reported: the game then simply does not join the library below.
  (void)tiendas::sueltos_modificar([&](tiendas::SinLauncher& s) {
    const auto it = std::find_if(s.juegos.begin(), s.juegos.end(),
                                 [&](const tiendas::Manual& m) { return igual_ascii(m.exe, exe); });
    if (it != s.juegos.end()) {
      it->nombre = limpio;
      it->tienda = std::string(tienda);
    } else {
      s.juegos.push_back(tiendas::Manual{id, limpio, exe, std::string(tienda)});
    }
  });
  // The library takes the game as the search for loose games makes it, so it looks as after the next scan.
  const auto juegos = tiendas::detectar_juegos_sueltos(tiendas::exe_principal);
  const auto it = std::find_if(juegos.begin(), juegos.end(), [&](const tiendas::Juego& j) { return j.id == id; });
  if (it != juegos.end())
    (void)biblioteca.con([&](auto& mapa) { mapa.insert_or_assign(id, *it); });  // poisoned: left out
  return {};
}

Resultado<void> aplicar_respuesta_descubierto(tiendas::Biblioteca& biblioteca, std::string exe, bool es_juego,
                                              std::string nombre, std::string tienda) {
  {
    auto lista = bloqueo_descubiertos();
    std::erase_if(lista->pendientes, [&](const Descubierto& d) { return igual_ascii(d.exe, exe); });
    if (!es_juego) {
      const auto bajo = texto::minusculas(exe);
      // Stored in lower case: an entry equal to the lowered path is the same answer even where the case
      // differs beyond ASCII.
      if (std::none_of(lista->descartados.begin(), lista->descartados.end(),
                       [&](const std::string& e) { return igual_ascii(e, exe) || e == bajo; }))
        lista->descartados.push_back(bajo);
    }
    lista.guardar();
  }
  // After the list's lock is released: the addition takes the library's and the loose games' locks.
  if (es_juego)
    return anadir_descubierto(biblioteca, exe, nombre, tienda);
  return {};
}

json::Valor descubiertos_pendientes() {
  std::vector<Descubierto> copia;
  {
    auto lista = bloqueo_descubiertos();
    copia = lista->pendientes;
  }
  json::Valor r = json::Valor::array();
  for (const auto& d : copia)
    r.push_back(serializar_descubierto(d));
  return r;
}

}  // namespace zidivur::catalogo
