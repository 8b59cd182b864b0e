#include "tiendas/biblioteca.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "comunidad/marcas.h"
#include "nucleo/ajenos.h"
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

namespace {

// The file as this process last wrote (or found) it, and the list it holds: a refresh that finds the same
// library while the file is still that very file costs one comparison, not a serialisation.
struct Guardado {
  std::mutex m;
  std::filesystem::path ruta;
  std::vector<Juego> juegos;
  struct stat st{};
  bool valido = false;
};

Guardado& ultimo_guardado() {
  static Guardado g;
  return g;
}

bool mismo_archivo(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void recordar(const std::filesystem::path& ruta, const std::vector<Juego>& juegos) {
  struct stat st{};
  auto& g = ultimo_guardado();
  std::lock_guard l(g.m);
  g.valido = ::stat(ruta.c_str(), &st) == 0;
  g.ruta = ruta;
  g.st = st;
  g.juegos = juegos;
}

}  // namespace

namespace {

// `s` as a JSON string, byte for byte as json::compacto writes it: text that is not valid UTF-8 goes through
// json::compacto itself, which replaces what cannot be read.
void anadir_texto(std::string& salida, std::string_view s) {
  if (!texto::utf8_valido(s)) {
    salida += json::compacto(json::Valor(std::string(s)));
    return;
  }
  salida += '"';
  std::size_t desde = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\')
      continue;
    salida.append(s, desde, i - desde);
    desde = i + 1;
    switch (c) {
      case '"': salida += "\\\""; break;
      case '\\': salida += "\\\\"; break;
      case '\b': salida += "\\b"; break;
      case '\f': salida += "\\f"; break;
      case '\n': salida += "\\n"; break;
      case '\r': salida += "\\r"; break;
      case '\t': salida += "\\t"; break;
      default: {
        constexpr char hex[] = "0123456789abcdef";
        salida += "\\u00";
        salida += hex[c >> 4];
        salida += hex[c & 0xF];
      }
    }
  }
  salida.append(s, desde, s.size() - desde);
  salida += '"';
}

void anadir_miembro(std::string& salida, std::string_view clave) {
  salida += '"';
  salida += clave;
  salida += "\":";
}

void anadir_opcional(std::string& salida, std::string_view clave, const std::optional<std::string>& v) {
  anadir_miembro(salida, clave);
  if (v)
    anadir_texto(salida, *v);
  else
    salida += "null";
}

void anadir_opcional(std::string& salida, std::string_view clave, const std::optional<std::uint64_t>& v) {
  anadir_miembro(salida, clave);
  if (v)
    salida += std::to_string(*v);
  else
    salida += "null";
}

}  // namespace

std::optional<std::string> texto_biblioteca(const std::vector<Juego>& juegos) {
  // Written straight into one text: building a JSON value per game and printing it was most of a first
  // listing's saving.
  std::string r = "[";
  r.reserve(juegos.size() * 512);
  for (const auto& j : juegos) {
    if (r.size() > 1)
      r += ',';
    r += "{\"juego\":{";
    anadir_miembro(r, "id");
    anadir_texto(r, j.id);
    r += ',';
    anadir_miembro(r, "tienda");
    anadir_texto(r, nombre_tienda(j.tienda));
    r += ',';
    anadir_miembro(r, "id_tienda");
    anadir_texto(r, j.id_tienda);
    r += ',';
    anadir_miembro(r, "nombre");
    anadir_texto(r, j.nombre);
    r += ',';
    anadir_opcional(r, "carpeta", j.carpeta);
    r += ',';
    anadir_opcional(r, "tamano", j.tamano);
    r += ',';
    anadir_opcional(r, "ultima_vez", j.ultima_vez);
    r += ',';
    anadir_opcional(r, "minutos_tienda", j.minutos_tienda);
    r += ',';
    anadir_opcional(r, "portada", j.portada);
    r += ',';
    anadir_opcional(r, "fondo", j.fondo);
    r += ',';
    anadir_miembro(r, "instalado");
    r += j.instalado ? "true" : "false";
    if (j.paquete) {
      r += ',';
      anadir_opcional(r, "paquete", j.paquete);
    }
    if (j.cliente_gog) {
      r += ',';
      anadir_opcional(r, "cliente_gog", j.cliente_gog);
    }
    r += "},\"lanzador\":{";
    if (const auto* e = std::get_if<Enlace>(&j.lanzador)) {
      anadir_miembro(r, "Enlace");
      anadir_texto(r, e->uri);
    } else {
      const auto& x = std::get<Ejecutable>(j.lanzador);
      // As lanzador_a_json: a path that is not UTF-8 cannot be written back as it is.
      if (!texto::utf8_valido(x.ruta) || !texto::utf8_valido(x.carpeta))
        return std::nullopt;
      r += "\"Ejecutable\":{";
      anadir_miembro(r, "ruta");
      anadir_texto(r, x.ruta);
      r += ',';
      anadir_miembro(r, "carpeta");
      anadir_texto(r, x.carpeta);
      r += ",\"argumentos\":[";
      for (std::size_t i = 0; i < x.argumentos.size(); ++i) {
        if (i > 0)
          r += ',';
        anadir_texto(r, x.argumentos[i]);
      }
      r += "]}";
    }
    r += "}}";
  }
  r += ']';
  return r;
}

