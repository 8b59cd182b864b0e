// The saves panel's cloud row, drawn inside the panel as the user sees it.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import Partidas from '../biblioteca/detalle/partidas/Partidas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import { avisoActual, cerrarAviso } from '../shell/avisos';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const AHORA = Math.floor(Date.now() / 1000);
const ESTADO = { proveedor: 'dropbox', proveedor_nombre: 'Dropbox', cuenta: null, sincronizar: true, equipo_id: 'e1', equipo_nombre: 'Torre', max_equipos: 99 };
const REMOTA = { archivo: 'c.zip', carpeta: 'x', fecha: AHORA - 2 * 86_400, equipo: 'e2', equipo_nombre: 'Steam Deck', tamano: 2 * 1024 ** 2 };
const PARTIDAS = {
  ubicaciones: [{ tipo: 'partida', ruta: '/casa/Luna', tamano: 2048, archivos: 3, compartida: false, copiar: true, origen: null }],
  copias: [],
};

const LUNA = (jugando = false): JuegoDecorado => ({ ...juego({ nombre: 'Luna', id_tienda: '4242' }), segundos: 0, jugando });

async function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, jugando = false) {
  const llamadas = instalarComandos({
    rozovaz_partidas: () => PARTIDAS,
    huecos_estado: () => null,
    rozovaz_estado: () => ({ copias_por_juego: 5 }),
    rozovaz_auto: () => true,
    nube_estado: () => ESTADO,
    nube_remota: () => REMOTA,
    nube_restaurar: () => null,
    ...comandos,
  });
  render(<Partidas juego={LUNA(jugando)} />);
  await screen.findByRole('region', { name: 'Partidas guardadas' });
  return llamadas;
}

const fila = async () => within((await waitFor(() => document.querySelector('[data-fila-nube]') ?? Promise.reject())) as HTMLElement);
const cuantas = (llamadas: { c: string }[], c: string) => llamadas.filter((l) => l.c === c).length;

describe('the saves panel’s cloud row', () => {
  it.each([
    { caso: 'no drive connected', comandos: { nube_estado: () => ({ ...ESTADO, proveedor: null, proveedor_nombre: '' }) } },
    { caso: 'a state that cannot be read', comandos: { nube_estado: () => Promise.reject('nube.json roto') } },
  ])('is not drawn with $caso, and asks the drive nothing', async ({ comandos }) => {
    const llamadas = await abrir(comandos);
    await screen.findByRole('button', { name: 'Respaldar ahora' });
    await act(async () => {});
    expect(document.querySelector('[data-fila-nube]')).toBeNull();
    expect(cuantas(llamadas, 'nube_remota')).toBe(0);
  });

  it.each([
    { caso: 'a copy in the drive', remota: REMOTA, texto: 'Última: Hace 2 días desde Steam Deck · 2 MB', restaurar: true },
    { caso: 'no copy yet', remota: null, texto: 'Todavía no hay ninguna copia de este juego en la nube', restaurar: false },
  ])('with $caso says so', async ({ remota, texto, restaurar }) => {
    const llamadas = await abrir({ nube_remota: () => remota });
    const f = await fila();
    expect(f.getByText('En Dropbox')).toBeVisible();
    expect(f.getByText(texto)).toBeVisible();
    expect(f.queryByRole('button', { name: 'Restaurar de la nube' }) !== null).toBe(restaurar);
    expect(llamadas.find((l) => l.c === 'nube_remota')?.a).toEqual({ id: 'steam:4242' });
  });

  it('restores after asking, with the panel’s message, and not while the game runs', async () => {
    const llamadas = await abrir();
    const f = await fila();
    fireEvent.click(f.getByRole('button', { name: 'Restaurar de la nube' }));
    fireEvent.click(within(f.getByRole('group', { name: '¿Restaurar la de la nube?' })).getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Partida de la nube restaurada (lo anterior se guardó como "Antes de restaurar")', color: '#2ee6a0' }));
    expect(llamadas.filter((l) => l.c === 'nube_restaurar').map((l) => l.a)).toEqual([{ id: 'steam:4242' }]);
    cleanup();
    await abrir({}, true);
    expect((await fila()).getByRole('button', { name: 'Restaurar de la nube' })).toBeDisabled();
  });

  it('a restore that fails is a red toast', async () => {
    await abrir({ nube_restaurar: () => Promise.reject('Cierra el juego antes de restaurar una copia') });
    const f = await fila();
    fireEvent.click(f.getByRole('button', { name: 'Restaurar de la nube' }));
    fireEvent.click(f.getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Cierra el juego antes de restaurar una copia', color: '#ff4d5e' }));
  });

  it('follows this game’s upload: marked while it runs, asked again when it ends, told when it fails', async () => {
    const llamadas = await abrir();
    const f = await fila();
    act(() => emitir('nube', { subiendo: 'steam:otro', nombre: 'Otro' }));
    expect(f.queryByText('Subiendo la última copia…')).toBeNull();
    act(() => emitir('nube', { subiendo: 'steam:4242', nombre: 'Luna' }));
    expect(f.getByText('Subiendo la última copia…')).toBeVisible();
    expect(f.queryByRole('button', { name: 'Restaurar de la nube' })).toBeNull();

    const antes = cuantas(llamadas, 'nube_estado');
    act(() => emitir('nube', { subida: 'steam:4242', nombre: 'Luna' }));
    await waitFor(() => expect(cuantas(llamadas, 'nube_remota')).toBe(2));
    expect(cuantas(llamadas, 'nube_estado')).toBe(antes + 1);
    expect(f.getByText(/^Última: /)).toBeVisible();

    act(() => emitir('nube', { subiendo: 'steam:4242', nombre: 'Luna' }));
    act(() => emitir('nube', { error: 'Tu Dropbox está lleno.', id: 'steam:4242', nombre: 'Luna' }));
    expect(avisoActual()).toMatchObject({ texto: 'Tu Dropbox está lleno.', color: '#ff4d5e' });
    expect(f.queryByText('Subiendo la última copia…')).toBeNull();
    expect(f.getByRole('button', { name: 'Restaurar de la nube' })).toBeEnabled();
  });
});
