#include "catalogo/descubrir.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "catalogo/descubiertos.h"
#include "comandos/estados.h"
#include "comunidad/marcas.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/aplicacion.h"
#include "plataforma/aviso.h"
#include "plataforma/gui.h"
#include "plataforma/primer_plano.h"
#include "plataforma/puente.h"
#include "plataforma/ventana.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "tiendas/ejecutable.h"
#include "tiendas/sin_launcher.h"
#include "ubicaciones/observar.h"

namespace zidivur::catalogo {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 99> NOMBRES_IGNORADOS = {
    "explorer.exe", "chrome.exe", "msedge.exe", "firefox.exe", "opera.exe", "brave.exe", "vivaldi.exe",
    "iexplore.exe", "discord.exe", "steam.exe", "steamwebhelper.exe", "epicgameslauncher.exe",
    "epicwebhelper.exe", "galaxyclient.exe", "upc.exe", "ubisoftconnect.exe", "eadesktop.exe", "origin.exe",
    "battle.net.exe", "agent.exe", "launcher.exe", "rockstarservice.exe", "socialclubhelper.exe", "playgtav.exe",
    "vlc.exe", "mpc-hc64.exe", "mpc-hc.exe", "mpc-be64.exe", "potplayermini64.exe", "potplayer64.exe",
    "spotify.exe", "obs64.exe", "code.exe", "devenv.exe", "teams.exe", "ms-teams.exe", "zoom.exe", "slack.exe",
    "whatsapp.exe", "telegram.exe", "powerpnt.exe", "winword.exe", "excel.exe", "acrobat.exe", "acrord32.exe",
    "photoshop.exe", "radeonsoftware.exe", "nvcontainer.exe", "armourycrate.exe", "msiafterburner.exe",
    "hwinfo64.exe", "rtss.exe", "ts3client_win64.exe", "corvalen-zidivur.exe", "corvalen-control-qor.exe",
    "applicationframehost.exe", "systemsettings.exe", "taskmgr.exe", "mmc.exe", "cmd.exe", "powershell.exe",
    "windowsterminal.exe", "claude.exe", "xboxpcapp.exe", "gamebar.exe", "presentmon.exe", "mstsc.exe",
    "parsecd.exe", "moonlight.exe", "sunshine.exe", "virtualbox.exe", "vmware.exe", "blender.exe", "unity.exe",
    "unrealeditor.exe", "handbrake.exe", "kodi.exe", "plex.exe", "stremio.exe", "stremio-shell-ng.exe",
    "stremio-runtime.exe", "mpv.exe", "smplayer.exe", "kmplayer64x.exe", "kmplayer.exe", "gom.exe",
    "wmplayer.exe", "video.ui.exe", "microsoft.media.player.exe", "jellyfinmediaplayer.exe",
    "jellyfin media player.exe", "plex htpc.exe", "plexhtpc.exe", "emby.exe", "popcorn-time.exe", "netflix.exe",
    "primevideo.exe", "disney+.exe", "twitch.exe"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 20> PALABRAS_TIENDA = {{
    {"/steamapps/", "steam"},
    {"/rockstar games/", "rockstar"},
    {"/epic games/", "epic"},
    {"/gog galaxy/games/", "gog"},
    {"/gog games/", "gog"},
    {"/ubisoft game launcher/", "ubisoft"},
    {"/ubisoft/", "ubisoft"},
    {"/ea games/", "ea"},
    {"/origin games/", "ea"},
    {"/battle.net/", "battlenet"},
    {"/blizzard", "battlenet"},
    {"/xboxgames/", "xbox"},
    {"/amazon games/", "amazon"},
    {"/itch/apps/", "itch"},
    {"/riot games/", "riot"},
    {"/hoyoplay/games/", "hoyoplay"},
    {"/world_of_tanks", "wargaming"},
    {"/world_of_warships", "wargaming"},
    {"/appdata/local/ankama/", "ankama"},
    {"/gameforge/", "gameforge"},
}};

// A pass is 5 s apart; a process seen in front in a pass is counted as in front for all of it.
constexpr std::uint64_t segundos_por_pasada = 5;

bool empieza(std::string_view texto, std::string_view prefijo) { return texto.starts_with(prefijo); }

bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// The file name of a path written with either separator.
std::string_view nombre_de_archivo(std::string_view ruta) {
  const auto corte = ruta.find_last_of("/\\");
  return corte == std::string_view::npos ? ruta : ruta.substr(corte + 1);
}

std::string texto_de(const fs::path& p) { return p.string(); }

}  // namespace

std::shared_ptr<const ListaProcesos> procesos_cacheados(std::uint64_t edad_maxima) {
  std::shared_ptr<const ListaProcesos> lista;
  reloj::Monotono instante{};
  (void)ubicaciones::bloqueo_observacion().con([&](ubicaciones::Observacion& o) {
    lista = o.procesos;
    instante = o.instante;
  });
  if (!lista)
    return nullptr;
  const auto ahora = reloj::monotono();
  const auto edad = ahora > instante ? std::chrono::duration_cast<std::chrono::seconds>(ahora - instante).count() : 0;
  if (static_cast<std::uint64_t>(edad) >= edad_maxima)
    return nullptr;
  return lista;
}

std::shared_ptr<const ListaProcesos> procesos_de_proc(const fs::path& raiz_proc) {
  auto lista = std::make_shared<ListaProcesos>();
  DIR* d = ::opendir(raiz_proc.c_str());
  if (!d)
    return lista;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view nombre = e->d_name;
    if (nombre.empty() || !std::all_of(nombre.begin(), nombre.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (nombre.size() > 10)
      continue;
    const auto pid = std::strtoll(e->d_name, nullptr, 10);
    if (pid <= 0 || pid > INT32_MAX)
      continue;
    const auto enlace = raiz_proc / e->d_name / "exe";
    std::string destino(4096, '\0');
    const auto n = ::readlink(enlace.c_str(), destino.data(), destino.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= destino.size())
      continue;
    destino.resize(static_cast<std::size_t>(n));
    lista->emplace_back(static_cast<std::int32_t>(pid), std::move(destino));
  }
  ::closedir(d);
  std::sort(lista->begin(), lista->end());
  return lista;
}

std::string normalizar_ruta(std::string_view ruta, bool carpeta) {
  std::string s(ruta);
  std::replace(s.begin(), s.end(), '\\', '/');
  s = texto::minusculas(s);
  if (carpeta && !s.ends_with('/'))
    s.push_back('/');
  return s;
}

std::string_view tienda_por_palabras(std::string_view ruta_normalizada) {
  for (const auto& [palabra, tienda] : PALABRAS_TIENDA)
    if (ruta_normalizada.find(palabra) != std::string_view::npos)
      return tienda;
  return {};
}

bool es_nombre_ignorado(std::string_view nombre_exe) {
  return std::find(NOMBRES_IGNORADOS.begin(), NOMBRES_IGNORADOS.end(), nombre_exe) != NOMBRES_IGNORADOS.end();
}

tiendas::Juego guardado_sin_launcher(const std::string& exe, std::string nombre, const std::string& raiz) {
  tiendas::Juego j;
  j.id = tiendas::id_sin_launcher(exe);
  j.tienda = tiendas::Tienda::sinlauncher;
  j.nombre = std::move(nombre);
  j.carpeta = raiz;
  j.instalado = true;
  j.lanzador = tiendas::Ejecutable{exe, raiz, {}};
  return j;
}

void Descubridor::examinar(std::int32_t pid, const std::string& exe, const std::vector<std::string>& carpetas,
                           bool en_primer_plano) {
  const auto rechazar = [&] { rechazados_.insert(pid); };
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(exe), ec))
    return rechazar();
  const auto ruta = normalizar_ruta(exe);
  const auto nombre_exe = texto::minusculas(nombre_de_archivo(exe));
  if (empieza(ruta, e_.carpeta_sistema))
    return rechazar();
  if (ruta.find("/windowsapps/") != std::string::npos || ruta.find("/program files/common files/") != std::string::npos)
    return rechazar();
  if (e_.carpeta_propia && empieza(ruta, *e_.carpeta_propia))
    return rechazar();
  if (nombre_exe.size() < 4 || !nombre_exe.ends_with(".exe"))
    return rechazar();
  if (es_nombre_ignorado(nombre_exe) || tiendas::es_proceso_auxiliar(exe))
    return rechazar();
  for (const auto& c : carpetas)
    if (empieza(ruta, c))
      return rechazar();
  if (e_.marcado && e_.marcado(tiendas::id_sin_launcher(exe)))
    return rechazar();
  {
    auto lista = bloqueo_descubiertos();
    for (const auto& d : lista->descartados) {
      auto descartado = d;
      std::replace(descartado.begin(), descartado.end(), '\\', '/');
      if (ruta == descartado)
        return rechazar();
    }
    for (const auto& p : lista->pendientes)
      if (igual_sin_mayusculas_ascii(exe, p.exe))
        return rechazar();
  }
  for (const auto& [otro, seguido] : seguidos_)
    if (fs::path(seguido.exe) == fs::path(exe))
      return rechazar();

