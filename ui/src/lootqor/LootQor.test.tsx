import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import LootQor from './LootQor';
import { oferta } from './muestras';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
  vi.useRealTimers();
});

const AHORA = 1_800_000_000_000;
const enHoras = (h: number) => AHORA / 1000 + h * 3600;

const OFERTAS = [
  oferta({ carpeta: 'epic-alfa', nombre: 'Alfa', fin: enHoras(20), en_app: true, vigilable: true, generos: ['Acción'], nivel: 'recomendado' }),
  oferta({ carpeta: 'gog-beta', nombre: 'Beta', tienda: 'gog', tienda_nombre: 'GOG', fin: enHoras(30), vigilable: false }),
  oferta({ carpeta: 'steam-3', nombre: 'Gamma', tienda: 'steam', tienda_nombre: 'Steam', obtenido: true, detectado: true }),
];

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, ahora = () => AHORA) {
  const llamadas = instalarComandos({
    lootqor_lista: () => OFERTAS,
    lootqor_visto: () => null,
    lootqor_ajustes: () => ({ avisos: false, abrir_en: '', ocultas: [] }),
    lootqor_cambiar: () => null,
    lootqor_detalle: () => null,
    lootqor_abrir: () => null,
    lootqor_marcar: () => null,
    lootqor_comprobar: () => false,
    ...comandos,
  });
  render(<LootQor ahora={ahora} />);
  return llamadas;
}
const pedidas = (llamadas: Llamada[], c: string) => llamadas.filter((l) => l.c === c).map((l) => l.a);
const tarjetas = () => screen.queryAllByRole('button', { name: /^(Alfa|Beta|Gamma)$/ }).map((b) => b.getAttribute('aria-label'));
const hoja = () => screen.getByRole('dialog');

