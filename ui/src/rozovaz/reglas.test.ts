import { describe, expect, it } from 'vitest';

import {
  avisoBloque,
  conCopiasJuego,
  contar,
  filas,
  leerEstado,
  leerResumen,
  limiteDe,
  opcionesCopias,
  respaldarEnBloque,
  sinCopiaReciente,
  textoCopias,
  textoLimite,
  type Fila,
  type JuegoFila,
} from './reglas';

const AHORA = 1_800_000_000;
const H = 3600;

function fila(parte: Partial<Fila> & { id: string }): Fila {
  return { nombre: parte.id, tienda: 'steam', instalado: true, ultima_vez: null, jugando: false, copias: 1, tamano: 100, ultima: null, ...parte };
}

describe('the missing-copy warning', () => {
  // Played yesterday unless told otherwise; `ultima` is the newest copy.
  const ayer = AHORA - 20 * H;
  it.each([
    { caso: 'newest copy 23 h older than the last play', f: { ultima_vez: ayer, ultima: ayer - 23 * H }, avisa: false },
    { caso: 'newest copy 25 h older than the last play', f: { ultima_vez: ayer, ultima: ayer - 25 * H }, avisa: true },
    { caso: 'no copy at all', f: { ultima_vez: ayer, copias: 0, ultima: null }, avisa: true },
    { caso: 'copy newer than the play', f: { ultima_vez: ayer, ultima: ayer + 60 }, avisa: false },
    { caso: 'saves empty', f: { ultima_vez: ayer, copias: 0, tamano: 0 }, avisa: false },
    { caso: 'running now', f: { ultima_vez: ayer, copias: 0, jugando: true }, avisa: false },
    { caso: 'played 31 days ago', f: { ultima_vez: AHORA - 31 * 24 * H, copias: 0 }, avisa: false },
    { caso: 'never played', f: { ultima_vez: null, copias: 0 }, avisa: false },
  ])('$caso → warned: $avisa', ({ f, avisa }) => {
    expect(sinCopiaReciente([fila({ id: 'x', ...f })], AHORA).length).toBe(avisa ? 1 : 0);
  });
});

describe('the rows', () => {
  const juegos: JuegoFila[] = [
    { id: 'a', nombre: 'A', tienda: 'steam', instalado: true, ultima_vez: 100, jugando: false },
    { id: 'b', nombre: 'B', tienda: 'steam', instalado: true, ultima_vez: null, jugando: false },
    { id: 'c', nombre: 'C', tienda: 'steam', instalado: true, ultima_vez: 300, jugando: false },
    { id: 'd', nombre: 'D', tienda: 'steam', instalado: false, ultima_vez: 999, jugando: false },
    { id: 'e', nombre: 'E', tienda: 'steam', instalado: true, ultima_vez: 500, jugando: false },
  ];
  const resumen = leerResumen({
    a: { copias: 2, tamano: 10, ultima: 90 },
    b: { copias: 0, tamano: 5, ultima: null },
    c: { copias: 3, tamano: 0 },
    d: { copias: 9, tamano: 9, ultima: 1 },
    // Not a summary entry: left out rather than drawn as zeros.
    e: { tamano: 1 },
  });

  it('are the installed games with a summary, last played first, never played last', () => {
    const r = filas(juegos, resumen);
    expect(r.map((f) => f.id)).toEqual(['c', 'a', 'b']);
    // The summary's size (the saves) replaces the game's own.
    expect(r[1]).toMatchObject({ copias: 2, tamano: 10, ultima: 90 });
    expect(r[0].ultima).toBeNull();
  });

  it('count games, games without copies and copies', () => {
    expect(contar(filas(juegos, resumen))).toEqual({ juegos: 3, sinCopia: 1, copias: 5 });
    expect(contar([])).toEqual({ juegos: 0, sinCopia: 0, copias: 0 });
  });
});

describe('the wording', () => {
  it.each([
    [0, 'Sin copia'],
    [1, '1 copia'],
    [2, '2 copias'],
  ])('%i copies → %s', (n, texto) => expect(textoCopias(n)).toBe(texto));

  it.each([
    // 0 is "no limit" in the settings, and anything from 1000 on reads the same.
    [0, 1000, 'Sin límite de copias'],
    [1, 1, 'Hasta 1 por juego · las más viejas se sustituyen solas'],
    [5, 5, 'Hasta 5 por juego · las más viejas se sustituyen solas'],
    [1000, 1000, 'Sin límite de copias'],
    [5000, 1000, 'Sin límite de copias'],
  ])('copias_por_juego %i → limit %i, %s', (ajuste, limite, texto) => {
    expect(limiteDe(ajuste)).toBe(limite);
    expect(leerEstado({ al_cerrar: true, config: true, copias_por_juego: ajuste })?.limite).toBe(limite);
    expect(textoLimite(limite)).toBe(texto);
  });

  it('reads no settings from an answer that is not them', () => {
    expect(leerEstado(null)).toBeNull();
    expect(leerEstado({ carpeta: '/c' })).toBeNull();
  });
});

describe('the per-game number of copies', () => {
  it('"as in the options" removes the entry; a number sets it', () => {
    expect(conCopiasJuego({ a: 3, b: 1 }, 'a', '')).toEqual({ b: 1 });
    expect(conCopiasJuego({ b: 1 }, 'a', 0)).toEqual({ a: 0, b: 1 });
  });

  it('offers a number set elsewhere, so the control shows what is in force', () => {
    expect(opcionesCopias(3)).toEqual(['', 1, 2, 3, 5, 10, 0]);
    expect(opcionesCopias(4)).toEqual(['', 1, 2, 3, 5, 10, 4, 0]);
  });
});

describe('the bulk copy', () => {
  const lista = [
    fila({ id: 'uno' }),
    fila({ id: 'en-marcha', jugando: true }),
    fila({ id: 'vacio', tamano: 0 }),
    fila({ id: 'falla' }),
    fila({ id: 'tres' }),
  ];

  it('copies one game at a time in row order, skipping running games and empty saves, and counts failures', async () => {
    const pedidos: string[] = [];
    const progreso: string[] = [];
    let abiertas = 0;
    const r = await respaldarEnBloque(
      lista,
      async (id) => {
        expect(++abiertas).toBe(1);
        pedidos.push(id);
        await Promise.resolve();
        abiertas--;
        if (id === 'falla') throw 'Disco lleno';
      },
      (hechas, total) => progreso.push(`${hechas}/${total}`),
    );
    expect(pedidos).toEqual(['uno', 'falla', 'tres']);
    expect(progreso).toEqual(['0/3', '1/3', '2/3', '3/3']);
    expect(r).toEqual({ intentados: 3, fallos: 1 });
  });

  it('stops between copies once told to', async () => {
    const pedidos: string[] = [];
    const r = await respaldarEnBloque(lista, async (id) => void pedidos.push(id), () => {}, () => pedidos.length < 1);
    expect(pedidos).toEqual(['uno']);
    expect(r.intentados).toBe(1);
  });

  it.each([
    [{ intentados: 3, fallos: 1 }, 'Copias hechas, 1 con errores', true],
    [{ intentados: 3, fallos: 0 }, 'Copia de 3 juegos hecha', false],
    [{ intentados: 1, fallos: 0 }, 'Copia de 1 juego hecha', false],
  ])('%o ends with «%s» (warning: %s)', (r, texto, aviso) => expect(avisoBloque(r)).toEqual({ texto, aviso }));
});
