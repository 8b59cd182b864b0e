// The grid of cards, drawn row by row as it scrolls: a library of thousands keeps only a few screens of cards
// in the page, while the grid reserves its whole height so the scroll bar stays true.
import { useCallback, useLayoutEffect, useRef, useState, type ReactNode } from 'react';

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

function contenedorDesplazable(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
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

  const medir = useCallback(() => {
    const el = rejilla.current;
    if (!el) return;
    setAncho(el.clientWidth);
    const primera = el.querySelector<HTMLElement>('[data-celda]');
    if (primera && primera.offsetHeight > 0) setAltoFila(primera.offsetHeight + HUECO_FILAS);
    const caja = contenedorDesplazable(el);
    const arribaRejilla = el.getBoundingClientRect().top;
    if (caja) {
      const c = caja.getBoundingClientRect();
      setVista({ arriba: c.top - arribaRejilla, alto: caja.clientHeight });
    } else setVista({ arriba: -arribaRejilla, alto: window.innerHeight });
  }, []);

  useLayoutEffect(() => {
    const el = rejilla.current;
    if (!el) return;
    medir();
    const caja = contenedorDesplazable(el);
    let cuadro = 0;
    // Once per animation frame, however many scroll events arrive in it.
    const alDesplazar = () => {
      if (cuadro) return;
      cuadro = requestAnimationFrame(() => {
        cuadro = 0;
        medir();
      });
    };
    const objetivo: HTMLElement | Window = caja ?? window;
    objetivo.addEventListener('scroll', alDesplazar, { passive: true });
    const observador = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(alDesplazar);
    observador?.observe(el);
    if (caja) observador?.observe(caja);
    return () => {
      objetivo.removeEventListener('scroll', alDesplazar);
      observador?.disconnect();
      cancelAnimationFrame(cuadro);
    };
  }, [medir]);

  // The first drawn card gives the row height; measured again whenever the cards change.
  useLayoutEffect(() => {
    const primera = rejilla.current?.querySelector<HTMLElement>('[data-celda]');
    if (primera && primera.offsetHeight > 0) setAltoFila(primera.offsetHeight + HUECO_FILAS);
  }, [elementos, columnas]);

  const banda = bandaVisible(vista.arriba, vista.alto, altoFila, filas);
  const visibles = elementos.slice(banda.desde * columnas, banda.hasta * columnas);
  const altoTotal = altoFila === null ? undefined : Math.max(0, filas * altoFila - HUECO_FILAS);

  return (
    <div ref={rejilla} className="relative" style={{ height: altoTotal }} data-filas={filas} data-columnas={columnas}>
      <div
        className="grid"
        style={{
          gridTemplateColumns: `repeat(${columnas}, minmax(0, 1fr))`,
          columnGap: HUECO_COLUMNAS,
          rowGap: HUECO_FILAS,
          transform: altoFila === null ? undefined : `translateY(${banda.desde * altoFila}px)`,
        }}
      >
        {visibles.map((e) => (
          <div key={clave(e)} data-celda>
            {dibujar(e)}
          </div>
        ))}
      </div>
    </div>
  );
}
