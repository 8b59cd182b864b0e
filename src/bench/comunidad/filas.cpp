/*
 * Turns stored results and lab runs into rows, with null for a float that is absent or not finite.
 * Both row builders start from comunes, which gives the shared members or refuses the date, and
 * then add their own. Bench measurements are rounded to two decimals, while lab data and curves
 * keep the exact value of their floats. The two walks draw from a Posiciones that the caller owns,
 * so a position used in one call does not come up again in the next.
 */
#include "bench/comunidad/filas.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "nucleo/texto.h"

namespace zidivur::bench::comunidad {
namespace {

using json::Valor;

// Two decimals, halves away from zero; null when not finite.
Valor redondeado(double x) {
  if (!std::isfinite(x))
    return nullptr;
  // A finite x above about 1.8e306 overflows to infinity when multiplied by 100, hence the second
  // test below. In the normal case 59.946 becomes round(5994.6) / 100 = 59.95.
  const double r = std::round(x * 100) / 100;
  return std::isfinite(r) ? Valor(r) : Valor(nullptr);
}
// A plain float goes to the double overload by promotion; this one takes the optionals, and an
// empty one gives null.
Valor redondeado(const std::optional<float>& x) {
  return x ? redondeado(static_cast<double>(*x)) : Valor(nullptr);
}

// A float of a lab row: the double of the same value, not rounded.
Valor doble(double x) {
  return std::isfinite(x) ? Valor(x) : Valor(nullptr);
}
Valor doble(const std::optional<float>& x) {
  return x ? doble(static_cast<double>(*x)) : Valor(nullptr);
}

// Text that is empty after trimming goes out as null, so the row has one form for "no text".
Valor recortado(std::string_view t) {
  const auto r = texto::recortar(t);
  return r.empty() ? Valor(nullptr) : Valor(std::string(r));
}

// The value goes in as it is, with no rounding and no test for a finite number.
template <class T>
Valor o_nulo(const std::optional<T>& v) {
  return v ? Valor(*v) : Valor(nullptr);
}

// The members both kinds of row begin with; nothing without a date.
std::optional<Valor> comunes(std::uint64_t fecha, const std::string& zidivur, Valor versiones, std::string_view apodo,
                             const Piezas& piezas, std::uint64_t hilos) {
  // The date is settled before anything is built, so a run that cannot be dated never yields a
  // partial row.
  const auto cuando = fecha_envio(fecha);
  if (!cuando)
    return std::nullopt;
  Valor f = Valor::object();
  // The same moment appears twice: here as the plain count of seconds in text, below as a readable
  // UTC time.
  f["key"] = std::to_string(fecha);
  f["run_at"] = *cuando;
  f["app_version"] = zidivur;
  f["versions"] = std::move(versiones);
  f["nickname"] = recortado(apodo);
  f["parts"] = partes_envio(piezas, hilos);
  return f;
}

// Members are picked by name, and ResCpu holds more than goes out (vcore_max, ppt_max and
// juego_cache, for example). A field added to the struct is not sent until it gets a line here.
Valor cpu_envio(const ResCpu& c) {
  Valor pruebas = Valor::array();
  for (const auto& t : c.pruebas)
    pruebas.push_back(Valor{{"id", t.id}, {"single", t.un_nucleo}, {"multi", t.todos}});
  Valor v = Valor::object();
  v["single"] = c.un_nucleo;
  v["multi"] = c.todos;
  v["scale"] = redondeado(c.escala);
  v["tests"] = std::move(pruebas);
  v["variation_pct"] = redondeado(c.variacion);
  v["errors"] = c.errores;
  v["mhz_single"] = o_nulo(c.mhz_un_nucleo);
  v["mhz_multi"] = o_nulo(c.mhz_todos);
  v["limit_pct"] = redondeado(c.limite);
  v["temp_max"] = redondeado(c.temp_max);
  v["watts_max"] = redondeado(c.vatios_max);
  v["halves"] = c.mitades;
  v["hybrid"] = c.hibrido;
  return v;
}

Valor ram_envio(const ResRam& m) {
  Valor caches = Valor::array();
  // These points go out as objects with named members, not as the [x, y] pairs that curva_envio
  // makes.
  for (const auto& p : m.caches) {
    Valor punto = Valor::object();
    punto["kb"] = p.x;
    punto["ns"] = redondeado(p.y);
    caches.push_back(std::move(punto));
  }
  Valor v = Valor::object();
  v["score"] = m.puntos;
  v["read_gbs"] = redondeado(m.lectura);
  v["write_gbs"] = redondeado(m.escritura);
  v["copy_gbs"] = redondeado(m.copia);
  v["latency_ns"] = redondeado(m.latencia);
  v["caches"] = std::move(caches);
  v["variation_pct"] = redondeado(m.variacion);
  // Without a timing record the whole member is null; with one, each timing that is missing is
  // null by itself.
  if (m.real) {
    Valor t = Valor::object();
    t["mts"] = o_nulo(m.real->mts);
    t["cl"] = o_nulo(m.real->cl);
    t["trcd"] = o_nulo(m.real->trcd);
    t["trp"] = o_nulo(m.real->trp);
    t["tras"] = o_nulo(m.real->tras);
    v["timings"] = std::move(t);
  } else {
    v["timings"] = nullptr;
  }
  return v;
}

// The version of the graphics test is not among these members: filas_envio_bench puts it in the
// row's "versions".
Valor gpu_envio(const ResGpu& g) {
  Valor v = Valor::object();
  v["score"] = g.puntos;
  v["fps"] = redondeado(g.fps);
  v["fps_1low"] = redondeado(g.fps_bajos);
  v["fps_4k"] = redondeado(g.fps_4k);
  v["fps_4k_1low"] = redondeado(g.fps_4k_bajos);
  v["variation_pct"] = redondeado(g.variacion);
  v["errors"] = g.errores;
  v["adapter"] = recortado(g.adaptador);
  v["driver"] = recortado(g.driver);
  v["kind"] = recortado(g.tipo);
  v["timing"] = recortado(g.medida);
  v["mhz"] = o_nulo(g.mhz);
  v["mem_mhz"] = o_nulo(g.mhz_memoria);
  v["temp_max"] = redondeado(g.temp_max);
  v["watts_max"] = redondeado(g.vatios_max);
  v["power_pct_max"] = redondeado(g.consumo_max);
  v["busy_pct"] = redondeado(g.uso);
  return v;
}

// Warnings as {id, n, m}; a lab row leaves out the load warning, which only says the lab ran the memory
// under load.
template <class Numero>
Valor avisos_envio(const std::vector<Aviso>& avisos, Numero&& numero, bool sin_carga) {
  Valor r = Valor::array();
  for (const auto& a : avisos) {
    if (sin_carga && a.id == "carga")
      continue;
    Valor v = Valor::object();
    v["id"] = a.id;
    v["n"] = numero(a.n);
    v["m"] = numero(a.m);
    r.push_back(std::move(v));
  }
  return r;
}

// A bare overloaded name cannot be deduced as the Numero argument of avisos_envio, so this
// function and the next each stand for one overload.
Valor redondeado_opcional(const std::optional<float>& x) {
  return redondeado(x);
}
Valor doble_opcional(const std::optional<float>& x) {
  return doble(x);
}

}  // namespace

std::optional<std::string> fecha_envio(std::uint64_t fecha) {
  using namespace std::chrono;
  // The last day counted from 1970-01-01, which is 2932896. The comparison below is made on
  // unsigned 64-bit values, before the narrowing to days::rep, so a huge fecha is refused and
  // cannot wrap into a valid day.
  constexpr auto ultimo = sys_days(year(9999) / December / 31).time_since_epoch().count();
  const std::uint64_t dia = fecha / 86'400;
  if (dia > static_cast<std::uint64_t>(ultimo))
    return std::nullopt;
  // The seconds within the day. For fecha 90061, dia is 1 and resto 3661, which prints as
  // 1970-01-02T01:01:01Z.
  const std::uint64_t resto = fecha % 86'400;
  const year_month_day f{sys_days(days(static_cast<days::rep>(dia)))};
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02u:%02u:%02uZ", static_cast<int>(f.year()),
                static_cast<unsigned>(f.month()), static_cast<unsigned>(f.day()), static_cast<unsigned>(resto / 3600),
                static_cast<unsigned>(resto / 60 % 60), static_cast<unsigned>(resto % 60));
  return std::string(texto);
}

