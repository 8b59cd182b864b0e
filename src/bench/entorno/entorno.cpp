/*
 * Gathers the state of the machine before a run by reading kernel files, asking busctl and
 * querying a local web service. comprobar_entorno drives it: two leer_procesos samples around a
 * wait go to carga_entre, then the thread counts, power state, free memory and sensor sources are
 * filled in. Two pieces of state outlive a call: the replaceable sources, guarded by m_fuentes,
 * and the time of the last failed web query, which holds back the next one. A source that gives
 * nothing leaves a neutral value, so callers get a complete EntornoBench.
 */
#include "bench/entorno/entorno.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <thread>

#include "bench/entorno/cpus.h"
#include "bench/grafica/amd.h"
#include "bench/estado.h"
#include "nucleo/http.h"
#include "nucleo/proceso.h"
#include "nucleo/protegido.h"
#include "nucleo/raices.h"
#include "sensores/linux/archivos.h"
#include "sensores/linux/sensores_linux.h"

namespace zidivur::bench {
namespace {

using namespace std::chrono_literals;

std::mutex m_fuentes;
FuentesEntorno& fuentes_guardadas() {
  static FuentesEntorno f;
  return f;
}
// Returns a copy, so the lock is not held while a caller waits out the sampling window or the web
// request, and a replacement made meanwhile does not disturb a check already under way.
FuentesEntorno fuentes() {
  std::lock_guard l(m_fuentes);
  return fuentes_guardadas();
}

// The monotonic time of the last failed query of the local sensor web service.
Protegido<std::optional<reloj::Monotono>>& fallo_monitor_local() {
  static Protegido<std::optional<reloj::Monotono>> f;
  return f;
}

std::string atributo(const std::filesystem::path& entrada, const char* nombre) {
  return sensores::leer_archivo_texto(entrada / nombre).value_or("");
}

// The whole text must be digits, with no trimming and no sign. Callers rely on the refusal: "max"
// in cpu.max reads as no quota, and names such as "self" in the process folder are not taken for
// process ids.
std::optional<std::uint64_t> entero(std::string_view t) {
  std::uint64_t n = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    return std::nullopt;
  return n;
}

// The processor quota of the control group the process is in: the smallest over its folder and every
// folder above it (cgroup v2), or the cpu controller's (v1); nothing without one.
std::optional<std::uint32_t> cuota_cgroup() {
  const auto grupos = sensores::leer_archivo_texto(raices::proc() / "self" / "cgroup");
  if (!grupos)
    return std::nullopt;
  const auto base = raices::sys() / "fs" / "cgroup";
  std::optional<std::uint32_t> menor;
  const auto tomar = [&](std::uint64_t cuota, std::uint64_t periodo) {
    if (periodo == 0)
      return;
    // Whole processors, rounded down but at least 1: a quota of 250000 over a period of 100000
    // gives 2, and 50000 over 100000 gives 0, raised to 1.
    const auto n = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(cuota / periodo, 1, 0xFFFF'FFFFu));
    menor = menor ? std::min(*menor, n) : n;
  };
  std::string_view resto = *grupos;
  while (!resto.empty()) {
    const auto fin = resto.find('\n');
    const auto linea = resto.substr(0, fin);
    resto = fin == std::string_view::npos ? std::string_view() : resto.substr(fin + 1);
    const auto p1 = linea.find(':');
    const auto p2 = p1 == std::string_view::npos ? p1 : linea.find(':', p1 + 1);
    // A line is "id:controllers:path". Only the first two colons split it, since the path may hold
    // more; "0::/a/b" has no controllers, which marks the v2 hierarchy.
    if (p2 == std::string_view::npos)
      continue;
    const auto controladores = linea.substr(p1 + 1, p2 - p1 - 1);
    auto ruta = std::string(linea.substr(p2 + 1));
    // A path that climbs out of the hierarchy is not one the kernel writes.
    if (ruta.find("..") != std::string::npos)
      continue;
    // Joining a path that starts with "/" to base would replace base altogether, so the leading
    // slashes go first.
    while (!ruta.empty() && ruta.front() == '/')
      ruta.erase(0, 1);
    if (controladores.empty()) {
      // A limit on a parent group binds its children too, so the walk climbs from the process's
      // own folder up to base and tomar keeps the smallest quota met.
      for (std::filesystem::path c = base / ruta;; c = c.parent_path()) {
        if (const auto t = sensores::leer_archivo_texto(c / "cpu.max")) {
          const auto blanco = t->find(' ');
          const auto q = entero(std::string_view(*t).substr(0, blanco));
          const auto p = blanco == std::string::npos ? std::nullopt : entero(std::string_view(*t).substr(blanco + 1));
          if (q && p)
            tomar(*q, *p);
        }
        if (c == base || !c.has_relative_path() || c.parent_path() == c)
          break;
      }
    } else if (("," + std::string(controladores) + ",").find(",cpu,") != std::string::npos) {
      // The v1 controller may be mounted under its joint name, such as "cpu,cpuacct", or as plain
      // "cpu". The first folder giving a usable pair ends the search; a quota starting with "-"
      // means no limit.
      for (const auto& montaje : {std::string(controladores), std::string("cpu")}) {
        const auto c = base / montaje / ruta;
        const auto q = sensores::leer_archivo_texto(c / "cpu.cfs_quota_us");
        const auto p = sensores::leer_archivo_texto(c / "cpu.cfs_period_us");
        if (q && p && !q->starts_with('-')) {
          if (const auto qn = entero(*q), pn = entero(*p); qn && pn) {
            tomar(*qn, *pn);
            break;
          }
        }
      }
    }
  }
  return menor;
}

// The sensor sources that answered.
std::vector<std::string> fuentes_de_sensores() {
  std::vector<std::string> r;
  if (sensores::leer_placa_hwmon())
    r.emplace_back("PawnIO");
  // A reading in which none of these values is set does not count as a source that answered.
  if (const auto amd = leer_sensores_amd();
      amd && (amd->temp_borde || amd->ventilador || amd->temp_union || amd->temp_memoria || amd->vatios ||
              amd->mhz_nucleo || amd->mhz_memoria))
    r.emplace_back("Driver AMD");
  if (monitor_local_responde())
    r.emplace_back("LibreHardwareMonitor");
  return r;
}

}  // namespace

void to_json(json::Valor& j, const EntornoBench& e) {
  // JSON has no form for NaN or infinity, so such values are written as null.
  const auto numero = [](float x) { return std::isfinite(x) ? json::Valor(x) : json::Valor(nullptr); };
  j = json::Valor::object();
  j["juego_abierto"] = e.juego_abierto;
  j["carga_pct"] = numero(e.carga_pct);
  json::Valor procesos = json::Valor::array();
  for (const auto& [nombre, pct] : e.procesos)
    procesos.push_back(json::Valor::array({nombre, numero(pct)}));
  j["procesos"] = std::move(procesos);
  j["sin_enchufe"] = e.sin_enchufe;
  j["ahorro"] = e.ahorro;
  j["ram_libre_gb"] = numero(e.ram_libre_gb);
  j["sensores"] = e.sensores;
  j["hilos"] = e.hilos;
  j["hilos_quitados"] = e.hilos_quitados;
}

void fijar_fuentes_entorno(FuentesEntorno f) {
  std::lock_guard l(m_fuentes);
  fuentes_guardadas() = std::move(f);
}

float una_decimal(float x) {
  return std::round(x * 10.0f) / 10.0f;
}

std::string sin_exe(std::string_view nombre) {
  while (nombre.ends_with(".exe"))
    nombre.remove_suffix(4);
  return std::string(nombre);
}

MuestraProcesos leer_procesos() {
  MuestraProcesos m;
  if (const auto stat = sensores::leer_archivo_texto(raices::proc() / "stat")) {
    if (const auto t = sensores::tiempos_de_stat(*stat)) {
      m.ocupado = t->ocupado;
      m.total = t->total;
    }
    std::string_view resto = *stat;
    while (!resto.empty()) {
      const auto fin = resto.find('\n');
      const auto linea = resto.substr(0, fin);
      resto = fin == std::string_view::npos ? std::string_view() : resto.substr(fin + 1);
      // The digit after "cpu" leaves out the first line, which sums all processors.
      if (linea.size() > 3 && linea.starts_with("cpu") && linea[3] >= '0' && linea[3] <= '9')
        ++m.procesadores;
    }
  }
  for (const auto& e : sensores::entradas_de(raices::proc())) {
    const auto nombre = e.filename().string();
    const auto pid = entero(nombre);
    if (!pid || *pid > 0x7FFF'FFFF)
      continue;
    // A process can end between the listing and this read; it is then left out of the sample.
    const auto t = sensores::leer_archivo_texto(e / "stat");
    if (!t)
      continue;
    // "pid (comm) state …": the name may hold blanks and parentheses, so it ends at the last ")".
    const auto abre = t->find('(');
    const auto cierra = t->rfind(')');
    if (abre == std::string::npos || cierra == std::string::npos || cierra < abre)
      continue;
    std::vector<std::string_view> campos;
    std::string_view resto(*t);
    resto.remove_prefix(cierra + 1);
    // Stops after 20 fields, the last one needed. Runs of blanks are skipped so that they do not
    // produce empty fields and shift the indexes used below.
    while (!resto.empty() && campos.size() < 20) {
      while (!resto.empty() && resto.front() == ' ')
        resto.remove_prefix(1);
      const auto b = resto.find(' ');
      campos.push_back(resto.substr(0, b));
      resto = b == std::string_view::npos ? std::string_view() : resto.substr(b);
    }
    // After the name: state, ppid, … utime is the 12th, stime the 13th, the start time the 20th.
    if (campos.size() < 20)
      continue;
    const auto utime = entero(campos[11]);
    const auto stime = entero(campos[12]);
    const auto inicio = entero(campos[19]);
    if (!utime || !stime || !inicio)
      continue;
    m.procesos.push_back(
        {static_cast<std::int32_t>(*pid), t->substr(abre + 1, cierra - abre - 1), *utime + *stime, *inicio});
  }
  return m;
}

std::pair<float, std::vector<std::pair<std::string, float>>> carga_entre(const MuestraProcesos& a,
                                                                        const MuestraProcesos& b, std::int32_t propio) {
  // The counters are unsigned, so a later reading that is not larger counts as 0 instead of
  // wrapping to a huge difference. With a total of 0 the load is 0 and the list stays empty, which
  // also avoids the division by zero.
  const double total = b.total > a.total ? static_cast<double>(b.total - a.total) : 0;
  float carga = 0;
  if (total > 0) {
    const double ocupado = b.ocupado > a.ocupado ? static_cast<double>(b.ocupado - a.ocupado) : 0;
    carga = static_cast<float>(std::min(100.0, ocupado / total * 100));
  }
  std::vector<std::pair<std::string, float>> lista;
  if (total > 0) {
    for (const auto& p : b.procesos) {
      if (p.pid == 0 || p.pid == propio)
        continue;
      // The same process by its id and start time: a kernel worker renames itself with the work it does.
      const auto antes = std::find_if(a.procesos.begin(), a.procesos.end(),
                                      [&](const auto& x) { return x.pid == p.pid && x.inicio == p.inicio; });
      // A process born during the window used what it used since it began.
      const std::uint64_t previos = antes == a.procesos.end() ? 0 : antes->ticks;
      const double ticks = p.ticks > previos ? static_cast<double>(p.ticks - previos) : 0;
      // Its share of the whole processor: the process's percent of one CPU, divided by the CPUs.
      const auto parte = static_cast<float>(ticks / total * 100);
      // total sums the ticks of all processors: with 1200 ticks in the window, a process that used
      // 150 has 12.5 %. The test uses the unrounded share, so 0.96 % is left out although it would
      // round to 1.0.
      if (parte >= 1.0f)
        lista.emplace_back(sin_exe(p.nombre), parte);
    }
  }
  std::stable_sort(lista.begin(), lista.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
  if (lista.size() > 3)
    lista.resize(3);
  // Rounding comes after the sort and the cut, so close shares are still ranked by their exact
  // values.
  for (auto& [nombre, parte] : lista)
    parte = una_decimal(parte);
  return {una_decimal(carga), lista};
}

std::optional<std::string> perfil_energia() {
  static constexpr std::pair<const char*, const char*> servicios[] = {
      {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
      {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}};
  for (const auto& [servicio, ruta] : servicios) {
    proceso::Orden o;
    o.argumentos = {"busctl", "get-property", servicio, ruta, servicio, "ActiveProfile"};
    o.limite = 5s;
    const auto r = proceso::ejecutar(o);
    if (!r)
      break;  // no busctl: the firmware decides
    // The first successful answer is final, even if no value can be read from it. A failed exit
    // moves on to the next service.
    if (r->exito())
      return valor_de_busctl(r->salida);
  }
  const auto t = sensores::leer_archivo_texto(raices::sys() / "firmware" / "acpi" / "platform_profile");
  return t ? perfil_de_firmware(*t) : std::nullopt;
}

bool sin_enchufe() {
  bool bateria = false, externa = false;
  for (const auto& e : sensores::entradas_de(raices::sys() / "class" / "power_supply")) {
    const auto tipo = atributo(e, "type");
    const auto alcance = atributo(e, "scope");
    if (tipo == "Battery") {
      // A mouse's or a headset's battery powers that device, not the machine.
      if (alcance != "Device" && atributo(e, "present") != "0")
        bateria = true;
    } else if (alcance != "Device" && atributo(e, "online") == "1") {
      externa = true;
    }
  }
  return bateria && !externa;
}

std::uint32_t cpus_afinidad() {
  cpu_set_t conjunto;
  CPU_ZERO(&conjunto);
  static_assert(sizeof(conjunto) == 128);
  if (::sched_getaffinity(0, sizeof(conjunto), &conjunto) != 0)
    return 0;
  return static_cast<std::uint32_t>(CPU_COUNT(&conjunto));
}

std::uint32_t paralelismo_disponible() {
  std::uint32_t n = cpus_afinidad();
  // When the affinity query fails, the hardware's thread count stands in, raised to 1 because the
  // library may answer 0.
  if (n == 0)
    n = std::max(1u, std::thread::hardware_concurrency());
  if (const auto cuota = cuota_cgroup())
    n = std::min(n, *cuota);
  return std::max(n, 1u);
}

std::pair<std::uint32_t, std::uint32_t> hilos_de(std::uint32_t p, std::uint32_t o, std::uint32_t a) {
  std::uint32_t hilos = a, quitados = 0;
  // With p = 12, o = 16 and a = 8 the run gets 8 threads and 4 count as removed: the quota lowers
  // the first number only. If p or o is unknown (0), a is used alone and none count as removed.
  if (p > 0 && o > 0) {
    hilos = std::min(p, a);
    quitados = p >= o ? 0 : o - p;
  }
  return {std::max(hilos, 1u), quitados};
}

bool monitor_local_responde() {
  const auto ahora = reloj::monotono();
  auto reciente = fallo_monitor_local().con([&](const std::optional<reloj::Monotono>& t) {
    return t && ahora - *t < 15s;
  });
  // A lock left broken by a failed thread: the service is not asked, and no time is stored.
  if (!reciente || *reciente)
    return false;
  http::Peticion p;
  p.url = fuentes().direccion_monitor;
  p.conexion = 400ms;
  p.total = 400ms;
  p.sin_proxy = true;
  p.limite_cuerpo = limite_respuesta_monitor;
  const auto r = http::enviar(p);
  // A body cut at the limit is not the service's reply.
  const auto sensor = r && r->exito() && !r->cortado ? respuesta_con_sensor(r->cuerpo) : std::nullopt;
  // Only a missing or unreadable reply starts the pause, timed from the end of the request. A
  // readable reply without sensors returns false but stores no time, so the next call asks again.
  if (!sensor) {
    (void)fallo_monitor_local().con([](std::optional<reloj::Monotono>& t) { t = reloj::monotono(); });
    return false;
  }
  return *sensor;
}

void olvidar_fallo_monitor() {
  (void)fallo_monitor_local().con([](std::optional<reloj::Monotono>& t) { t.reset(); });
}

EntornoBench comprobar_entorno() {
  const auto f = fuentes();
  EntornoBench e;
  const auto antes = leer_procesos();
  // The wait must stand between the two readings, since the load is their difference. The slower
  // queries come after the second one, so their own work stays out of the measured window.
  f.esperar(1500ms);
  const auto despues = leer_procesos();
  std::tie(e.carga_pct, e.procesos) = carga_entre(antes, despues, static_cast<std::int32_t>(::getpid()));
  std::tie(e.hilos, e.hilos_quitados) =
      hilos_de(cpus_afinidad(), static_cast<std::uint32_t>(cpus_en_linea().size()), paralelismo_disponible());
  // hay_juego may be an empty function, and calling one throws, so it is tested first. A test in
  // progress also counts as an open game.
  e.juego_abierto = (f.hay_juego && f.hay_juego()) || prueba_en_curso.load();
  e.sin_enchufe = sin_enchufe();
  e.ahorro = perfil_energia() == "power-saver";
  const auto memoria = sensores::leer_meminfo();
  // Dividing by 1048576 turns KiB into GiB: 8388608 gives 8. Without the entry the field keeps its
  // 0.
  if (const auto it = memoria.find("MemAvailable"); it != memoria.end())
    e.ram_libre_gb = static_cast<float>(static_cast<double>(it->second) / 1'048'576.0);
  e.sensores = fuentes_de_sensores();
  return e;
}

}  // namespace zidivur::bench
