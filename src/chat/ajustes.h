// The chat settings: sole owner of "chat.json" and its process-wide cache, and of the event "chat_ajustes".
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::chat {

struct AjustesChat {
  std::vector<std::string> silenciados;  // services whose web view is muted
  bool teamspeak = true;                 // the TeamSpeak client runs
  bool mantener_al_cerrar = true;        // closing the free chat window only hides it
  bool abrir_al_iniciar = false;         // the chats open at start
  bool acoplado = true;                  // the chats are docked into the main window
};
ZIDIVUR_REGISTRO(AjustesChat, silenciados, teamspeak, mantener_al_cerrar, abrir_al_iniciar, acoplado)

// "chat.json" as stored: an object with any of the five keys, or an array of their values in field order.
// A repeated key, a wrong type or anything after the document is an error with the parser's text.
Resultado<AjustesChat> parsear_ajustes_chat(std::string_view texto);

// "chat.json" in the data folder; nullopt without one.
std::optional<std::filesystem::path> ruta_ajustes_chat();

// Any thread; blocks on the first call (up to 450 ms of retries). A copy of the cached record; the first call
// reads the file under the cache's lock: missing gives the defaults, unreadable or damaged moves it aside.
AjustesChat leer_ajustes_chat();

// Any thread; blocks (the write). Stores the record: file, cache (under the same lock, so the two never
// disagree), then the event "chat_ajustes".
void ajustes_chat(const AjustesChat& ajustes);

// Any thread; blocks. Read-change-write under the cache's lock; returns the stored record.
AjustesChat modificar_ajustes_chat(const std::function<void(AjustesChat&)>& cambio);

// Tests: the cache empties, so the next read goes to the file again.
void olvidar_ajustes_chat();

// Any thread; returns at once. An event to every page.
void emitir_evento(std::string_view nombre, const json::Valor& datos);
// Tests: every event of the chat and TeamSpeak goes to this function instead; an empty one restores the page.
using Emisor = std::function<void(std::string_view, const json::Valor&)>;
void fijar_emisor(Emisor emisor);

}  // namespace zidivur::chat
