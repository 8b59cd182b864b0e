// What belongs to an element's own document: the library is drawn in a frame of the page (widgets/Marco), whose
// window, scroll and resize observer are not the page's.

export function ventanaDe(el: Element): Window & typeof globalThis {
  return (el.ownerDocument.defaultView ?? window) as Window & typeof globalThis;
}

// A resize observer of the element's own window calling `f`; null where the DOM has none (page tests).
export function observadorDeTamano(el: Element, f: () => void): ResizeObserver | null {
  const Observador = ventanaDe(el).ResizeObserver ?? (typeof ResizeObserver === 'undefined' ? undefined : ResizeObserver);
  return Observador ? new Observador(f) : null;
}

// A cover dragged out of the window would drop its address into whatever lies below. By tag name: an image of a
// frame is not an instance of the page's image class.
export function noArrastrarImagenes(doc: Document): () => void {
  const alArrastrar = (e: DragEvent) => {
    if ((e.target as Element | null)?.tagName === 'IMG') e.preventDefault();
  };
  doc.addEventListener('dragstart', alArrastrar);
  return () => doc.removeEventListener('dragstart', alArrastrar);
}
