// Page models: what the end-to-end tests do with the page, in a user's words. The page's markup (selectors,
// storage keys, the bridge's envelope) is known here only, so a change of markup changes one place.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <string_view>

#include "conductor.h"

namespace zidivur::prueba {

// The library is drawn in a frame of the page (its own document, which scrolls by moving what it drew): its
// cards and banner are looked for in the page and in its frames. `buscar(selector)` answers every match.
inline constexpr const char* buscar_js =
    "const buscar = (s) => [document, ...[...document.querySelectorAll('iframe[data-marco]')].map((f) => f.contentDocument)]"
    ".flatMap((d) => (d ? [...d.querySelectorAll(s)] : []));";

// The shell of the main window: its marks, the sidebar, the notices and the page's own settings.
class PaginaPrincipal {
 public:
  explicit PaginaPrincipal(Conductor& c) : c_(c) {}

  // Waits until the shell has drawn and answers the version it shows ("" when it never does).
  std::string version() {
    return c_.esperar_texto("return document.querySelector('[data-prueba=version]')?.textContent ?? '';");
  }

  std::string titulo() {
    const auto v = c_.ejecutar("return document.title;");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Clicks the sidebar's entry whose label holds this text.
  void ir_a(const std::string& etiqueta) {
    // The label exactly when one is, else the first that holds the text (labels may carry a counter).
    c_.ejecutar("const t = " + cadena_js(etiqueta) + "; const bs = [...document.querySelectorAll('button.opcion-lateral')];"
                "const b = bs.find((b) => b.textContent.trim() === t) ?? bs.find((b) => b.textContent.includes(t));"
                "if (b) b.click(); return b ? 'sí' : '';");
  }

  // Waits until the view is on screen.
  bool muestra_vista(const std::string& vista) {
    return !c_.esperar_texto("return document.querySelector('[data-vista=' + " + cadena_js(vista) +
                             " + ']') ? 'sí' : '';")
                .empty();
  }

  // Clicks the button whose tooltip or accessible name is this text; false when none is drawn.
  bool pulsar(const std::string& nombre) {
    return !c_.esperar_texto("const t = " + cadena_js(nombre) + "; const b = [...document.querySelectorAll('button')]"
                             ".find((b) => b.title === t || b.getAttribute('aria-label') === t);"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

  // Waits for the notice (toast) and answers its text.
  std::string aviso() {
    return c_.esperar_texto("return document.querySelector('[role=status]')?.textContent ?? '';");
  }

  // Waits until the page is drawn in this language, shown by a word of its text.
  bool en_idioma(const std::string& idioma, const std::string& palabra) {
    return !c_.esperar_texto("return document.documentElement.lang === " + cadena_js(idioma) +
                             " && document.body.textContent.includes(" + cadena_js(palabra) + ") ? 'sí' : '';")
                .empty();
  }

  // The language of the page's own settings, then the page starts again as after a change in its options.
  void elegir_idioma_y_recargar(const std::string& idioma) {
    c_.ejecutar("const a = JSON.parse(localStorage.getItem('zidivur_ajustes') ?? '{}'); a.idioma = " +
                cadena_js(idioma) + "; localStorage.setItem('zidivur_ajustes', JSON.stringify(a)); location.reload(); return '';");
  }

  void guardar_local(const std::string& clave, const std::string& valor) {
    c_.ejecutar("localStorage.setItem(" + cadena_js(clave) + ", " + cadena_js(valor) + "); return '';");
  }
  std::string leer_local(const std::string& clave) {
    const auto v = c_.ejecutar("return localStorage.getItem(" + cadena_js(clave) + ") ?? '';");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Clicks the window's own close button (the last of the window controls); false when none is drawn.
  bool cerrar_con_su_boton() {
    return !c_.esperar_texto("const b = [...document.querySelectorAll('button.control-ventana')].at(-1);"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

  // Asks the native side to restart the program, as the page's restart action does; no answer is awaited.
  void reiniciar_programa() {
    c_.ejecutar("window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'reiniciar_zidivur', a: {}}));"
                "return '';");
  }

  // From now on, keeps every event of this name that reaches the page's event door (the native side calls
  // window.__zidivur.evento), besides delivering it as before.
  void escuchar_evento(const std::string& nombre) {
    c_.ejecutar("const n = " + cadena_js(nombre) + "; const g = (window.__eventosPrueba ?\?= {});"
                "if (!g.__envuelto) { const antes = window.__zidivur.evento;"
                "  window.__zidivur.evento = (nombre, datos) => { g[nombre]?.push(datos); antes(nombre, datos); };"
                "  g.__envuelto = true; }"
                "g[n] ?\?= []; return '';");
  }

  // Waits for a kept event whose payload `d` satisfies the condition (JavaScript); its payload as JSON
  // text, or "" when none came.
  std::string esperar_evento(const std::string& nombre, const std::string& condicion,
                             std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("const e = (window.__eventosPrueba?.[" + cadena_js(nombre) + "] ?? []).find((d) => " +
                                condicion + "); return e === undefined ? '' : JSON.stringify(e);",
                            limite);
  }

  // Waits until the entrance animations and transitions have ended (endless ones go on); false when they never do.
  bool quieta() {
    return !c_.esperar_texto("return document.getAnimations().some((a) => a.playState === 'running' && "
                             "a.effect?.getComputedTiming().iterations !== Infinity) ? '' : 'quieta';")
                .empty();
  }

  // A picture once the entrance animations have ended, so it shows what a user sees.
  bool captura(const fs::path& destino) {
    quieta();
    // Two frames later a change without an animation (a line of text) is painted too.
    c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    return c_.captura(destino);
  }

 private:
  static std::string cadena_js(const std::string& s) { return json::compacto(json::Valor(s)); }

  Conductor& c_;
};

// The library grid and the game detail.
class PaginaBiblioteca {
 public:
  explicit PaginaBiblioteca(Conductor& c) : c_(c) {}

  // Waits until the grid lists this many games and answers their names in the grid's order, each with
  // "portada" (its cover image drew) or "sustituto" (the card drawn from its name), once every card has one
  // of the two. An empty answer: the grid never got there.
  std::string tarjetas(int cuantas) {
    return c_.esperar_texto(
        std::string(buscar_js) + "const s = buscar('section[data-juegos]')[0];"
        "if (!s || Number(s.dataset.juegos) !== " + std::to_string(cuantas) + ") return '';"
        "const ts = [...s.querySelectorAll('article[data-juego]')];"
        "const estado = (a) => { const i = a.querySelector('img[alt]');"
        "  if (i) return i.complete && i.naturalWidth > 0 ? 'portada' : '';"
        "  return a.querySelector('div[role=img]') ? 'sustituto' : ''; };"
        "const r = ts.map((a) => a.getAttribute('aria-label') + ':' + estado(a));"
        "return r.length === " + std::to_string(cuantas) + " && r.every((x) => !x.endsWith(':')) ? r.join('|') : '';",
        60s);
  }

  // Types into the search box as a user does (the page hears an input event), and again until the page took
  // it, as its clear button shows: on a loaded machine the first screen may still be on its way and drop it.
  void buscar(const std::string& texto) {
    c_.esperar_texto("const i = document.querySelector('input[type=search]'); if (!i) return '';"
                     "const t = " + cadena(texto) + ";"
                     "if (i.value === t && !!i.parentElement.querySelector('button') === (t !== '')) return 'sí';"
                     "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(i, t);"
                     "i.dispatchEvent(new Event('input', {bubbles: true})); return '';",
                     60s);
  }

  // Once the banner of the last game shows: its game's id, its label, then the ids of its small covers in order,
  // separated by "|". Empty: no banner came.
  std::string banner() {
    return c_.esperar_texto(
        std::string(buscar_js) + "const b = buscar('[data-banner]')[0];"
        "if (!b) return '';"
        "const minis = [...b.querySelectorAll('[data-mini]')].map((m) => m.dataset.mini);"
        "return [b.dataset.banner, b.querySelector('span').textContent, ...minis].join('|');",
        60s);
  }

  // A click on the banner; waits for the detail of its game.
  bool abrir_banner(const std::string& nombre) {
    c_.ejecutar(std::string(buscar_js) +
                "buscar('[data-banner]')[0]?.dispatchEvent(new MouseEvent('click', {bubbles: true})); return '';");
    return !c_.esperar_texto("return document.querySelector('aside[data-detalle][aria-label=' + JSON.stringify(" +
                             cadena(nombre) + ") + ']') ? 'sí' : '';")
                .empty();
  }

  // A single click on the game's card; waits for its detail.
  bool abrir_juego(const std::string& nombre) {
    c_.ejecutar(tarjeta(nombre) + "a?.dispatchEvent(new MouseEvent('click', {bubbles: true, detail: 1})); return '';");
    return !c_.esperar_texto("return document.querySelector('aside[data-detalle][aria-label=' + JSON.stringify(" +
                             cadena(nombre) + ") + ']') ? 'sí' : '';")
                .empty();
  }

  // The two clicks and the double click of a real double click on the game's card.
  bool doble_clic(const std::string& nombre) {
    return !c_.ejecutar(tarjeta(nombre) + "if (!a) return '';"
                        "for (const [tipo, detail] of [['click', 1], ['click', 2], ['dblclick', 2]])"
                        "  a.dispatchEvent(new MouseEvent(tipo, {bubbles: true, detail}));"
                        "return 'sí';")
                .get<std::string>()
                .empty();
  }

  void pestana(const std::string& etiqueta) {
    c_.ejecutar("[...document.querySelectorAll('aside [role=tab]')].find((b) => b.textContent === " + cadena(etiqueta) +
                ")?.click(); return '';");
  }

  void cerrar_detalle() {
    c_.ejecutar("document.querySelector('aside[data-detalle] button[aria-label]')?.click(); return '';");
  }

 private:
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }
  static std::string tarjeta(const std::string& nombre) {
    return std::string(buscar_js) + "const a = buscar('article[data-juego]').find((x) => x.getAttribute('aria-label') === " +
           cadena(nombre) + ");";
  }

  Conductor& c_;
};

// The saves tab of the open game detail.
class PaginaPartidas {
 public:
  explicit PaginaPartidas(Conductor& c) : c_(c) {}

  // Waits until the panel lists this many copies and its slots, then answers what it shows, separated by "|":
  // the kinds of its location groups (joined by ","), its slots ("*" marks the one in place), its number of
  // timeline days, and its copies' files in order. Empty: the panel never got there.
  std::string resumen(int copias) {
    return c_.esperar_texto(
        "const p = document.querySelector('section[data-partidas]'); if (!p) return '';"
        "const cs = [...p.querySelectorAll('li[data-copia]')].map((l) => l.dataset.copia);"
        "if (cs.length !== " + std::to_string(copias) + ") return '';"
        "const hs = [...p.querySelectorAll('[data-hueco]')].map((h) => h.dataset.hueco + (h.getAttribute('aria-current') ? '*' : ''));"
        // The slots arrive by a call of their own, after or before the copies.
        "if (hs.length === 0) return '';"
        "const gs = [...p.querySelectorAll('[data-grupo]')].map((g) => g.dataset.grupo);"
        "return [gs.join(','), hs.join(','), String(p.querySelectorAll('[data-dia]').length), cs.join(',')].join('|');",
        60s);
  }

  // Scrolls the detail so that a part of the panel is at the top: "grupos", "linea" or "copias".
  void mostrar(const std::string& parte) {
    const std::string selector = parte == "grupos" ? "section[data-partidas]"
                                 : parte == "linea" ? "section[data-partidas] [data-dia]"
                                                    : "section[data-partidas] li[data-copia]";
    // The detail scrolls by itself; moved at once, not smoothly, so a picture taken next shows the place.
    c_.ejecutar("const e = document.querySelector(" + cadena(selector) + "); const a = e?.closest('aside');"
                "if (a) a.scrollTop += e.getBoundingClientRect().top - a.getBoundingClientRect().top - 16; return '';");
  }

  // Presses "Restaurar" on a copy and answers "Sí" to its question; false when either is not there.
  bool restaurar(const std::string& archivo) {
    const auto fila = "const l = [...document.querySelectorAll('li[data-copia]')].find((x) => x.dataset.copia === " +
                      cadena(archivo) + ");";
    if (c_.esperar_texto(fila + "const b = l && [...l.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Restaurar');"
                                "if (!b || b.disabled) return ''; b.click(); return 'sí';")
            .empty())
      return false;
    return !c_.esperar_texto(fila + "const g = l?.querySelector('[role=group]');"
                                    "const b = g && [...g.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sí');"
                                    "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

 private:
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }

  Conductor& c_;
};

// The cloud: its card in the RozoVaz view and the question before playing a game.
class PaginaNube {
 public:
  explicit PaginaNube(Conductor& c) : c_(c) {}

  // Once the card shows a connected drive with this many computers, scrolled into view: the provider's id,
  // the card's heading of computers, then each computer's line as it reads, joined by "|". Empty: the card
  // never got there.
  std::string equipos(int cuantos) {
    return c_.esperar_texto(
        "const s = document.querySelector('section[data-tarjeta=nube]'); if (!s) return '';"
        "const es = [...s.querySelectorAll('li[data-equipo]')];"
        "if (es.length !== " + std::to_string(cuantos) + ") return '';"
        "const titulo = [...s.querySelectorAll('p')].find((p) => p.textContent.startsWith('Equipos'));"
        "s.scrollIntoView({block: 'center'});"
        "return [s.dataset.nube, titulo?.textContent ?? '', ...es.map((e) => e.textContent.trim())].join('|');",
        60s);
  }

  // Waits for the question before playing; its text.
  std::string pregunta() {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=nube-jugar]')?.textContent ?? '';");
  }

  // Answers the question: "descargar" (Descargar y jugar) or "jugar" (Jugar sin descargar).
  bool elegir(const std::string& eleccion) {
    return !c_.esperar_texto("const b = document.querySelector('[data-dialogo=nube-jugar] [data-eleccion=' + " +
                             json::compacto(json::Valor(eleccion)) + " + ']');"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

 private:
  Conductor& c_;
};

// The characters of the Ankama games: the server question of the top bar, the character panel of a game and
// the character cards under the library grid.
class PaginaPersonajes {
 public:
  explicit PaginaPersonajes(Conductor& c) : c_(c) {}

  // Waits for the server question; its text ("" when it never came).
  std::string pregunta(std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=pregunta-servidor]')?.textContent ?? '';",
                            limite);
  }

  // Each character row of the question: its key, then its text, joined by "|".
  std::string filas_de_la_pregunta() {
    const auto v = c_.ejecutar("return [...document.querySelectorAll('[data-dialogo=pregunta-servidor] li[data-personaje]')]"
                               ".map((l) => l.dataset.personaje + '=' + l.textContent).join('|');");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // "sí" while "Guardar" can be pressed, "no" while it cannot, "" without a question.
  std::string guardar_disponible() {
    const auto v = c_.ejecutar(std::string(boton_guardar) + "return b ? (b.disabled ? 'no' : 'sí') : '';");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Presses the server's button in the question's picker for the whole session; waits until it shows chosen.
  bool elegir_servidor(const std::string& servidor) {
    const auto boton = "const s = document.querySelector('[data-dialogo=pregunta-servidor] [data-selector]');"
                       "const b = s && [...s.querySelectorAll('button[aria-pressed]')].find((b) => b.textContent.trim() === " +
                       cadena(servidor) + ");";
    if (c_.esperar_texto(boton + "if (!b) return ''; b.click(); return 'sí';").empty())
      return false;
    return !c_.esperar_texto(boton + "return b?.getAttribute('aria-pressed') === 'true' ? 'sí' : '';").empty();
  }

  // Presses "Guardar" and waits until the question has gone.
  bool guardar() {
    if (c_.esperar_texto(std::string(boton_guardar) + "if (!b || b.disabled) return ''; b.click(); return 'sí';").empty())
      return false;
    return !c_.esperar_texto("return document.querySelector('[data-dialogo=pregunta-servidor]') ? '' : 'sí';").empty();
  }

  // Once a game's character panel shows: its game, then its rows' keys, joined by "|".
  std::string panel() {
    return c_.esperar_texto(std::string(buscar_js) + "const p = buscar('section[data-panel-personajes]')[0]; if (!p) return '';"
                            "const fs = [...p.querySelectorAll('li[data-fila]')].map((l) => l.dataset.fila);"
                            "return fs.length ? [p.dataset.panelPersonajes, ...fs].join('|') : '';");
  }

  // Presses the chip of the characters' row above the grid whose text is this.
  bool chip(const std::string& texto) {
    return !c_.esperar_texto(std::string(buscar_js) + "const b = buscar('[data-chips-personajes] button')"
                             ".find((b) => b.textContent.trim() === " + cadena(texto) + ");"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

  // Once the sections under the grid show cards: each section's game and each card's key and tooltip
  // ("key=tooltip"), joined by "|"; the first card is scrolled into view.
  std::string tarjetas() {
    return c_.esperar_texto(std::string(buscar_js) + "const ss = buscar('section[data-seccion-personajes]');"
                            "const r = ss.flatMap((s) => [s.dataset.seccionPersonajes, ...[...s.querySelectorAll('article[data-personaje]')]"
                            "  .map((a) => a.dataset.personaje + '=' + a.title)]);"
                            "const a = ss[0]?.querySelector('article[data-personaje]'); if (!a) return '';"
                            "a.scrollIntoView({block: 'center'}); return r.join('|');");
  }

 private:
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }
  static constexpr const char* boton_guardar =
      "const b = [...document.querySelectorAll('[data-dialogo=pregunta-servidor] footer button')]"
      ".find((b) => b.textContent.trim() === 'Guardar');";

  Conductor& c_;
};

// The update notice of the top strip: its pill and its dialog.
class PaginaActualizacion {
 public:
  explicit PaginaActualizacion(Conductor& c) : c_(c) {}

  // Waits for the pill; its text, "|", its tooltip ("" when it never came).
  std::string pastilla(std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("const b = document.querySelector('[data-prueba=pastilla-actualizacion]');"
                            "return b ? b.textContent.trim() + '|' + b.title : '';",
                            limite);
  }

  bool abrir() {
    return !c_.esperar_texto("const b = document.querySelector('[data-prueba=pastilla-actualizacion]');"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

  // Waits for the dialog; its text ("" when it never came).
  std::string dialogo(std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=actualizacion]')?.textContent ?? '';", limite);
  }

  // Waits until the dialog and its backdrop are drawn in full (their entrance over), so a picture shows them.
  bool dialogo_quieto() {
    return !c_.esperar_texto("const d = document.querySelector('[data-dialogo=actualizacion]'); if (!d) return '';"
                             "const f = d.parentElement; const r = d.getBoundingClientRect();"
                             "const quietos = [d, f].every((e) => getComputedStyle(e).opacity === '1' &&"
                             "  e.getAnimations().every((a) => a.playState === 'finished'));"
                             "return quietos && r.width > 0 && r.height > 0 ? 'sí' : '';")
                .empty();
  }

  // The labels of the dialog's buttons at its foot, joined by "|".
  std::string botones() {
    const auto v = c_.ejecutar("return [...document.querySelectorAll('[data-dialogo=actualizacion] footer button')]"
                               ".map((b) => b.textContent.trim()).join('|');");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Presses the button at the dialog's foot with this label.
  bool pulsar(const std::string& etiqueta) {
    return !c_.esperar_texto("const b = [...document.querySelectorAll('[data-dialogo=actualizacion] footer button')]"
                             ".find((b) => b.textContent.trim() === " + json::compacto(json::Valor(etiqueta)) + ");"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

  bool cerrado() {
    return !c_.esperar_texto("return document.querySelector('[data-dialogo=actualizacion]') ? '' : 'sí';").empty();
  }

  // Once the dialog's bar shows more than nothing: the per cent it shows, "|", the text under it.
  std::string progreso(std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("const b = document.querySelector('[data-dialogo=actualizacion] [role=progressbar]');"
                            "if (!b || Number(b.getAttribute('aria-valuenow')) <= 0) return '';"
                            "return b.getAttribute('aria-valuenow') + '|' + (b.nextElementSibling?.textContent ?? '');",
                            limite);
  }

 private:
  Conductor& c_;
};

// The "Opciones" dialog as a user meets it.
class PaginaOpciones {
 public:
  explicit PaginaOpciones(Conductor& c) : c_(c) {}

  static constexpr const char* raiz = "document.querySelector('[data-dialogo=opciones]')";

  bool abierto(std::chrono::seconds limite = 30s) {
    return !c_.esperar_texto(std::string("return ") + raiz + " ? 'sí' : '';", limite).empty();
  }

  // Shows a section from the dialog's list and waits until the change is painted.
  bool seccion(const std::string& id) {
    if (c_.esperar_texto(std::string("const d = ") + raiz + "; const b = d?.querySelector('[data-seccion=' + " +
                         cadena(id) + " + ']'); if (!b) return '';"
                         // A user's click leaves no focus ring behind: nor does this one on what held the focus.
                         "b.click(); document.activeElement?.blur?.(); return 'sí';")
            .empty())
      return false;
    // Two frames later what the click changed is painted.
    c_.ejecutar_async("const listo = arguments[arguments.length - 1];"
                      "requestAnimationFrame(() => requestAnimationFrame(() => listo('')));");
    return true;
  }

  // Clicks what matches the selector inside the dialog once it is drawn and enabled.
  bool pulsar(const std::string& selector) {
    return !c_.esperar_texto(std::string("const e = ") + raiz + "?.querySelector(" + cadena(selector) + ");"
                             "if (!e || e.disabled) return ''; e.click(); return 'sí';")
                .empty();
  }

  std::string texto(const std::string& selector) {
    const auto v = c_.ejecutar(std::string("return ") + raiz + "?.querySelector(" + cadena(selector) +
                               ")?.textContent ?? '';");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }

  // Closes the dialog as a user does with the keyboard.
  bool cerrar() {
    c_.ejecutar("document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape', bubbles: true}));"
                "return '';");
    return !c_.esperar_texto(std::string("return ") + raiz + " ? '' : 'cerrado';").empty();
  }

  // Where the dialog stands in the window, and which of its visible controls, each scrolled into view, still lie
  // outside the window, the dialog's box or any box that clips them (a scrolling column), and which of its boxes
  // scroll sideways: {"caja": the dialog inside the window, "fuera": [...], "anchas": [...], "controles": n,
  // "ventana": "WxH"}.
  json::Valor medir() {
    const auto v = c_.ejecutar(
        std::string("const d = ") + raiz + "?.closest('[role=dialog]'); if (!d) return '';"
        "const dentro = (r, c) => r.left >= c.left - 1 && r.top >= c.top - 1 && r.right <= c.right + 1 && "
        "  r.bottom <= c.bottom + 1;"
        "const ventana = {left: 0, top: 0, right: innerWidth, bottom: innerHeight};"
        "const recorta = (e) => { const s = getComputedStyle(e); return s.overflowX !== 'visible' || s.overflowY !== 'visible'; };"
        "const controles = [...d.querySelectorAll('button, input, select, textarea, a[href], [role=switch]')]"
        "  .filter((e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');"
        "const fuera = [];"
        "for (const e of controles) {"
        "  e.scrollIntoView({block: 'nearest', inline: 'nearest', behavior: 'instant'});"
        "  const r = e.getBoundingClientRect();"
        "  let ok = dentro(r, ventana);"
        "  for (let a = e.parentElement; ok && a && a !== d.parentElement; a = a.parentElement)"
        "    if (a === d || recorta(a)) ok = dentro(r, a.getBoundingClientRect());"
        "  if (!ok)"
        "    fuera.push((e.dataset.valor ?? e.getAttribute('aria-label') ?? e.textContent).trim().slice(0, 40) +"
        "      ' @' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));"
        "}"
        // Scrolling sideways is no way to reach a control: nothing in the dialog is wider than its box.
        "const anchas = [d, ...d.querySelectorAll('*')].filter((e) => recorta(e) && e.scrollWidth > e.clientWidth + 1)"
        "  .map((e) => e.tagName + '.' + e.className.toString().slice(0, 60) + ' ' + e.scrollWidth + '>' + e.clientWidth);"
        "return JSON.stringify({caja: dentro(d.getBoundingClientRect(), ventana), fuera, anchas, controles: controles.length,"
        "  ventana: innerWidth + 'x' + innerHeight});");
    if (!v.is_string())
      return v;
    return json::parsear(v.get<std::string>()).value_or(v);
  }

 private:
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }
  Conductor& c_;
};

// The "Tu PC" section of the "Opciones" dialog: the inventory's rows by what they show ("grafica", "memoria",
// "monitor", "internet", …), their warnings, and each monitor's panel type.
class PaginaTuPc {
 public:
  explicit PaginaTuPc(Conductor& c) : c_(c) {}

  // The texts of the rows of that kind, in order, joined with "|"; "" when there is none.
  std::string filas(const std::string& fila) {
    const auto v = c_.ejecutar(std::string(seccion) + "return [...(s?.querySelectorAll('[data-fila=' + " + cadena(fila) +
                               " + '] [data-texto]') ?? [])].map((e) => e.textContent).join('|');");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }
  // Waits until the rows of that kind read exactly so.
  bool esperar_filas(const std::string& fila, const std::string& textos, std::chrono::seconds limite = 30s) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (std::chrono::steady_clock::now() < fin) {
      if (filas(fila) == textos)
        return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  // The warning under the row of that kind; "" without one.
  std::string aviso(const std::string& fila) {
    const auto v = c_.ejecutar(std::string(seccion) + "return s?.querySelector('[data-fila=' + " + cadena(fila) +
                               " + '] [data-aviso]')?.textContent ?? '';");
    return v.is_string() ? v.get<std::string>() : "";
  }
  // The panel types of the monitors, in order, joined with "|" ("" for one not chosen).
  std::string paneles() {
    const auto v = c_.ejecutar(std::string(seccion) +
                               "return [...(s?.querySelectorAll('[data-fila=monitor] select') ?? [])].map((e) => e.value).join('|');");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }
  // Chooses a panel type for the monitor in that place (from 0), as a user does in its drop-down.
  bool elegir_panel(int indice, const std::string& panel) {
    const auto v = c_.ejecutar(
        std::string(seccion) + "const e = s?.querySelectorAll('[data-fila=monitor] select')[" + std::to_string(indice) +
        "]; if (!e || e.disabled) return '';"
        // React follows the element's own value setter, as a user's choice goes through it.
        "Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(e, " + cadena(panel) + ");"
        "e.dispatchEvent(new Event('change', {bubbles: true})); return 'sí';");
    return v == "sí";
  }
  // Clicks the section's link or button with exactly that label once it is enabled.
  bool pulsar(const std::string& etiqueta) {
    return !c_.esperar_texto(std::string(seccion) + "const b = [...(s?.querySelectorAll('button') ?? [])].find((b) => "
                             "b.textContent.trim() === " + cadena(etiqueta) + " && !b.disabled);"
                             "if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }

 private:
  static constexpr const char* seccion = "const s = document.querySelector('[data-dialogo=opciones] [data-panel=tu-pc]');";
  static std::string cadena(const std::string& s) { return json::compacto(json::Valor(s)); }
  Conductor& c_;
};

// The advanced sensors: the update prompt of the top bar and the sensor card.
class PaginaSensores {
 public:
  explicit PaginaSensores(Conductor& c) : c_(c) {}

  // Waits for the update prompt; its text ("" when it never came).
  std::string aviso(std::chrono::seconds limite = std::chrono::seconds(30)) {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=sensores-aviso]')?.textContent ?? '';", limite);
  }
  bool aviso_quieto() {
    return !c_.esperar_texto("const d = document.querySelector('[data-dialogo=sensores-aviso]'); if (!d) return '';"
                             "return [d, d.parentElement].every((e) => getComputedStyle(e).opacity === '1' &&"
                             "  e.getAnimations().every((a) => a.playState === 'finished')) ? 'sí' : '';")
                .empty();
  }
  bool sin_aviso() {
    const auto v = c_.ejecutar("return document.querySelector('[data-dialogo=sensores-aviso]') ? '' : 'sí';");
    return v.is_string() && v.get<std::string>() == "sí";
  }
  // The labels of the prompt's buttons, joined by "|".
  std::string botones() {
    const auto v = c_.ejecutar("return [...document.querySelectorAll('[data-dialogo=sensores-aviso] footer button')]"
                               ".map((b) => b.textContent.trim()).join('|');");
    return v.is_string() ? v.get<std::string>() : json::compacto(v);
  }
  bool pulsar(const std::string& etiqueta) {
    return !c_.esperar_texto("const b = [...document.querySelectorAll('[data-dialogo=sensores-aviso] footer button')]"
                             ".find((b) => b.textContent.trim() === " + json::compacto(json::Valor(etiqueta)) +
                             " && !b.disabled); if (!b) return ''; b.click(); return 'sí';")
                .empty();
  }
  // Waits for the prompt's error line; its text.
  std::string error(std::chrono::seconds limite = std::chrono::seconds(60)) {
    return c_.esperar_texto("return document.querySelector('[data-dialogo=sensores-aviso] [role=alert]')?.textContent ?? '';",
                            limite);
  }
  // Waits for the sensor card; its text.
  std::string tarjeta() {
    return c_.esperar_texto("return document.querySelector('[data-prueba=tarjeta-sensores]')?.textContent ?? '';");
  }

 private:
  Conductor& c_;
};

}  // namespace zidivur::prueba