json::Valor partes_envio(const Piezas& p, std::uint64_t hilos) {
  Valor v = Valor::object();
  v["cpu_brand"] = recortado(p.cpu_marca);
  v["cpu_model"] = recortado(p.cpu_modelo);
  v["cpu_cores"] = p.cpu_nucleos;
  v["cpu_threads"] = std::max<std::uint64_t>(p.cpu_hilos, hilos);
  v["gpu_brand"] = recortado(p.gpu_marca);
  v["gpu_model"] = recortado(p.gpu_modelo);
  v["gpu_vram_gb"] = redondeado(static_cast<double>(p.gpu_vram_gb));
  v["gpu_watts"] = o_nulo(p.gpu_w);
  v["ram_gb"] = p.ram_gb;
  v["ram_type"] = recortado(p.ram_tipo);
  // A speed of 0 is sent as null, so that it is not taken for a measured value.
  v["ram_mts"] = p.ram_mts == 0 ? Valor(nullptr) : Valor(p.ram_mts);
  v["ram_rated_mts"] = o_nulo(p.ram_mts_fabrica);
  v["ram_rated_cl"] = o_nulo(p.ram_cl);
  v["ram_modules"] = p.ram_modulos;
  v["laptop"] = p.portatil;
  return v;
}

json::Valor curva_envio(const std::vector<PuntoCurva>& puntos) {
  Valor r = Valor::array();
  for (const auto& p : puntos)
    r.push_back(Valor::array({Valor(p.x), doble(static_cast<double>(p.y))}));
  return r;
}

