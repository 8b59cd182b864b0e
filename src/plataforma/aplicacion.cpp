#include "plataforma/aplicacion.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/gui.h"
#include "plataforma/interno.h"
#include "plataforma/ventana.h"

extern char** environ;

namespace zidivur::plataforma {

std::string ejecutable_propio();

namespace {

GtkApplication* app = nullptr;
std::atomic<int> codigo_salida{0};
OpcionesAplicacion* opciones_actuales = nullptr;
bool iniciada = false;
std::atomic<bool> relanzar{false};
// The arguments of the new instance after its name; none: this instance's own.
std::mutex m_argumentos;
std::optional<std::vector<std::string>> argumentos_nuevos;

std::vector<std::string> argumentos_propios() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> r;
  std::string a;
  while (std::getline(f, a, '\0'))
    r.push_back(a);
  return r;
}

void lanzar_de_nuevo() {
  auto args = argumentos_propios();
  const char* appimage = std::getenv("APPIMAGE");
  const auto programa = appimage && *appimage ? std::string(appimage) : ejecutable_propio();
  if (args.empty() || programa.empty())
    return;
  {
    std::lock_guard l(m_argumentos);
    if (argumentos_nuevos) {
      args.resize(1);
      args.insert(args.end(), argumentos_nuevos->begin(), argumentos_nuevos->end());
    }
  }
  args[0] = programa;
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  // The new process waits for this one to be gone before it takes the display, the bus and the ports this
  // one still holds on its way out (see esperar_al_anterior).
  std::vector<std::string> entorno{"ZIDIVUR_REINICIO_DE=" + std::to_string(::getpid())};
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("ZIDIVUR_REINICIO_DE="))
      entorno.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : entorno)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  // The new process outlives this one; init reaps it.
  if (posix_spawn(&pid, programa.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
    std::cerr << "[plataforma] no se pudo reiniciar\n";
}

bool hay_bus_de_sesion() {
  GError* e = nullptr;
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e);
  if (e)
    g_error_free(e);
  if (!c)
    return false;
  g_object_unref(c);
  return true;
}

}  // namespace

int ejecutar_aplicacion(OpcionesAplicacion opciones) {
  opciones_actuales = &opciones;
  iniciar_gtk();
  // Without a session bus there is no way to find another instance; the program still runs, alone.
  auto banderas = G_APPLICATION_ALLOW_REPLACEMENT;
  if (opciones.reemplazar)
    banderas = static_cast<GApplicationFlags>(banderas | G_APPLICATION_REPLACE);
  if (!hay_bus_de_sesion()) {
    std::cerr << "[plataforma] sin bus de sesión: no se comprueba si ya hay otra instancia\n";
    banderas = G_APPLICATION_NON_UNIQUE;
  }
  app = gtk_application_new(opciones.id.c_str(), banderas);
  // The windows are ours to manage; the loop ends only when salir is called.
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication* a, gpointer) {
                     protegido("activate", [a] {
                       if (!iniciada) {
                         iniciada = true;
                         g_application_hold(a);
                         if (opciones_actuales->al_iniciar)
                           opciones_actuales->al_iniciar();
                       } else if (opciones_actuales->al_activar_de_nuevo) {
                         opciones_actuales->al_activar_de_nuevo();
                       }
                     });
                   }),
                   nullptr);
  // A restarting instance took our name: this one is on its way out.
  g_signal_connect(app, "name-lost", G_CALLBACK(+[](GApplication*, gpointer) -> gboolean {
                     salir(0);
                     return TRUE;
                   }),
                   nullptr);
  al_cerrar_ultima([] {
    bool impedir = false;
    if (opciones_actuales->al_evento)
      protegido("salida_pedida", [&] { impedir = opciones_actuales->al_evento(EventoApp::salida_pedida); });
    if (!impedir)
      salir(0);
  });
  // A stop asked by the system (logout, `kill`, Ctrl+C) ends the loop in order: the exit work runs.
  const auto al_senal = +[](gpointer) -> gboolean {
    protegido("señal", [] { salir(0); });
    return G_SOURCE_CONTINUE;
  };
  const guint termino = g_unix_signal_add(SIGTERM, al_senal, nullptr);
  const guint interrupcion = g_unix_signal_add(SIGINT, al_senal, nullptr);
  // The arguments are read by the program itself, never by GApplication (it would take them for files).
  const int estado = g_application_run(G_APPLICATION(app), 0, nullptr);
  if (iniciada && opciones.al_evento)
    protegido("saliendo", [&] { opciones.al_evento(EventoApp::saliendo); });
  g_source_remove(termino);
  g_source_remove(interrupcion);
  g_object_unref(app);
  app = nullptr;
  opciones_actuales = nullptr;
  if (relanzar.load())
    lanzar_de_nuevo();
  return iniciada ? codigo_salida.load() : estado;
}

