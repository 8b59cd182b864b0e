// The grid of cards, drawn row by row as it scrolls: a library of thousands keeps only a few screens of cards
// in the page, while the grid reserves its whole height so the scroll bar stays true.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

import { ventanaDe, observadorDeTamano } from '../widgets/documentos';

export const ANCHO_MINIMO = 210;
export const HUECO_COLUMNAS = 20;
export const HUECO_FILAS = 24;
export const FILAS_MARGEN = 3;
export const FILAS_SIN_MEDIDA = 7;

export const columnasPara = (ancho: number) => Math.max(1, Math.floor((ancho + HUECO_COLUMNAS) / ANCHO_MINIMO));

export interface Banda {
  desde: number; // first row drawn
  hasta: number; // one past the last row drawn
}

// Rows in view plus a margin above and below. `arriba` is how far the grid's top has scrolled above the top
// of the visible area (negative while the grid starts lower down).
export function bandaVisible(arriba: number, alto: number, altoFila: number | null, filas: number): Banda {
  if (altoFila === null || altoFila <= 0 || alto <= 0) return { desde: 0, hasta: Math.min(filas, FILAS_SIN_MEDIDA) };
  const primera = Math.floor(Math.max(0, arriba) / altoFila);
  const ultima = Math.ceil(Math.max(0, arriba + alto) / altoFila);
  return { desde: Math.max(0, primera - FILAS_MARGEN), hasta: Math.min(filas, ultima + FILAS_MARGEN) };
}

// The nearest ancestor box that scrolls; null when the document itself scrolls (the page's or a frame's).
function contenedorDesplazable(el: HTMLElement): HTMLElement | null {
  const { body, documentElement } = el.ownerDocument;
  for (let p = el.parentElement; p && p !== body && p !== documentElement; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return null;
}

export default function Rejilla<T>({
  elementos,
  clave,
  dibujar,
}: {
  elementos: readonly T[];
  clave: (e: T) => string;
  dibujar: (e: T) => ReactNode;
}) {
  const rejilla = useRef<HTMLDivElement>(null);
  const [ancho, setAncho] = useState(0);
  const [altoFila, setAltoFila] = useState<number | null>(null);
  const [vista, setVista] = useState({ arriba: 0, alto: 0 });
  const columnas = columnasPara(ancho);
  const filas = Math.ceil(elementos.length / columnas);
  // What the last render drew from: a scrolled frame that leaves the same rows in the band changes no state,
  // so React does not run again for it.
  const dibujado = useRef({ ancho, filas, altoFila, vista });
  dibujado.current = { ancho, filas, altoFila, vista };
  // Found once per mount: asking the computed style of every ancestor on each scrolled frame costs a style
  // pass for nothing, since the scrolling container does not change under a mounted grid.
  const caja = useRef<HTMLElement | null>(null);

  const medir = useCallback(() => {
    const el = rejilla.current;
    if (!el) return;
    // A setter called with the value it holds may still run this component once more: each is called only
    // for a change.
    if (el.clientWidth !== dibujado.current.ancho) setAncho(el.clientWidth);
    const primera = el.querySelector<HTMLElement>('[data-celda]');
    const fila = primera && primera.offsetHeight > 0 ? primera.offsetHeight + HUECO_FILAS : dibujado.current.altoFila;
    const filaNueva = fila !== dibujado.current.altoFila;
    if (filaNueva) setAltoFila(fila);
    const arribaRejilla = el.getBoundingClientRect().top;
    const c = caja.current;
    const nueva = c
      ? { arriba: c.getBoundingClientRect().top - arribaRejilla, alto: c.clientHeight }
      : { arriba: -arribaRejilla, alto: ventanaDe(el).innerHeight };
    const { filas, vista: antes } = dibujado.current;
    const a = bandaVisible(antes.arriba, antes.alto, fila, filas);
    const b = bandaVisible(nueva.arriba, nueva.alto, fila, filas);
    if (filaNueva || antes.alto !== nueva.alto || a.desde !== b.desde || a.hasta !== b.hasta) setVista(nueva);
  }, []);

  useLayoutEffect(() => {
    const el = rejilla.current;
    if (!el) return;
    caja.current = contenedorDesplazable(el);
    medir();
    let cuadro = 0;
    // Once per animation frame, however many scroll events arrive in it.
    const alDesplazar = () => {
      if (cuadro) return;
      cuadro = requestAnimationFrame(() => {
        cuadro = 0;
        medir();
      });
    };
    // The grid may live in a frame's document: its scroll and sizes are that document's window's.
    const objetivo: HTMLElement | Window = caja.current ?? ventanaDe(el);
    objetivo.addEventListener('scroll', alDesplazar, { passive: true });
    const observador = observadorDeTamano(el, alDesplazar);
    observador?.observe(el);
    if (caja.current) observador?.observe(caja.current);
    return () => {
      objetivo.removeEventListener('scroll', alDesplazar);
      observador?.disconnect();
      cancelAnimationFrame(cuadro);
    };
  }, [medir]);

  // The first drawn card gives the row height, and a new list may leave the view in another band: both are
  // measured again whenever the cards change.
  useLayoutEffect(() => {
    medir();
  }, [elementos, columnas, medir]);

  const banda = bandaVisible(vista.arriba, vista.alto, altoFila, filas);
  const primero = banda.desde * columnas;
  const visibles = elementos.slice(primero, banda.hasta * columnas);
  const altoTotal = altoFila === null ? undefined : Math.max(0, filas * altoFila - HUECO_FILAS);

  // Each cell has its own row and column of a grid as tall as all the rows, so a cell keeps its place while
  // others come and go: a scrolled frame that brings rows in moves nothing already drawn (a band moved as a
  // whole made those frames repaint all of it).
  return (
    <div
      ref={rejilla}
      className="grid"
      style={{
        height: altoTotal,
        gridTemplateColumns: `repeat(${columnas}, minmax(0, 1fr))`,
        gridTemplateRows: altoFila === null ? undefined : `repeat(${filas}, ${altoFila - HUECO_FILAS}px)`,
        columnGap: HUECO_COLUMNAS,
        rowGap: HUECO_FILAS,
        alignContent: 'start',
      }}
      data-filas={filas}
      data-columnas={columnas}
    >
      {visibles.map((e, k) => (
        <div
          key={clave(e)}
          data-celda
          // At its own height, not the row's: the first cell measures the rows.
          style={{ gridRow: Math.floor((primero + k) / columnas) + 1, gridColumn: ((primero + k) % columnas) + 1, alignSelf: 'start' }}
        >
          {dibujar(e)}
        </div>
      ))}
    </div>
  );
}
