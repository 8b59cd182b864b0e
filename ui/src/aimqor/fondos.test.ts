import { describe, expect, it } from 'vitest';

import { MIRILLA_POR_DEFECTO } from '../hud/mirilla_juegos';
import { aconsejar, escalaResolucion, escalarMirilla, FONDOS, generador, tamanoFuera, visibilidad, type IdFondo } from './fondos';

// n pixels of one colour, RGBA.
const liso = (r: number, g: number, b: number, n = 28 * 28) => Array.from({ length: n }, () => [r, g, b, 255]).flat();

describe('the crosshair on a background', () => {
  it('repeats its generator for a seed', () => {
    const a = generador(7);
    const b = generador(7);
    const primeros = [a(), a(), a()];
    expect([b(), b(), b()]).toEqual(primeros);
    expect(primeros[0]).toBeCloseTo(((7 * 1664525 + 1013904223) % 2 ** 32) / 2 ** 32, 12);
  });

  it('scores the 20th percentile of colour distance, outline weighed at 0.8', () => {
    const verde = { ...MIRILLA_POR_DEFECTO, color: '#00ff00', contorno: 0 };
    expect(visibilidad(verde, liso(0, 255, 0))).toBe(0);
    expect(visibilidad(verde, liso(0, 0, 0))).toBe(255);
    expect(visibilidad({ ...verde, opacidad: 0 }, liso(0, 0, 0))).toBe(0);
    // 80 % of the pixels far, 20 % equal: the percentile lands on the far ones.
    const mezcla = [...liso(0, 255, 0, 19), ...liso(0, 0, 0, 81)];
    expect(visibilidad(verde, mezcla)).toBe(255);
    expect(visibilidad({ ...verde, contorno: 1, color_contorno: '#000000' }, liso(0, 255, 0))).toBeCloseTo(255 * 0.8);
  });

  it('advises an outline or another colour where it gets lost', () => {
    const muestras = (f: (id: IdFondo) => number[]) => Object.fromEntries(FONDOS.map((x) => [x.id, f(x.id)])) as Record<IdFondo, number[]>;
    const verdes = muestras((id) => (id === 'hierba' ? liso(0, 250, 0) : liso(40, 40, 40)));
    const verde = { ...MIRILLA_POR_DEFECTO, color: '#00ff00', contorno: 0 };
    expect(aconsejar(verde, verdes)).toEqual({ perdida: ['hierba'], contorno: true, color: '#ffffff' });
    expect(aconsejar({ ...verde, opacidad: 0 }, verdes).perdida).toHaveLength(FONDOS.length);
    expect(aconsejar({ ...verde, color: '#ff00ff' }, verdes)).toEqual({ perdida: [], contorno: false, color: null });
  });
});

describe('a game resolution', () => {
  it.each([
    { alto: null, pantalla: 1080, dpr: 1, s: 1 },
    { alto: 1080, pantalla: 1080, dpr: 1, s: 1 },
    { alto: 1080, pantalla: 2160, dpr: 1, s: 0.5 },
    { alto: 1080, pantalla: 1080, dpr: 2, s: 0.5 },
    { alto: 1100, pantalla: 1080, dpr: 1, s: 1 },
    { alto: 480, pantalla: 2160, dpr: 2, s: 0.25 },
    { alto: 2160, pantalla: 720, dpr: 1, s: 2 },
  ])('scales by $s for $alto on $pantalla at $dpr', ({ alto, pantalla, dpr, s }) => {
    expect(escalaResolucion(alto, pantalla, dpr)).toBe(s);
  });

  it('draws off screen at the scaled size, every size kept at its minimum', () => {
    expect(tamanoFuera(1001, 563, 0.5)).toEqual({ ancho: 501, alto: 282 });
    const m = { ...MIRILLA_POR_DEFECTO, grosor: 2, largo: 1, separacion: 0, radio: 3, contorno: 1, punto_tam: 0, dx: 2, dy: -1 };
    expect(escalarMirilla(m, 0.5)).toMatchObject({ grosor: 1, largo: 1, separacion: 0, radio: 2, contorno: 1, punto_tam: 0, dx: 1, dy: -0.5 });
    expect(escalarMirilla(m, 2)).toMatchObject({ grosor: 4, largo: 2, radio: 6, contorno: 2 });
  });
});
