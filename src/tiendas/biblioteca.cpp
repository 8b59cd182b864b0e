#include "tiendas/biblioteca.h"

#include <algorithm>

#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::tiendas {

void ordenar_por_nombre(std::vector<Juego>& juegos) {
  std::vector<std::pair<std::string, std::size_t>> claves;
  claves.reserve(juegos.size());
  for (std::size_t i = 0; i < juegos.size(); ++i)
    claves.emplace_back(texto::minusculas(juegos[i].nombre), i);
  std::stable_sort(claves.begin(), claves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Juego> ordenados;
  ordenados.reserve(juegos.size());
  for (const auto& [_, i] : claves)
    ordenados.push_back(std::move(juegos[i]));
  juegos = std::move(ordenados);
}

void guardar_biblioteca(const std::filesystem::path& datos, const std::vector<Juego>& juegos) {
  json::Valor lista = json::Valor::array();
  for (const auto& j : juegos) {
    auto lanzador = lanzador_a_json(j.lanzador);
    if (!lanzador)
      return;  // the old file stays
    json::Valor entrada = json::Valor::object();
    entrada["juego"] = a_json(j);
    entrada["lanzador"] = std::move(*lanzador);
    lista.push_back(std::move(entrada));
  }
  archivos::escribir_atomico(datos / "biblioteca.json", json::compacto(lista));
}

std::optional<std::vector<Juego>> leer_biblioteca(const std::filesystem::path& datos) {
  const auto ruta = datos / "biblioteca.json";
  // One read: the caller may hold the library's lock, and no retry sleeps under it.
  auto l = archivos::leer_texto_con_reintentos(ruta, archivos::Reintentos::no);
  if (l.estado == archivos::Estado::falta)
    return std::nullopt;
  // A file that exists but is not a whole library is moved aside, not left for the next scan to
  // overwrite: it may be the only copy of games that no store lists any more.
  auto danado = [&](std::string_view motivo) -> std::optional<std::vector<Juego>> {
    archivos::apartar_danado(ruta, motivo);
    return std::nullopt;
  };
  if (l.estado != archivos::Estado::leido)
    return danado(l.motivo);
  auto v = json::parsear_estricto(l.texto);
  if (!v)
    return danado(v.error());
  if (!v->is_array())
    return danado("se esperaba una lista");
  std::vector<Juego> juegos;
  juegos.reserve(v->size());
  for (const auto& e : *v) {
    if (!e.is_object() || !e.contains("juego") || !e.contains("lanzador"))
      return danado("entrada sin juego o lanzador");
    auto j = juego_de_json(e["juego"]);
    auto l2 = lanzador_de_json(e["lanzador"]);
    if (!j)
      return danado(j.error());
    if (!l2)
      return danado(l2.error());
    j->lanzador = std::move(*l2);
    juegos.push_back(std::move(*j));
  }
  ordenar_por_nombre(juegos);
  return juegos;
}

json::Valor listar_juegos_guardados(Biblioteca& b) {
  auto g = b.bloquear();
  if (!g)
    return nullptr;
  auto& mapa = **g;
  std::vector<Juego> juegos;
  if (!mapa.empty()) {
    for (const auto& [_, j] : mapa)
      juegos.push_back(j);
    ordenar_por_nombre(juegos);
  } else {
    const auto datos = archivos::carpeta_datos();
    if (!datos)
      return nullptr;
    auto leidos = leer_biblioteca(*datos);
    if (!leidos)
      return nullptr;
    for (const auto& j : *leidos)
      mapa.insert_or_assign(j.id, j);
    juegos = std::move(*leidos);
  }
  json::Valor r = json::Valor::array();
  for (const auto& j : juegos)
    r.push_back(a_json(j));
  return r;
}

std::vector<json::Valor> juegos_a_json(const std::vector<Juego>& juegos) {
  std::vector<json::Valor> r;
  r.reserve(juegos.size());
  for (const auto& j : juegos)
    r.push_back(a_json(j));
  return r;
}

Resultado<std::vector<json::Valor>> copiar_juegos_json(Biblioteca& b) {
  return b.con([](auto& mapa) {
    std::vector<json::Valor> lista;
    lista.reserve(mapa.size());
    for (const auto& [_, j] : mapa)
      lista.push_back(a_json(j));
    return lista;
  });
}

Resultado<Juego> buscar_juego(Biblioteca& b, std::string_view id) {
  auto copia = b.con([&](auto& mapa) -> std::optional<Juego> {
    const auto it = mapa.find(std::string(id));
    if (it == mapa.end())
      return std::nullopt;
    return it->second;
  });
  if (!copia)
    return std::unexpected(copia.error());
  if (!*copia)
    return fallo(texto::rellenar_plantilla(tr("No se encuentra el juego {id}"), {{"id", std::string(id)}}));
  return std::move(**copia);
}

}  // namespace zidivur::tiendas
