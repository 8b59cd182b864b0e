// The grid with a faked layout: a 1,000 px wide grid of 500 cells 300 px high inside a 600 px scrolling box, so
// four columns (1,000 + 20) / 210 and rows of 324 px.
import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import Rejilla from './Rejilla';

const ANCHO = 1000;
const ALTO_CAJA = 600;
const ALTO_CELDA = 300;
const FILA = ALTO_CELDA + 24;

let desplazado = 0;

beforeEach(() => {
  desplazado = 0;
  vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.filas !== undefined ? ANCHO : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.caja !== undefined ? ALTO_CAJA : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.celda !== undefined ? ALTO_CELDA : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const top = this.dataset.filas !== undefined ? -desplazado : 0;
    return { top, bottom: top, left: 0, right: 0, width: 0, height: 0, x: 0, y: top, toJSON: () => ({}) } as DOMRect;
  });
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((f) => {
    f(0);
    return 0;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const ELEMENTOS = Array.from({ length: 500 }, (_, i) => i);

function dibujarGrid() {
  const dibujar = vi.fn((n: number) => <span data-n={n} />);
  const { container } = render(
    <div data-caja style={{ overflowY: 'auto' }}>
      <Rejilla elementos={ELEMENTOS} clave={String} dibujar={dibujar} />
    </div>,
  );
  const caja = container.querySelector<HTMLElement>('[data-caja]')!;
  const dibujados = () => [...container.querySelectorAll<HTMLElement>('[data-n]')].map((e) => Number(e.dataset.n));
  const desplazar = (px: number) =>
    act(() => {
      desplazado = px;
      caja.dispatchEvent(new Event('scroll'));
    });
  // Each drawn cell's place in the grid: element, row, column (both from 1).
  const lugares = () =>
    [...container.querySelectorAll<HTMLElement>('[data-celda]')].map((c) => [
      Number(c.querySelector<HTMLElement>('[data-n]')!.dataset.n),
      parseInt(c.style.gridRow, 10),
      parseInt(c.style.gridColumn, 10),
    ]);
  const rejilla = container.querySelector<HTMLElement>('[data-filas]')!;
  return { dibujar, dibujados, desplazar, lugares, rejilla };
}

describe('Rejilla', () => {
  it('draws the rows in view and three below, and follows the scroll row by row', () => {
    const { dibujados, desplazar } = dibujarGrid();
    // Rows 0 to 1 are in view (600 / 324), plus three of margin: rows 0 to 4, cells 0 to 19.
    expect(dibujados()).toEqual(ELEMENTOS.slice(0, 20));
    // Scrolled to row 10: rows 7 to 14 (10 − 3 to ⌈(3,240 + 600) / 324⌉ + 3).
    desplazar(10 * FILA);
    expect(dibujados()).toEqual(ELEMENTOS.slice(7 * 4, 15 * 4));
    // To the end: the last rows, never past the last cell.
    desplazar(125 * FILA - ALTO_CAJA);
    expect(dibujados().at(-1)).toBe(499);
  });

  it('does not draw again for a scroll that keeps the same rows', () => {
    const { dibujar, dibujados, desplazar } = dibujarGrid();
    desplazar(10 * FILA);
    const antes = dibujar.mock.calls.length;
    const filas = dibujados();
    desplazar(10 * FILA + 20);
    desplazar(10 * FILA + 30);
    expect(dibujar.mock.calls.length).toBe(antes);
    expect(dibujados()).toEqual(filas);
    // One row further the band moves.
    desplazar(11 * FILA);
    expect(dibujados()).toEqual(ELEMENTOS.slice(8 * 4, 16 * 4));
  });

  // Cells placed by the band's offset would move every drawn card when a row comes in, and a scrolled frame
  // would repaint them all.
  it('keeps every cell in its own row and column of a grid as tall as all the rows', () => {
    const { desplazar, lugares, rejilla } = dibujarGrid();
    expect(rejilla.style.gridTemplateRows).toBe(`repeat(125, ${ALTO_CELDA}px)`);
    expect(rejilla.style.height).toBe(`${125 * FILA - 24}px`);
    desplazar(10 * FILA);
    const dentro = lugares();
    expect(dentro[0]).toEqual([28, 8, 1]);
    for (const [n, fila, columna] of dentro) expect([fila, columna]).toEqual([Math.floor(n / 4) + 1, (n % 4) + 1]);
    // A cell drawn before and after a move of the band keeps its place.
    desplazar(11 * FILA);
    expect(lugares().find(([n]) => n === 40)).toEqual([40, 11, 1]);
  });
});