  const auto seguir = [&](std::optional<Candidato> c) {
    seguidos_[pid] = ProcesoSeguido{exe, std::move(c), e_.ahora(), 0, false};
  };
  if (apartados_.contains(pid)) {
    apartados_.erase(pid);
    return seguir(std::nullopt);
  }
  if (auto c = e_.identificar(fs::path(exe)))
    return seguir(std::move(c));
  if (en_primer_plano)
    return seguir(std::nullopt);
  apartados_.insert(pid);
}

void Descubridor::pasada() {
  auto lista = e_.procesos ? e_.procesos() : nullptr;
  if (!lista)
    lista = std::make_shared<const ListaProcesos>();
  const auto carpetas = e_.carpetas_biblioteca ? e_.carpetas_biblioteca().value_or(std::vector<std::string>{})
                                               : std::vector<std::string>{};
  const auto frente = e_.primer_plano ? e_.primer_plano() : std::nullopt;
  const auto en_frente = [&](std::int32_t pid) {
    return frente && frente->pantalla_completa && pid >= 0 && frente->pid == static_cast<std::uint32_t>(pid);
  };

  for (const auto& [pid, exe] : *lista) {
    if (seguidos_.contains(pid) || rechazados_.contains(pid))
      continue;
    if (apartados_.contains(pid) && !en_frente(pid))
      continue;
    examinar(pid, exe, carpetas, en_frente(pid));
  }

  bool juego_en_marcha_leido = false, juego_en_marcha = false;
  for (auto& [pid, p] : seguidos_) {
    if (en_frente(pid))
      p.segundos_pantalla_completa += segundos_por_pasada;
    if (p.observando)
      continue;
    if (!juego_en_marcha_leido) {
      juego_en_marcha = e_.hay_juego_en_marcha && e_.hay_juego_en_marcha();
      juego_en_marcha_leido = true;
    }
    if (juego_en_marcha)
      continue;
    const auto carpeta = p.candidato ? p.candidato->carpeta : std::nullopt;
    const auto raiz = tiendas::carpeta_raiz_juego(p.exe, carpeta);
    if (e_.observar)
      e_.observar(guardado_sin_launcher(p.exe, {}, texto_de(raiz)));
    p.observando = true;
  }

  std::unordered_set<std::int32_t> vivos;
  vivos.reserve(lista->size());
  for (const auto& par : *lista)
    vivos.insert(par.first);
  std::erase_if(rechazados_, [&](std::int32_t pid) { return !vivos.contains(pid); });
  std::erase_if(apartados_, [&](std::int32_t pid) { return !vivos.contains(pid); });

  std::vector<ProcesoSeguido> terminados;
  for (auto it = seguidos_.begin(); it != seguidos_.end();) {
    if (vivos.contains(it->first)) {
      ++it;
      continue;
    }
    terminados.push_back(std::move(it->second));
    it = seguidos_.erase(it);
  }
  for (const auto& p : terminados)
    terminar(p);
}

