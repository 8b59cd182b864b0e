/*
 * Keeps one copy of the chat settings per process, backed by a JSON file. The first access fills
 * the cache from disk; later reads copy it, and a change goes to the file and then to the cache
 * under one lock. The change event goes out after that lock is released. Events pass through a
 * replaceable emitter when one is set, else through the platform.
 */
#include "chat/ajustes.h"

#include <mutex>
#include <utility>

#include "nucleo/archivos.h"
#include "nucleo/protegido.h"
#include "plataforma/puente.h"

namespace zidivur::chat {
namespace {

// A settings record is a few hundred bytes; anything far larger or deeper is not one.
constexpr std::size_t tamano_maximo = 1 << 20;
constexpr std::size_t profundidad_maxima = 8;

Protegido<std::optional<AjustesChat>>& cache() {
  static Protegido<std::optional<AjustesChat>> c;
  return c;
}

std::mutex m_emisor;
Emisor emisor;

// A position past the end leaves the default in place, so a two-element array sets silenciados and
// teamspeak and keeps the other three defaults.
template <class T>
void leer_posicion(const json::Valor& lista, std::size_t i, T& destino) {
  if (i < lista.size())
    json::convertir(lista[i], destino);
}

// Under the cache's lock: the first read of the file.
AjustesChat leer_archivo() {
  const auto ruta = ruta_ajustes_chat();
  if (!ruta)
    return {};
  auto r = archivos::leer_con_regla<AjustesChat>(
      *ruta, [](std::string_view t) { return parsear_ajustes_chat(t); }, AjustesChat{});
  return r ? std::move(*r) : AjustesChat{};
}

// Under the cache's lock.
AjustesChat& llena(std::optional<AjustesChat>& c) {
  if (!c)
    c = leer_archivo();
  return *c;
}

void guardar(std::optional<AjustesChat>& c, const AjustesChat& nuevo) {
  // The result of the write is dropped and the cache takes the record either way, so the settings
  // hold for this process even without a data folder.
  if (const auto ruta = ruta_ajustes_chat())
    (void)archivos::escribir_atomico(*ruta, json::bonito(json::Valor(nuevo)));
  c = nuevo;
}

}  // namespace

Resultado<AjustesChat> parsear_ajustes_chat(std::string_view texto) {
  if (texto.size() > tamano_maximo)
    return fallo("demasiado grande");
  if (json::anida_mas_de(texto, profundidad_maxima))
    return fallo("anidado en exceso");
  auto v = json::parsear_estricto(texto);
  if (!v)
    return std::unexpected(v.error());
  if (!v->is_array())
    return json::registro_de_valor<AjustesChat>(*v);
  if (v->size() > 5)
    return fallo("invalid length " + std::to_string(v->size()) + ", expected 5 elements");
  AjustesChat a;
  try {
    leer_posicion(*v, 0, a.silenciados);
    leer_posicion(*v, 1, a.teamspeak);
    leer_posicion(*v, 2, a.mantener_al_cerrar);
    leer_posicion(*v, 3, a.abrir_al_iniciar);
    leer_posicion(*v, 4, a.acoplado);
  } catch (const std::exception& e) {
    return fallo(e.what());
  }
  return a;
}

std::optional<std::filesystem::path> ruta_ajustes_chat() {
  return archivos::ruta_datos("chat.json");
}

AjustesChat leer_ajustes_chat() {
  // A poisoned cache only means a holder threw mid-way; the record in it is still whole.
  auto g = cache().tomar();
  return llena(*g);
}

void ajustes_chat(const AjustesChat& ajustes) {
  {
    auto g = cache().tomar();
    guardar(*g, ajustes);
  }
  emitir_evento("chat_ajustes", json::Valor(ajustes));
}

AjustesChat modificar_ajustes_chat(const std::function<void(AjustesChat&)>& cambio) {
  AjustesChat nuevo;
  {
    auto g = cache().tomar();
    // The change works on a copy, so if cambio throws, neither the file nor the cache is touched.
    // It runs with the lock held and must not call back into the functions that take the cache.
    nuevo = llena(*g);
    cambio(nuevo);
    guardar(*g, nuevo);
  }
  emitir_evento("chat_ajustes", json::Valor(nuevo));
  return nuevo;
}

void olvidar_ajustes_chat() {
  auto g = cache().tomar();
  g->reset();
}

void emitir_evento(std::string_view nombre, const json::Valor& datos) {
  // The emitter is copied under its mutex and called outside it, so an emitter may itself call
  // fijar_emisor without a deadlock.
  Emisor e;
  {
    std::lock_guard l(m_emisor);
    e = emisor;
  }
  if (e)
    e(nombre, datos);
  else
    plataforma::emitir(nombre, datos);
}

void fijar_emisor(Emisor e) {
  std::lock_guard l(m_emisor);
  emisor = std::move(e);
}

}  // namespace zidivur::chat
