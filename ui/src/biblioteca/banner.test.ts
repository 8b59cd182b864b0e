import { describe, expect, it } from 'vitest';

import { cuantasCaben, juegoDelBanner, otrosDelBanner } from './banner';
import type { JuegoDecorado } from './listado';
import { juego } from './muestras';

const d = (nombre: string, parte: Partial<JuegoDecorado> = {}): JuegoDecorado => ({ ...juego({ nombre }), segundos: 0, jugando: false, ...parte });

describe('the banner of the last game', () => {
  it('shows the running installed game, else the installed game played last, else none', () => {
    const viejo = d('Viejo', { ultima_vez: 100 });
    const nuevo = d('Nuevo', { ultima_vez: 200 });
    const sinInstalar = d('Fuera', { ultima_vez: 900, instalado: false, jugando: true });
    expect(juegoDelBanner([viejo, nuevo, sinInstalar])?.nombre).toBe('Nuevo');
    expect(juegoDelBanner([viejo, { ...nuevo }, d('Ahora', { jugando: true })])?.nombre).toBe('Ahora');
    expect(juegoDelBanner([d('Nunca'), d('Cero', { ultima_vez: 0 }), sinInstalar])).toBeNull();
  });

  it('puts games with play time first by most time, then those with only a last session by the most recent', () => {
    const principal = d('Principal', { ultima_vez: 500, segundos: 10 });
    const otros = otrosDelBanner(
      [
        principal,
        d('Poco', { segundos: 60 }),
        d('Reciente', { ultima_vez: 400 }),
        d('Mucho', { segundos: 7200, ultima_vez: 1 }),
        d('Antiguo', { ultima_vez: 300 }),
        d('Nada'),
        d('Fuera', { segundos: 99_999, instalado: false }),
      ],
      principal,
    );
    expect(otros.map((j) => j.nombre)).toEqual(['Mucho', 'Poco', 'Reciente', 'Antiguo']);
  });

  it.each([
    { ancho: 1200, aspecto: null, n: 6 },
    { ancho: 960, aspecto: null, n: 4 },
    { ancho: 760, aspecto: null, n: 2 },
    { ancho: 759, aspecto: null, n: 0 }, // one would fit: none
    { ancho: 1200, aspecto: 16 / 9, n: 3 }, // the image takes 230 × 16/9 × 0.7 ≈ 286 px
    { ancho: 400, aspecto: null, n: 0 },
  ])('fits $n small covers in $ancho px (background $aspecto)', ({ ancho, aspecto, n }) => {
    expect(cuantasCaben(ancho, aspecto)).toBe(n);
  });
});
