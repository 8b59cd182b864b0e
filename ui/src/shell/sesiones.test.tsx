import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import type { Juego } from '../api/tipos';
import { AJUSTES_POR_DEFECTO, type Ajustes } from './ajustes';
import { avisoActual, cerrarAviso } from './avisos';
import { useSesiones } from './sesiones';

const celeste: Juego = {
  id: 'steam:504230',
  tienda: 'steam',
  id_tienda: '504230',
  nombre: 'Celeste',
  carpeta: null,
  tamano: null,
  ultima_vez: null,
  minutos_tienda: null,
  portada: null,
  fondo: null,
  instalado: true,
};

let ventana: string[];

beforeEach(() => {
  vi.useFakeTimers();
  ventana = [];
  instalarComandos({
    horas_jugadas: () => ({}),
    'plataforma:ventana_minimizar': () => void ventana.push('minimizar'),
    'plataforma:ventana_desminimizar': () => void ventana.push('desminimizar'),
    'plataforma:ventana_mostrar': () => void ventana.push('mostrar'),
    'plataforma:ventana_enfocar': () => void ventana.push('enfocar'),
  } as Parameters<typeof instalarComandos>[0]);
});
afterEach(() => {
  cleanup();
  quitarPuente();
  act(() => cerrarAviso());
  vi.useRealTimers();
});

function sesiones(cambios: Partial<Ajustes>) {
  return renderHook(() => useSesiones([celeste], { ...AJUSTES_POR_DEFECTO, ...cambios })).result;
}

const esperar = async (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

it.each([
  { minimizarAlJugar: false, mostrarAlTerminar: true, tras: [], alTerminar: [] },
  { minimizarAlJugar: true, mostrarAlTerminar: false, tras: ['minimizar'], alTerminar: ['minimizar'] },
  { minimizarAlJugar: true, mostrarAlTerminar: true, tras: ['minimizar'], alTerminar: ['minimizar', 'desminimizar', 'mostrar', 'enfocar'] },
])('minimise $minimizarAlJugar, show again $mostrarAlTerminar', async ({ minimizarAlJugar, mostrarAlTerminar, tras, alTerminar }) => {
  const r = sesiones({ minimizarAlJugar, mostrarAlTerminar });
  act(() => r.current.trasLanzar());
  await esperar(1199);
  expect(ventana).toEqual([]);
  await esperar(1);
  expect(ventana).toEqual(tras);

  act(() => emitir('jugando', { en_marcha: [celeste.id], terminada: null }));
  act(() => emitir('jugando', { en_marcha: [], terminada: [celeste.id, 5400] }));
  await esperar(0);
  expect(ventana).toEqual(alTerminar);
});

it('tells the length of a finished session of a library game', async () => {
  const r = sesiones({});
  act(() => emitir('jugando', { en_marcha: [], terminada: [celeste.id, 5400] }));
  expect(avisoActual()?.texto).toBe('Sesión de Celeste: 1 h 30 min');
  expect(r.current.enMarcha).toEqual([]);
});
