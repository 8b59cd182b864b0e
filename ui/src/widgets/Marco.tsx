// A scrolling area drawn in a document of its own (a frame of the page). Without a GPU, WebKitGTK scrolls a
// frame's own document at about half the cost of a scrolling box of the page (measured on the library: 16 ms a
// frame against 30), as long as nothing in it stays in place (no fixed or sticky parts) and its background is
// opaque. The frame shares the page's style sheets, root classes and attributes (theme, language, light
// mode), and React draws into it through a portal, so its contents keep their state, context and events.
// Keys pressed inside it reach the page's window listeners as well, and the page's scrolling keys scroll it.
import { useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { noArrastrarImagenes } from './documentos';
import FondoAurora from './FondoAurora';

// Page tests run in a DOM without frame documents: there the contents are drawn in place.
let conMarcos = true;
export function usarMarcos(si: boolean): void {
  conMarcos = si;
}

const esHojaDeEstilo = (n: Node): n is HTMLLinkElement | HTMLStyleElement =>
  (n instanceof HTMLLinkElement && n.rel === 'stylesheet') || n instanceof HTMLStyleElement;

// A loaded sheet of the page is copied as its rules, so the frame is styled in the same frame it is drawn in (a
// copied link would load again and show the contents unstyled meanwhile); a sheet still loading is linked.
function copiaDe(n: HTMLLinkElement | HTMLStyleElement, doc: Document): Element {
  if (n instanceof HTMLLinkElement) {
    let reglas: string | null = null;
    try {
      const lista = n.sheet?.cssRules;
      if (lista) reglas = Array.from(lista, (r) => r.cssText).join('\n');
    } catch {
      // A sheet of another origin keeps its rules to itself: it is linked.
    }
    if (reglas !== null) {
      const e = doc.createElement('style');
      e.textContent = reglas;
      return e;
    }
    const e = doc.importNode(n, true);
    e.setAttribute('href', n.href);
    return e;
  }
  return doc.importNode(n, true);
}

// Keeps the frame's head holding a copy of every style sheet of the page's head, in the same order, and its
// root element holding the page's root attributes (class, theme, language, custom properties).
function reflejarPagina(doc: Document): () => void {
  const copias = new Map<Node, Element>();
  // The frame's own rules come first; the copies follow them in the page's order. A copy is moved only when it
  // is out of place: moving a sheet styles the whole frame again.
  const propias = doc.head.lastElementChild!;
  const copiar = () => {
    const vivas = new Set<Node>();
    let anterior: Element = propias;
    for (const n of document.head.childNodes) {
      if (!esHojaDeEstilo(n)) continue;
      vivas.add(n);
      let c = copias.get(n);
      if (!c) {
        c = copiaDe(n, doc);
        copias.set(n, c);
      } else if (n instanceof HTMLStyleElement && c.textContent !== n.textContent) {
        c.textContent = n.textContent;
      }
      if (anterior.nextElementSibling !== c) anterior.after(c);
      anterior = c;
    }
    for (const [n, c] of copias)
      if (!vivas.has(n)) {
        c.remove();
        copias.delete(n);
      }
  };
  const raiz = () => {
    const de = document.documentElement;
    const a = doc.documentElement;
    for (const { name } of [...a.attributes]) if (!de.hasAttribute(name)) a.removeAttribute(name);
    for (const { name, value } of de.attributes) if (a.getAttribute(name) !== value) a.setAttribute(name, value);
  };
  copiar();
  raiz();
  const cabeza = new MutationObserver(copiar);
  cabeza.observe(document.head, { childList: true, subtree: true, characterData: true });
  const atributos = new MutationObserver(raiz);
  atributos.observe(document.documentElement, { attributes: true });
  return () => {
    cabeza.disconnect();
    atributos.disconnect();
  };
}

// What the page's window must still hear when it happens inside the frame: keys (shortcuts, dialogs, the
// input family of the pad prompts) and the mouse's presence.
const REENVIADOS = ['keydown', 'keyup', 'mousedown', 'mousemove'] as const;

function escucharMarco(marco: HTMLIFrameElement, doc: Document): () => void {
  const ventana = doc.defaultView;
  if (!ventana) return () => {};
  const reenviar = (e: Event) => {
    const k = e as KeyboardEvent & MouseEvent;
    const comun = {
      bubbles: true,
      cancelable: true,
      ctrlKey: k.ctrlKey,
      shiftKey: k.shiftKey,
      altKey: k.altKey,
      metaKey: k.metaKey,
    };
    let copia: Event;
    if (e.type.startsWith('key')) {
      copia = new KeyboardEvent(e.type, { ...comun, key: k.key, code: k.code, location: k.location, repeat: k.repeat });
    } else {
      const r = marco.getBoundingClientRect();
      copia = new MouseEvent(e.type, {
        ...comun,
        button: k.button,
        buttons: k.buttons,
        clientX: k.clientX + r.left,
        clientY: k.clientY + r.top,
        screenX: k.screenX,
        screenY: k.screenY,
      });
    }
    if (!window.dispatchEvent(copia)) e.preventDefault();
  };
  // A press inside the frame leaves the keyboard focus where it was, in the page, so that its shortcuts and the
  // focus of the window (which the page watches) do not move into the frame; fields and the scroll bar are
  // left alone.
  const alPulsar = (e: MouseEvent) => {
    const objetivo = e.target as Element | null;
    const campo = objetivo?.closest?.('input, textarea, select, [contenteditable]');
    const enBarra = e.clientX >= doc.documentElement.clientWidth || e.clientY >= doc.documentElement.clientHeight;
    if (!campo && !enBarra) e.preventDefault();
  };
  // Since a press keeps the focus in the page, the keys that scroll a page scroll the frame while nothing of
  // the page has the focus.
  const alTeclaPagina = (e: KeyboardEvent) => {
    if (e.defaultPrevented || e.ctrlKey || e.altKey || e.metaKey || document.activeElement !== document.body) return;
    const alto = ventana.innerHeight;
    const pagina = Math.max(alto * 0.875, alto - 80);
    const pasos: Record<string, number> = {
      ArrowDown: 40,
      ArrowUp: -40,
      PageDown: pagina,
      PageUp: -pagina,
      ' ': e.shiftKey ? -pagina : pagina,
    };
    if (e.key === 'Home') ventana.scrollTo(0, 0);
    else if (e.key === 'End') ventana.scrollTo(0, doc.documentElement.scrollHeight);
    else if (e.key in pasos) ventana.scrollBy(0, pasos[e.key]);
    else return;
    e.preventDefault();
  };
  for (const t of REENVIADOS) ventana.addEventListener(t, reenviar);
  doc.addEventListener('mousedown', alPulsar);
  const bajaArrastre = noArrastrarImagenes(doc);
  window.addEventListener('keydown', alTeclaPagina);
  return () => {
    for (const t of REENVIADOS) ventana.removeEventListener(t, reenviar);
    doc.removeEventListener('mousedown', alPulsar);
    bajaArrastre();
    window.removeEventListener('keydown', alTeclaPagina);
  };
}

// The page's aurora, continued inside the frame where it lies over the frame, so that the two meet seamlessly
// before any scroll; it scrolls with the frame's contents, since a part that stays in place would make every
// scrolled frame repaint all of it.
function AuroraDelMarco({ marco }: { marco: HTMLIFrameElement }) {
  const [caja, setCaja] = useState({ x: 0, y: 0, ancho: window.innerWidth, alto: window.innerHeight });
  useLayoutEffect(() => {
    const medir = () => {
      const r = marco.getBoundingClientRect();
      setCaja((c) =>
        c.x === r.left && c.y === r.top && c.ancho === window.innerWidth && c.alto === window.innerHeight
          ? c
          : { x: r.left, y: r.top, ancho: window.innerWidth, alto: window.innerHeight },
      );
    };
    medir();
    window.addEventListener('resize', medir);
    return () => window.removeEventListener('resize', medir);
  }, [marco]);
  const recorte: CSSProperties = {
    position: 'absolute',
    left: 0,
    top: 0,
    width: '100%',
    height: Math.max(0, caja.alto - caja.y),
    overflow: 'hidden',
    pointerEvents: 'none',
  };
  return (
    <div aria-hidden style={recorte}>
      <FondoAurora
        estilo={{ position: 'absolute', inset: 'auto', left: -caja.x, top: -caja.y, width: caja.ancho, height: caja.alto }}
      />
    </div>
  );
}

export default function Marco({
  className,
  etiqueta,
  conAurora = false,
  children,
}: {
  className?: string;
  etiqueta: string;
  conAurora?: boolean;
  children: ReactNode;
}) {
  const marco = useRef<HTMLIFrameElement>(null);
  const [cuerpo, setCuerpo] = useState<HTMLElement | null>(null);

  useLayoutEffect(() => {
    const f = marco.current;
    const doc = f?.contentDocument;
    if (!f || !doc) return;
    // Written at once (an empty frame's document is ready when it is inserted), so the contents are drawn in
    // the same frame as the rest of the page.
    doc.open();
    // The page's body does not scroll; the frame's viewport does. These rules are the frame's own: the copied
    // sheets and root attributes never touch them.
    doc.write(
      '<!doctype html><html><head><meta charset="utf-8"><base><style>html{overflow-y:auto}body{position:relative}</style>' +
        '</head><body></body></html>',
    );
    doc.close();
    // Addresses in the copied rules (fonts, pictures) resolve as they do in the page.
    doc.querySelector('base')?.setAttribute('href', document.baseURI);
    const bajaPagina = reflejarPagina(doc);
    const bajaEventos = escucharMarco(f, doc);
    setCuerpo(doc.body);
    return () => {
      bajaPagina();
      bajaEventos();
      setCuerpo(null);
    };
  }, []);

  if (!conMarcos) return <div className={`overflow-y-auto ${className ?? ''}`}>{children}</div>;
  return (
    <>
      <iframe ref={marco} title={etiqueta} data-marco className={`block border-0 ${className ?? ''}`} />
      {cuerpo &&
        createPortal(
          <>
            {conAurora && marco.current && <AuroraDelMarco marco={marco.current} />}
            <div className="relative">{children}</div>
          </>,
          cuerpo,
        )}
    </>
  );
}
