import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { Juego } from '../api/tipos';
import { olvidarAjustes } from '../shell/ajustes';
import { cerrarAviso } from '../shell/avisos';
import PantallaPrincipal from '../shell/PantallaPrincipal';
import { vaciarFichas } from '../widgets/fichas';
import { olvidarBiblioteca } from './almacen';
import { olvidarDescubiertos } from './descubiertos';
import { juego } from './muestras';

// The whole main screen is drawn, lazy views and translation tables included: on a loaded machine the first
// drawing of a file takes longer than the default 5 s.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  localStorage.clear();
  olvidarBiblioteca();
  olvidarDescubiertos();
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
    proton_juego: () => null,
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

  it('in a store’s own view the toggle counts that store’s uninstalled games only', async () => {
    localStorage.setItem('corvalen-tiendas', '1');  // the side bar lists the stores
    await abrir({
      listar_juegos: () => [
        ...JUEGOS,
        juego({ nombre: 'Alan Wake', tienda: 'epic', id: 'epic:aw', instalado: false }),
        juego({ nombre: 'Control', tienda: 'epic', id: 'epic:ctl', instalado: false }),
        juego({ nombre: 'Fortnite', tienda: 'epic', id: 'epic:fn' }),
      ],
    });
    expect(screen.getByRole('button', { name: 'Ver 3 sin instalar' })).toBeInTheDocument();
    fireEvent.click(within(screen.getByRole('navigation')).getByRole('button', { name: /^Steam/ }));
    expect(await screen.findByRole('button', { name: 'Ver 1 sin instalar' })).toBeInTheDocument();
  });

  it('offers the requirement filter only once some game has requirement data', async () => {
    await abrir({ requisitos_niveles: () => ({}) });
    const filtro = () => screen.getByRole('combobox', { name: /^Corre en mi PC/ });
    expect(filtro()).toBeDisabled();
    expect(filtro()).toHaveAttribute('title', 'Aún no hay requisitos de ningún juego con los que comparar tu PC.');
    cleanup();
    olvidarBiblioteca();
    await abrir({ requisitos_niveles: () => ({ 'steam:celeste': 'recomendado' }) });
    await vi.waitFor(() => expect(filtro()).toBeEnabled());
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

  it('shows the store’s texts as text, never as markup', async () => {
    const marcado = '<img src="x" alt="inyectada"><b>Negrita</b> & más';
    // The page keeps the card of an earlier test for the same game.
    vaciarFichas();
    await abrir({
      ficha_juego: () => ({ tienda: { descripcion: marcado, generos: ['<i>Rol</i>'], desarrolladores: ['<a href="x">Estudio</a>'], fecha: '<u>2021</u>' }, logros: { conseguidos: 1, total: 2, ultimo: '<script>x</script>', ultimo_fecha: null } }),
    });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    const detalle = within(await screen.findByRole('dialog', { name: 'Celeste' }));
    fireEvent.click(detalle.getByRole('tab', { name: 'Información' }));
    expect(await detalle.findByText(marcado)).toBeVisible();
    expect(detalle.getByText('<i>Rol</i>')).toBeVisible();
    expect(detalle.getByText('<a href="x">Estudio</a>')).toBeVisible();
    expect(detalle.getByText('<u>2021</u>')).toBeVisible();
    expect(detalle.getByText(/<script>x<\/script>/)).toBeVisible();
    expect(detalle.queryByRole('img', { name: 'inyectada' })).toBeNull();
    expect(detalle.queryByRole('link', { name: 'Estudio' })).toBeNull();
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

describe('the Proton selector of the game detail', () => {
  const abrirDetalle = async (respuesta: unknown) => {
    const llamadas = await abrir({ proton_juego: () => respuesta, proton_elegir: () => null });
    fireEvent.click(rejilla().getByRole('article', { name: 'Celeste' }), { detail: 1 });
    const detalle = within(await screen.findByRole('dialog', { name: 'Celeste' }));
    await vi.waitFor(() => expect(llamadas.some((l) => l.c === 'proton_juego')).toBe(true));
    return { llamadas, detalle };
  };

  it.each([
    ['a game that starts without Proton', null],
    ['an answer that is not a state', 'GE-Proton10-25'],
  ])('shows nothing for %s', async (_, respuesta) => {
    const { detalle } = await abrirDetalle(respuesta);
    await act(async () => {});
    expect(detalle.queryByRole('button', { name: /Proton/ })).toBeNull();
  });

  it('offers the download with no build installed, which closes the detail for the Proton view', async () => {
    const { detalle } = await abrirDetalle({ instalados: [], automatico: null, elegido: null, prefijo: null });
    const boton = await detalle.findByRole('button', { name: 'Descargar GE-Proton' });
    expect(boton).toHaveAttribute('title', 'No hay ningún Proton instalado para abrir este juego');
    fireEvent.click(boton);
    await vi.waitFor(() => expect(screen.queryByRole('dialog', { name: 'Celeste' })).toBeNull());
  });

  it('keeps a deleted choice chosen, names the automatic build and the prefix, and sends each choice', async () => {
    const { llamadas, detalle } = await abrirDetalle({
      instalados: ['GE-Proton10-25', 'Proton 9.0'],
      automatico: null,
      elegido: 'GE-Proton9-1',
      prefijo: '/juegos/prefijos/celeste',
    });
    const boton = await detalle.findByRole('button', { name: 'GE-Proton9-1 (no instalado)' });
    expect(boton).toHaveAttribute('title', 'Con qué Proton se abre este juego\nPrefijo: /juegos/prefijos/celeste');
    fireEvent.click(boton);
    const lista = () => within(detalle.getByRole('listbox'));
    expect(lista().getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Automático (GE-Proton10-25)',
      'GE-Proton10-25',
      'Proton 9.0',
      'GE-Proton9-1 (no instalado)',
    ]);
    fireEvent.click(lista().getByRole('button', { name: 'Proton 9.0' }));
    expect(detalle.getByRole('button', { name: 'Proton 9.0' })).toBeVisible();
    fireEvent.click(detalle.getByRole('button', { name: 'Proton 9.0' }));
    fireEvent.click(lista().getByRole('button', { name: 'Automático (GE-Proton10-25)' }));
    await vi.waitFor(() =>
      expect(llamadas.filter((l) => l.c === 'proton_elegir').map((l) => l.a)).toEqual([
        { id: 'steam:celeste', nombre: 'Proton 9.0' },
        { id: 'steam:celeste', nombre: null },
      ]),
    );
  });
});

describe('the banner of the last game', () => {
  const JUGADOS: Juego[] = [
    juego({ nombre: 'Celeste', ultima_vez: 2_000_000_000, minutos_tienda: 90, fondo: 'https://x/fondo.jpg' }),
    juego({ nombre: 'Hades', ultima_vez: 1_000_000_000 }),
    juego({ nombre: 'Balatro' }),
  ];
  const banner = () => document.querySelector('[data-banner]');

  it('shows the game played last with its store, time and play button, and only without search or store filter', async () => {
    const llamadas = await abrir({ listar_juegos: () => JUGADOS });
    expect(banner()).toHaveAttribute('data-banner', 'steam:celeste');
    const b = within(banner() as HTMLElement);
    expect(b.getByText('Continuar jugando')).toBeVisible();
    expect(b.getByRole('heading', { name: 'Celeste' })).toHaveStyle({ fontSize: '30px' });
    expect(b.getByText(/· 1 h 30 min jugadas/)).toBeVisible();
    fireEvent.click(b.getByRole('button', { name: 'Jugar' }));
    await screen.findByText('Abriendo Celeste…');
    expect(llamadas.filter((l) => l.c === 'lanzar_juego')).toEqual([{ c: 'lanzar_juego', a: { id: 'steam:celeste' } }]);
    buscar('c');
    expect(banner()).toBeNull();
  });

  it('opens the detail on a click', async () => {
    await abrir({ listar_juegos: () => JUGADOS });
    fireEvent.click(banner() as HTMLElement);
    expect(await screen.findByRole('dialog', { name: 'Celeste' })).toBeVisible();
  });
});

describe('the question about a discovered game', () => {
  const HOLLOW = { exe: '/juegos/Hollow Knight/hollow_knight.exe', nombre: 'Hollow Knight', tienda: 'gog', carpeta: '/juegos/Hollow Knight', seguro: false };

  it('asks about the pending game and sends the trimmed name and the chosen store', async () => {
    const llamadas = await abrir({ descubiertos_pendientes: () => [HOLLOW], descubierto_responder: () => null });
    const d = within(await screen.findByRole('dialog', { name: '¿Es «Hollow Knight» un juego?' }));
    expect(d.getByRole('button', { name: 'GOG' })).toHaveAttribute('aria-pressed', 'true');
    expect(d.getByText('hollow_knight.exe')).toHaveAttribute('title', HOLLOW.exe);
    fireEvent.change(d.getByRole('textbox'), { target: { value: '  Hollow Knight: Voidheart  ' } });
    fireEvent.click(d.getByRole('button', { name: 'Sin launcher' }));
    fireEvent.click(d.getByRole('button', { name: 'Sí, añadir a la biblioteca' }));
    expect(await screen.findByText('Hollow Knight: Voidheart añadido a tu biblioteca')).toBeVisible();
    expect(llamadas.find((l) => l.c === 'descubierto_responder')?.a).toEqual({
      exe: HOLLOW.exe,
      esJuego: true,
      nombre: 'Hollow Knight: Voidheart',
      tienda: '',
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    // The library looks again for the added game.
    expect(llamadas.filter((l) => l.c === 'listar_juegos')).toHaveLength(2);
  });

  it('keeps the question open with the failure, and "Ahora no" leaves without answering', async () => {
    const llamadas = await abrir({
      descubiertos_pendientes: () => [HOLLOW],
      descubierto_responder: () => {
        throw 'Ya no está el .exe del juego';
      },
    });
    const d = within(await screen.findByRole('dialog', { name: '¿Es «Hollow Knight» un juego?' }));
    fireEvent.click(d.getByRole('button', { name: 'No es un juego' }));
    expect(await d.findByText('Ya no está el .exe del juego')).toBeVisible();
    fireEvent.click(d.getByRole('button', { name: 'Ahora no' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(llamadas.filter((l) => l.c === 'descubierto_responder')).toHaveLength(1);
  });

  it('queues games found later, one question per executable, and tells about a game added for sure', async () => {
    const llamadas = await abrir();
    act(() => emitir('juego_descubierto', { ...HOLLOW, nombre: 'Viejo' }));
    act(() => emitir('juego_descubierto', { ...HOLLOW, exe: '/otro.exe', nombre: 'Otro' }));
    act(() => emitir('juego_descubierto', HOLLOW));
    expect(await screen.findByRole('dialog', { name: '¿Es «Otro» un juego?' })).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Ahora no' }));
    expect(await screen.findByRole('dialog', { name: '¿Es «Hollow Knight» un juego?' })).toBeVisible();
    act(() => emitir('juego_descubierto', { ...HOLLOW, exe: '/seguro.exe', nombre: 'Seguro', seguro: true }));
    expect(await screen.findByText('Has jugado a Seguro y lo hemos añadido a tu biblioteca')).toBeVisible();
    expect(llamadas.filter((l) => l.c === 'listar_juegos')).toHaveLength(2);
  });
});
