import { describe, expect, it } from 'vitest';

import { comparacion, corridasDelHall, leerHistorial, mejoresPorDia, puestoEnHall, resumen, serie } from './progreso';

const corrida = (fecha: number, modo: string, duracion: number | null, parte: Record<string, unknown>, extra: Record<string, unknown> = {}) => ({
  modo,
  fecha,
  completa: true,
  duracion,
  partes: [{ modo, completa: true, ...parte }],
  ...extra,
});

describe('the history', () => {
  it('skips rows of the wrong shape and parts that do not count', () => {
    const h = leerHistorial([
      null,
      'x',
      { modo: 'otro', fecha: 1, partes: [] },
      { modo: 'rejilla', fecha: '2', partes: [] },
      { modo: 'rejilla', fecha: 3, partes: {} },
      corrida(4, 'rejilla', 60, { puntos: 5200 }),
      corrida(5, 'rejilla', 60, { puntos: 'mucho' }),
      corrida(6, 'rejilla', 60, { puntos: 10, completa: false }),
    ]);
    expect(h.map((c) => c.fecha)).toEqual([4, 5, 6]);
    expect(serie(h).map((e) => [e.clave, e.valor])).toEqual([['rejilla:60', 5200]]);
    expect(leerHistorial({})).toEqual([]);
  });

  it('files warm-up parts under 45 s and reactions without a length', () => {
    const h = leerHistorial([
      {
        modo: 'calentamiento',
        fecha: 10,
        completa: true,
        duracion: null,
        partes: [
          { modo: 'rejilla', completa: true, puntos: 10 },
          { modo: 'reaccion', completa: true, media_ms: 250 },
        ],
      },
    ]);
    expect(serie(h).map((e) => e.clave)).toEqual(['rejilla:45', 'reaccion:']);
  });

  it('takes the lower time as best for orden and compares against the average, faster positive', () => {
    const s = serie(leerHistorial([corrida(1, 'orden', 16, { tiempo: 30 }), corrida(2, 'orden', 16, { tiempo: 25 })]));
    expect(resumen(s)).toEqual({ partidas: 2, mejor: 25, promedio: 27.5, ultima: 25 });
    expect(Math.round(comparacion(s, s[1])!)).toBe(17);
    expect(Math.round(comparacion(s, s[0])!)).toBe(-20);
    expect(comparacion(s.slice(0, 1), s[0])).toBeNull();
    const cero = serie(leerHistorial([corrida(1, 'rejilla', 30, { puntos: 0 }), corrida(2, 'rejilla', 30, { puntos: 5 })]));
    expect(comparacion(cero, cero[1])).toBeNull();
  });

  it('gives one bar per local day with that day best', () => {
    const ahora = new Date(2026, 5, 10, 15).getTime();
    const ayer = new Date(2026, 5, 9, 23, 59).getTime();
    const s = serie(leerHistorial([corrida(ayer, 'rejilla', 60, { puntos: 3 }), corrida(ayer - 60_000, 'rejilla', 60, { puntos: 9 }), corrida(ahora, 'rejilla', 60, { puntos: 4 })]));
    const barras = mejoresPorDia(s, ahora);
    expect(barras).toHaveLength(60);
    expect(barras.slice(-3).map((b) => b.valor)).toEqual([null, 9, 4]);
    expect(barras[59].inicio).toBe(new Date(2026, 5, 10).getTime());
  });
});

describe('the hall of fame', () => {
  it('counts only complete single-part runs, reactions with five rounds', () => {
    const h = leerHistorial([
      corrida(1, 'reaccion', null, { rondas: 4, media_ms: 200 }),
      corrida(2, 'reaccion', null, { rondas: 5, media_ms: 260 }, { enviada: true }),
      corrida(3, 'rejilla', 30, { puntos: 1 }),
      corrida(4, 'rejilla', 60, { puntos: 7900 }, { enviada: true }),
      corrida(5, 'rejilla', 60, { puntos: 9000 }, { completa: false }),
    ]);
    expect(corridasDelHall(h, 'reaccion', null)).toEqual([{ fecha: 2, valor: 260, enviada: true }]);
    expect(corridasDelHall(h, 'rejilla', 60)).toEqual([{ fecha: 4, valor: 7900, enviada: true }]);
  });

  it.each([
    { que: 'third of five', mias: [{ valor: 7900, enviada: true }], valores: [9900, 8400, 7900, 6100, 5200], menos: false, esperado: { tipo: 'puesto', n: 3, m: 5 } },
    { que: 'lower is better', mias: [{ valor: 12.005, enviada: true }], valores: [11, 12, 14], menos: true, esperado: { tipo: 'puesto', n: 2, m: 3 } },
    { que: 'not yet published', mias: [{ valor: 7000, enviada: true }], valores: [9900], menos: false, esperado: { tipo: 'sin_publicar' } },
    { que: 'nothing sent', mias: [{ valor: 9900, enviada: false }], valores: [9900], menos: false, esperado: { tipo: 'sin_enviar' } },
    { que: 'no history', mias: [], valores: [], menos: false, esperado: { tipo: 'sin_enviar' } },
  ])('$que', ({ mias, valores, menos, esperado }) => {
    expect(puestoEnHall(mias, valores, menos)).toEqual(esperado);
  });
});
