// The graphics tab against a fake native side: a drop-down set back removes its change, a failed save keeps
// the pending changes and shows why, a restore with pending changes drops them, no answer shows the placeholder.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador } from '../../../api/pruebas';
import { juego } from '../../muestras';
import type { JuegoDecorado } from '../../listado';
import Graficos from './Graficos';

afterEach(() => {
  cleanup();
  quitarPuente();
});

const JUEGO: JuegoDecorado = { ...juego({ nombre: 'Luna', id_tienda: '4242' }), segundos: 0, jugando: false };

const respuesta = (modo: string, copia: boolean) => ({
  graficos: { motor: 'Unreal Engine', origen: '/p/GameUserSettings.ini', calidad: 'alto', resolucion: '2560x1440' },
  ajustes: [
    {
      clave: 'FullscreenMode',
      nombre: 'Modo de pantalla',
      grupo: 'Pantalla',
      tipo: 'lista',
      valor: modo,
      opciones: [['0', 'Pantalla completa'], ['1', 'Ventana sin bordes'], ['2', 'Ventana']],
      min: null,
      max: null,
      paso: null,
      principal: true,
      pantalla: true,
      interno: false,
    },
  ],
  copia,
});

async function abrir(guardar: Manejador) {
  const llamadas = instalarComandos({ graficos_ajustes: () => respuesta('1', true), graficos_guardar: guardar });
  render(<Graficos juego={JUEGO} />);
  const modo = await screen.findByRole('combobox', { name: 'Modo de pantalla' });
  return { llamadas, modo };
}

describe('the graphics tab', () => {
  it('drops a change set back and sends only real changes', async () => {
    const { llamadas, modo } = await abrir(() => respuesta('0', true));
    fireEvent.change(modo, { target: { value: '0' } });
    expect(screen.getByText('1 cambio sin guardar')).toBeVisible();
    fireEvent.change(modo, { target: { value: '1' } });
    expect(screen.queryByText(/cambios sin guardar/)).toBeNull();
    fireEvent.change(modo, { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Guardado. Se nota la próxima vez que abras el juego.')).toBeVisible();
    expect(llamadas.find((l) => l.c === 'graficos_guardar')?.a).toEqual({ id: JUEGO.id, cambios: { FullscreenMode: '2' } });
  });

  it('keeps the changes when a save fails, and a restore drops them', async () => {
    let restaurada = false;
    const { llamadas, modo } = await abrir((args) => {
      if (args.restaurar) {
        restaurada = true;
        return respuesta('1', false);
      }
      throw new Error('Cierra el juego para cambiar sus ajustes (si no, los sobrescribiría al salir)');
    });
    fireEvent.change(modo, { target: { value: '0' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Cierra el juego para cambiar sus ajustes (si no, los sobrescribiría al salir)')).toBeVisible();
    expect(screen.getByText('1 cambio sin guardar')).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Volver a como estaba' }));
    await waitFor(() => expect(restaurada).toBe(true));
    expect(await screen.findByText('Ajustes como estaban antes de cambiarlos desde ZidiVur.')).toBeVisible();
    expect(screen.queryByText(/cambios sin guardar/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Volver a como estaba' })).toBeNull();
    expect(llamadas.filter((l) => l.c === 'graficos_guardar').at(-1)?.a).toEqual({ id: JUEGO.id, cambios: {}, restaurar: true });
  });

  it('never sends a number field left empty, and keeps what the user types in it', async () => {
    const base = respuesta('1', false);
    const escalaAjuste = { ...base.ajustes[0], clave: 'sg.ResolutionQuality', nombre: 'Escala de resolución (%)' };
    const numero = { ...escalaAjuste, tipo: 'numero', valor: '100', opciones: [], min: 25, max: 100, paso: 1 };
    const datos = { ...base, ajustes: [...base.ajustes, numero] };
    const llamadas = instalarComandos({ graficos_ajustes: () => datos, graficos_guardar: () => datos });
    render(<Graficos juego={JUEGO} />);
    const escala = await screen.findByRole('spinbutton', { name: 'Escala de resolución (%)' });
    fireEvent.change(escala, { target: { value: '80' } });
    expect(screen.getByText('1 cambio sin guardar')).toBeVisible();
    // Cleared to type another number: no change, and the field stays empty rather than refilled.
    fireEvent.change(escala, { target: { value: '' } });
    expect(screen.queryByText(/cambios sin guardar/)).toBeNull();
    expect(escala).toHaveValue(null);
    fireEvent.change(screen.getByRole('combobox', { name: 'Modo de pantalla' }), { target: { value: '2' } });
    fireEvent.click(screen.getByRole('button', { name: 'Guardar' }));
    expect(await screen.findByText('Guardado. Se nota la próxima vez que abras el juego.')).toBeVisible();
    expect(llamadas.find((l) => l.c === 'graficos_guardar')?.a).toEqual({ id: JUEGO.id, cambios: { FullscreenMode: '2' } });
    // After the save the field shows the file's value again.
    await waitFor(() => expect(screen.getByRole('spinbutton', { name: 'Escala de resolución (%)' })).toHaveValue(100));
  });

  it('in its compact form shows only the main settings and opens the others in the dialog', async () => {
    const datos = respuesta('1', false);
    datos.ajustes.push({ ...datos.ajustes[0], clave: 'bOtro', nombre: 'Otro', tipo: 'si_no', valor: '0', opciones: [], principal: false });
    instalarComandos({ graficos_ajustes: () => datos });
    render(<Graficos juego={JUEGO} pestana={false} />);
    expect(await screen.findByRole('combobox', { name: 'Modo de pantalla' })).toBeVisible();
    expect(screen.queryByRole('switch', { name: 'Otro' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Todos los ajustes (2)' }));
    expect(await screen.findByRole('switch', { name: 'Otro' })).toBeVisible();
  });

  it('reads the file again when a recorded play was saved', async () => {
    let modo = '1';
    const llamadas = instalarComandos({ graficos_ajustes: () => respuesta(modo, false) });
    render(<Graficos juego={JUEGO} />);
    expect(await screen.findByRole('combobox', { name: 'Modo de pantalla' })).toHaveValue('1');
    modo = '2';
    act(() => emitir('fps', { guardado: false }));
    expect(llamadas).toHaveLength(1);
    act(() => emitir('fps', { guardado: true }));
    await waitFor(() => expect(screen.getByRole('combobox', { name: 'Modo de pantalla' })).toHaveValue('2'));
  });

  it('shows the placeholder without settings', async () => {
    instalarComandos({ graficos_ajustes: () => null });
    render(<Graficos juego={JUEGO} />);
    expect(await screen.findByText('ZidiVur no ha encontrado los ajustes gráficos de este juego.')).toBeVisible();
  });
});
