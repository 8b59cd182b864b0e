/*
 * Measures how much space game folders take and keeps the figures in a cache file. Everything
 * rests on medir_carpeta, which walks one tree and gives up when its stop flag is set. A library
 * run takes its folder list from medir_disco, shares it among up to four threads, merges the
 * results with the cached ones, writes the cache and builds the state again from it. The breakdown
 * of one folder uses the same walk but returns its rows without caching them. The two have
 * separate stop flags, and both pause while a game or a lab run goes on.
 */
#include "disco/medida/medir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <thread>

#include "nucleo/archivos.h"
#include "nucleo/raices.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::discos {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::mutex m_entorno;
EntornoDisco entorno_actual;

EntornoDisco entorno() { return entorno_disco(); }
void emitir(std::string_view nombre, const json::Valor& datos) { emitir_disco(nombre, datos); }
bool ocupado(const EntornoDisco& e) { return ocupado_disco(e); }

// corriendo is the claim on the one library run allowed at a time, and parada is that run's stop
// request. The breakdown has a flag of its own, so stopping one leaves the other going.
std::atomic<bool> corriendo{false};
std::atomic<bool> parada{false};

// st_blocks counts units of 512 bytes whatever the file system's block size. A sparse file of 1
// GiB with 8 blocks gives 4096; a file of 100 bytes with 8 blocks gives 100, so padding never
// pushes the figure above the size.
std::uint64_t en_disco_de(const struct stat& st) {
  const auto tam = static_cast<std::uint64_t>(st.st_size);
  const auto bloques = static_cast<std::uint64_t>(st.st_blocks) * 512u;
  return std::min(tam, bloques);
}

void sumar(Sumas& s, const struct stat& st) {
  s.bytes += static_cast<std::uint64_t>(st.st_size);
  s.en_disco += en_disco_de(st);
  s.archivos += 1;
}

// One open folder of the walk and where its listing stands. The buffer is the walk's only memory per level.
struct Nivel {
  // Closed by hand: Nivel has no destructor, and moving one copies the number. Code that drops a
  // level must close this first.
  int fd = -1;
  std::size_t pos = 0;
  std::size_t fin = 0;
  std::unique_ptr<char[]> bufer;
};
constexpr std::size_t tam_bufer = 32 * 1024;
// Deeper than this nothing real goes; a loop of bind mounts would otherwise take every descriptor.
constexpr std::size_t profundidad_maxima = 256;

// The record SYS_getdents64 writes into the buffer. The order and types of the fields must match
// the kernel's; d_reclen is the distance to the next record, as names vary in length.
struct linux_dirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

// Before every folder the walk opens: wait while a game or a lab run goes on, and give up once asked.
bool seguir(const std::atomic<bool>& parar) {
  // The callbacks are copied once per call, but they are asked again after each 2 s sleep, so a
  // stop during a pause is noticed at the next wake-up.
  const auto e = entorno();
  while (ocupado(e) && !parar.load())
    reloj::dormir(2s);
  return !parar.load();
}

}  // namespace

void fijar_entorno_disco(EntornoDisco e) {
  std::lock_guard l(m_entorno);
  entorno_actual = std::move(e);
}

EntornoDisco entorno_disco() {
  // Hands out a copy, so the callbacks run without the lock and may themselves call
  // fijar_entorno_disco.
  std::lock_guard l(m_entorno);
  return entorno_actual;
}

void emitir_disco(std::string_view nombre, const json::Valor& datos) {
  auto e = entorno_disco();
  if (e.emitir)
    e.emitir(nombre, datos);
}

bool ocupado_disco(const EntornoDisco& e) {
  // A callback that is not installed counts as "not busy".
  return (e.juego_en_curso && e.juego_en_curso()) || (e.prueba_lab_en_curso && e.prueba_lab_en_curso());
}