void Descubridor::terminar(const ProcesoSeguido& p) {
  const auto ahora = e_.ahora();
  const auto segundos = ahora > p.inicio
                            ? static_cast<std::uint64_t>(
                                  std::chrono::duration_cast<std::chrono::seconds>(ahora - p.inicio).count())
                            : 0;
  const bool seguro = p.candidato && segundos >= 60 &&
                      (p.candidato->fuente != "carpeta" || p.segundos_pantalla_completa >= 30);
  const bool preguntar = !p.candidato && p.segundos_pantalla_completa >= 120;
  const auto carpeta = p.candidato ? p.candidato->carpeta : std::nullopt;
  const auto raiz = tiendas::carpeta_raiz_juego(p.exe, carpeta);
  const std::string tienda_ruta(tienda_por_palabras(normalizar_ruta(p.exe)));

  Descubierto d;
  d.exe = p.exe;
  d.carpeta = texto_de(raiz);
  d.seguro = seguro;
  if (p.candidato) {
    d.nombre = p.candidato->nombre;
    d.tienda = tienda_ruta.empty() ? p.candidato->tienda : tienda_ruta;
    d.fuente = p.candidato->fuente;
  } else {
    d.nombre = texto_de(raiz.filename());
    std::replace(d.nombre.begin(), d.nombre.end(), '_', ' ');
    d.tienda = tienda_ruta;
    d.fuente = "pantalla completa";
  }

  if (p.observando && e_.analizar) {
    if (seguro || preguntar)
      e_.analizar(guardado_sin_launcher(p.exe, d.nombre, d.carpeta));
    else
      e_.analizar(std::nullopt);
  }
  if (!seguro && !preguntar)
    return;

  if (seguro) {
    if (!e_.anadir || !e_.anadir(p.exe, d.nombre, d.tienda))
      return;
  } else {
    auto lista = bloqueo_descubiertos();
    lista->pendientes.push_back(d);
    lista.guardar();
  }
  if (e_.emitir)
    e_.emitir(serializar_descubierto(d));
  const bool visible = e_.ventana_principal_visible && e_.ventana_principal_visible();
  if (visible || !e_.avisar)
    return;
  if (seguro)
    e_.avisar(std::string(tr("Juego añadido a tu biblioteca")),
              d.nombre + " · " + std::string(tr("lo has jugado y ya está en ZidiVur")));
  else
    e_.avisar(std::string(tr("¿Era un juego?")),
              d.nombre + " · " + std::string(tr("abre ZidiVur para añadirlo a tu biblioteca")));
}

