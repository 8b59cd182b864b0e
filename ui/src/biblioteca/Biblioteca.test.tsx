import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { Juego } from '../api/tipos';
import { olvidarAjustes } from '../shell/ajustes';
import { cerrarAviso } from '../shell/avisos';
import PantallaPrincipal from '../shell/PantallaPrincipal';
import { olvidarBiblioteca } from './almacen';
import { juego } from './muestras';

// The whole main screen is drawn, lazy views and translation tables included: on a loaded machine the first
// drawing of a file takes longer than the default 5 s.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  localStorage.clear();
  olvidarBiblioteca();
  olvidarAjustes();
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const JUEGOS: Juego[] = [
  juego({ nombre: 'Celeste', portada: 'steamcache://localhost/504230/library_600x900.jpg', carpeta: '/juegos/Celeste', tamano: 2 ** 30 }),
  juego({ nombre: 'Hades', instalado: false }),
  juego({ nombre: 'Balatro', tienda: 'sinlauncher', id: 'sinlauncher:0123456789ab', id_tienda: '/juegos/Balatro/balatro.exe' }),
];

async function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  const llamadas = instalarComandos({
    version_app: () => '26.11.0',
    listar_juegos_guardados: () => [],
    listar_juegos: () => JUEGOS,
    lanzar_juego: () => null,
    ...comandos,
  });
  render(<PantallaPrincipal />);
  await screen.findByRole('region', { name: 'Biblioteca' });
  return llamadas;
}

const rejilla = () => within(screen.getByRole('region', { name: 'Biblioteca' }));
const tarjetas = () => rejilla().queryAllByRole('article').map((a) => a.getAttribute('aria-label'));
const buscar = (texto: string) => fireEvent.change(screen.getByRole('searchbox'), { target: { value: texto } });

describe('the library view', () => {
  it('lists the installed games with their cover or a placeholder, and the side bar counts the same list', async () => {
    await abrir();
    expect(tarjetas()).toEqual(['Balatro', 'Celeste']);
    expect(rejilla().getByRole('img', { name: 'Celeste' })).toHaveAttribute('src', 'steamcache://localhost/504230/library_600x900.jpg');
    // No cover: a card drawn from the name and the store.
    expect(rejilla().getByRole('img', { name: 'Balatro' }).tagName).toBe('DIV');
    expect(within(screen.getByRole('navigation')).getByRole('button', { name: /^Biblioteca/ })).toHaveTextContent('2');
    expect(screen.getByText('2', { selector: '[data-prueba=listados]' })).toBeInTheDocument();
  });

  it('narrows by search, showing uninstalled games too, and says when nothing matches', async () => {
    await abrir();
    buscar('a');
    expect(tarjetas()).toEqual(['Balatro', 'Hades']);
    expect(within(rejilla().getByRole('article', { name: 'Hades' })).getByText('Sin instalar')).toBeInTheDocument();
    buscar('zzz');
    expect(rejilla().getByText('Ningún juego coincide con la búsqueda.')).toBeVisible();
  });

  it('shows uninstalled games with the toggle, which counts them', async () => {
    await abrir();
    fireEvent.click(screen.getByRole('button', { name: 'Ver 1 sin instalar' }));
    expect(tarjetas()).toEqual(['Balatro', 'Celeste', 'Hades']);
    expect(screen.getByRole('button', { name: 'Ocultar 1 sin instalar' })).toHaveAttribute('aria-pressed', 'true');
  });

  it('starts a game on a double click without opening its detail', async () => {
    const llamadas = await abrir();
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 2 });
    fireEvent.doubleClick(rejilla().getByRole('article', { name: 'Celeste' }));
    await screen.findByText('Abriendo Celeste…');
    expect(llamadas.filter((l) => l.c === 'lanzar_juego')).toEqual([{ c: 'lanzar_juego', a: { id: 'steam:celeste' } }]);
    await new Promise((r) => setTimeout(r, 300));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('says why an empty library is empty', async () => {
    await abrir({ listar_juegos: () => [] });
    expect(rejilla().getByText('No se han encontrado juegos.')).toBeVisible();
    expect(rejilla().getByText('ZidiVur no ha encontrado ninguna tienda ni launcher con juegos instalados en este equipo.')).toBeVisible();
  });
});

