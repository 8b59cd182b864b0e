#include "comunidad/envios/fallos.h"

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>

#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"

namespace zidivur::comunidad {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view nombre_cola = "fallos_pendientes.json";
// 20 reports of at most 2000 + 300 + 8000 characters of up to 4 bytes each, with room for their escapes.
constexpr std::size_t limite_cola = 8 << 20;
constexpr std::size_t profundidad_maxima = 8;

// Every read-change-write of the queue file. Timed so that the hook can give up instead of waiting on a
// holder that is the failing thread itself.
std::timed_mutex cerrojo_cola;
// At most one upload pass at a time; only ever tried.
std::mutex cerrojo_subida;

// --- Anonymiser ---

bool es_separador_en(std::string_view t, std::size_t i, std::size_t& largo) {
  if (t[i] == '\\' || t[i] == '/') {
    largo = 1;
    return true;
  }
  if (t[i] == '%' && i + 2 < t.size()) {
    const char a = t[i + 1], b = static_cast<char>(t[i + 2] | 0x20);
    if ((a == '5' && b == 'c') || (a == '2' && b == 'f')) {
      largo = 3;
      return true;
    }
  }
  return false;
}

// The lower-case form of one code point as text (full mapping: it may be longer than one character).
std::string minuscula_de(char32_t c) {
  if (c < 0x80) {
    const char b = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::string(1, b);
  }
  std::string s;
  texto::anadir_utf8(s, c);
  return texto::minusculas(s);
}

// A pattern as the matcher walks it: a separator run, or one character by its lower-case form.
struct Patron {
  std::vector<std::optional<std::string>> piezas;  // nullopt: separator run
};

Patron compilar(std::string_view valor) {
  Patron p;
  std::size_t i = 0;
  while (i < valor.size()) {
    std::size_t largo = 0;
    if (es_separador_en(valor, i, largo)) {
      if (p.piezas.empty() || p.piezas.back())
        p.piezas.push_back(std::nullopt);
      i += largo;
      continue;
    }
    p.piezas.push_back(minuscula_de(texto::siguiente_caracter(valor, i)));
  }
  return p;
}

// The bytes of `t` that the pattern takes at `i`, or 0.
std::size_t casar(const Patron& p, std::string_view t, std::size_t i) {
  const std::size_t inicio = i;
  for (const auto& pieza : p.piezas) {
    if (i >= t.size())
      return 0;
    std::size_t largo = 0;
    if (!pieza) {
      if (!es_separador_en(t, i, largo))
        return 0;
      while (i < t.size() && es_separador_en(t, i, largo))
        i += largo;
      continue;
    }
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x80) {
      const char b = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (pieza->size() != 1 || (*pieza)[0] != b)
        return 0;
      ++i;
      continue;
    }
    std::size_t j = i;
    if (minuscula_de(texto::siguiente_caracter(t, j)) != *pieza)
      return 0;
    i = j;
  }
  return i - inicio;
}

// The ASCII bytes at which a match can start: the first piece's own letter in both cases, or the three
// that begin a separator. Bytes that start a multi-byte character are always tried (their lower case may be
// the letter, as the Kelvin sign's is "k"); continuation bytes never start one.
struct Inicios {
  bool ascii[128] = {};
  explicit Inicios(const Patron& p) {
    const auto& primera = p.piezas.front();
    if (!primera) {
      ascii[static_cast<unsigned char>('\\')] = ascii[static_cast<unsigned char>('/')] =
          ascii[static_cast<unsigned char>('%')] = true;
      return;
    }
    const auto c = static_cast<unsigned char>((*primera)[0]);
    if (primera->size() == 1 && c < 0x80) {
      ascii[c] = true;
      if (c >= 'a' && c <= 'z')
        ascii[c - 'a' + 'A'] = true;
    }
  }
  bool puede(unsigned char c) const { return c < 0x80 ? ascii[c] : c >= 0xc0; }
};

