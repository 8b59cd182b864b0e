import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import type { PropsVista } from '../shell/vistas';
import ProtonQor from './ProtonQor';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
});

const version = (nombre: string, origen: string, borrable: boolean, usos: unknown[] = []) => ({
  nombre, ruta: `/t/${nombre}`, origen, automatico: nombre === 'GE-Proton10-34', usos, borrable,
});
const ESTADO = {
  versiones: [
    version('GE-Proton10-34', 'steam', false, [{ donde: 'zidivur', nombre: 'Celeste', id: 'sinlauncher:c' }]),
    version('GE-Proton9-1', 'steam', true),
    version('GE-Proton8-1', 'heroic', true),
    version('proton-9.0-4', 'steam-oficial', false),
  ],
  prefijos: [],
  destino: '/t',
  bajando: false,
};

function abrir(tabla: Parameters<typeof instalarComandos>[0]) {
  const llamadas = instalarComandos({
    protonqor_estado: () => ESTADO,
    protonqor_tamanos: () => ({ '/t/GE-Proton9-1': 1024 }),
    protonqor_releases: () => [{ tag: 'GE-Proton10-34', fecha: '2025-09-01', bytes: 1 }, { tag: 'GE-Proton10-33', fecha: '2025-08-01', bytes: 1 }],
    ...tabla,
  });
  const props = { abrirJuego: () => {} } as unknown as PropsVista;
  render(<ProtonQor {...props} />);
  return llamadas;
}

it('the newest release installed reads "Ya instalado"; an older one downloads with its progress', async () => {
  let terminar: (v: string) => void = () => {};
  const llamadas = abrir({ protonqor_descargar: () => new Promise<string>((r) => (terminar = r)) });
  const boton = await screen.findByRole('button', { name: 'Ya instalado' });
  expect(boton).toBeDisabled();
  fireEvent.click(screen.getByRole('button', { name: /El último \(GE-Proton10-34\)/ }));
  fireEvent.click(screen.getByRole('button', { name: 'GE-Proton10-33 · 2025-08-01' }));
  fireEvent.click(screen.getByRole('button', { name: 'Descargar' }));
  act(() => emitir('protonqor_descarga', { tag: 'GE-Proton10-33', fase: 'bajando', hecho: 512, total: 1024 }));
  expect(screen.getByText(/Descargando GE-Proton10-33 · 50 %/)).toBeVisible();
  expect(screen.getByRole('button', { name: 'Descargar' })).toBeDisabled();
  await act(async () => terminar('GE-Proton10-33'));
  expect(avisoActual()?.texto).toBe('GE-Proton10-33 instalado. Steam lo verá al reiniciarlo');
  expect(llamadas.find((l) => l.c === 'protonqor_descargar')?.a).toEqual({ tag: 'GE-Proton10-33' });
});

it("Steam's own build cannot be deleted; deleting the unused ones tries each even when one fails", async () => {
  const borradas: string[] = [];
  abrir({
    protonqor_borrar: (a) => {
      const ruta = (a as { ruta: string }).ruta;
      borradas.push(ruta);
      if (ruta === '/t/GE-Proton9-1') throw new Error('ocupado');
      return null;
    },
  });
  const oficial = await screen.findByRole('button', { name: 'Los Proton de Steam se quitan desde Steam' });
  expect(oficial).toBeDisabled();
  expect(screen.getByRole('button', { name: 'Lo usa algún juego: no se borra' })).toBeDisabled();
  fireEvent.click(screen.getByRole('button', { name: 'Borrar los que no usa nadie (2)' }));
  const dialogo = document.querySelector('[data-dialogo="confirmar-proton"]') as HTMLElement;
  expect(within(dialogo).getByText('¿Borrar 2 versiones que no usa ningún juego?')).toBeVisible();
  await act(async () => fireEvent.click(within(dialogo).getByRole('button', { name: 'Borrar' })));
  expect(borradas).toEqual(['/t/GE-Proton9-1', '/t/GE-Proton8-1']);
  expect(avisoActual()?.texto).toBe('ocupado');
});
