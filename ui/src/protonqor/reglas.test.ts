import { describe, expect, it, vi } from 'vitest';

import { botonDescarga, borrarUnoTrasOtro, elegida, leerAvance, leerEstado, lineaAvance, opcionesRelease, parteBajada } from './reglas';

describe('download panel', () => {
  const releases = [
    { tag: 'GE-Proton10-34', fecha: '2025-09-01' },
    { tag: 'GE-Proton10-33', fecha: '' },
  ];
  it('the newest one installed reads "Ya instalado"; an older missing one may be downloaded', () => {
    const instalados = new Set(['GE-Proton10-34']);
    expect(botonDescarga(elegida(releases, ''), instalados, false)).toEqual({ texto: 'Ya instalado', activo: false });
    expect(botonDescarga(elegida(releases, 'GE-Proton10-33'), instalados, false)).toEqual({ texto: 'Descargar', activo: true });
    expect(botonDescarga('GE-Proton10-33', instalados, true).activo).toBe(false);
    expect(botonDescarga(elegida([], ''), instalados, false).activo).toBe(false);
    expect(opcionesRelease(releases, instalados)).toEqual([
      ['', 'El último (GE-Proton10-34) · 2025-09-01 · instalado'],
      ['GE-Proton10-34', 'GE-Proton10-34 · 2025-09-01 · instalado'],
      ['GE-Proton10-33', 'GE-Proton10-33'],
    ]);
  });
  it('the progress line and bar', () => {
    const a = leerAvance({ tag: 'GE-Proton10-34', fase: 'bajando', hecho: 512, total: 2048 });
    expect(a && lineaAvance(a)).toMatch(/^Descargando GE-Proton10-34 · 25 % · /);
    expect(a && parteBajada(a)).toBe(0.25);
    const c = leerAvance({ tag: 'x', fase: 'comprobando', hecho: 1, total: 0 });
    expect(c && [lineaAvance(c), parteBajada(c)]).toEqual(['Comprobando x', 1]);
    expect(leerAvance({ tag: 'x', fase: 'otra' })).toBeNull();
  });
});

it('reads the tool state, keeping what it can', () => {
  const e = leerEstado({
    versiones: [{ nombre: 'GE', ruta: '/r', origen: 'steam', automatico: true, usos: [{ donde: 'steam', nombre: 'Dota 2', id: null }], borrable: false }, { nombre: 'sin ruta' }],
    prefijos: [{ nombre: 'p', ruta: '/p', juego_id: null, juego_nombre: null, proton: null }],
    destino: '/d',
    bajando: true,
  });
  expect(e?.versiones).toHaveLength(1);
  expect(e?.versiones[0].usos[0]).toEqual({ id: null, nombre: 'Dota 2', donde: 'steam' });
  expect(e?.prefijos[0].juego_id).toBeNull();
  expect(e?.bajando).toBe(true);
});

it('deleting three unused builds tries all three even when the second fails', async () => {
  const borrar = vi.fn(async (r: string) => {
    if (r === 'b') throw new Error('ocupado');
  });
  const fallos: unknown[] = [];
  await borrarUnoTrasOtro(['a', 'b', 'c'], borrar, (e) => fallos.push(e));
  expect(borrar.mock.calls.map((c) => c[0])).toEqual(['a', 'b', 'c']);
  expect(fallos).toHaveLength(1);
});