// Walks depth first with its own stack of open folders instead of recursion. Each entry is reached
// through its parent's descriptor, so no full paths are built below the top.
std::optional<Sumas> medir_carpeta(const fs::path& ruta, const std::atomic<bool>& parar) {
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0)
    return Sumas{};
  // A single file is measured without asking seguir, so it gives a result even when the stop flag
  // is already set.
  if (!S_ISDIR(st.st_mode)) {
    Sumas s;
    sumar(s, st);
    return s;
  }
  if (!seguir(parar))
    return std::nullopt;
  Sumas s;
  std::vector<Nivel> pila;
  const auto abrir_nivel = [&](int fd) {
    Nivel n;
    n.fd = fd;
    n.bufer = std::make_unique<char[]>(tam_bufer);
    pila.push_back(std::move(n));
  };
  const int raiz = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that exists but cannot be opened measures zero; no value is kept for a stop alone.
  if (raiz < 0)
    return s;
  abrir_nivel(raiz);
  bool parado = false;
  while (!pila.empty() && !parado) {
    Nivel& n = pila.back();
    // The buffer is used up: fetch the next batch of this folder. A level just pushed has pos and
    // fin at 0 and so starts here too.
    if (n.pos >= n.fin) {
      const long leidos = ::syscall(SYS_getdents64, n.fd, n.bufer.get(), tam_bufer);
      if (leidos <= 0) {  // the end, or a folder that stops listing: what it gave is counted
        ::close(n.fd);
        pila.pop_back();
        continue;
      }
      n.pos = 0;
      n.fin = static_cast<std::size_t>(leidos);
    }
    auto* d = reinterpret_cast<linux_dirent64*>(n.bufer.get() + n.pos);
    // Moves on before any of the checks below, so each continue goes to the next record. The name
    // still points into the buffer, which is not refilled until a later turn.
    n.pos += d->d_reclen;
    const char* nombre = d->d_name;
    if (nombre[0] == '.' && (nombre[1] == 0 || (nombre[1] == '.' && nombre[2] == 0)))
      continue;
    unsigned char tipo = d->d_type;
    struct stat e {};
    bool con_stat = false;
    // Some file systems do not report the type in the listing, so the entry itself is asked.
    // con_stat remembers that, and a file is then not asked about twice.
    if (tipo == DT_UNKNOWN) {
      if (::fstatat(n.fd, nombre, &e, AT_SYMLINK_NOFOLLOW) != 0)
        continue;
      con_stat = true;
      tipo = S_ISDIR(e.st_mode) ? DT_DIR : S_ISLNK(e.st_mode) ? DT_LNK : DT_REG;
    }
    if (tipo == DT_LNK)
      continue;
    if (tipo == DT_DIR) {
      // A folder beyond the limit is left out with all it holds; the rest of the walk goes on.
      if (pila.size() >= profundidad_maxima)
        continue;
      if (!seguir(parar)) {
        parado = true;
        break;
      }
      // O_NOFOLLOW makes the open fail if the folder was replaced by a link after it was listed,
      // which keeps the walk inside the tree.
      const int fd = ::openat(n.fd, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0)
        abrir_nivel(fd);  // `n` is not used past this point: the push may move it
      continue;
    }
    if (!con_stat && ::fstatat(n.fd, nombre, &e, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    sumar(s, e);
  }
  // After a walk that reached its end the stack is empty; only a stop leaves folders open here.
  for (auto& n : pila)
    ::close(n.fd);
  if (parado)
    return std::nullopt;
  return s;
}

// --- The cache -------------------------------------------------------------------------------------------

std::optional<fs::path> ruta_medidas_disco() { return archivos::ruta_datos("diskqor.json"); }

Medidas leer_medidas_disco() {
  const auto ruta = ruta_medidas_disco();
  if (!ruta)
    return {};
  auto r = archivos::leer_con_regla<Medidas>(*ruta, leer_texto_medidas, Medidas{});
  return r ? std::move(*r) : Medidas{};
}

// --- Mount table ----------------------------------------------------------------------------------------

std::vector<Montaje> leer_puntos_montaje() {
  std::vector<Montaje> r;
  const int fd = ::open((raices::proc() / "self/mounts").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return r;
  std::string texto;
  char bufer[16384];
  // The kernel hands the table in pieces: read to its end. Beyond 16 MiB it is not a mount table.
  while (texto.size() < 16u * 1024 * 1024) {
    const ssize_t n = ::read(fd, bufer, sizeof bufer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    texto.append(bufer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::size_t i = 0;
  while (i < texto.size()) {
    // A last line without a line break is still parsed.
    auto j = texto.find('\n', i);
    if (j == std::string::npos)
      j = texto.size();
    if (auto m = parsear_linea_montaje(std::string_view(texto).substr(i, j - i)))
      r.push_back(std::move(*m));
    i = j + 1;
  }
  return r;
}

// Removable disks go by what follows the mount folder: "/media/Juegos" becomes "Juegos". Any other
// point, such as "/home", stays whole, and so does one with nothing after the prefix.
std::string etiqueta_montaje(std::string_view punto) {
  const char* usuario = std::getenv("USER");
  const std::string propio = std::string("/run/media/") + (usuario ? usuario : "") + "/";
  std::string_view resto;
  if (punto.starts_with(propio))
    resto = punto.substr(propio.size());
  else if (punto.starts_with("/media/"))
    resto = punto.substr(7);
  return resto.empty() ? std::string(punto) : std::string(resto);
}

// Finds the mount that holds the path, then names the disk by the shortest mount point of the same
// device. With one device on both "/" and "/home", "/home/juegos" is held by "/home" but labelled
// "/", so both mounts appear as one disk. A path that starts like "d:" gives "D:".
std::string etiqueta_disco(std::string_view ruta) {
  if (ruta.empty())
    return {};
  if (ruta[0] == '/') {
    const auto tabla = leer_puntos_montaje();
    const Montaje* mejor = nullptr;
    for (const auto& m : tabla) {
      const bool cubre = m.punto == "/" || m.punto == ruta ||
                         (ruta.size() > m.punto.size() && ruta.starts_with(m.punto) && ruta[m.punto.size()] == '/');
      // The longest covering point wins. On equal length the later line does, since a later mount
      // on the same point hides the earlier one.
      if (cubre && (!mejor || m.punto.size() >= mejor->punto.size()))
        mejor = &m;
    }
    if (!mejor)
      return {};
    const Montaje* corto = nullptr;
    for (const auto& m : tabla)
      if (m.dispositivo == mejor->dispositivo && (!corto || m.punto.size() < corto->punto.size()))
        corto = &m;
    return etiqueta_montaje(corto->punto);
  }
  if (ruta.size() >= 2 && ruta[1] == ':')
    return texto::mayusculas(ruta.substr(0, 2));
  return {};
}

// --- The state ------------------------------------------------------------------------------------------

namespace {

// The path without the slashes at its end ("/" stays).
std::string sin_barra_final(std::string t) {
  while (t.size() > 1 && (t.back() == '/' || t.back() == '\\'))
    t.pop_back();
  return t;
}
// "/a/b" gives "/a" and "/juegos" gives "/", but "/" itself and a name without separators have no
// parent. Callers strip trailing slashes first; otherwise "/a/" would give "/a".
std::optional<std::string> padre(const std::string& t) {
  const auto i = t.find_last_of("/\\");
  if (i == std::string::npos)
    return std::nullopt;
  if (i == 0)
    return t.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
  return t.substr(0, i);
}
std::string ultimo(const std::string& t) {
  const auto i = t.find_last_of("/\\");
  return i == std::string::npos ? t : t.substr(i + 1);
}
std::string ascii_minusculas(std::string t) {
  for (auto& c : t)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return t;
}

std::optional<Medida> buscar(const Medidas& m, const std::string& ruta) {
  const auto it = m.find(clave_carpeta(ruta));
  return it == m.end() ? std::nullopt : std::optional<Medida>(it->second);
}

// The library key is already lower case, and the name is lowered here, so both comparisons ignore
// case.
bool es_de_steam(const std::string& clave_biblioteca, const std::string& nombre) {
  if (!clave_biblioteca.ends_with("/steamapps/common/"))
    return false;
  const auto n = texto::minusculas(nombre);
  return n == "steamworks shared" || n == "steamvr" || n == "steam controller configs" || n == "steamlinuxruntime" ||
         n.starts_with("proton") || n.starts_with("steam linux runtime");
}

// Lists the folders of a library that belong to no known game. A library with fewer than two games
// is not searched, nor is one whose own folder is the root or bears one of the system names below:
// its other folders would say little about games.
std::vector<Resto> restos_de(const Grupo& g, const std::vector<std::string>& claves_juegos, const Medidas& m) {
  std::vector<Resto> r;
  if (g.juegos.size() < 2)
    return r;
  const auto base = sin_barra_final(g.ruta);
  const auto nombre = ultimo(base);
  if (!padre(base) || nombre.empty())
    return r;
  static constexpr std::array<std::string_view, 7> del_sistema = {
      "program files", "program files (x86)", "windows", "users", "programdata", "appdata", "windowsapps"};
  const auto bajo = texto::minusculas(nombre);
  if (std::find(del_sistema.begin(), del_sistema.end(), bajo) != del_sistema.end())
    return r;
  DIR* d = ::opendir(g.ruta.c_str());
  if (!d)
    return r;
  const auto clave_biblioteca = clave_carpeta(g.ruta);
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..")
      continue;
    const std::string ruta = (fs::path(g.ruta) / n).string();
    bool carpeta = e->d_type == DT_DIR;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      // The type was not reported, so it is read without following links: a link to a folder is
      // not a leftover.
      carpeta = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (!carpeta)
      continue;
    const auto k = clave_carpeta(ruta);
    // Keys end in "/", so a prefix is either the game's folder or one that holds it:
    // "/juegos/uno/" matches "/juegos/uno/bin/" but not "/juegos/uno2/". The keys come from every
    // library, so a folder with another library's games inside is skipped too.
    if (std::any_of(claves_juegos.begin(), claves_juegos.end(), [&](const std::string& j) { return j.starts_with(k); }))
      continue;
    r.push_back({.ruta = ruta, .nombre = n, .steam = es_de_steam(clave_biblioteca, n), .medida = buscar(m, ruta)});
  }
  ::closedir(d);
  std::stable_sort(r.begin(), r.end(), [](const Resto& a, const Resto& b) {
    return texto::minusculas(a.nombre) < texto::minusculas(b.nombre);
  });
  return r;
}

}  // namespace

// Groups keep the order in which their first game appears. The three vectors run in parallel:
// index i is the same library in each, so they must grow together.
std::vector<Grupo> agrupar_por_biblioteca(const std::vector<tiendas::Juego>& juegos) {
  std::vector<Grupo> grupos;
  std::vector<std::string> claves_grupos;
  std::vector<std::vector<std::string>> claves_juegos;
  for (const auto& j : juegos) {
    if (!j.instalado || !j.carpeta || j.carpeta->empty())
      continue;
    std::error_code ec;
    if (!fs::is_directory(*j.carpeta, ec))
      continue;
    std::string carpeta = *j.carpeta;
    // These games may report an inner "Content" folder. "/juegos/Uno/Content" is taken as
    // "/juegos/Uno", so its library is "/juegos". The step is skipped when the parent has no
    // parent of its own, as with "/Content", because no library would be left.
    if (j.tienda == tiendas::Tienda::xbox && ascii_minusculas(ultimo(sin_barra_final(carpeta))) == "content") {
      if (auto p = padre(sin_barra_final(carpeta)); p && padre(*p))
        carpeta = *p;
    }
    const auto biblioteca = padre(sin_barra_final(carpeta));
    if (!biblioteca)
      continue;
    const auto kb = clave_carpeta(*biblioteca);
    const auto kj = clave_carpeta(carpeta);
    auto it = std::find(claves_grupos.begin(), claves_grupos.end(), kb);
    std::size_t i = static_cast<std::size_t>(it - claves_grupos.begin());
    if (it == claves_grupos.end()) {
      grupos.push_back({.ruta = *biblioteca, .juegos = {}});
      claves_grupos.push_back(kb);
      claves_juegos.emplace_back();
    }
    // Two entries for the same folder count once, under the id that came first.
    if (std::find(claves_juegos[i].begin(), claves_juegos[i].end(), kj) != claves_juegos[i].end())
      continue;
    claves_juegos[i].push_back(kj);
    grupos[i].juegos.emplace_back(j.id, carpeta);
  }
  return grupos;
}

EstadoDiscos medir_disco(const std::vector<tiendas::Juego>& juegos) {
  EstadoDiscos e;
  // The cache holds raw totals. Netting takes nested cached folders out of their parents, so the
  // same bytes are not shown twice.
  const auto medidas = netear_medidas(leer_medidas_disco());
  const auto grupos = agrupar_por_biblioteca(juegos);
  // Gathered over all groups before any library is searched, because restos_de compares with the
  // games of every library.
  std::vector<std::string> claves_juegos;
  for (const auto& g : grupos)
    for (const auto& [id, carpeta] : g.juegos)
      claves_juegos.push_back(clave_carpeta(carpeta));
  std::vector<std::string> letras;
  for (const auto& g : grupos) {
    BibliotecaDisco b{.ruta = g.ruta, .disco = etiqueta_disco(g.ruta), .juegos = {}, .restos = {}};
    for (const auto& [id, carpeta] : g.juegos)
      b.juegos.push_back({.id = id, .carpeta = carpeta, .medida = buscar(medidas, carpeta)});
    b.restos = restos_de(g, claves_juegos, medidas);
    if (!b.disco.empty())
      letras.push_back(b.disco);
    e.bibliotecas.push_back(std::move(b));
  }
  // Libraries on one disk share a label; sorting brings equal labels together for unique, so each
  // disk is listed once.
  std::sort(letras.begin(), letras.end());
  letras.erase(std::unique(letras.begin(), letras.end()), letras.end());
  for (const auto& letra : letras) {
    DiscoMontado d{.letra = letra};
    for (const auto& m : leer_puntos_montaje()) {
      if (etiqueta_montaje(m.punto) != letra)
        continue;
      struct statvfs sv {};
      // Only the first mount with this label is asked; if that fails, both figures stay 0.
      // f_bavail is the space open to ordinary users, without the blocks reserved for root.
      if (::statvfs(m.punto.c_str(), &sv) == 0) {
        d.total = static_cast<std::uint64_t>(sv.f_frsize) * sv.f_blocks;
        d.libre = static_cast<std::uint64_t>(sv.f_frsize) * sv.f_bavail;
      }
      break;
    }
    e.discos.push_back(std::move(d));
  }
  e.midiendo = corriendo.load();
  return e;
}

json::Valor a_json(const EstadoDiscos& e) {
  // A folder not yet measured becomes null, which the page can tell apart from one measured at
  // zero.
  const auto medida = [](const std::optional<Medida>& m) { return m ? a_json(*m) : json::Valor(nullptr); };
  json::Valor j = json::Valor::object();
  j["discos"] = json::Valor::array();
  for (const auto& d : e.discos)
    j["discos"].push_back({{"letra", d.letra}, {"total", d.total}, {"libre", d.libre}});
  j["bibliotecas"] = json::Valor::array();
  for (const auto& b : e.bibliotecas) {
    json::Valor jb = json::Valor::object();
    jb["ruta"] = b.ruta;
    jb["disco"] = b.disco;
    jb["juegos"] = json::Valor::array();
    for (const auto& g : b.juegos) {
      json::Valor x = json::Valor::object();
      x["id"] = g.id;
      x["carpeta"] = g.carpeta;
      x["medida"] = medida(g.medida);
      jb["juegos"].push_back(std::move(x));
    }
    jb["restos"] = json::Valor::array();
    for (const auto& r : b.restos) {
      json::Valor x = json::Valor::object();
      x["ruta"] = r.ruta;
      x["nombre"] = r.nombre;
      x["steam"] = r.steam;
      x["medida"] = medida(r.medida);
      jb["restos"].push_back(std::move(x));
    }
    j["bibliotecas"].push_back(std::move(jb));
  }
  j["midiendo"] = e.midiendo;
  return j;
}

// --- One run over every library ---------------------------------------------------------------------------

namespace {
std::uint64_t ahora_unix() {
  // A clock set before 1970 gives 0; the cast alone would wrap a negative time to a huge one.
  const auto s = reloj::unix_segundos();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}
}  // namespace

bool midiendo_bibliotecas() { return corriendo.load(); }
void parar_bibliotecas() { parada.store(true); }

Resultado<EstadoDiscos> medir_bibliotecas(const std::vector<tiendas::Juego>& juegos) {
  // exchange tests and claims in one step, so of two simultaneous calls exactly one goes on.
  if (corriendo.exchange(true))
    return fallo(std::string(tr("DiskQor ya está midiendo")));
  // Cleared only once the run is claimed: a stop left over from earlier does not end this run, and
  // a refused call cannot erase a stop meant for the active one.
  parada.store(false);
  std::vector<std::string> lista;
  {
    // Leftover folders are measured as well as games. Only the paths are kept from this state.
    const auto estado = medir_disco(juegos);
    for (const auto& b : estado.bibliotecas) {
      for (const auto& g : b.juegos)
        lista.push_back(g.carpeta);
      for (const auto& r : b.restos)
        lista.push_back(r.ruta);
    }
  }
  const std::size_t t = lista.size();
  std::atomic<std::size_t> siguiente{0};
  std::atomic<std::size_t> hechos{0};
  std::mutex m_resultados;
  Medidas medidas_nuevas;
  const auto trabajador = [&] {
    while (true) {
      // Each thread draws the next index, so no folder is measured twice and a thread with small
      // folders simply takes more.
      const auto i = siguiente.fetch_add(1);
      if (i >= t)
        return;
      // No value means the stop flag was seen. This folder's partial sums are dropped, while those
      // finished before it are kept.
      const auto s = medir_carpeta(lista[i], parada);
      if (!s)
        return;
      {
        std::lock_guard l(m_resultados);
        medidas_nuevas[clave_carpeta(lista[i])] =
            Medida{.bytes = s->bytes, .en_disco = s->en_disco, .archivos = s->archivos, .fecha = ahora_unix()};
      }
      // The count is taken after the result is stored. Threads emit on their own, so events may
      // arrive slightly out of order.
      const auto n = hechos.fetch_add(1) + 1;
      json::Valor ev = json::Valor::object();
      ev["hechos"] = n;
      ev["total"] = t;
      emitir("diskqor", ev);
    }
  };
  {
    std::vector<std::jthread> hilos;
    // One to four threads: 2 folders start 2, 9 start 4, and none starts a single thread that
    // returns at once. The jthreads join at the end of this block, so the results are read below
    // without the lock.
    const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(t, 1), 4);
    for (std::size_t i = 0; i < n; ++i)
      hilos.emplace_back(trabajador);
  }
  // After a stop, folders not reached keep their old figures. The new cache is built from this
  // run's list alone, so a folder that is no longer listed drops out of it.
  const auto viejas = leer_medidas_disco();
  std::vector<std::pair<std::string, Medida>> nuevas;
  std::vector<std::string> vistas;
  for (const auto& carpeta : lista) {
    const auto k = clave_carpeta(carpeta);
    if (std::find(vistas.begin(), vistas.end(), k) != vistas.end())
      continue;
    vistas.push_back(k);
    if (auto it = medidas_nuevas.find(k); it != medidas_nuevas.end())
      nuevas.emplace_back(k, it->second);
    else if (auto v = viejas.find(k); v != viejas.end())
      nuevas.emplace_back(k, v->second);
  }
  // A cache that could not be written would show the old sizes as if they were this run's: the run fails.
  std::optional<std::string> error_escritura;
  if (const auto ruta = ruta_medidas_disco(); ruta && !archivos::escribir_atomico(*ruta, texto_medidas(nuevas))) {
    error_escritura = errno ? std::strerror(errno) : "escritura rechazada";
    std::cerr << "[diskqor] " << ruta->string() << ": " << *error_escritura << '\n';
  }
  // Released before the final event and before the state is rebuilt, so that this run no longer
  // shows as measuring in either.
  corriendo.store(false);
  json::Valor fin = json::Valor::object();
  fin["hechos"] = t;
  fin["total"] = t;
  fin["fin"] = true;
  emitir("diskqor", fin);
  if (error_escritura)
    return fallo(*error_escritura);
  return medir_disco(juegos);
}

// --- Breakdown of one folder ----------------------------------------------------------------------------

namespace {
std::mutex m_hueco;
// Points to the stop flag of the newest breakdown, empty when none runs. Ownership is shared with
// that breakdown, so its flag outlives its place in this slot.
std::shared_ptr<std::atomic<bool>> hueco_dentro;
}  // namespace

void parar_dentro() {
  std::lock_guard l(m_hueco);
  if (hueco_dentro)
    hueco_dentro->store(true);
}

bool hay_dentro_en_curso() {
  std::lock_guard l(m_hueco);
  return hueco_dentro != nullptr;
}

json::Valor a_json(const std::vector<ParteCarpeta>& partes) {
  json::Valor j = json::Valor::array();
  for (const auto& p : partes) {
    json::Valor x = json::Valor::object();
    x["ruta"] = p.ruta;
    x["nombre"] = p.nombre;
    x["carpeta"] = p.carpeta;
    x["bytes"] = p.bytes;
    x["en_disco"] = p.en_disco;
    x["archivos"] = p.archivos;
    j.push_back(std::move(x));
  }
  return j;
}

std::vector<ParteCarpeta> medir_dentro(const std::string& carpeta) {
  // The pointer is also this breakdown's identity. Taking the slot sets the previous owner's flag
  // first; that one stops by itself and is not waited for.
  auto mia = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard l(m_hueco);
    if (hueco_dentro)
      hueco_dentro->store(true);
    hueco_dentro = mia;
  }
  struct Entrada {
    std::string nombre;
    bool carpeta;
  };
  std::vector<Entrada> entradas;
  // A folder that cannot be opened leaves the list empty, and the result is empty rather than an
  // error.
  if (DIR* d = ::opendir(carpeta.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n == "." || n == "..")
        continue;
      unsigned char tipo = e->d_type;
      if (tipo == DT_UNKNOWN) {
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          continue;
        tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
      }
      if (tipo == DT_LNK)
        continue;
      entradas.push_back({n, tipo == DT_DIR});
    }
    ::closedir(d);
  }
  const std::size_t n = entradas.size();
  std::atomic<std::size_t> siguiente{0};
  std::atomic<std::size_t> hechas{0};
  std::mutex m_filas;
  std::vector<ParteCarpeta> filas;
  const auto trabajador = [&] {
    while (true) {
      const auto i = siguiente.fetch_add(1);
      if (i >= n)
        return;
      const auto ruta = (fs::path(carpeta) / entradas[i].nombre).string();
      // Watches this breakdown's own flag, so a newer one can take the slot without being stopped
      // along with it.
      const auto s = medir_carpeta(ruta, *mia);
      if (!s)
        return;
      const auto k = hechas.fetch_add(1) + 1;
      json::Valor ev = json::Valor::object();
      ev["ruta"] = carpeta;
      ev["hechas"] = k;
      ev["total"] = n;
      emitir("diskqor_dentro", ev);
      std::lock_guard l(m_filas);
      // File names are plain bytes on Linux, while JSON text must be valid UTF-8. The walk has
      // already used the true path; only the reported copies are repaired.
      filas.push_back({.ruta = texto::reparar_utf8(ruta),
                       .nombre = texto::reparar_utf8(entradas[i].nombre),
                       .carpeta = entradas[i].carpeta,
                       .bytes = s->bytes,
                       .en_disco = s->en_disco,
                       .archivos = s->archivos});
    }
  };
  {
    std::vector<std::jthread> hilos;
    const std::size_t cuantos = std::min<std::size_t>(std::max<std::size_t>(n, 1), 4);
    for (std::size_t i = 0; i < cuantos; ++i)
      hilos.emplace_back(trabajador);
  }
  {
    std::lock_guard l(m_hueco);
    // Clears the slot only if it is still this one's. A newer breakdown may have taken it, and
    // emptying it then would leave that one out of parar_dentro's reach.
    if (hueco_dentro == mia)
      hueco_dentro.reset();
  }
  // Rows arrive in the order the threads finish, so they are sorted here. Equal sizes keep that
  // order, which may differ between calls.
  std::stable_sort(filas.begin(), filas.end(), [](const ParteCarpeta& a, const ParteCarpeta& b) { return a.bytes > b.bytes; });
  return filas;
}

}  // namespace zidivur::discos