std::optional<json::Valor> filas_envio_bench(const Resultado& r, std::string_view apodo) {
  if (!r.piezas || (!r.cpu && !r.ram && !r.gpu))
    return std::nullopt;
  Valor versiones = Valor::object();
  // The processor and memory tests share the result's own version, so either part fills "cpu"; a
  // result with only graphics has null there.
  versiones["cpu"] = r.cpu || r.ram ? Valor(r.version) : Valor(nullptr);
  versiones["gpu"] = r.gpu ? Valor(r.gpu->version) : Valor(nullptr);
  auto f = comunes(r.fecha, r.zidivur, std::move(versiones), apodo, *r.piezas, r.hilos);
  if (!f)
    return std::nullopt;
  (*f)["cpu"] = r.cpu ? cpu_envio(*r.cpu) : Valor(nullptr);
  (*f)["ram"] = r.ram ? ram_envio(*r.ram) : Valor(nullptr);
  (*f)["gpu"] = r.gpu ? gpu_envio(*r.gpu) : Valor(nullptr);
  (*f)["warnings"] = avisos_envio(r.avisos, redondeado_opcional, false);
  return f;
}

std::optional<json::Valor> fila_envio_lab(const Lab& l, std::string_view apodo) {
  if (!l.piezas)
    return std::nullopt;
  Valor versiones = Valor::object();
  versiones["lab"] = l.version;
  // Version 0 becomes null, the same form a bench row uses when it has no graphics part.
  versiones["gpu"] = l.version_gpu == 0 ? Valor(nullptr) : Valor(l.version_gpu);
  auto f = comunes(l.fecha, l.zidivur, std::move(versiones), apodo, *l.piezas, l.hilos);
  if (!f)
    return std::nullopt;
  (*f)["isa"] = l.instrucciones;
  (*f)["os"] = "linux";
  Valor puntos = Valor::object();
  puntos["total"] = o_nulo(l.puntos.total);
  puntos["cpu"] = o_nulo(l.puntos.cpu);
  puntos["ram"] = o_nulo(l.puntos.ram);
  puntos["gpu"] = o_nulo(l.puntos.gpu);
  (*f)["scores"] = std::move(puntos);
  // A repeated id keeps the place of its first occurrence and takes the later value.
  Valor datos = Valor::object();
  for (const auto& d : l.datos)
    datos[d.id] = doble(d.valor);
  (*f)["data"] = std::move(datos);
  Valor ajustes = Valor::array();
  for (const auto& a : l.ajustes)
    ajustes.push_back(Valor::array({a.etiqueta, a.valor}));
  (*f)["settings"] = std::move(ajustes);
  // A core carries three values (number, points and clock, the last null when absent), so
  // curva_envio with its two per point does not fit.
  Valor nucleos = Valor::array();
  for (const auto& n : l.nucleos)
    nucleos.push_back(Valor::array({Valor(n.n), doble(static_cast<double>(n.puntos)), o_nulo(n.mhz)}));
  Valor curvas = Valor::object();
  curvas["ram"] = curva_envio(l.curva);
  curvas["gpu"] = curva_envio(l.curva_gpu);
  curvas["threads"] = curva_envio(l.escalado);
  curvas["bandwidth"] = curva_envio(l.ancho_hilos);
  curvas["cores"] = std::move(nucleos);
  (*f)["curves"] = std::move(curvas);
  (*f)["warnings"] = avisos_envio(l.avisos, doble_opcional, true);
  return f;
}

std::optional<std::pair<std::uint64_t, json::Valor>> filas_envio_lab(std::span<const Lab> runs, Posiciones& posiciones,
                                                                     std::string_view apodo) {
  // A position is consumed before it is judged, so a skipped run is not tried again. With
  // positions 7, 0, 2 over three runs, 7 is out of range and dropped, run 0 gives the row, and the
  // next call starts at 2.
  while (const auto i = posiciones.siguiente()) {
    if (*i >= runs.size())
      continue;
    if (auto f = fila_envio_lab(runs[*i], apodo))
      return std::pair{runs[*i].fecha, std::move(*f)};
  }
  return std::nullopt;
}

// The pointer returned leads into lista, so it holds only while the caller keeps that storage
// alive and unmoved.
const Resultado* buscar_resultado_mismo_equipo(std::span<const Resultado> lista, Posiciones& posiciones,
                                               const Resultado& referencia) {
  while (const auto i = posiciones.siguiente()) {
    if (*i >= lista.size())
      continue;
    const auto& r = lista[*i];
    // A reference without parts matches nothing: the walk then uses up the remaining positions and
    // ends with null.
    if (r.valida && !r.no_mejora && r.piezas && referencia.piezas && mismo_equipo(*r.piezas, *referencia.piezas))
      return &r;
  }
  return nullptr;
}

}  // namespace zidivur::bench::comunidad
