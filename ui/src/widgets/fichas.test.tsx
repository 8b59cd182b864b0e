import { cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { avisoActual } from '../shell/avisos';
import { useFichaJuego, vaciarFichas } from './fichas';

beforeEach(vaciarFichas);
afterEach(() => {
  cleanup();
  quitarPuente();
});

async function pedir(id: string) {
  const { result, unmount } = renderHook(() => useFichaJuego(id));
  await waitFor(() => expect(result.current).not.toBeNull());
  unmount();
  return result.current;
}

it.each([
  { caso: 'with its store part is kept', ficha: { tienda: { generos: ['RPG'] } }, pedidas: 1 },
  { caso: 'without its store part is asked again', ficha: { descripcion: 'Un juego' }, pedidas: 2 },
])('a card $caso', async ({ ficha, pedidas }) => {
  const llamadas = instalarComandos({ ficha_juego: () => ficha });
  expect(await pedir('steam:1')).toEqual(ficha);
  await pedir('steam:1');
  expect(llamadas.filter((l) => l.c === 'ficha_juego')).toHaveLength(pedidas);
});

it('drops an answer for a game the caller has already left', async () => {
  let responder: ((v: unknown) => void) | null = null;
  // The second card has no store part, so only the hook's own answer (not the cache) can show it.
  instalarComandos({ ficha_juego: ({ id }) => (id === 'steam:1' ? new Promise((r) => (responder = r)) : { descripcion: 'dos' }) });
  const { result, rerender } = renderHook(({ id }) => useFichaJuego(id), { initialProps: { id: 'steam:1' } });
  await waitFor(() => expect(responder).not.toBeNull());
  rerender({ id: 'steam:2' });
  await waitFor(() => expect(result.current).toEqual({ descripcion: 'dos' }));
  responder!({ descripcion: 'uno' });
  await new Promise((r) => setTimeout(r, 0));
  expect(result.current).toEqual({ descripcion: 'dos' });
});

it('a card that cannot be had gives nothing, without a toast, and is asked again next time', async () => {
  const llamadas = instalarComandos({
    ficha_juego: () => {
      throw new Error('No se encuentra el juego steam:1');
    },
  });
  for (let vez = 1; vez <= 2; vez++) {
    const { result, unmount } = renderHook(() => useFichaJuego('steam:1'));
    await waitFor(() => expect(llamadas).toHaveLength(vez));
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current).toBeNull();
    unmount();
  }
  expect(avisoActual()).toBeNull();
});
