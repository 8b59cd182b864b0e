// The cloud card against a fake native side: connecting and its failures, the space bar, the computers, and
// the actions whose failures must show on the error line instead of vanishing.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import NubeTarjeta from './NubeTarjeta';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const GB = 1024 ** 3;
const AHORA = Math.floor(Date.now() / 1000);

const SIN_CONECTAR = { proveedor: null, proveedor_nombre: '', cuenta: null, sincronizar: true, equipo_id: 'e1', equipo_nombre: 'Torre', max_equipos: 99 };
const CONECTADA = {
  ...SIN_CONECTAR,
  proveedor: 'dropbox',
  proveedor_nombre: 'Dropbox',
  cuenta: { nombre: 'guardada@example.com', usado: GB, total: 2 * GB },
};
const DETALLES = {
  cuenta: { nombre: 'ana@example.com', usado: GB, total: 2 * GB },
  equipos: [
    ['e1', { nombre: 'Torre', visto: AHORA }],
    ['e2', { nombre: 'Steam Deck', visto: AHORA - 3 * 86_400 }],
  ],
};

const fallar = (texto: string) => () => {
  throw texto;
};

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
  const llamadas = instalarComandos({
    nube_estado: () => CONECTADA,
    nube_detalles: () => DETALLES,
    nube_sincronizar: () => null,
    nube_desconectar: () => null,
    nube_quitar_equipo: () => null,
    ...comandos,
  });
  render(<NubeTarjeta />);
  return llamadas;
}

const tarjeta = async () => within(await screen.findByRole('region', { name: 'Tus partidas en la nube' }));
const cuantas = (llamadas: { c: string }[], c: string) => llamadas.filter((l) => l.c === c).length;

