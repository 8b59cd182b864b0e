import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { CLAVE_DIA, diaActual, olvidarCaja, sincronizarDia } from './almacen';
import { diaLocal, type RegistroDia } from './reglas';

const hoy = () => diaLocal();
const dia = (usadas: number, retos: RegistroDia['retos'] = []): RegistroDia => ({ dia: hoy(), usadas, retos });
const local = () => JSON.parse(localStorage.getItem(CLAVE_DIA) ?? 'null') as unknown;

beforeEach(() => {
  localStorage.clear();
  olvidarCaja();
});
afterEach(() => {
  quitarPuente();
  vi.useRealTimers();
});

function conNativo(nativo: () => unknown) {
  const guardados: unknown[] = [];
  instalarComandos({
    caja_dia: nativo,
    caja_dia_guardar: (a) => void guardados.push(a.dia),
  });
  return guardados;
}

describe('synchronising the day with the native record', () => {
  it.each([
    {
      caso: 'a native record of today with more rolls used wins, and only the page is written',
      antes: dia(1, [{ id: 'a', base: 10 }]),
      nativo: () => dia(3, [{ id: 'a', base: 10 }]),
      despues: dia(3, [{ id: 'a', base: 10 }]),
      guardado: [],
    },
    {
      caso: 'challenges of both are kept, so both copies are written',
      antes: dia(2, [{ id: 'a', base: 10 }]),
      nativo: () => dia(1, [{ id: 'b', base: 20 }]),
      despues: dia(2, [{ id: 'a', base: 10 }, { id: 'b', base: 20 }]),
      guardado: [dia(2, [{ id: 'a', base: 10 }, { id: 'b', base: 20 }])],
    },
    {
      caso: 'a native record of another day is ignored, and gets today’s',
      antes: dia(2),
      nativo: () => ({ dia: '2001-01-01', usadas: 5, retos: [] }),
      despues: dia(2),
      guardado: [dia(2)],
    },
    {
      caso: 'the same record on both sides writes nothing',
      antes: dia(2),
      nativo: () => dia(2),
      despues: dia(2),
      guardado: [],
    },
    {
      caso: 'an empty native answer and an empty page write nothing',
      antes: null,
      nativo: () => ({}),
      despues: null,
      guardado: [],
    },
  ])('$caso', async ({ antes, nativo, despues, guardado }) => {
    if (antes) localStorage.setItem(CLAVE_DIA, JSON.stringify(antes));
    const guardados = conNativo(nativo);
    await sincronizarDia();
    await vi.waitFor(() => expect(guardados).toEqual(guardado));
    expect(local()).toEqual(despues);
    expect(diaActual()).toEqual(despues ?? dia(0));
  });

  it('a failed question changes nothing', async () => {
    localStorage.setItem(CLAVE_DIA, JSON.stringify(dia(4)));
    const guardados = conNativo(() => {
      throw new Error('sin datos');
    });
    await sincronizarDia();
    expect(local()).toEqual(dia(4));
    expect(guardados).toEqual([]);
  });

  it('a page record of the day before counts as empty against today’s native one', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 15, 0, 0, 5));
    localStorage.setItem(CLAVE_DIA, JSON.stringify({ dia: '2026-03-14', usadas: 5, retos: [{ id: 'a', base: 0 }] }));
    const guardados = conNativo(() => ({ dia: '2026-03-15', usadas: 1, retos: [] }));
    await sincronizarDia();
    expect(local()).toEqual({ dia: '2026-03-15', usadas: 1, retos: [] });
    expect(guardados).toEqual([]);
  });

  it('unreadable local storage is an empty record', () => {
    localStorage.setItem(CLAVE_DIA, '{roto');
    expect(diaActual()).toEqual(dia(0));
  });
});
