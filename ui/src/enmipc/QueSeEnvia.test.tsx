import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import QueSeEnvia from './QueSeEnvia';
import { CLAVES_METRICAS } from './reglas';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
});

const todas = (valor: boolean) => Object.fromEntries(CLAVES_METRICAS.map((k) => [k, valor]));

async function abrir(cambiar: Manejador = () => null, estado: Manejador = () => ({ ...todas(true), red: false }), contribuye = true) {
  const llamadas = instalarComandos({ metricas_estado: estado, metricas_cambiar: cambiar });
  render(<QueSeEnvia contribuye={contribuye} />);
  await screen.findByRole('switch', { name: 'Internet' });
  return llamadas;
}

it('sends the whole set of nine with the changed switch, and shows it at once', async () => {
  const llamadas = await abrir();
  fireEvent.click(screen.getByRole('switch', { name: 'Internet' }));
  expect(screen.getByRole('switch', { name: 'Internet' })).toHaveAttribute('aria-checked', 'true');
  expect(llamadas.at(-1)).toEqual({ c: 'metricas_cambiar', a: { metricas: todas(true) } });

  // All on now: the link turns them all off.
  fireEvent.click(screen.getByRole('button', { name: 'Apagar todas' }));
  expect(llamadas.at(-1)).toEqual({ c: 'metricas_cambiar', a: { metricas: todas(false) } });
  expect(screen.getByRole('button', { name: 'Encender todas' })).toBeInTheDocument();
});

it('puts a switch back and tells the failure when the change was not stored', async () => {
  await abrir(() => {
    throw new Error('No se pudieron guardar los cambios en el disco.');
  });
  const hardware = screen.getByRole('switch', { name: 'Hardware' });
  await act(async () => fireEvent.click(hardware));
  expect(hardware).toHaveAttribute('aria-checked', 'true');
  expect(avisoActual()).toMatchObject({ texto: 'No se pudieron guardar los cambios en el disco.', color: COLOR.error });
});

it.each([
  { caso: 'contributions off', contribuye: false, dicho: true },
  { caso: 'contributions on', contribuye: true, dicho: false },
])('says nothing is sent with $caso: $dicho', async ({ contribuye, dicho }) => {
  await abrir(undefined, undefined, contribuye);
  const linea = screen.queryByText(/Ahora mismo no se envía nada/);
  if (dicho) expect(linea).toBeInTheDocument();
  else expect(linea).toBeNull();
});

it('stays undrawn when the switches cannot be read', async () => {
  const llamadas = instalarComandos({});
  const { container } = render(<QueSeEnvia contribuye />);
  await act(async () => {});
  expect(llamadas.map((l) => l.c)).toEqual(['metricas_estado']);
  expect(container).toBeEmptyDOMElement();
});
