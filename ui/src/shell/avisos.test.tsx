import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import Aviso from './Aviso';
import { avisar, avisarFallo, cerrarAviso } from './avisos';

beforeEach(() => {
  vi.useFakeTimers();
  render(<Aviso />);
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  vi.useRealTimers();
});

const mensaje = () => screen.getByRole('status').textContent;
const pasar = (ms: number) => act(() => vi.advanceTimersByTime(ms));

it('replaces the shown toast with a newer one', () => {
  act(() => avisar('Abriendo Celeste…', '#2ee6a0'));
  act(() => avisar('Mando conectado: Xbox', '#ff9000'));
  expect(mensaje()).toBe('Mando conectado: Xbox');
});

it.each([
  { caso: 'a plain toast', accion: undefined, dura: 3500 },
  { caso: 'a toast with an action', accion: { texto: 'Descargar GE-Proton', alPulsar: () => {} }, dura: 9000 },
])('$caso stays $dura ms', ({ accion, dura }) => {
  act(() => avisar('Hola', '#1de9d0', accion));
  pasar(dura - 1);
  expect(mensaje()).toContain('Hola');
  pasar(1);
  expect(mensaje()).toBe('');
});

it('a newer toast starts its own time', () => {
  act(() => avisar('Primero', '#1de9d0'));
  pasar(3000);
  act(() => avisar('Segundo', '#1de9d0'));
  pasar(3000);
  expect(mensaje()).toBe('Segundo');
  pasar(500);
  expect(mensaje()).toBe('');
});

it('the same text again also starts again', () => {
  act(() => avisar('Igual', '#1de9d0'));
  pasar(3000);
  act(() => avisar('Igual', '#1de9d0'));
  pasar(3000);
  expect(mensaje()).toBe('Igual');
});

it('pressing the action runs it and closes the toast', () => {
  const alPulsar = vi.fn();
  act(() => avisar('No hay ningún Proton instalado para abrir este juego', '#ffd23f', { texto: 'Descargar GE-Proton', alPulsar }));
  fireEvent.click(screen.getByRole('button', { name: 'Descargar GE-Proton' }));
  expect(alPulsar).toHaveBeenCalledOnce();
  expect(mensaje()).toBe('');
});

it('a failure is shown in red with its text as it came', () => {
  act(() => avisarFallo('No se encuentra el juego steam:1'));
  expect(screen.getByText('No se encuentra el juego steam:1').parentElement).toHaveStyle({ color: '#ff4d5e' });
});
