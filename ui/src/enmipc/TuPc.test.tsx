import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import type { NombreComando } from '../api/comandos';
import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import TuPc from './TuPc';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
});

const INVENTARIO = {
  cpu_modelo: 'AMD Ryzen 5 3600',
  gpu_modelo: 'NVIDIA GeForce RTX 4070',
  gpu_rebar: false,
  ram_gb: 32,
  ram_mts: 4800,
  ram_modelo: 'F5-6000J3636F16G',
  monitores: [{ codigo: 'DEL1', modelo: 'Dell S2721DGF', panel: 'IPS' }],
};

function abrir(tabla: Partial<Record<NombreEnCanal, Manejador>>, sinCuerpo: NombreComando[] = []) {
  const llamadas = instalarComandos(tabla);
  render(<TuPc contribuye={false} disponible={(c) => !sinCuerpo.includes(c)} />);
  return llamadas;
}

it.each([
  { caso: 'no inventory taken', hw_estado: () => null },
  {
    caso: 'a failed read',
    hw_estado: () => {
      throw new Error('sin carpeta de datos');
    },
  },
])('$caso: says so, and "Mirar ahora" is disabled while it has no body', async ({ hw_estado }) => {
  abrir({ hw_estado }, ['hw_refrescar']);
  expect(await screen.findByText('Aún no se ha mirado el hardware de este PC.')).toBeVisible();
  const mirar = screen.getByRole('button', { name: 'Mirar ahora' });
  expect(mirar).toBeDisabled();
  expect(mirar).toHaveAttribute('title', 'No disponible en esta versión');
});

it('looks when asked and draws the inventory the "hw" event brings', async () => {
  const llamadas = abrir({ hw_estado: () => null, hw_refrescar: () => null });
  fireEvent.click(await screen.findByRole('button', { name: 'Mirar ahora' }));
  expect(screen.getByRole('button', { name: 'Mirando…' })).toBeDisabled();
  expect(llamadas.map((l) => l.c)).toContain('hw_refrescar');
  await act(async () => emitir('hw', INVENTARIO));
  expect(screen.getByText(/Tu memoria es de 6000 MT\/s y va a 4800 MT\/s/)).toBeVisible();
  expect(screen.getByText(/Tu PC admite Resizable BAR y está desactivado/)).toBeVisible();
  expect(screen.getByRole('button', { name: 'Volver a mirar' })).toBeEnabled();
});

it('a laptop shows neither warning', async () => {
  abrir({ hw_estado: () => ({ ...INVENTARIO, portatil: true }) });
  expect(await screen.findByText('AMD Ryzen 5 3600')).toBeVisible();
  expect(screen.queryByText(/^⚠ Tu/)).toBeNull();
});

it('a refused panel type goes back to the stored one and is told', async () => {
  const llamadas = abrir({
    hw_estado: () => INVENTARIO,
    hw_panel: () => {
      throw new Error('no se pudo guardar');
    },
  });
  const panel = await screen.findByRole('combobox', { name: 'Tipo de panel' });
  await act(async () => fireEvent.change(panel, { target: { value: 'OLED' } }));
  // Other pieces of the view may ask for their state meanwhile: the change is among the calls, maybe not last.
  expect(llamadas).toContainEqual({ c: 'hw_panel', a: { codigo: 'DEL1', panel: 'OLED' } });
  expect(panel).toHaveValue('IPS');
  expect(avisoActual()).toMatchObject({ texto: 'no se pudo guardar', color: COLOR.error });
});

// Two monitors of the same model share their code: each still has its own row, kept apart as the list changes.
it('two identical monitors each keep a row of their own', async () => {
  const error = vi.spyOn(console, 'error').mockImplementation(() => {});
  try {
    const igual = { codigo: 'DEL1', modelo: 'Dell S2721DGF', panel: 'IPS' };
    const otro = { codigo: 'GSM2', modelo: 'LG UltraGear' };
    abrir({ hw_estado: () => ({ ...INVENTARIO, monitores: [igual, igual] }) });
    expect(await screen.findAllByRole('combobox', { name: 'Tipo de panel' })).toHaveLength(2);
    for (const monitores of [[igual, igual, otro], [otro, igual], [igual]]) {
      await act(async () => emitir('hw', { ...INVENTARIO, monitores }));
      expect(screen.getAllByRole('combobox', { name: 'Tipo de panel' })).toHaveLength(monitores.length);
      expect(screen.getAllByText(/^(Dell S2721DGF|LG UltraGear)/).map((e) => e.textContent?.split(' ·')[0])).toEqual(
        monitores.map((m) => m.modelo),
      );
    }
    expect(error.mock.calls.map((c) => String(c[0])).filter((m) => m.includes('same key'))).toEqual([]);
  } finally {
    error.mockRestore();
  }
});

it('without bodies for the panel and the speed test their controls are disabled', async () => {
  abrir({ hw_estado: () => INVENTARIO }, ['hw_panel', 'red_medir']);
  expect(await screen.findByRole('combobox', { name: 'Tipo de panel' })).toBeDisabled();
  expect(screen.getByRole('button', { name: 'Medir velocidad' })).toBeDisabled();
});

it('a speed test stopped by the user shows no error and is ready again', async () => {
  let rechazar: (e: Error) => void = () => {};
  const llamadas = abrir({
    hw_estado: () => INVENTARIO,
    red_medir: () => new Promise((_, r) => (rechazar = r)),
    red_parar: () => rechazar(new Error('Prueba parada')),
  });
  fireEvent.click(await screen.findByRole('button', { name: 'Medir velocidad' }));
  fireEvent.click(screen.getByRole('button', { name: 'Empezar la prueba' }));
  await act(async () => emitir('red_progreso', { fase: 'bajada', avance: 0.5, mbps: 321.4 }));
  // The large figure and the download tile both follow the live speed.
  expect(screen.getAllByText('321')).toHaveLength(2);
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Parar' })));
  expect(llamadas.map((l) => l.c)).toContain('red_parar');
  expect(await screen.findByRole('button', { name: 'Empezar la prueba' })).toBeVisible();
  expect(screen.queryByText('Prueba parada')).toBeNull();
});

it('the measurement card follows the answered state and shows a failure in red', async () => {
  const llamadas = abrir({
    hw_estado: () => null,
    fps_estado: () => ({ activado: false, permiso: true }),
    fps_activar: () => {
      throw new Error('No se pudo instalar la capa');
    },
  });
  const interruptor = await screen.findByRole('switch', { name: 'Medir los FPS mientras juegas' });
  await act(async () => fireEvent.click(interruptor));
  expect(llamadas).toContainEqual({ c: 'fps_activar', a: { activado: true } });
  expect(interruptor).toHaveAttribute('aria-checked', 'false');
  expect(screen.getByText('No se pudo instalar la capa')).toBeVisible();
});

// The receiver's name taken by another program: the card says measuring cannot start, and why, not "ready".
it('the measurement card tells a receiver that could not be opened instead of ready', async () => {
  abrir({
    hw_estado: () => null,
    fps_estado: () => ({ activado: true, permiso: true, midiendo: false, error_receptor: 'Address already in use (os error 98)' }),
  });
  expect(await screen.findByText(/ocupa el nombre por el que llegan los datos de los juegos \(Address already in use \(os error 98\)\)/)).toBeVisible();
  expect(screen.queryByText('Listo: se medirá la próxima vez que abras un juego.')).toBeNull();
});