void guardar_biblioteca(const std::filesystem::path& datos, const std::vector<Juego>& juegos) {
  const auto ruta = datos / "biblioteca.json";
  {
    auto& g = ultimo_guardado();
    std::lock_guard l(g.m);
    struct stat st{};
    if (g.valido && g.ruta == ruta && ::stat(ruta.c_str(), &st) == 0 && mismo_archivo(st, g.st) && g.juegos == juegos)
      return;
  }
  const auto escrito = texto_biblioteca(juegos);
  if (!escrito)
    return;  // the old file stays
  const auto& texto = *escrito;
  // A refresh that found the same library leaves the file as it is: the same bytes are not worth a write
  // and a flush to disk on every focus of the window.
  if (const auto actual = ajenos::leer_bytes(ruta, texto.size()); actual && *actual == texto) {
    recordar(ruta, juegos);
    return;
  }
  if (archivos::escribir_atomico(ruta, texto))
    recordar(ruta, juegos);
}

std::optional<std::vector<Juego>> leer_biblioteca(const std::filesystem::path& datos) {
  const auto ruta = datos / "biblioteca.json";
  auto l = archivos::leer_texto_con_reintentos(ruta);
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

namespace {

// The map's games sorted by name, or nothing while it is empty.
std::optional<std::vector<Juego>> juegos_del_mapa(const std::unordered_map<std::string, Juego>& mapa) {
  if (mapa.empty())
    return std::nullopt;
  std::vector<Juego> juegos;
  juegos.reserve(mapa.size());
  for (const auto& [_, j] : mapa)
    juegos.push_back(j);
  ordenar_por_nombre(juegos);
  return juegos;
}

json::Valor a_lista_json(const std::vector<Juego>& juegos) {
  json::Valor r = json::Valor::array();
  for (const auto& j : juegos)
    r.push_back(a_json(j));
  return r;
}

}  // namespace

json::Valor listar_juegos_guardados(Biblioteca& b) {
  const auto juegos = juegos_guardados(b);
  return juegos ? a_lista_json(*juegos) : json::Valor();
}

std::optional<std::vector<Juego>> juegos_guardados(Biblioteca& b) {
  {
    auto g = b.bloquear();
    if (!g)
      return std::nullopt;
    if (auto juegos = juegos_del_mapa(**g))
      return juegos;
  }
  // The file is read without the lock: a read that waits and retries must not hold up every command that
  // looks a game up meanwhile.
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return std::nullopt;
  auto leidos = leer_biblioteca(*datos);
  // The file is as the last scan left it: a game taken out of the library since then stays out, here and in
  // the map that commands look games up in, as it does in every later scan.
  if (leidos) {
    const auto marcados = comunidad::ids_marcados();
    std::erase_if(*leidos, [&](const Juego& j) { return marcados.contains(j.id); });
  }
  auto g = b.bloquear();
  if (!g)
    return std::nullopt;
  auto& mapa = **g;
  // A listing that finished meanwhile is newer than the file.
  if (auto juegos = juegos_del_mapa(mapa))
    return juegos;
  if (!leidos)
    return std::nullopt;
  for (auto& j : *leidos) {
    j.de_archivo = true;
    mapa.insert_or_assign(j.id, j);
  }
  return leidos;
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