describe('the LootQor view', () => {
  it('shows the offers in the native order with their badges, marks them seen, and reloads on its events', async () => {
    let soltar: (v: unknown) => void = () => {};
    const llamadas = abrir({ lootqor_lista: () => new Promise((r) => (soltar = r)) });
    expect(screen.getByText('Buscando juegos gratis…')).toBeVisible();
    expect(pedidas(llamadas, 'lootqor_visto')).toHaveLength(0);
    await act(async () => soltar(OFERTAS));
    expect(tarjetas()).toEqual(['Alfa', 'Beta', 'Gamma']);
    await waitFor(() => expect(pedidas(llamadas, 'lootqor_visto')).toHaveLength(1));
    const alfa = screen.getByRole('button', { name: 'Alfa' });
    expect(within(alfa).getByTitle('En tu PC: Va sobrado')).toBeInTheDocument();
    expect(alfa).toHaveTextContent('Gratis hasta el');
    // Only the obtained one carries the badge; an offer without level data has no processor badge.
    expect(screen.getByRole('button', { name: 'Gamma' })).toHaveTextContent('Obtenido');
    expect(alfa).not.toHaveTextContent('Obtenido');
    expect(within(screen.getByRole('button', { name: 'Beta' })).queryByTitle(/En tu PC/)).toBeNull();
    // The store row: all, then each store with its count.
    expect(screen.getByRole('button', { name: 'Todas 3' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'GOG 1' })).toBeInTheDocument();
    for (const e of ['lootqor', 'hw'] as const) {
      const antes = pedidas(llamadas, 'lootqor_lista').length;
      act(() => emitir(e, null));
      await waitFor(() => expect(pedidas(llamadas, 'lootqor_lista')).toHaveLength(antes + 1));
    }
  });

  it('filters by store, end and obtained, and says why the grid is empty', async () => {
    abrir();
    await screen.findByRole('button', { name: 'Alfa' });
    fireEvent.change(screen.getByRole('combobox', { name: 'Cuánto queda' }), { target: { value: '1' } });
    expect(tarjetas()).toEqual(['Alfa']);
    fireEvent.click(screen.getByRole('button', { name: 'GOG 1' }));
    expect(screen.getByText('Ningún juego gratis coincide con los filtros.')).toBeVisible();
    fireEvent.change(screen.getByRole('combobox', { name: 'Cuánto queda' }), { target: { value: '' } });
    fireEvent.click(screen.getByRole('button', { name: 'Todas 3' }));
    fireEvent.change(screen.getByRole('combobox', { name: 'Obtenido' }), { target: { value: 'si' } });
    expect(tarjetas()).toEqual(['Gamma']);
    cleanup();
    abrir({ lootqor_lista: () => Promise.reject(new Error('roto')) });
    expect(await screen.findByText('Ahora mismo no hay juegos gratis (o aún no se ha podido mirar la lista).')).toBeVisible();
  });

  it('hiding the chosen store clears the store filter, stores the list and reloads', async () => {
    const llamadas = abrir();
    await screen.findByRole('button', { name: 'Alfa' });
    fireEvent.click(screen.getByRole('button', { name: 'Epic Games 1' }));
    expect(tarjetas()).toEqual(['Alfa']);
    fireEvent.click(screen.getByRole('button', { name: 'Tiendas: todas' }));
    fireEvent.click(screen.getByRole('checkbox', { name: 'Epic Games' }));
    expect(pedidas(llamadas, 'lootqor_cambiar')).toEqual([{ ocultas: ['epic'] }]);
    expect(tarjetas()).toEqual(['Alfa', 'Beta', 'Gamma']);
    await waitFor(() => expect(pedidas(llamadas, 'lootqor_lista')).toHaveLength(2));
    expect(screen.getByRole('button', { name: 'Tiendas: 6 de 7' })).toBeInTheDocument();
    // A press outside closes the chooser.
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('checkbox', { name: 'Epic Games' })).toBeNull();
  });

  it('remembers the claim choice, opens directly the next time, and watches until the claim shows', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    let ahora = AHORA;
    let tiene = false;
    const llamadas = abrir({ lootqor_comprobar: () => tiene }, () => ahora);
    fireEvent.click(await screen.findByRole('button', { name: 'Alfa' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Obtener gratis' }));
    fireEvent.click(within(hoja()).getByRole('checkbox', { name: 'Recordar mi elección' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'En la app de Epic' }));
    await waitFor(() => expect(pedidas(llamadas, 'lootqor_cambiar')).toEqual([{ abrirEn: 'app' }]));
    expect(pedidas(llamadas, 'lootqor_abrir')).toEqual([{ carpeta: 'epic-alfa', enApp: true, recordar: true }]);
    // Drawn once the answer's updates are, which a busy machine may delay past the call itself.
    expect(await within(hoja()).findByText('Mirando si lo reclamas en Epic Games… (se marca solo)')).toBeVisible();
    expect(within(hoja()).getByText(/Se abre en la app de Epic/)).toBeVisible();
    // The next claim asks nothing.
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Obtener gratis' }));
    await waitFor(() => expect(pedidas(llamadas, 'lootqor_abrir')).toHaveLength(2));
    expect(pedidas(llamadas, 'lootqor_abrir')[1]).toEqual({ carpeta: 'epic-alfa', enApp: true, recordar: false });
    expect(within(hoja()).queryByRole('button', { name: 'En la web' })).toBeNull();

    act(() => vi.advanceTimersByTime(8000));
    await waitFor(() => expect(pedidas(llamadas, 'lootqor_comprobar')).toEqual([{ carpeta: 'epic-alfa' }]));
    tiene = true;
    act(() => vi.advanceTimersByTime(8000));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Ya es tuyo: Alfa', color: COLOR.exito }));
    await waitFor(() => expect(within(hoja()).queryByText(/Mirando si lo reclamas/)).toBeNull());
    expect(screen.getByRole('button', { name: 'Alfa' })).toHaveTextContent('Obtenido');
    await act(async () => {});  // the watch's own clean-up, before more time passes
    act(() => vi.advanceTimersByTime(80_000));
    expect(pedidas(llamadas, 'lootqor_comprobar')).toHaveLength(2);

    // "Cambiar" clears the choice; a claim watched past twenty minutes stops asking.
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Cambiar' }));
    expect(pedidas(llamadas, 'lootqor_cambiar')[1]).toEqual({ abrirEn: '' });
    cerrarAviso();
    tiene = false;
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Quitar «Obtenido»' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Obtener gratis' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'En la web' }));
    await waitFor(() => expect(within(hoja()).getByText(/Mirando si lo reclamas/)).toBeVisible());
    ahora += 1_200_000;
    act(() => vi.advanceTimersByTime(8000));
    expect(within(hoja()).queryByText(/Mirando si lo reclamas/)).toBeNull();
    expect(pedidas(llamadas, 'lootqor_comprobar')).toHaveLength(2);
  });

  it('opens an offer without an app on the web at once, with no watching when it cannot be checked; a refusal is a red toast', async () => {
    const llamadas = abrir({ lootqor_abrir: () => Promise.reject(new Error('Enlace no permitido')) });
    fireEvent.click(await screen.findByRole('button', { name: 'Beta' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Obtener gratis' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Enlace no permitido', color: COLOR.error }));
    expect(pedidas(llamadas, 'lootqor_abrir')).toEqual([{ carpeta: 'gog-beta', enApp: false, recordar: false }]);
    cleanup();
    abrir();
    fireEvent.click(await screen.findByRole('button', { name: 'Beta' }));
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Obtener gratis' }));
    await waitFor(() => expect(within(hoja()).getByRole('button', { name: 'Obtener gratis' })).toBeEnabled());
    expect(within(hoja()).queryByText(/Mirando si lo reclamas/)).toBeNull();
  });

  it('marks at once and puts the old value back when the mark fails', async () => {
    let falla = false;
    const llamadas = abrir({
      lootqor_marcar: () => (falla ? Promise.reject(new Error('No se pudo guardar')) : null),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Beta' }));
    expect(within(hoja()).getByText('Márcalo cuando lo hayas reclamado')).toBeVisible();
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Ya lo tengo' }));
    expect(within(hoja()).getByText('Marcado a mano (se guarda en este PC)')).toBeVisible();
    expect(screen.getByRole('button', { name: 'Beta' })).toHaveTextContent('Obtenido');
    expect(pedidas(llamadas, 'lootqor_marcar')).toEqual([{ carpeta: 'gog-beta', obtenido: true }]);
    falla = true;
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Quitar «Obtenido»' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'No se pudo guardar', color: COLOR.error }));
    expect(await within(hoja()).findByText('Marcado a mano (se guarda en este PC)')).toBeVisible();
  });

  it('shows the requirements panel from the sheet detail, or says they are unknown', async () => {
    const detalle = {
      minimo: { cpu_texto: 'Intel Core i5-2400', gpu_texto: 'GTX 960', ram_gb: 8, gpu: null, cpu: null, vram_gb: null },
      recomendado: null,
      nivel: 'recomendado',
      estimacion: null,
    };
    const llamadas = abrir({ lootqor_detalle: (a) => (a.carpeta === 'epic-alfa' ? detalle : null) });
    fireEvent.click(await screen.findByRole('button', { name: 'Alfa' }));
    const panel = await within(hoja()).findByRole('region', { name: 'En tu PC' });
    expect(panel).toHaveTextContent('GTX 960');
    expect(panel).toHaveTextContent('Va sobrado');
    expect(pedidas(llamadas, 'lootqor_detalle')).toEqual([{ carpeta: 'epic-alfa' }]);
    fireEvent.click(within(hoja()).getByRole('button', { name: 'Cerrar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Beta' }));
    expect(await within(hoja()).findByText('No se conocen los requisitos de este juego')).toBeVisible();
  });

  it('renders offer texts as text and credits the source', async () => {
    abrir({
      lootqor_lista: () => [
        oferta({ carpeta: 'gog-x', nombre: '<b>X</b>', descripcion: '<img src=x onerror=alert(1)>Buen juego', fuente: 'GamerPower', desarrolladores: ['A', 'B'] }),
      ],
    });
    fireEvent.click(await screen.findByRole('button', { name: '<b>X</b>' }));
    expect(within(hoja()).getByText('<img src=x onerror=alert(1)>Buen juego')).toBeVisible();
    expect(hoja().querySelector('b, img[src="x"]')).toBeNull();
    expect(within(hoja()).getByText('A, B')).toBeVisible();
    expect(within(hoja()).getByText(/GamerPower \(gamerpower\.com\)/)).toBeVisible();
  });
});
