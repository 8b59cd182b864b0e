import { describe, expect, it } from 'vitest';

import { decorar } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import {
  appidsDe,
  claveMes,
  doceMeses,
  idSteam,
  jugados,
  juegosDelMes,
  mapaGeneros,
  mapaHoras,
  mesValido,
  porGenero,
  resumir,
  segundosPorMes,
  type MapaHoras,
} from './calculos';

const H = 3600;
// Local noon of a day, in Unix seconds, as the native side writes `ultima_vez`.
const dia = (a: number, m: number, d: number) => new Date(a, m - 1, d, 12).getTime() / 1000;
const registro = (r: { segundos?: number; ultima_vez?: number | null; sesiones?: number; meses?: Record<string, number> }) => ({
  segundos: 0,
  ultima_vez: null,
  sesiones: 0,
  meses: {},
  ...r,
});

describe('month keys', () => {
  it.each([
    { fecha: new Date(2026, 0, 1, 0, 0, 1), clave: '2026-01' },
    { fecha: new Date(2025, 11, 31, 23, 59, 59), clave: '2025-12' },
    { fecha: new Date(2025, 2, 15), clave: '2025-03' },
  ])('local time $fecha is $clave', ({ fecha, clave }) => {
    expect(claveMes(fecha)).toBe(clave);
  });

  it.each([
    { actual: '2026-01', primero: '2025-02', ultimo: '2026-01' },
    { actual: '2025-12', primero: '2025-01', ultimo: '2025-12' },
    { actual: '2025-11', primero: '2024-12', ultimo: '2025-11' },
  ])('the twelve months up to $actual run from $primero, oldest first', ({ actual, primero, ultimo }) => {
    const meses = doceMeses(actual, new Map());
    expect(meses).toHaveLength(12);
    expect(meses[0].clave).toBe(primero);
    expect(meses[11].clave).toBe(ultimo);
    // Consecutive, one each, with the first day of each month.
    expect(new Set(meses.map((m) => m.clave)).size).toBe(12);
    for (const m of meses) expect(claveMes(m.inicio)).toBe(m.clave);
    expect(meses.every((m) => m.inicio.getDate() === 1 && m.inicio.getHours() === 0)).toBe(true);
  });
});

describe('seconds per month', () => {
  const horas: MapaHoras = {
    // Counted month by month, one month outside any twelve-month window of 2026.
    'steam:1': registro({ segundos: 9 * H, sesiones: 3, meses: { '2026-01': 2 * H, '2025-12': 3 * H, '2023-05': 4 * H } }),
    // Time from before the monthly counts: all of it in the month it was last played.
    'steam:2': registro({ segundos: 2 * H, sesiones: 2, ultima_vez: dia(2025, 3, 10) }),
    // Never played here: nothing anywhere.
    'steam:3': registro({ segundos: 5 * H, sesiones: 1 }),
    // Monthly counts win over the last-played month.
    'steam:4': registro({ segundos: 7 * H, ultima_vez: dia(2025, 4, 1), meses: { '2025-12': H } }),
  };
  const porMes = segundosPorMes(horas);

  it.each([
    { clave: '2026-01', segundos: 2 * H, juegos: [['steam:1', 2 * H]] },
    { clave: '2025-12', segundos: 4 * H, juegos: [['steam:1', 3 * H], ['steam:4', H]] },
    { clave: '2025-03', segundos: 2 * H, juegos: [['steam:2', 2 * H]] },
    { clave: '2023-05', segundos: 4 * H, juegos: [['steam:1', 4 * H]] },
  ])('$clave holds $segundos s', ({ clave, segundos, juegos }) => {
    expect(porMes.get(clave)).toEqual({ segundos, juegos });
  });

  it('puts nothing in any other month, so the fallback adds to its month only', () => {
    expect([...porMes.keys()].sort()).toEqual(['2023-05', '2025-03', '2025-12', '2026-01']);
  });

  it('charts only the twelve months, while every session still counts', () => {
    const r = resumir([], horas, {}, '2026-01');
    expect(r.meses.reduce((s, m) => s + m.segundos, 0)).toBe(8 * H);
    expect(r.meses.find((m) => m.clave === '2025-03')?.segundos).toBe(2 * H);
    expect(r.sesiones).toBe(6);
    expect(r.esteMes).toBe(2 * H);
  });

  it.each([
    { caso: 'not an object', valor: null },
    { caso: 'a list', valor: [{ segundos: 5, sesiones: 2 }] },
    { caso: 'text fields', valor: { x: { segundos: 'mucho', sesiones: '3', ultima_vez: 'ayer', meses: [] } } },
    { caso: 'negative amounts', valor: { x: { segundos: -5, sesiones: -1, meses: { '2026-01': -30 } } } },
  ])('reads nothing from $caso', ({ valor }) => {
    const r = resumir([], mapaHoras(valor), {}, '2026-01');
    expect(r.sesiones).toBe(0);
    expect(r.porMes.size).toBe(0);
  });
});