void salir(int codigo) {
  codigo_salida.store(codigo);
  en_hilo_gui([] {
    if (app)
      g_application_quit(G_APPLICATION(app));
  });
}

void reiniciar() {
  relanzar.store(true);
  salir(0);
}

void reiniciar(std::vector<std::string> argumentos) {
  {
    std::lock_guard l(m_argumentos);
    argumentos_nuevos = std::move(argumentos);
  }
  reiniciar();
}

bool reiniciando() {
  return relanzar.load();
}

void esperar_al_anterior() {
  const char* texto = std::getenv("ZIDIVUR_REINICIO_DE");
  if (!texto)
    return;
  int pid = 0;
  const std::string_view v(texto);
  const auto [fin, ec] = std::from_chars(v.data(), v.data() + v.size(), pid);
  ::unsetenv("ZIDIVUR_REINICIO_DE");
  if (ec != std::errc() || fin != v.data() + v.size() || pid <= 1 || pid == ::getpid())
    return;
  // The ending of a process that is not our child: its pid descriptor becomes readable then.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0)
    return;  // already gone
  pollfd p{fd, POLLIN, 0};
  (void)::poll(&p, 1, 15'000);
  ::close(fd);
}

std::string ejecutable_propio() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

void permitir_automatizacion(std::string nombre, std::string version, std::function<void*()> vista) {
  struct Datos {
    std::string nombre, version;
    std::function<void*()> vista;
  };
  auto empezada = +[](WebKitWebContext*, WebKitAutomationSession* sesion, gpointer p) {
        auto* d = static_cast<Datos*>(p);
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, d->nombre.c_str());
        guint64 partes[3] = {0, 0, 0};
        const char* c = d->version.data();
        const char* fin = c + d->version.size();
        for (auto& parte : partes) {
          c = std::from_chars(c, fin, parte).ptr;
          if (c < fin && *c == '.')
            ++c;
        }
        webkit_application_info_set_version(info, partes[0], partes[1], partes[2]);
        webkit_automation_session_set_application_info(sesion, info);
        webkit_application_info_unref(info);
        auto crear = +[](WebKitAutomationSession*, gpointer q) -> WebKitWebView* {
          auto* datos = static_cast<Datos*>(q);
          // A driver may ask before the setup step has created the main window; the answer must be a
          // webview, so the loop runs until there is one.
          void* hallada = nullptr;
          protegido("create-web-view", [&] {
            iterar_hasta([datos] { return datos->vista() != nullptr; }, 60000);
            hallada = datos->vista();
          });
          return static_cast<WebKitWebView*>(hallada);
        };
        g_signal_connect(sesion, "create-web-view", G_CALLBACK(crear), d);
  };
  // With the web context: a start with no web window has no page to drive.
  con_contexto_web([empezada, datos = std::make_shared<Datos>(Datos{std::move(nombre), std::move(version),
                                                                   std::move(vista)})](WebKitWebContext* ctx) {
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect_data(ctx, "automation-started", G_CALLBACK(empezada), new Datos(*datos),
                          +[](gpointer p, GClosure*) { delete static_cast<Datos*>(p); }, GConnectFlags{});
  });
}

}  // namespace zidivur::plataforma
