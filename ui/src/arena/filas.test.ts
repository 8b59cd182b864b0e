import { describe, expect, it } from 'vitest';

import {
  appidSteam,
  cambiarPestana,
  columnasPara,
  conservarFoco,
  construirPestanas,
  focoInicial,
  juegoEn,
  mover,
  normalizar,
  type Entradas,
  type Foco,
  type JuegoArena,
  type Pestana,
} from './filas';

const comparar = new Intl.Collator('es', { sensitivity: 'base' }).compare;

function juego(nombre: string, extra: Partial<JuegoArena> = {}): JuegoArena {
  return {
    id: extra.id ?? `steam:${nombre}`,
    tienda: 'steam',
    id_tienda: '1',
    nombre,
    carpeta: null,
    tamano: null,
    ultima_vez: null,
    minutos_tienda: null,
    portada: null,
    fondo: null,
    instalado: true,
    segundos: 0,
    jugando: false,
    ...extra,
  };
}

const pestanas = (e: Partial<Entradas>) =>
  construirPestanas({ juegos: [], pq: {}, generos: {}, busqueda: '', columnas: 4, comparar, ...e });

const resumen = (ps: Pestana[]) =>
  ps.map((p) => ({ id: p.id, filas: p.filas.map((f) => `${f.titulo}${f.rango ? ` ${f.rango}` : ''}: ${f.lista.map((j) => j.nombre).join(',')}`) }));

const letras = 'Árbol,bosque,Cueva,delta,Eco,faro,Gato,hielo,Isla'.split(',');

describe('building tabs and rows', () => {
  it.each([
    {
      caso: 'by name, chunked with letter ranges, accents and case ignored',
      entradas: { juegos: letras.map((n) => juego(n)) },
      esperado: [{ id: 'todos', filas: ['Toda la biblioteca Á–D: Árbol,bosque,Cueva,delta', 'Toda la biblioteca E–H: Eco,faro,Gato,hielo', 'Toda la biblioteca I–I: Isla'] }],
    },
    {
      caso: 'one chunk has no range; rows ordered and hidden by the settings, the library never hidden',
      entradas: {
        juegos: [juego('b', { segundos: 50, ultima_vez: 10 }), juego('a', { segundos: 90 }), juego('c', { jugando: true })],
        pq: { filasOrden: ['biblioteca', 'jugados'], filasOcultas: ['continuar', 'biblioteca'] },
      },
      esperado: [{ id: 'todos', filas: ['Toda la biblioteca: a,b,c', 'Más jugados: a,b'] }],
    },
    {
      caso: 'continue: running first then latest; the order by hours',
      entradas: {
        juegos: [juego('x', { ultima_vez: 5, segundos: 1 }), juego('y', { ultima_vez: 9 }), juego('z', { jugando: true, segundos: 7 }), juego('w')],
        pq: { orden: 'horas' as const, filasOcultas: ['jugados'] },
      },
      esperado: [{ id: 'todos', filas: ['Continuar: z,y,x', 'Toda la biblioteca: z,x,w,y'] }],
    },
    {
      caso: 'store tabs by count, no launcher last, their rows titled for the store',
      entradas: {
        juegos: [
          juego('s1'),
          juego('l1', { tienda: 'sinlauncher', id: 'l1' }),
          juego('l2', { tienda: 'sinlauncher', id: 'l2' }),
          juego('l3', { tienda: 'sinlauncher', id: 'l3' }),
          juego('g1', { tienda: 'gog', id: 'g1' }),
          juego('g2', { tienda: 'gog', id: 'g2' }),
        ],
        pq: { filasOcultas: ['continuar', 'jugados'] },
        columnas: 8,
      },
      esperado: [
        { id: 'todos', filas: ['Toda la biblioteca: g1,g2,l1,l2,l3,s1'] },
        { id: 'gog', filas: ['Todos sus juegos: g1,g2'] },
        { id: 'steam', filas: ['Todos sus juegos: s1'] },
        { id: 'sinlauncher', filas: ['Todos sus juegos: l1,l2,l3'] },
      ],
    },
    {
      caso: 'search with accents: its tab first, results by name',
      entradas: { juegos: [juego('Pokémon Azul'), juego('POKEMON rojo'), juego('Zelda')], busqueda: ' pokemon ', pq: { porTiendas: false } },
      esperado: [
        { id: 'busqueda', filas: ['Resultados: Pokémon Azul,POKEMON rojo'] },
        { id: 'todos', filas: ['Toda la biblioteca: Pokémon Azul,POKEMON rojo,Zelda'] },
      ],
    },
    {
      caso: 'genre filter by Steam id (or the id in a Steam cover); an unknown genre filters nothing',
      entradas: {
        juegos: [
          juego('rpg', { id_tienda: '10' }),
          juego('fps', { id_tienda: '20' }),
          juego('suelto', { tienda: 'sinlauncher', id: 'x', portada: 'https://cdn/steam/apps/10/header.jpg' }),
        ],
        generos: { '10': ['Rol'], '20': ['Acción'] },
        pq: { genero: 'Rol', porTiendas: false },
      },
      esperado: [{ id: 'todos', filas: ['Toda la biblioteca: rpg,suelto'] }],
    },
    {
      caso: 'the whole library only when asked and given',
      entradas: { juegos: [juego('a')], todos: [juego('a'), juego('b', { instalado: false })], pq: { todos: true } },
      esperado: [{ id: 'todos', filas: ['Toda la biblioteca: a,b'] }],
    },
    { caso: 'no games: the all tab with no rows', entradas: {}, esperado: [{ id: 'todos', filas: [] }] },
  ])('$caso', ({ entradas, esperado }) => {
    expect(resumen(pestanas(entradas))).toEqual(esperado);
  });

  it('keeps the unknown genre from filtering and chunk keys, offsets and totals', () => {
    const ps = pestanas({ juegos: letras.map((n) => juego(n)), pq: { genero: 'Nada' } });
    expect(ps[0].filas.map((f) => [f.clave, f.desde, f.total])).toEqual([
      ['Toda la biblioteca-0', 0, 9],
      ['Toda la biblioteca-1', 4, 9],
      ['Toda la biblioteca-2', 8, 9],
    ]);
  });

  it.each([
    { ancho: 600, columnas: 4 },
    { ancho: 871, columnas: 4 },
    { ancho: 1920, columnas: 9 },
  ])('a window $ancho px wide gets $columnas columns', ({ ancho, columnas }) => {
    expect(columnasPara(ancho)).toBe(columnas);
  });

  it.each([
    { j: { tienda: 'steam', id_tienda: '440', portada: null }, id: '440' },
    { j: { tienda: 'epic', id_tienda: 'x', portada: 'https://a/steam/apps/570/library.jpg' }, id: '570' },
    { j: { tienda: 'epic', id_tienda: 'x', portada: 'https://a/apps/57a/' }, id: null },
  ])('Steam id of $j', ({ j, id }) => {
    expect(appidSteam(j)).toBe(id);
  });

  it('normalises to plain lower case', () => {
    expect(normalizar('ÁÉÍÓÚ Ñandú')).toBe('aeiou nandu');
  });
});

