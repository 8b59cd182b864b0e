import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import Portada from './Portada';

const juego = { id: 'gog:1', tienda: 'gog', nombre: 'Disco Elysium', portada: 'https://imagenes.ejemplo/de.jpg' };

let visibilidad: DocumentVisibilityState = 'visible';

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'setInterval', 'clearTimeout', 'clearInterval'] });
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibilidad);
  visibilidad = 'visible';
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const imagen = () => screen.queryByRole('img', { name: 'Disco Elysium' })?.tagName;
const fallar = () => fireEvent.error(screen.getByRole('img', { name: 'Disco Elysium' }));
const pasar = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const volverLaRed = () => act(() => void window.dispatchEvent(new Event('online')));

it('shows the fallback after a failure and the cover again when the connection returns', () => {
  render(<Portada juego={juego} />);
  expect(imagen()).toBe('IMG');
  fallar();
  expect(imagen()).toBe('DIV');
  expect(screen.getByText('DE')).toBeVisible();

  pasar(20_000);
  volverLaRed();
  expect(imagen()).toBe('IMG');
});

it('draws another cover of an address that failed in this round from its fallback, and asks again in the next', () => {
  render(<Portada juego={juego} />);
  fallar();
  render(<Portada juego={{ ...juego, id: 'gog:2' }} />);
  const formas = () => screen.getAllByRole('img', { name: 'Disco Elysium' }).map((e) => e.tagName);
  expect(formas()).toEqual(['DIV', 'DIV']);

  pasar(20_000);
  volverLaRed();
  expect(formas()).toEqual(['IMG', 'IMG']);
});

it('asks again for a cover that failed while no cover was on screen', () => {
  const { unmount } = render(<Portada juego={juego} />);
  fallar();
  unmount();
  render(<Portada juego={juego} />);
  expect(imagen()).toBe('IMG');
});

it('waits at least 20 s between rounds', () => {
  render(<Portada juego={juego} />);
  pasar(20_000);
  volverLaRed();
  fallar();
  pasar(5_000);
  volverLaRed();
  expect(imagen()).toBe('DIV');
});

it('does not retry while the page is hidden, and retries every two minutes', () => {
  render(<Portada juego={juego} />);
  pasar(20_000);
  volverLaRed();
  fallar();
  visibilidad = 'hidden';
  pasar(120_000);
  expect(imagen()).toBe('DIV');
  visibilidad = 'visible';
  pasar(120_000);
  expect(imagen()).toBe('IMG');
});

it.each([
  { conNombre: true, tienda: 'GOG', nombre: true },
  { conNombre: false, tienda: null, nombre: false },
])('without a cover, the card with a name shows store and name: $conNombre', ({ conNombre, tienda, nombre }) => {
  render(<Portada juego={{ ...juego, portada: null }} conNombre={conNombre} />);
  expect(screen.getByRole('img', { name: 'Disco Elysium' })).toBeVisible();
  expect(screen.queryByText('GOG')?.textContent ?? null).toBe(tienda);
  expect(screen.queryByText('Disco Elysium') !== null).toBe(nombre);
});