describe('the cloud card, not connected', () => {
  it('draws nothing until the state arrives, and nothing more when it cannot be read', async () => {
    let responder: (v: unknown) => void = () => undefined;
    instalarComandos({ nube_estado: () => new Promise((r) => (responder = r)) });
    const { container } = render(<NubeTarjeta />);
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
    act(() => responder(SIN_CONECTAR));
    expect(await screen.findByRole('button', { name: 'Google Drive' })).toBeEnabled();
    cleanup();
    instalarComandos({ nube_estado: fallar('nube.json roto') });
    const otra = render(<NubeTarjeta />);
    await act(async () => {});
    expect(otra.container).toBeEmptyDOMElement();
  });

  it('offers the three providers, also when the state names one it does not know', async () => {
    abrir({ nube_estado: () => ({ ...SIN_CONECTAR, proveedor: 'mega' }) });
    const t = await tarjeta();
    expect(t.getAllByRole('button').map((b) => b.textContent)).toEqual(['Google Drive', 'OneDrive', 'Dropbox']);
    expect(t.getByText(/^Conecta tu nube y cada copia se sube sola\./)).toBeVisible();
  });

  it('connects: every button waits, the browser is asked for, and success tells it in the provider’s colour', async () => {
    let estado: object = SIN_CONECTAR;
    let terminar: () => void = () => undefined;
    const llamadas = abrir({
      nube_estado: () => estado,
      nube_conectar: () => new Promise<null>((r) => (terminar = () => r(null))),
    });
    const t = await tarjeta();
    fireEvent.click(t.getByRole('button', { name: 'OneDrive' }));
    expect(llamadas.at(-1)).toEqual({ c: 'nube_conectar', a: { proveedor: 'onedrive' } });
    for (const b of ['Google Drive', 'OneDrive', 'Dropbox']) expect(t.getByRole('button', { name: b })).toBeDisabled();
    expect(t.getByText('Termina de iniciar sesión en la ventana del navegador que se ha abierto…')).toBeVisible();
    estado = { ...CONECTADA, proveedor: 'onedrive', proveedor_nombre: 'OneDrive' };
    await act(async () => terminar());
    expect(avisoActual()).toMatchObject({ texto: 'OneDrive conectado', color: '#28a8ea' });
    expect(await screen.findByText('ana@example.com')).toBeVisible();
    expect(screen.getByRole('region', { name: 'Tus partidas en la nube' })).toHaveAttribute('data-nube', 'onedrive');
  });

  it('a cancelled sign-in shows its message under the buttons, which work again, and a new attempt clears it', async () => {
    let rechazar: (e: string) => void = () => undefined;
    const llamadas = abrir({
      nube_estado: () => SIN_CONECTAR,
      nube_conectar: () => new Promise((_, r) => (rechazar = r)),
      nube_cancelar_conectar: () => {
        rechazar('Conexión cancelada.');
        return null;
      },
    });
    const t = await tarjeta();
    fireEvent.click(t.getByRole('button', { name: 'Dropbox' }));
    fireEvent.click(t.getByRole('button', { name: 'Cancelar' }));
    expect(await within(await screen.findByRole('alert')).findByText('Conexión cancelada.')).toBeVisible();
    expect(cuantas(llamadas, 'nube_cancelar_conectar')).toBe(1);
    expect(t.getByRole('button', { name: 'Dropbox' })).toBeEnabled();
    expect(t.queryByRole('button', { name: 'Cancelar' })).toBeNull();
    fireEvent.click(t.getByRole('button', { name: 'Google Drive' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the cloud card, connected', () => {
  it.each([
    { caso: 'half of the space used', cuenta: { nombre: 'ana', usado: GB, total: 2 * GB }, lleno: '50' },
    { caso: 'more used than the quota', cuenta: { nombre: 'ana', usado: 3 * GB, total: 2 * GB }, lleno: '100' },
    { caso: 'a total of 0', cuenta: { nombre: 'ana', usado: GB, total: 0 }, lleno: null },
  ])('with $caso the bar shows $lleno %', async ({ cuenta, lleno }) => {
    abrir({ nube_estado: () => ({ ...CONECTADA, cuenta }), nube_detalles: () => ({ ...DETALLES, cuenta }) });
    await screen.findByText('Steam Deck');
    const barra = document.querySelector('[data-espacio]');
    if (lleno === null) expect(barra).toBeNull();
    else {
      expect(barra).toHaveAttribute('data-espacio', lleno);
      expect(barra?.querySelector('[role=presentation]')).toHaveStyle({ width: `${lleno}%` });
    }
  });

  it('lists the computers: this one in green without a remove button, the other removable', async () => {
    const llamadas = abrir({});
    const t = await tarjeta();
    expect(await t.findByText('Equipos (2)')).toBeVisible();
    const este = within(document.querySelector('[data-equipo="e1"]') as HTMLElement);
    const otro = within(document.querySelector('[data-equipo="e2"]') as HTMLElement);
    expect(este.getByText('(este)')).toHaveStyle({ color: '#2ee6a0' });
    expect(este.queryByRole('button')).toBeNull();
    expect(otro.getByText('Hace 3 días')).toBeVisible();
    fireEvent.click(otro.getByRole('button', { name: 'Quitar este equipo de la sincronización' }));
    await waitFor(() => expect(cuantas(llamadas, 'nube_detalles')).toBe(2));
    expect(llamadas.find((l) => l.c === 'nube_quitar_equipo')).toEqual({ c: 'nube_quitar_equipo', a: { id: 'e2' } });
    // The account's name comes from the drive, fresher than the stored one.
    expect(t.getByText('ana@example.com')).toBeVisible();
  });

  it('says when no computer has synchronised yet, and names the account from the state when the drive gives none', async () => {
    abrir({ nube_detalles: () => ({ cuenta: { nombre: '', usado: 0, total: 0 }, equipos: [] }) });
    const t = await tarjeta();
    expect(await t.findByText('Este equipo se añadirá con la primera copia.')).toBeVisible();
    expect(t.getByText('Equipos (0)')).toBeVisible();
    expect(t.getByText('guardada@example.com')).toBeVisible();
  });

  it.each([
    {
      caso: 'a failed disconnect',
      comando: 'nube_desconectar' as const,
      texto: 'No se pudo escribir nube.json.',
      actuar: () => fireEvent.click(screen.getByRole('button', { name: 'Desconectar' })),
    },
    {
      caso: 'a failed removal',
      comando: 'nube_quitar_equipo' as const,
      texto: 'Otro equipo está cambiando la lista. Prueba otra vez.',
      actuar: () => fireEvent.click(screen.getByRole('button', { name: 'Quitar este equipo de la sincronización' })),
    },
  ])('shows $caso on the error line and keeps the card as it was', async ({ comando, texto, actuar }) => {
    const llamadas = abrir({ [comando]: fallar(texto) });
    await screen.findByText('Steam Deck');
    const estados = cuantas(llamadas, 'nube_estado');
    actuar();
    expect(await within(await screen.findByRole('alert')).findByText(texto)).toBeVisible();
    expect(screen.getByRole('region', { name: 'Tus partidas en la nube' })).toHaveAttribute('data-nube', 'dropbox');
    expect(screen.getByText('Steam Deck')).toBeVisible();
    expect(cuantas(llamadas, 'nube_estado')).toBe(estados);
  });

  it('shows details that cannot be read on the error line, under a card that is still connected', async () => {
    abrir({ nube_detalles: fallar('No se pudo conectar con Dropbox.') });
    expect(await within(await screen.findByRole('alert')).findByText('No se pudo conectar con Dropbox.')).toBeVisible();
    expect(screen.getByRole('button', { name: 'Desconectar' })).toBeVisible();
    expect(screen.getByText('guardada@example.com')).toBeVisible();
  });

  it('puts the sync switch back and says why when the setting cannot be stored; a stored one reloads', async () => {
    let fallo: string | null = 'No se pudo escribir nube.json.';
    const llamadas = abrir({
      nube_sincronizar: () => {
        if (fallo) throw fallo;
        return null;
      },
    });
    const interruptor = await screen.findByRole('switch', { name: 'Sincronizar entre equipos' });
    expect(interruptor).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(interruptor);
    expect(await within(await screen.findByRole('alert')).findByText('No se pudo escribir nube.json.')).toBeVisible();
    expect(interruptor).toHaveAttribute('aria-checked', 'true');
    expect(llamadas.filter((l) => l.c === 'nube_sincronizar').map((l) => l.a)).toEqual([{ si: false }]);

    fallo = null;
    const estados = cuantas(llamadas, 'nube_estado');
    fireEvent.click(interruptor);
    await waitFor(() => expect(cuantas(llamadas, 'nube_estado')).toBe(estados + 1));
    // The reload that follows a connected state clears the line.
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });

  it.each([
    { caso: 'a connection or a disconnection', d: { conectada: false }, recarga: true },
    { caso: 'a finished upload', d: { subida: 'steam:1', nombre: 'Hades' }, recarga: true },
    { caso: 'a finished flag that is false', d: { subida: false }, recarga: false },
    { caso: 'an upload that starts', d: { subiendo: 'steam:1', nombre: 'Hades' }, recarga: false },
  ])('reloads on $caso: $recarga', async ({ d, recarga }) => {
    const llamadas = abrir({});
    await screen.findByText('Steam Deck');
    const antes = cuantas(llamadas, 'nube_estado');
    act(() => emitir('nube', d));
    await act(async () => {});
    expect(cuantas(llamadas, 'nube_estado')).toBe(antes + (recarga ? 1 : 0));
  });

  it('stops listening when it is gone', async () => {
    const llamadas = abrir({});
    await screen.findByText('Steam Deck');
    cleanup();
    const antes = cuantas(llamadas, 'nube_estado');
    emitir('nube', { conectada: true });
    await new Promise((r) => setTimeout(r, 0));
    expect(cuantas(llamadas, 'nube_estado')).toBe(antes);
  });
});
