import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import AvisoRemoto, { CADA_MS, CLAVE_CERRADO, leerAvisoRemoto, SEGUNDA_PREGUNTA_MS } from './AvisoRemoto';
import { COLOR } from './avisos';

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  quitarPuente();
});

it.each([
  { d: { texto: 'Mantenimiento el martes', color: '#ffd23f' }, leido: { texto: 'Mantenimiento el martes', color: '#ffd23f' } },
  { d: { texto: 'Hola', color: 'red;background:url(x)' }, leido: { texto: 'Hola', color: COLOR.info } },
  { d: { texto: 'Hola' }, leido: { texto: 'Hola', color: COLOR.info } },
  { d: { texto: '  ', color: '#fff' }, leido: null },
  { d: null, leido: null },
  { d: ['Hola'], leido: null },
])('reads $d as the notice $leido', ({ d, leido }) => {
  expect(leerAvisoRemoto(d)).toEqual(leido);
});

it('asks at start, 20 s later and every 30 minutes; a closed text stays hidden, a new one shows', async () => {
  let respuesta: unknown = null;
  const llamadas = instalarComandos({ aviso_remoto: () => respuesta });
  const preguntas = () => llamadas.filter((l) => l.c === 'aviso_remoto');
  render(<AvisoRemoto />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(preguntas()).toHaveLength(1);
  expect(preguntas()[0].a).toEqual({ idioma: expect.any(String) });
  expect(screen.queryByRole('note')).toBeNull();

  respuesta = { texto: 'Servidores en mantenimiento', color: '#ffd23f' };
  await act(() => vi.advanceTimersByTimeAsync(SEGUNDA_PREGUNTA_MS));
  expect(preguntas()).toHaveLength(2);
  expect(screen.getByRole('note')).toHaveTextContent('Servidores en mantenimiento');

  fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
  expect(screen.queryByRole('note')).toBeNull();
  expect(localStorage.getItem(CLAVE_CERRADO)).toBe('Servidores en mantenimiento');
  await act(() => vi.advanceTimersByTimeAsync(CADA_MS - SEGUNDA_PREGUNTA_MS));
  expect(preguntas()).toHaveLength(3);
  expect(screen.queryByRole('note')).toBeNull();

  respuesta = { texto: 'Nueva versión de la base de datos', color: '#2ee6a0' };
  await act(() => vi.advanceTimersByTimeAsync(CADA_MS));
  expect(screen.getByRole('note')).toHaveTextContent('Nueva versión de la base de datos');
});

it('a failed question shows nothing and asks again later', async () => {
  let falla = true;
  instalarComandos({
    aviso_remoto: () => {
      if (falla) throw 'sin servidor';
      return { texto: 'Hola', color: '#fff' };
    },
  });
  render(<AvisoRemoto />);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(screen.queryByRole('note')).toBeNull();
  falla = false;
  await act(() => vi.advanceTimersByTimeAsync(SEGUNDA_PREGUNTA_MS));
  expect(screen.getByRole('note')).toHaveTextContent('Hola');
});
