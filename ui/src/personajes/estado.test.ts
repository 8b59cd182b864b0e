import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { CADA_MS, leerMapa, reiniciarPersonajes, servidoresPublicos, usePersonajes, vigilarPersonajes } from './estado';

beforeEach(() => reiniciarPersonajes());
afterEach(() => {
  vi.useRealTimers();
  quitarPuente();
});

const esperar = () => vi.advanceTimersByTimeAsync(0);

describe('the characters kept by the page', () => {
  it('are fetched at start and every minute; a failed fetch keeps what was shown', async () => {
    vi.useFakeTimers();
    let respuesta: unknown = { 'ankama:dofus': [{ nombre: 'A', clase: 'Iop', segundos: 5, ultima_vez: null, sesiones: 1 }] };
    const llamadas = instalarComandos({
      personajes_juegos: () => {
        if (respuesta === 'falla') throw 'no';
        return respuesta;
      },
      personajes_preguntas: () => [],
    });
    const { result } = renderHook(() => usePersonajes());
    const bajar = vigilarPersonajes();
    await esperar();
    expect(result.current.mapa['ankama:dofus']).toHaveLength(1);

    respuesta = 'falla';
    await vi.advanceTimersByTimeAsync(CADA_MS);
    expect(llamadas.filter((l) => l.c === 'personajes_juegos')).toHaveLength(2);
    expect(result.current.mapa['ankama:dofus']).toHaveLength(1);

    respuesta = { 'ankama:dofus': [] };
    await vi.advanceTimersByTimeAsync(CADA_MS);
    expect(result.current.mapa).toEqual({ 'ankama:dofus': [] });

    bajar();
    await vi.advanceTimersByTimeAsync(CADA_MS * 3);
    expect(llamadas.filter((l) => l.c === 'personajes_juegos')).toHaveLength(3);
  });

  it.each([
    { caso: 'not an object', v: [1], esperado: null },
    { caso: 'a game whose list is not a list is left out', v: { a: 3, b: [] }, esperado: { b: [] } },
    {
      caso: 'malformed characters are left out',
      v: { b: [{ nombre: 'X', clase: 'Y', segundos: 1 }, { nombre: 1, clase: 'Y', segundos: 1 }, { nombre: 'Z', clase: 'Y', segundos: 'mucho' }] },
      esperado: { b: [{ nombre: 'X', clase: 'Y', segundos: 1 }] },
    },
  ])('reading an answer: $caso', ({ v, esperado }) => {
    expect(leerMapa(v)).toEqual(esperado);
  });

  it('asks the public servers once per flavour, and a failure gives empty lists', async () => {
    const llamadas = instalarComandos({
      personajes_servidores_publicos: ({ juego }) => {
        if (String(juego).includes('retro')) throw 'sin base';
        return { multi: ['M'], mono: [], otros: ['O'] };
      },
    });
    expect(await servidoresPublicos('ankama:dofus')).toEqual({ multi: ['M'], mono: [], otros: ['O'] });
    expect(await servidoresPublicos('ankama:dofus-touch')).toEqual({ multi: ['M'], mono: [], otros: ['O'] });
    expect(await servidoresPublicos('ankama:dofus-retro')).toEqual({ multi: [], mono: [], otros: [] });
    expect(await servidoresPublicos('ankama:Retro-2')).toEqual({ multi: [], mono: [], otros: [] });
    expect(llamadas.map((l) => l.a.juego)).toEqual(['ankama:dofus', 'ankama:dofus-retro']);
  });
});
