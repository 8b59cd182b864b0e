#include "chat/comandos.h"

#include <algorithm>

#include "chat/ajustes.h"
#include "comandos/comandos.h"
#include "vecinos/vecinos.h"

namespace zidivur::chat {

Resultado<json::Valor> chat_estado() {
  json::Valor r = json::Valor::object();
  r["ajustes"] = json::Valor(leer_ajustes_chat());
  r["cargados"] = json::Valor(chats_cargados());
  return r;
}

Resultado<void> chat_cambiar(bool mantener_al_cerrar, bool abrir_al_iniciar, bool teamspeak, TeamSpeak& ts) {
  bool antes = true;
  modificar_ajustes_chat([&](AjustesChat& a) {
    antes = a.teamspeak;
    a.mantener_al_cerrar = mantener_al_cerrar;
    a.abrir_al_iniciar = abrir_al_iniciar;
    a.teamspeak = teamspeak;
  });
  if (teamspeak != antes)
    if (auto r = iniciar_teamspeak(ts, std::nullopt); !r)
      return r;
  return {};
}

Resultado<void> chat_silenciar(std::string servicio, bool silencio) {
  modificar_ajustes_chat([&](AjustesChat& a) {
    std::erase(a.silenciados, servicio);
    if (silencio)
      a.silenciados.push_back(servicio);
  });
  return {};
}

void registrar_comandos() {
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
}

}  // namespace zidivur::chat