describe('moving the focus', () => {
  const ps = pestanas({ juegos: letras.map((n) => juego(n, { segundos: n.length })), pq: { filasOcultas: ['continuar'] } });
  // Rows: Más jugados (9 cards), then chunks of 4, 4 and 1.
  const f = (fila: number, col: number): Foco => ({ pestana: 'todos', fila, col });

  it.each([
    { desde: f(1, 3), accion: 'derecha', hasta: f(2, 0), caso: 'past the last card of a chunk into the next chunk' },
    { desde: f(2, 0), accion: 'izquierda', hasta: f(1, 3), caso: 'before the first card of a chunk into the previous one' },
    { desde: f(3, 0), accion: 'derecha', hasta: f(3, 0), caso: 'last card of the last chunk stays' },
    { desde: f(1, 0), accion: 'izquierda', hasta: f(1, 0), caso: 'first chunk does not go back into another section' },
    { desde: f(0, 8), accion: 'derecha', hasta: f(0, 8), caso: 'a free row stops at its end' },
    { desde: f(0, 8), accion: 'abajo', hasta: f(1, 3), caso: 'down clamps the column' },
    { desde: f(2, 2), accion: 'abajo', hasta: f(3, 0), caso: 'down into a short chunk' },
    { desde: f(0, 2), accion: 'arriba', hasta: f(0, 2), caso: 'up from the first row stays' },
  ] as const)('$caso', ({ desde, accion, hasta }) => {
    expect(mover(ps, desde, accion)).toEqual(hasta);
  });

  it('switches tabs remembering each one’s focus, wrapping round', () => {
    const dos = pestanas({ juegos: [juego('a'), juego('b'), juego('g', { tienda: 'gog', id: 'g' })] });
    expect(dos.map((p) => p.id)).toEqual(['todos', 'steam', 'gog']);
    let r = cambiarPestana(dos, { pestana: 'todos', fila: 0, col: 2 }, {}, 1);
    expect(r.foco).toEqual({ pestana: 'steam', fila: 0, col: 0 });
    r = cambiarPestana(dos, { pestana: 'steam', fila: 0, col: 1 }, r.recuerdos, 1);
    expect(r.foco).toEqual({ pestana: 'gog', fila: 0, col: 0 });
    r = cambiarPestana(dos, r.foco, r.recuerdos, 1);
    expect(r.foco).toEqual({ pestana: 'todos', fila: 0, col: 2 });
    r = cambiarPestana(dos, r.foco, r.recuerdos, -1);
    expect(r.foco).toEqual({ pestana: 'gog', fila: 0, col: 0 });
    r = cambiarPestana(dos, r.foco, r.recuerdos, -1);
    expect(r.foco).toEqual({ pestana: 'steam', fila: 0, col: 1 });
  });

  it('does nothing with one tab', () => {
    const una = pestanas({ juegos: [juego('a')] });
    expect(cambiarPestana(una, f(0, 0), {}, 1).foco).toEqual(f(0, 0));
  });
});

