// The frame-rate permission prompt against a fake native side: when it asks, what it shows for each state (this
// platform's answer among them), putting it off for the day, and granting with success or failure.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from './avisos';
import PermisoFps, { CLAVE_APLAZADO, hoyUtc } from './PermisoFps';

beforeEach(() => localStorage.clear());
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

// What the native side answers on Linux: the permission is always there.
const LINUX = { activado: true, descargado: true, permiso: true, falta_reiniciar_sesion: false, midiendo: false, version: 'Vulkan' };
const SIN_PERMISO = { ...LINUX, permiso: false };

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>, activa = true) {
  const llamadas = instalarComandos({ fps_estado: () => SIN_PERMISO, ...comandos });
  render(<PermisoFps activa={activa} />);
  return { preguntas: () => llamadas.filter((l) => l.c === 'fps_estado').length, llamadas };
}

it.each([
  { caso: 'this platform (permission always given)', estado: LINUX },
  { caso: 'measuring off', estado: { ...SIN_PERMISO, activado: false } },
  { caso: 'a session restart pending', estado: { ...SIN_PERMISO, falta_reiniciar_sesion: true } },
  { caso: 'an answer of another shape', estado: 'roto' },
])('asks and stays silent with $caso', async ({ estado }) => {
  const { preguntas } = abrir({ fps_estado: () => estado });
  await waitFor(() => expect(preguntas()).toBe(1));
  await act(() => Promise.resolve());
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('asks nothing during the welcome nor on a day it was put off', async () => {
  const primero = abrir({}, false);
  await act(() => Promise.resolve());
  expect(primero.preguntas()).toBe(0);
  cleanup();
  localStorage.setItem(CLAVE_APLAZADO, hoyUtc());
  const segundo = abrir({});
  await act(() => Promise.resolve());
  expect(segundo.preguntas()).toBe(0);
});

it('"Ahora no" stores today\'s UTC date and closes', async () => {
  abrir({});
  expect(await screen.findByText('Falta un permiso para medir los FPS')).toBeVisible();
  fireEvent.click(screen.getByRole('button', { name: 'Ahora no' }));
  expect(screen.queryByRole('dialog')).toBeNull();
  expect(localStorage.getItem(CLAVE_APLAZADO)).toBe(hoyUtc());
  expect(hoyUtc(new Date(Date.UTC(2026, 0, 5, 23, 30)))).toBe('2026-01-05');
});

it('"Dar permiso" says it was given and closes; a failure is a red toast and the dialog stays', async () => {
  let falla = true;
  const { llamadas } = abrir({
    fps_permiso: () => {
      if (falla) throw new Error('No se ha dado el permiso (cancelado en Windows)');
      return SIN_PERMISO;
    },
  });
  fireEvent.click(await screen.findByRole('button', { name: 'Dar permiso' }));
  await waitFor(() => expect(avisoActual()?.texto).toBe('No se ha dado el permiso (cancelado en Windows)'));
  expect(avisoActual()?.color).toBe(COLOR.error);
  expect(screen.getByRole('dialog')).toBeVisible();

  falla = false;
  fireEvent.click(screen.getByRole('button', { name: 'Dar permiso' }));
  await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(avisoActual()?.texto).toBe('Permiso dado: los FPS se medirán cuando cierres sesión en Windows (o reinicies).');
  expect(avisoActual()?.color).toBe(COLOR.exito);
  expect(llamadas.filter((l) => l.c === 'fps_permiso')).toHaveLength(2);
});
