// The large-saves question against a fake native side: who is asked and when, what each answer sends and
// tells, and an answer that could not be stored.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from './avisos';
import PreguntaGrandes, { limiteDeCopias } from './PreguntaGrandes';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const MIB = 1024 * 1024;
const LUNA = { id: 'steam:4242', nombre: 'Luna', tamano: 300 * MIB };
const TESELAS = { id: 'steam:4343', nombre: 'Teselas', tamano: 2048 * MIB };

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, jugando = false) {
  const llamadas = instalarComandos({
    rozovaz_grandes: () => [LUNA],
    rozovaz_estado: () => ({ copias_por_juego: 5, copias_juego: {} }),
    rozovaz_grande_decidir: () => null,
    ...comandos,
  });
  const vista = render(<PreguntaGrandes jugando={jugando} />);
  return { llamadas, vista, decisiones: () => llamadas.filter((l) => l.c === 'rozovaz_grande_decidir').map((l) => l.a) };
}

const pregunta = () => screen.queryByRole('dialog');

it('asks about the first listed game with its size, what its kept copies would take, and once per game', async () => {
  abrir();
  expect(await screen.findByText('Partidas muy grandes')).toBeInTheDocument();
  expect(pregunta()).toHaveTextContent('Lo que se copia de Luna ocupa 300 MB.');
  expect(pregunta()).toHaveTextContent('Con 5 copias guardadas, solo este juego ocuparía 1,5 GB.');
  // An event for a game already listed adds nothing; a new game waits its turn.
  act(() => emitir('rozovaz_grande', LUNA));
  act(() => emitir('rozovaz_grande', TESELAS));
  expect(screen.getAllByRole('dialog')).toHaveLength(1);
  expect(pregunta()).toHaveTextContent('Luna');
});

it('stays silent while a game runs', async () => {
  const { llamadas } = abrir({}, true);
  await waitFor(() => expect(llamadas.map((l) => l.c)).toContain('rozovaz_grandes'));
  act(() => emitir('rozovaz_grande', TESELAS));
  expect(pregunta()).toBeNull();
});

it.each([
  { boton: 'Copiar igualmente', decision: 'copiar', aviso: 'Copiando las partidas de Luna…', color: COLOR.exito },
  { boton: 'No copiar este juego', decision: 'no', aviso: 'Luna: sin copias automáticas (puedes hacerlas a mano en su ficha)', color: '#ff9000' },
])('"$boton" sends "$decision", says so and goes on to the next game', async ({ boton, decision, aviso, color }) => {
  const { decisiones } = abrir({ rozovaz_grandes: () => [LUNA, TESELAS] });
  fireEvent.click(await screen.findByRole('button', { name: boton }));
  await waitFor(() => expect(avisoActual()?.texto).toBe(aviso));
  expect(avisoActual()?.color).toBe(color);
  expect(decisiones()).toEqual([{ id: 'steam:4242', decision }]);
  expect(pregunta()).toHaveTextContent('Teselas');
});

it('"Ahora no" and closing put the game off for this page load and tell the native side "luego"', async () => {
  const { decisiones } = abrir({ rozovaz_grandes: () => [LUNA, TESELAS] });
  fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
  expect(pregunta()).toHaveTextContent('Teselas');
  fireEvent.keyDown(document, { key: 'Escape' });
  await waitFor(() => expect(pregunta()).toBeNull());
  // The next automatic copy reports Luna again: it stays put off.
  act(() => emitir('rozovaz_grande', LUNA));
  expect(pregunta()).toBeNull();
  expect(decisiones()).toEqual([
    { id: 'steam:4242', decision: 'luego' },
    { id: 'steam:4343', decision: 'luego' },
  ]);
});

it('an answer that could not be stored is a red toast and the question comes back', async () => {
  abrir({
    rozovaz_grande_decidir: () => {
      throw new Error('No se pudo guardar la configuración');
    },
  });
  fireEvent.click(await screen.findByRole('button', { name: 'Copiar igualmente' }));
  await waitFor(() => expect(avisoActual()?.texto).toBe('No se pudo guardar la configuración'));
  expect(avisoActual()?.color).toBe(COLOR.error);
  expect(pregunta()).toHaveTextContent('Luna');
});

it.each([
  { estado: { copias_por_juego: 5, copias_juego: { 'steam:4242': 12 } }, n: 12 },
  { estado: { copias_por_juego: 0 }, n: 99 },
  { estado: { copias_por_juego: 400 }, n: 99 },
  { estado: null, n: 3 },
  { estado: { copias_por_juego: 'x' }, n: 3 },
])('counts $n kept copies from $estado', ({ estado, n }) => {
  expect(limiteDeCopias(estado, 'steam:4242')).toBe(n);
});