describe('the game detail', () => {
  it('opens on a click with the game’s tiles, and its store card in Información', async () => {
    await abrir({
      ficha_juego: () => ({ tienda: { descripcion: 'Sube la montaña.', generos: ['Plataformas'], metacritic: 88, desarrolladores: ['Maddy', 'Noel'] }, logros: { conseguidos: 12, total: 40, ultimo: 'Cumbre', ultimo_fecha: null } }),
      rozovaz_partidas: () => ({ ubicaciones: [{ tipo: 'carpeta', ruta: '/partidas/Celeste' }, { tipo: 'config', ruta: '/config' }] }),
    });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    const detalle = within(await screen.findByRole('dialog', { name: 'Celeste' }));
    expect(detalle.getByText('1 GB')).toBeVisible();
    expect(detalle.getByRole('button', { name: 'Jugar' })).toBeEnabled();
    fireEvent.click(detalle.getByRole('tab', { name: 'Información' }));
    expect(await detalle.findByText('12 / 40 · 30%')).toBeVisible();
    expect(detalle.getByText('Sube la montaña.')).toBeVisible();
    expect(detalle.getByText('Maddy, Noel')).toBeVisible();
    expect(detalle.getByText('ID celeste')).toBeVisible();
    expect(await detalle.findByText('/partidas/Celeste')).toBeVisible();
    expect(detalle.queryByText('/config')).toBeNull();
  });

  it('shows no store id for a game without a launcher, and the empty saves text when nobody knows', async () => {
    await abrir();
    fireEvent.click(rejilla().getByRole('article', { name: 'Balatro' }), { detail: 1 });
    const detalle = within(await screen.findByRole('dialog', { name: 'Balatro' }));
    fireEvent.click(detalle.getByRole('tab', { name: 'Información' }));
    expect(await detalle.findByText(/Todavía no se sabe dónde guarda partida/)).toBeVisible();
    expect(detalle.queryByText(/^ID /)).toBeNull();
  });

  it('closes as soon as the game is taken out, before any scan', async () => {
    const llamadas = await abrir({ clasificar_quitar: () => null });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    const detalle = within(await screen.findByRole('dialog', { name: 'Celeste' }));
    fireEvent.click(detalle.getByRole('button', { name: 'Quitar' }));
    const pregunta = within(screen.getByRole('dialog', { name: 'Quitar «Celeste»' }));
    expect(pregunta.getByRole('button', { name: 'Quitar' })).toBeDisabled();
    fireEvent.click(pregunta.getByRole('radio', { name: /No es un juego/ }));
    fireEvent.click(pregunta.getByRole('button', { name: 'Quitar' }));
    expect(await screen.findByText('Celeste quitado de la biblioteca')).toBeVisible();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(tarjetas()).toEqual(['Balatro']);
    expect(llamadas.filter((l) => l.c === 'listar_juegos')).toHaveLength(1);
    expect(llamadas.find((l) => l.c === 'clasificar_quitar')?.a).toEqual({ id: 'steam:celeste', esJuego: false });
  });

  it('keeps the removal question open when it fails', async () => {
    await abrir({
      clasificar_quitar: () => {
        throw 'No se pudo guardar la lista de ocultos.';
      },
    });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    fireEvent.click(within(await screen.findByRole('dialog', { name: 'Celeste' })).getByRole('button', { name: 'Quitar' }));
    const pregunta = within(screen.getByRole('dialog', { name: 'Quitar «Celeste»' }));
    fireEvent.click(pregunta.getByRole('radio', { name: /Es un juego/ }));
    fireEvent.click(pregunta.getByRole('button', { name: 'Quitar' }));
    expect(await screen.findByText('No se pudo guardar la lista de ocultos.')).toBeVisible();
    expect(screen.getByRole('dialog', { name: 'Quitar «Celeste»' })).toBeVisible();
    expect(tarjetas()).toContain('Celeste');
  });
});
