// The chat's web views: the services (Discord, Steam) and the page's own chat views, docked into the main
// window or in the free window "chats", the panel state, their places and the chat options window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::chat {

// The address a service's web view loads; "" for TeamSpeak (the page's own view); nullopt for no service.
std::optional<std::string> direccion_servicio(std::string_view servicio);

// Whether a service's web view may navigate there: anywhere on the web, but never to this program's own
// schemes, local files or a loopback or unspecified address, however it is written.
bool es_url_externa(std::string_view url);

// The page the own views load (the embedded page, or the development server).
void fijar_url_pagina(std::string url);

// The service opened last ("" before any).
Protegido<std::string>& servicio_activo();

// Any thread; waits for the GUI thread. The services whose web views exist.
std::vector<std::string> chats_cargados();

// Any thread; waits for the GUI thread. Opens the chat with this service in the host window ("" takes the
// active one, else Discord); loads the service only with `conectar`.
Resultado<void> crear_ventana_chat(std::string servicio, bool conectar);

// Any thread; waits for the GUI thread. Closes every service, hides the bar, the panel and the free window.
void ventanas_chat();

// Any thread. Mutes or unmutes the service's web view, when it is loaded.
void silenciar_servicio(const std::string& servicio, bool silencio);

// GUI thread. Every chat web view to its place.
void colocar_chats();
// GUI thread. The bar and the active service shown again (not while the docked panel is closed).
void mostrar_chat_activo();
// Any thread. Hides the docked panel (its views stay loaded).
void cerrar_panel_chat();

// The commands' bodies.
Resultado<void> abrir_chats(std::optional<std::string> servicio, std::optional<bool> conectar);
Resultado<std::string> chat_activo();
Resultado<void> chat_cerrar(std::string servicio);
Resultado<void> chat_desconectar_todo();
Resultado<void> abrir_opciones_chat();
Resultado<void> chat_acoplar(bool acoplado);
Resultado<json::Valor> chat_integrado();
Resultado<void> chat_tapar(bool tapado);
Resultado<void> chat_zona(double x, double y, double ancho, double alto);
Resultado<void> chat_cerrar_panel();
Resultado<void> chat_cerrar_sesion(std::string servicio);

// The logout's record match: a record named like a host or a parent domain of it (leading dots and case aside).
bool dato_web_coincide(std::string_view nombre, const std::vector<std::string>& hosts);
// The https origins whose website data belong to a service.
std::vector<std::string> origenes_servicio(std::string_view servicio);

}  // namespace zidivur::chat