EntornoDescubrir entorno_descubrir() {
  EntornoDescubrir e;
  e.ahora = [] { return reloj::monotono(); };
  e.procesos = [] {
    if (auto l = procesos_cacheados(15))
      return l;
    return procesos_de_proc(raices::proc());
  };
  e.primer_plano = []() -> std::optional<PrimerPlano> {
    const auto v = plataforma::ventana_en_primer_plano();
    if (!v)
      return std::nullopt;
    return PrimerPlano{v->first, v->second};
  };
  e.identificar = [](const fs::path& exe) { return identificar_ejecutable(exe); };
  e.carpetas_biblioteca = []() -> std::optional<std::vector<std::string>> {
    auto* b = comandos::estado_registrado<tiendas::Biblioteca>();
    if (!b)
      return std::vector<std::string>{};
    auto r = b->con([](const std::unordered_map<std::string, tiendas::Juego>& m) {
      std::vector<std::string> v;
      for (const auto& [id, j] : m)
        if (j.carpeta)
          v.push_back(normalizar_ruta(*j.carpeta, true));
      return v;
    });
    if (!r)
      return std::nullopt;
    return std::move(*r);
  };
  e.marcado = [](const std::string& id) { return comunidad::ids_marcados().contains(id); };
  e.hay_juego_en_marcha = [] { return false; };
  e.observar = [](const tiendas::Juego& j) { ubicaciones::observar_juego(j); };
  e.analizar = [](const std::optional<tiendas::Juego>& j) { ubicaciones::analizar_sesion_guardado(j); };
  e.anadir = [](const std::string& exe, std::string_view nombre, std::string_view tienda) -> Resultado<void> {
    auto* b = comandos::estado_registrado<tiendas::Biblioteca>();
    if (!b)
      return fallo(std::string("sin biblioteca"));
    return anadir_descubierto(*b, exe, nombre, tienda);
  };
  e.emitir = [](const json::Valor& v) { plataforma::emitir("juego_descubierto", v); };
  e.ventana_principal_visible = [] {
    try {
      return plataforma::en_hilo_gui_y_esperar([] {
        const auto v = plataforma::buscar_ventana("main");
        return v && v->visible() && !v->minimizada();
      });
    } catch (...) {
      return false;
    }
  };
  e.avisar = [](const std::string& titulo, const std::string& cuerpo) { plataforma::mostrar_aviso(titulo, cuerpo); };
  const auto propio = plataforma::ejecutable_propio();
  if (!propio.empty() && fs::path(propio).has_parent_path())
    e.carpeta_propia = normalizar_ruta(fs::path(propio).parent_path().string(), true);
  const char* sistema = std::getenv("SystemRoot");
  e.carpeta_sistema = normalizar_ruta(sistema ? sistema : "C:\\Windows", true);
  return e;
}

void hilo_descubrir_juegos(EntornoDescubrir entorno) {
  Descubridor d(std::move(entorno));
  for (;;) {
    reloj::dormir(std::chrono::seconds(5));
    d.pasada();
  }
}

}  // namespace zidivur::catalogo
