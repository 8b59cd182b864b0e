import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { RegistroHoras } from '../api/tipos';
import { decorar, type JuegoDecorado } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import type { PropsVista } from '../shell/vistas';
import { resumir } from './calculos';
import MisEstadisticas from './MisEstadisticas';

// The computations are the real ones, counted, so a test can tell how often the view runs them.
vi.mock('./calculos', async (importar) => {
  const real = await importar<typeof import('./calculos')>();
  return { ...real, resumir: vi.fn(real.resumir) };
});

const H = 3600;
// Local time, as the native side keys months.
const unix = (a: number, m: number, d: number) => new Date(a, m - 1, d, 12).getTime() / 1000;

// Hades counted month by month (one month years ago); Celeste from before the monthly counts, last played in
// March; Balatro only through its store (not Steam, but with a Steam cover); Portal 2 never played.
const HORAS: Record<string, RegistroHoras> = {
  'steam:1145360': { segundos: 9 * H, ultima_vez: unix(2025, 10, 19), sesiones: 5, meses: { '2025-10': 3 * H, '2025-09': H, '2023-01': 5 * H } },
  'steam:504230': { segundos: 2 * H, ultima_vez: unix(2025, 3, 10), sesiones: 2, meses: {} },
};
const JUEGOS = decorar(
  [
    juego({ nombre: 'Portal 2', tienda: 'gog' }),
    juego({ nombre: 'Celeste', id_tienda: '504230' }),
    juego({ nombre: 'Hades', id_tienda: '1145360', minutos_tienda: 60 }),
    juego({ nombre: 'Balatro', tienda: 'epic', minutos_tienda: 600, portada: 'https://cdn/steam/apps/2379780/library_600x900.jpg' }),
  ],
  HORAS,
  [],
);
const GENEROS = { '1145360': ['Acción', 'Rol'], '2379780': ['Estrategia'] };

const esperar = async (ms = 0) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2025, 9, 20, 12));
  vi.mocked(resumir).mockClear();
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, juegos: readonly JuegoDecorado[] = JUEGOS) {
  const llamadas = instalarComandos({
    horas_jugadas: () => HORAS,
    generos_guardados: () => GENEROS,
    generos_completar: () => null,
    ...comandos,
  });
  const abrirJuego = vi.fn();
  const props = { vista: 'mias', juegos, abrirJuego } as unknown as PropsVista;
  const vista = render(<MisEstadisticas {...props} />);
  return { llamadas, abrirJuego, vista, props };
}

const tesela = (clave: string) => document.querySelector(`[data-tesela=${clave}]`) as HTMLElement;
const barras = () => [...document.querySelectorAll<HTMLButtonElement>('[data-mes]')];
const conTiempo = () => barras().filter((b) => !b.disabled).map((b) => b.title);
const filas = (tipo: string) =>
  [...document.querySelectorAll<HTMLElement>(`[data-fila=${tipo}]`)].map(
    (f) => `${f.dataset.clave}: ${f.querySelector('[data-prueba=tiempo]')?.textContent?.replace(/\s/g, ' ')}`,
  );
const nota = (panel: string) => document.querySelector(`[data-panel=${panel}] p`)?.textContent;