describe('keeping the focus across rebuilds', () => {
  const lista = letras.map((n) => juego(n));
  const antes = pestanas({ juegos: lista });

  it.each([
    {
      caso: 'same place, same game: nothing moves',
      juegos: lista,
      foco: { pestana: 'todos', fila: 1, col: 1 },
      juego: 'steam:faro',
      hasta: { pestana: 'todos', fila: 1, col: 1 },
    },
    {
      caso: 'the game moved (one before it left): found again',
      juegos: lista.filter((j) => j.nombre !== 'bosque'),
      foco: { pestana: 'todos', fila: 1, col: 1 },
      juego: 'steam:faro',
      hasta: { pestana: 'todos', fila: 1, col: 0 },
    },
    {
      caso: 'the game moved to another row',
      juegos: [juego('aaa'), juego('aab'), ...lista],
      foco: { pestana: 'todos', fila: 2, col: 0 },
      juego: 'steam:Isla',
      hasta: { pestana: 'todos', fila: 2, col: 2 },
    },
    {
      caso: 'the game is gone: its place clamped to the rows and cards left',
      juegos: lista.filter((j) => j.nombre !== 'Isla' && j.nombre !== 'hielo'),
      foco: { pestana: 'todos', fila: 2, col: 0 },
      juego: 'steam:Isla',
      hasta: { pestana: 'todos', fila: 1, col: 0 },
    },
    {
      caso: 'the game is gone from the end of its row: the row’s last card',
      juegos: lista.filter((j) => j.nombre !== 'Isla' && j.nombre !== 'hielo'),
      foco: { pestana: 'todos', fila: 1, col: 3 },
      juego: 'steam:hielo',
      hasta: { pestana: 'todos', fila: 1, col: 2 },
    },
    {
      caso: 'its tab is gone: the first tab',
      juegos: lista,
      foco: { pestana: 'busqueda', fila: 0, col: 0 },
      juego: 'steam:Árbol',
      hasta: { pestana: 'todos', fila: 0, col: 0 },
    },
  ])('$caso', ({ juegos, foco, juego: id, hasta }) => {
    expect(juegoEn(antes, { pestana: 'todos', fila: 1, col: 1 })?.nombre).toBe('faro');
    expect(conservarFoco(pestanas({ juegos }), foco, id)).toEqual(hasta);
  });

  it.each([
    { caso: 'marker: its tab and game', vuelta: { pestana: 'gog', fila: 0, juego: 'g2' }, hasta: { pestana: 'gog', fila: 0, col: 1 } },
    { caso: 'marker of a missing game: first card of its tab', vuelta: { pestana: 'gog', fila: 3, juego: 'no' }, hasta: { pestana: 'gog', fila: 0, col: 0 } },
    { caso: 'marker of a missing tab: the game in the first tab', vuelta: { pestana: 'epic', juego: 'g2' }, hasta: { pestana: 'todos', fila: 0, col: 2 } },
    { caso: 'no marker', vuelta: null, hasta: { pestana: 'todos', fila: 0, col: 0 } },
  ])('$caso', ({ vuelta, hasta }) => {
    const ps = pestanas({ juegos: [juego('a'), juego('g1', { tienda: 'gog', id: 'g1' }), juego('g2', { tienda: 'gog', id: 'g2' })] });
    expect(focoInicial(ps, vuelta)).toEqual(hasta);
  });
});
