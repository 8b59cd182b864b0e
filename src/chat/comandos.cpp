/*
 * Gives the page its chat commands: the bodies here join the stored settings with the live views
 * and the TeamSpeak client, and the rest are bound by name to functions defined elsewhere. Each
 * change is stored first and then applied to what is running.
 */
#include "chat/comandos.h"

#include <algorithm>

#include "chat/ajustes.h"
#include "comandos/comandos.h"
#include "chat/ventanas.h"

namespace zidivur::chat {

Resultado<json::Valor> chat_estado() {
  json::Valor r = json::Valor::object();
  r["ajustes"] = json::Valor(leer_ajustes_chat());
  r["cargados"] = json::Valor(chats_cargados());
  return r;
}

Resultado<void> chat_cambiar(bool mantener_al_cerrar, bool abrir_al_iniciar, bool teamspeak, TeamSpeak& ts) {
  // The lambda overwrites this with the stored value, read under the same lock as the change, so
  // the comparison below cannot miss a concurrent change.
  bool antes = true;
  modificar_ajustes_chat([&](AjustesChat& a) {
    antes = a.teamspeak;
    a.mantener_al_cerrar = mantener_al_cerrar;
    a.abrir_al_iniciar = abrir_al_iniciar;
    a.teamspeak = teamspeak;
  });
  // The settings are already saved here, so a failure is returned to the page but does not undo
  // them.
  if (teamspeak != antes)
    if (auto r = iniciar_teamspeak(ts, std::nullopt); !r)
      return r;
  return {};
}

Resultado<void> chat_silenciar(std::string servicio, bool silencio) {
  modificar_ajustes_chat([&](AjustesChat& a) {
    // Erasing first keeps at most one entry per service, however often it is muted.
    std::erase(a.silenciados, servicio);
    if (silencio)
      a.silenciados.push_back(servicio);
  });
  silenciar_servicio(servicio, silencio);
  return {};
}

void registrar_comandos() {
  // Static, because the registered state must outlive this call.
  static TeamSpeak ts;
  comandos::registrar_estado(ts);
  comandos::registrar<"chat_estado">(chat_estado);
  comandos::registrar<"chat_cambiar">(chat_cambiar);
  comandos::registrar<"chat_silenciar">(chat_silenciar);
  comandos::registrar<"ts_iniciar">(ts_iniciar);
  comandos::registrar<"ts_estado">(ts_estado);
  comandos::registrar<"ts_enviar">(ts_enviar);
  comandos::registrar<"ts_micro">(ts_micro);
  comandos::registrar<"ts_cascos">(ts_cascos);
  comandos::registrar<"abrir_chats">(abrir_chats);
  comandos::registrar<"chat_activo">(chat_activo);
  comandos::registrar<"chat_cerrar">(chat_cerrar);
  comandos::registrar<"chat_cerrar_sesion">(chat_cerrar_sesion);
  comandos::registrar<"chat_acoplar">(chat_acoplar);
  comandos::registrar<"chat_cerrar_panel">(chat_cerrar_panel);
  comandos::registrar<"chat_desconectar_todo">(chat_desconectar_todo);
  comandos::registrar<"chat_tapar">(chat_tapar);
  comandos::registrar<"chat_integrado">(chat_integrado);
  comandos::registrar<"chat_zona">(chat_zona);
  comandos::registrar<"abrir_opciones_chat">(abrir_opciones_chat);
}

}  // namespace zidivur::chat