describe('the summary', () => {
  it('shows totals, months, stores, genres and the most played from the library and the play-time records', async () => {
    const { llamadas } = abrir();
    await esperar();
    expect(within(tesela('total')).getByText('21 h')).toBeInTheDocument();
    expect(tesela('total')).toHaveTextContent('3 juegos');
    expect(tesela('mes')).toHaveTextContent('3 h');
    expect(tesela('mes')).toHaveTextContent('Octubre de 2025');
    expect(tesela('sesiones')).toHaveTextContent('7');
    expect(tesela('top')).toHaveTextContent('Balatro');
    expect(tesela('top')).toHaveTextContent('10 h');

    // Twelve months, November 2024 to October 2025; March holds Celeste's whole time, the old month is not drawn.
    expect(barras().map((b) => b.dataset.mes)).toEqual([
      '2024-11', '2024-12', '2025-01', '2025-02', '2025-03', '2025-04', '2025-05', '2025-06', '2025-07', '2025-08', '2025-09', '2025-10',
    ]);
    expect(conTiempo()).toEqual(['Marzo de 2025: 2 h', 'Septiembre de 2025: 1 h', 'Octubre de 2025: 3 h']);

    // The store-only game counts in the stores, with shares; genres without them, a game in each of its genres.
    expect(filas('tienda')).toEqual(['steam: 11 h · 52 %', 'epic: 10 h · 48 %']);
    expect(filas('genero')).toEqual(['Estrategia: 10 h', 'Acción: 9 h', 'Rol: 9 h']);
    expect(nota('generos')).toBe(
      'Con los géneros de Steam de 2 de tus 3 juegos (los demás aún no tienen ficha). Un juego cuenta en cada uno de sus géneros.',
    );
    const top = document.querySelector('[data-panel=top] ul') as HTMLElement;
    expect([...top.querySelectorAll('[data-juego]')].map((b) => b.getAttribute('data-juego'))).toEqual([
      'epic:balatro',
      'steam:1145360',
      'steam:504230',
    ]);
    expect(screen.getByText('Solo lo tuyo: se calcula en este PC y no se envía a ningún sitio.')).toBeInTheDocument();

    // Genres asked for the played games' Steam ids, the cover's included, once each.
    const appids = ['2379780', '1145360', '504230'];
    expect(llamadas.filter((l) => l.c.startsWith('generos_'))).toEqual([
      { c: 'generos_guardados', a: { appids } },
      { c: 'generos_completar', a: { appids } },
    ]);

    // Genres fetched in the background replace the map.
    act(() => emitir('generos_guardados', { '504230': ['Plataformas'], '1145360': ['Acción'], '2379780': ['Estrategia'] }));
    expect(filas('genero')).toEqual(['Estrategia: 10 h', 'Acción: 9 h', 'Plataformas: 2 h']);
    expect(nota('generos')).toBe('Con los géneros de Steam. Un juego cuenta en cada uno de sus géneros.');
  });

  it('lists a chosen month game by game, opens a game, and lets the month go', async () => {
    const { abrirJuego } = abrir();
    await esperar();
    const octubre = barras().at(-1)!;
    fireEvent.click(octubre);
    expect(screen.getByRole('heading', { name: 'Octubre de 2025' })).toBeInTheDocument();
    expect(nota('meses')).toBe('Lo que jugaste ese mes, juego a juego.');
    expect(barras().filter((b) => b.style.opacity === '0.35')).toHaveLength(11);
    const lista = document.querySelector('[data-lista=mes]') as HTMLElement;
    expect(lista).toHaveTextContent('Hades');
    expect(lista.textContent?.replace(/\s/g, ' ')).toContain('3 h · 100 %');
    fireEvent.click(within(lista).getByText('Hades'));
    expect(abrirJuego).toHaveBeenCalledWith('steam:1145360');

    // Clicking it again, or "Todos los meses", clears the choice.
    fireEvent.click(octubre);
    expect(screen.getByRole('heading', { name: 'Por mes' })).toBeInTheDocument();
    fireEvent.click(octubre);
    fireEvent.click(screen.getByRole('button', { name: 'Todos los meses' }));
    expect(screen.getByRole('heading', { name: 'Por mes' })).toBeInTheDocument();
    expect(document.querySelector('[data-lista=mes]')).toBeNull();
  });

  it('tells when the games of a chosen month are no longer in the library', async () => {
    abrir({}, JUEGOS.filter((j) => j.id !== 'steam:504230'));
    await esperar();
    fireEvent.click(barras().find((b) => b.dataset.mes === '2025-03')!);
    expect(screen.getByText('Los juegos de ese mes ya no están en tu biblioteca.')).toBeInTheDocument();
  });

  it('without the play-time records still shows the library time, a flat chart and no sessions', async () => {
    abrir({
      horas_jugadas: () => {
        throw 'No se pudieron leer las horas';
      },
    });
    await esperar();
    expect(within(tesela('total')).getByText('21 h')).toBeInTheDocument();
    expect(tesela('sesiones')).toHaveTextContent(/^Sesiones de juego0/);
    expect(barras()).toHaveLength(12);
    expect(conTiempo()).toEqual([]);
    expect(filas('tienda')).toEqual(['steam: 11 h · 52 %', 'epic: 10 h · 48 %']);
    expect(filas('genero')).toHaveLength(3);
  });

  it('shows the spinner until the records arrive, and only the empty panel without played games', async () => {
    abrir({ horas_jugadas: () => new Promise(() => {}) });
    await esperar();
    expect(document.querySelector('[data-tesela]')).toBeNull();
    expect(document.querySelector('[data-vista=mias] .animate-spin')).not.toBeNull();
    cleanup();

    const { llamadas } = abrir({}, JUEGOS.filter((j) => j.segundos === 0));
    await esperar();
    expect(screen.getByText('Todavía no hay horas jugadas')).toBeInTheDocument();
    expect(screen.getByText('Juega con ZidiVur abierto y aquí verás cuánto juegas.')).toBeInTheDocument();
    expect(document.querySelector('[data-tesela], [data-grafica]')).toBeNull();
    expect(llamadas.some((l) => l.c.startsWith('generos_'))).toBe(false);
  });

  it('asks the records again once the month turns, and the chart moves by one month', async () => {
    vi.setSystemTime(new Date(2025, 9, 31, 23, 59, 30));
    const { llamadas } = abrir();
    await esperar();
    const pedidas = () => llamadas.filter((l) => l.c === 'horas_jugadas').length;
    expect(pedidas()).toBe(1);
    expect(barras().at(-1)?.dataset.mes).toBe('2025-10');
    // A check before midnight changes nothing; the first one after it asks again.
    await esperar(20_000);
    expect(pedidas()).toBe(1);
    await esperar(60_000);
    expect(pedidas()).toBe(2);
    expect(barras().map((b) => b.dataset.mes)).toEqual(expect.arrayContaining(['2024-12', '2025-11']));
    expect(barras()[0].dataset.mes).toBe('2024-12');
    expect(barras().at(-1)?.dataset.mes).toBe('2025-11');
    expect(tesela('mes')).toHaveTextContent('Noviembre de 2025');
    // Further checks within the month ask nothing more.
    await esperar(5 * 60_000);
    expect(pedidas()).toBe(2);
  });

  it('computes once per change of its inputs, not on every drawing', async () => {
    const { vista, props } = abrir();
    await esperar();
    const veces = vi.mocked(resumir).mock.calls.length;
    expect(veces).toBeGreaterThan(0);
    fireEvent.click(barras().at(-1)!);
    fireEvent.click(screen.getByRole('button', { name: 'Todos los meses' }));
    vista.rerender(<MisEstadisticas {...props} />);
    expect(vi.mocked(resumir).mock.calls.length).toBe(veces);
    act(() => emitir('generos_guardados', { '504230': ['Plataformas'] }));
    expect(vi.mocked(resumir).mock.calls.length).toBe(veces + 1);
  });
});