// Walks the text and, at each match of the pattern, lets `al_casar` write what replaces it and say where
// the copy goes on. The text between matches is copied in whole runs.
template <class F>
std::string recorrer(std::string_view t, const Patron& p, F&& al_casar) {
  if (p.piezas.empty())
    return std::string(t);
  const Inicios inicios(p);
  std::string r;
  std::size_t i = 0, copiado = 0;
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (!inicios.puede(c)) {
      ++i;
      continue;
    }
    if (const auto n = casar(p, t, i); n > 0) {
      if (r.empty())
        r.reserve(t.size() + 16);
      r.append(t.substr(copiado, i - copiado));
      i = al_casar(r, i, n);
      copiado = i;
      continue;
    }
    ++i;
  }
  if (copiado == 0)
    return std::string(t);
  r.append(t.substr(copiado));
  return r;
}

std::string reemplazar(std::string_view t, const Patron& p, std::string_view por) {
  return recorrer(t, p, [&](std::string& r, std::size_t i, std::size_t n) {
    r += por;
    return i + n;
  });
}

// After each match of the pattern, the folder name that follows (up to a stop character) becomes the
// replacement; the match itself is kept.
std::string reemplazar_segmento(std::string_view t, const Patron& p, std::string_view por) {
  constexpr std::string_view paradas = "\\/%\"'<>:|?*\n\r";
  return recorrer(t, p, [&](std::string& r, std::size_t i, std::size_t n) {
    r.append(t.substr(i, n));
    i += n;
    const auto fin = t.find_first_of(paradas, i);
    const auto tramo = (fin == std::string_view::npos ? t.size() : fin) - i;
    if (tramo > 0)
      r += por;
    return i + tramo;
  });
}

std::string sin_separadores_finales(std::string v) {
  while (!v.empty() && (v.back() == '/' || v.back() == '\\'))
    v.pop_back();
  return v;
}

std::optional<std::string> variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (!v || !texto::utf8_valido(v))
    return std::nullopt;
  return sin_separadores_finales(v);
}

struct Valores {
  std::vector<std::string> casas, usuarios, equipos;
};

void anadir(std::vector<std::string>& a, std::optional<std::string> v, std::size_t minimo) {
  if (!v || texto::longitud(*v) < minimo)
    return;
  for (const auto& e : a)
    if (e == *v)
      return;
  a.push_back(std::move(*v));
}

Valores valores_del_entorno() {
  Valores v;
  anadir(v.casas, variable("USERPROFILE"), 1);
  if (auto casa = variable("HOME")) {
    std::error_code ec;
    auto canonica = fs::weakly_canonical(*casa, ec);
    anadir(v.casas, casa, 1);
    if (!ec)
      anadir(v.casas, sin_separadores_finales(canonica.string()), 1);
  }
  anadir(v.usuarios, variable("USERNAME"), 3);
  anadir(v.usuarios, variable("USER"), 3);
  anadir(v.usuarios, variable("LOGNAME"), 3);
  passwd pw{}, *res = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &res) == 0 && res && res->pw_name &&
      texto::utf8_valido(res->pw_name))
    anadir(v.usuarios, std::string(res->pw_name), 3);
  anadir(v.equipos, variable("COMPUTERNAME"), 3);
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && texto::utf8_valido(host))
    anadir(v.equipos, std::string(host), 3);
  // A longer value first: a home folder that holds another one as its start is replaced whole.
  for (auto* lista : {&v.casas, &v.usuarios, &v.equipos})
    std::stable_sort(lista->begin(), lista->end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  return v;
}

// --- Queue file ---

std::string fecha_local() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  char texto[32] = {};
  if (!::localtime_r(&t, &tm) || std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M", &tm) == 0)
    return {};
  return texto;
}

std::vector<Fallo> leer_cola(const fs::path& archivo) {
  const auto l = archivos::leer_texto_con_reintentos(archivo);
  if (l.estado != archivos::Estado::leido)
    return {};
  return fallos_de_texto(l.texto);
}

bool escribir_cola(const fs::path& archivo, const std::vector<Fallo>& cola) {
  return archivos::escribir_atomico(archivo, texto_de_fallos(cola));
}