describe('played games', () => {
  // Own count 1 h and store count 3 h (the store's wins), own 5 h and store 1 h (own wins), only the store's, none.
  const biblioteca = decorar(
    [
      juego({ nombre: 'Tormenta', minutos_tienda: 180 }),
      juego({ nombre: 'Faro', minutos_tienda: 60 }),
      juego({ nombre: 'Solo Tienda', tienda: 'epic', minutos_tienda: 120 }),
      juego({ nombre: 'Nunca' }),
      juego({ nombre: 'Empate', tienda: 'gog', minutos_tienda: 120 }),
    ],
    {
      'steam:tormenta': registro({ segundos: H, sesiones: 1, meses: { '2026-01': H } }),
      'steam:faro': registro({ segundos: 5 * H, sesiones: 4, meses: { '2026-01': 5 * H } }),
    },
    [],
  );

  it('take the larger of own and store time, most played first, ties in library order', () => {
    expect(jugados(biblioteca).map((j) => [j.nombre, j.segundos])).toEqual([
      ['Faro', 5 * H],
      ['Tormenta', 3 * H],
      ['Solo Tienda', 2 * H],
      ['Empate', 2 * H],
    ]);
  });

  it('count a store-only game everywhere but in the chart', () => {
    const lista = jugados(biblioteca);
    const horas: MapaHoras = { 'steam:faro': registro({ segundos: 5 * H, sesiones: 4, meses: { '2026-01': 5 * H } }) };
    const generos = { tormenta: ['Acción'], faro: ['Acción'] };
    const r = resumir(lista, horas, generos, '2026-01');
    expect(r.total).toBe(12 * H);
    expect(r.tiendas.map((f) => [f.clave, f.segundos])).toEqual([
      ['steam', 8 * H],
      ['epic', 2 * H],
      ['gog', 2 * H],
    ]);
    expect(r.tiendas[0]).toMatchObject({ nombre: 'Steam', color: '#66c0f4' });
    expect(r.top.map((j) => j.nombre)).toContain('Solo Tienda');
    expect(r.meses.at(-1)?.segundos).toBe(5 * H);
    expect(r.generos).toEqual([{ clave: 'Acción', nombre: 'Acción', color: '#ff3b3b', segundos: 8 * H }]);
  });
});