// Under the queue's lock (held by the caller).
void anadir_a_la_cola(const fs::path& datos, const Fallo& f) {
  auto cola = leer_cola(datos / nombre_cola);
  if (cola.size() >= maximo_fallos)
    return;
  for (const auto& q : cola)
    if (q.mensaje == f.mensaje && q.donde == f.donde && q.version == f.version)
      return;
  cola.push_back(f);
  std::error_code ec;
  fs::create_directories(datos, ec);
  (void)escribir_cola(datos / nombre_cola, cola);
}

// --- Hook ---

std::mutex cerrojo_gancho;
struct Gancho {
  fs::path datos;
  std::string version;
  std::terminate_handler anterior = nullptr;
};
std::optional<Gancho>& gancho() {
  static std::optional<Gancho> g;
  return g;
}

std::string nombre_hilo_actual() {
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid())
    return "main";
  char nombre[32] = {};
  if (::pthread_getname_np(::pthread_self(), nombre, sizeof nombre) != 0 || nombre[0] == '\0')
    return "?";
  return nombre;
}

void encolar_desde_gancho(std::string_view donde, std::string_view mensaje, std::terminate_handler* anterior) {
  std::optional<Gancho> g;
  {
    std::unique_lock l(cerrojo_gancho, std::try_to_lock);
    if (!l.owns_lock())
      return;
    g = gancho();
  }
  if (!g)
    return;
  if (anterior)
    *anterior = g->anterior;
  try {
    Fallo f;
    f.origen = "motor";
    f.mensaje = std::string(texto::cortar(anonimizar_informe(mensaje), 2000));
    f.donde = std::string(texto::cortar(anonimizar_informe(donde), 300));
    f.detalle = "hilo: " + nombre_hilo_actual();
    f.fecha = fecha_local();
    f.version = g->version;
    // A moment at most: the failing thread may be the one holding the queue.
    std::unique_lock l(cerrojo_cola, std::defer_lock);
    if (!l.try_lock_for(std::chrono::milliseconds(500)))
      return;
    anadir_a_la_cola(g->datos, f);
  } catch (...) {
    // A hook that fails must not take the program down a second way.
  }
}

[[noreturn]] void al_terminar() {
  std::string mensaje = "terminate";
  if (const auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      mensaje = x.what();
    } catch (...) {
      mensaje = "excepción desconocida";
    }
  }
  std::terminate_handler anterior = nullptr;
  encolar_desde_gancho("std::terminate", mensaje, &anterior);
  if (anterior && anterior != &al_terminar)
    anterior();
  std::abort();
}

}  // namespace

std::string anonimizar_informe(std::string_view entrada) {
  std::string t;
  t.reserve(entrada.size());
  for (const char c : entrada)
    if (c != '\0')
      t += c;
  static const std::vector<Patron> segmentos = {compilar("\\users\\"), compilar("/home/"), compilar("/run/media/")};
  const auto v = valores_del_entorno();
  for (const auto& c : v.casas)
    t = reemplazar(t, compilar(c), "<home>");
  for (const auto& u : v.usuarios)
    t = reemplazar(t, compilar(u), "<usuario>");
  for (const auto& e : v.equipos)
    t = reemplazar(t, compilar(e), "<equipo>");
  for (const auto& s : segmentos)
    t = reemplazar_segmento(t, s, "<usuario>");
  return t;
}

std::vector<Fallo> fallos_de_texto(std::string_view texto) {
  if (texto.size() > limite_cola || json::anida_mas_de(texto, profundidad_maxima))
    return {};
  auto v = json::parsear_estricto(texto);
  if (!v || !v->is_array() || v->size() > 4 * maximo_fallos)
    return {};
  std::vector<Fallo> r;
  for (const auto& e : *v) {
    if (!e.is_object())
      return {};
    Fallo f;
    const std::pair<const char*, std::string*> campos[] = {{"origen", &f.origen},   {"mensaje", &f.mensaje},
                                                           {"donde", &f.donde},     {"detalle", &f.detalle},
                                                           {"fecha", &f.fecha},     {"version", &f.version}};
    for (const auto& [clave, destino] : campos) {
      const auto it = e.find(clave);
      if (it == e.end() || !it->is_string())
        return {};
      *destino = it->get<std::string>();
    }
    r.push_back(std::move(f));
  }
  return r;
}

std::string texto_de_fallos(const std::vector<Fallo>& cola) {
  auto v = json::Valor::array();
  for (const auto& f : cola)
    v.push_back(json::Valor{{"origen", f.origen},   {"mensaje", f.mensaje}, {"donde", f.donde},
                            {"detalle", f.detalle}, {"fecha", f.fecha},     {"version", f.version}});
  return json::compacto(v);
}

std::vector<Fallo> leer_fallos(const fs::path& datos) {
  return leer_cola(datos / nombre_cola);
}

void encolar_fallo(const fs::path& datos, const Fallo& f) {
  std::lock_guard l(cerrojo_cola);
  anadir_a_la_cola(datos, f);
}

void registrar_fallo() {
  std::unique_lock subida(cerrojo_subida, std::try_to_lock);
  if (!subida.owns_lock())
    return;
  if (!contribuir::activado())
    return;
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return;
  std::vector<Fallo> cola;
  {
    std::lock_guard l(cerrojo_cola);
    cola = leer_fallos(*datos);
  }
  if (cola.empty())
    return;
  const auto instalacion = contribuir::id_instalacion();
  std::vector<Fallo> hechos;
  for (const auto& f : cola) {
    const json::Valor fila = {{"instalacion", instalacion}, {"version", f.version}, {"sistema", "linux"},
                              {"origen", f.origen},         {"mensaje", f.mensaje}, {"donde", f.donde},
                              {"detalle", f.detalle},       {"fecha", f.fecha}};
    const auto r = contribuir::insertar_envio("fallos", fila);
    if (r) {
      hechos.push_back(f);
      continue;
    }
    if (r.error().starts_with("respuesta 400")) {
      std::cerr << "[fallos] descartado: " << r.error() << '\n';
      hechos.push_back(f);
      continue;
    }
    std::cerr << "[fallos] " << r.error() << '\n';
    break;
  }
  std::lock_guard l(cerrojo_cola);
  // Read again: reports queued during the pass stay.
  auto ahora = leer_fallos(*datos);
  std::erase_if(ahora, [&](const Fallo& f) { return std::find(hechos.begin(), hechos.end(), f) != hechos.end(); });
  const auto archivo = *datos / nombre_cola;
  if (ahora.empty()) {
    std::error_code ec;
    fs::remove(archivo, ec);
  } else {
    (void)escribir_cola(archivo, ahora);
  }
}

void instalar_gancho_fallos(fs::path datos, std::string version) {
  {
    std::lock_guard l(cerrojo_gancho);
    const bool primera = !gancho();
    gancho() = Gancho{std::move(datos), std::move(version), gancho() ? gancho()->anterior : nullptr};
    if (primera)
      gancho()->anterior = std::set_terminate(&al_terminar);
  }
  hilos::fijar_aviso_fallo(&registrar_fallo_panico);
}

void registrar_fallo_panico(std::string_view donde, std::string_view mensaje) {
  encolar_desde_gancho(donde, mensaje, nullptr);
}

void fallo_interfaz(std::string mensaje, std::string donde, std::string pila) {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return;
  Fallo f;
  f.origen = "interfaz";
  f.mensaje = std::string(texto::cortar(anonimizar_informe(mensaje), 2000));
  f.donde = std::string(texto::cortar(anonimizar_informe(donde), 300));
  f.detalle = std::string(texto::cortar(anonimizar_informe(pila), 8000));
  f.fecha = fecha_local();
  f.version = ZIDIVUR_VERSION;
  encolar_fallo(*datos, f);
  hilos::lanzar("fallos", [] { registrar_fallo(); });
}

}  // namespace zidivur::comunidad