describe('genres', () => {
  const juegos = [
    { ...juego({ nombre: 'Uno', id_tienda: '10' }), segundos: 10 * H },
    { ...juego({ nombre: 'Dos', id_tienda: '20' }), segundos: 4 * H },
    // Not from Steam but with Steam's cover: looked up under 220.
    { ...juego({ nombre: 'Half', tienda: 'gog', portada: 'https://cdn.steamstatic.com/steam/apps/220/library_600x900.jpg' }), segundos: 3 * H },
    // No card yet.
    { ...juego({ nombre: 'Sin Ficha', id_tienda: '30' }), segundos: 2 * H },
    // Neither Steam nor a Steam cover.
    { ...juego({ nombre: 'Suelto', tienda: 'sinlauncher', portada: 'https://x/apps/juego.png' }), segundos: H },
  ];

  it.each([
    { caso: 'Steam game', j: { tienda: 'steam', id_tienda: '570', portada: null }, id: '570' },
    { caso: 'Steam cover of another store', j: { tienda: 'epic', id_tienda: 'abc', portada: 'https://a/steam/apps/220/header.jpg' }, id: '220' },
    { caso: 'Steam game with a cover of another app', j: { tienda: 'steam', id_tienda: '7', portada: 'https://a/apps/220/x.jpg' }, id: '7' },
    { caso: 'no number after /apps/', j: { tienda: 'gog', id_tienda: '1', portada: 'https://a/apps/abc/x.jpg' }, id: null },
    { caso: 'number not closed by a slash', j: { tienda: 'gog', id_tienda: '1', portada: 'https://a/apps/220' }, id: null },
    { caso: 'no cover', j: { tienda: 'gog', id_tienda: '1', portada: null }, id: null },
  ])('Steam id of a $caso: $id', ({ j, id }) => {
    expect(idSteam(j)).toBe(id);
  });

  it('asks for each Steam id once', () => {
    expect(appidsDe([...juegos, { ...juego({ nombre: 'Uno bis', tienda: 'epic', portada: 'https://a/apps/10/x.jpg' }), segundos: 1 }])).toEqual([
      '10',
      '20',
      '220',
      '30',
    ]);
  });

  it('add a game full time to each of its genres, and count only games with a card as covered', () => {
    const mapa = mapaGeneros({ '10': ['Acción', 'Rol', 'Acción'], '20': ['Rol'], '220': ['Shooter'], '30': [], zz: 'x' });
    expect(mapa).toEqual({ '10': ['Acción', 'Rol', 'Acción'], '20': ['Rol'], '220': ['Shooter'], '30': [] });
    const { filas, cubiertos } = porGenero(juegos, mapa);
    expect(filas.map((f) => [f.nombre, f.segundos, f.color])).toEqual([
      ['Rol', 14 * H, '#ff3b3b'],
      ['Acción', 10 * H, '#ff9000'],
      ['Shooter', 3 * H, '#ffd23f'],
    ]);
    expect(cubiertos).toBe(3);
  });

  it('keep the eight largest, coloured by rank', () => {
    const nombres = Array.from({ length: 10 }, (_, i) => `G${i}`);
    const { filas, cubiertos } = porGenero([{ ...juegos[0] }, { ...juegos[1] }], { '10': nombres.slice(0, 9), '20': nombres });
    expect(filas).toHaveLength(8);
    expect(filas.map((f) => f.color)).toEqual(['#ff3b3b', '#ff9000', '#ffd23f', '#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8']);
    expect(filas.every((f) => f.segundos === 14 * H)).toBe(true);
    expect(cubiertos).toBe(2);
  });
});

describe('the chosen month', () => {
  const porMes = segundosPorMes({ a: registro({ meses: { '2026-01': H, '2025-06': 2 * H } }), b: registro({ meses: { '2026-01': 3 * H } }) });
  const meses = doceMeses('2026-01', porMes);

  it.each([
    { elegido: '2026-01', valido: '2026-01' },
    { elegido: '2025-06', valido: '2025-06' },
    { elegido: '2025-07', valido: null }, // no time
    { elegido: '2025-01', valido: null }, // out of the window
    { elegido: null, valido: null },
  ])('$elegido counts as $valido', ({ elegido, valido }) => {
    expect(mesValido(elegido, meses)).toBe(valido);
  });

  it('lists its games from the library, most played first, dropping games no longer there', () => {
    const biblioteca = [{ ...juego({ nombre: 'B', id: 'b' }), segundos: 0 }];
    expect(juegosDelMes(porMes.get('2026-01'), biblioteca).map((f) => [f.juego.id, f.segundos])).toEqual([['b', 3 * H]]);
    expect(juegosDelMes(porMes.get('2025-06'), biblioteca)).toEqual([]);
  });
});
