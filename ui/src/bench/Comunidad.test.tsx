import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { Comunidad } from './Comunidad';
import { historialDe } from './tipos';

const MIA = { total: 1500, cpu: 1400, ram: 900, gpu: 1600 };
const HISTORIAL = historialDe([
  {
    fecha: 1_700_000_000,
    etiqueta: 'CL28',
    valida: true,
    repeticiones: 3,
    version: 2,
    puntos: MIA,
    datos: [{ id: 'cpu.juego.1', valor: 100 }],
    escalado: [
      [1, 100],
      [16, 900],
    ],
    ajustes: [['PPT', '120 W']],
    avisos: [],
    cpu_modelo: 'AMD Ryzen 7 7800X3D',
    gpu_modelo: 'NVIDIA GeForce RTX 4080',
  },
]);

const fila = (position: number, nickname: string, total: number, extra: Record<string, unknown> = {}) => ({
  position,
  nickname,
  os: 'windows',
  total,
  cpu_score: total - 100,
  ram_score: 1000,
  gpu_score: 1500,
  cpu_model: 'AMD Ryzen 9 9950X3D',
  gpu_model: 'NVIDIA GeForce RTX 5090',
  ...extra,
});
// 30 rows from 3000 down by 50; the user's 1500 would be 31st.
const TREINTA = Array.from({ length: 30 }, (_, i) => fila(i + 1, `Jugador ${i + 1}`, 3000 - i * 50));

afterEach(() => {
  cleanup();
  quitarPuente();
});

function abrir(lab: unknown[], verPrueba = vi.fn()) {
  const llamadas = instalarComandos({
    bench_comunidad: () => ({ ve: true, hay: true, filas: [], lab, version_lab: 2 }),
    bench_apodo: () => 'Pepe',
    benchlab_historial: () => HISTORIAL,
  });
  render(<Comunidad historial={HISTORIAL} verPrueba={verPrueba} />);
  return { llamadas, verPrueba };
}

it('filters the card, keeps old versions apart and opens the dialog at the would-be slot', async () => {
  abrir([...TREINTA, fila(40, 'Viejo', 9000, { old_version: true, lab_version: 1, gpu_version: 1 }), fila(41, 'Pingüino', 100, { os: 'linux' })]);
  const region = await screen.findByRole('region', { name: 'Comunidad' });
  await within(region).findByText('Jugador 1');
  expect(region.querySelector('[data-prueba="puesto"]')).toHaveTextContent('Con tu prueba estarías en el puesto 31 de 32.');
  fireEvent.click(within(region).getByRole('radio', { name: 'Linux' }));
  expect(within(region).getAllByRole('button', { name: /Pingüino/ })).toHaveLength(1);
  expect(region.querySelector('[data-prueba="puesto"]')).toHaveTextContent('Con tu prueba estarías en el puesto 1 de 2.');
  fireEvent.click(within(region).getByRole('radio', { name: 'Todos', checked: false }));
  fireEvent.click(within(region).getByRole('button', { name: 'Versiones antiguas' }));
  expect(within(region).getByText('BenchQor v1 · Gráfica v1')).toBeVisible();
  expect(within(region).getByText('Viejo')).toBeVisible();
  expect(region.querySelector('[data-prueba="puesto"]')).toBeNull();
  fireEvent.click(within(region).getByRole('button', { name: 'Versiones antiguas' }));

  fireEvent.click(within(region).getByRole('button', { name: 'Ver los 31' }));
  const dialogo = within(screen.getByRole('dialog', { name: 'Hall of Fame' }));
  expect(dialogo.getByText('Página 1 de 2')).toBeVisible();
  fireEvent.click(dialogo.getByRole('button', { name: 'Ir a mi puesto (31)' }));
  expect(dialogo.getByText('Página 2 de 2')).toBeVisible();
  // Before the row of that rank, which the user's 1500 beats.
  const lista = document.querySelector('[data-prueba="lista-hall"]') as HTMLElement;
  const hueco = lista.querySelector('[data-prueba="hueco"]') as HTMLElement;
  expect(hueco).toHaveTextContent('Aquí estarías tú (puesto 31)');
  expect(hueco.nextElementSibling).toHaveTextContent('Pingüino');
  expect(hueco).toHaveAttribute('data-saltada', '1');
  fireEvent.change(dialogo.getByRole('textbox', { name: 'Puesto' }), { target: { value: '5x' } });
  expect(dialogo.getByRole('textbox', { name: 'Puesto' })).toHaveValue('5');
  fireEvent.keyDown(dialogo.getByRole('textbox', { name: 'Puesto' }), { key: 'Enter' });
  expect(dialogo.getByText('Página 1 de 2')).toBeVisible();
  expect(lista.querySelector('[data-saltada="1"]')).toHaveAttribute('data-puesto', '5');
  fireEvent.change(dialogo.getByRole('combobox', { name: 'Por página' }), { target: { value: '10' } });
  expect(dialogo.getByText('Página 1 de 4')).toBeVisible();
  expect(lista.querySelector('[data-saltada="1"]')).toBeNull();
  fireEvent.change(dialogo.getByRole('textbox', { name: 'Buscar apodo, procesador o gráfica' }), { target: { value: 'nadie así' } });
  expect(dialogo.getByText('Ninguna prueba coincide con la búsqueda.')).toBeVisible();
});

it('chooses at most three rows in the dialog and compares them with the best run', async () => {
  abrir(TREINTA);
  const region = await screen.findByRole('region', { name: 'Comunidad' });
  fireEvent.click(await within(region).findByRole('button', { name: 'Ver los 30' }));
  const dialogo = within(screen.getByRole('dialog', { name: 'Hall of Fame' }));
  const anadir = () => dialogo.getAllByRole('button', { name: 'Añadir a la comparación' });
  for (let i = 0; i < 3; i++) fireEvent.click(anadir()[0]);
  expect(anadir().every((b) => (b as HTMLButtonElement).disabled)).toBe(true);
  expect(screen.getByText('Elegidas: #1 Jugador 1, #2 Jugador 2, #3 Jugador 3')).toBeVisible();
  fireEvent.click(dialogo.getByRole('button', { name: 'Ver comparación' }));
  const comparar = within(await screen.findByRole('dialog', { name: 'Comparar pruebas de BenchQor' }));
  // The column head takes the nickname once it has loaded.
  await comparar.findByText('Pepe · CL28');
  const cabezas = [...document.querySelectorAll('[data-dialogo="comparar"] thead th')].slice(1);
  expect(cabezas.map((c) => c.textContent)).toEqual([
    expect.stringMatching(/^Pepe · CL28/),
    expect.stringMatching(/^Jugador 1.*#1 · Windows/),
    expect.stringMatching(/^Jugador 2/),
    expect.stringMatching(/^Jugador 3/),
  ]);
  expect(comparar.getByText('Como mucho 4 a la vez: quita una para añadir otra.')).toBeVisible();
  // Totals: the best in green, the others against the first column.
  const total = document.querySelector('[data-fila="pt"]') as HTMLElement;
  expect(total.querySelector('[data-mejor="1"]')).toHaveTextContent('3000');
  expect(total).toHaveTextContent('+100,0 %');
  // The user's run has a figure the rows lack.
  const juego = document.querySelector('[data-fila="cpu.juego.1"]') as HTMLElement;
  expect(within(juego).getAllByTitle(/no tiene este dato/)).toHaveLength(3);
  // Its subtitle is always there; the explanation opens with the help button.
  expect(juego).toHaveTextContent('La lógica de un juego grande');
  expect(juego.querySelector('[data-prueba="explicacion"]')).toBeNull();
  fireEvent.click(within(juego).getByRole('button', { name: 'Por qué sale así' }));
  expect(juego.querySelector('[data-prueba="explicacion"]')).toHaveTextContent(/Con 1 hilo cuenta/);
  expect(document.querySelector('[data-prueba="sin-series"]')).toHaveTextContent('Jugador 1, Jugador 2, Jugador 3');
  // The user's thread scaling charted; the rows, shared before they carried it, listed without data.
  const escalado = comparar.getByRole('img', { name: 'Escalado por hilos' }).closest('figure') as HTMLElement;
  expect(escalado.querySelectorAll('polyline')).toHaveLength(1);
  expect(within(escalado).getByText(/Jugador 2.*\(sin datos\)/)).toBeVisible();
  fireEvent.click(comparar.getAllByRole('button', { name: 'Quitar' })[3]);
  fireEvent.click(comparar.getByRole('button', { name: /Añadir otra prueba/ }));
  fireEvent.change(comparar.getByRole('textbox', { name: 'Buscar por nombre, procesador o gráfica' }), { target: { value: 'jugador 30' } });
  const candidatos = document.querySelectorAll('[data-prueba="candidato"]');
  expect(candidatos).toHaveLength(1);
  fireEvent.click(candidatos[0]);
  expect([...document.querySelectorAll('[data-dialogo="comparar"] thead th')].at(-1)).toHaveTextContent(/^Jugador 30/);
});

it('shows where the same parts do better, and own rows open the own run', async () => {
  const { verPrueba } = abrir([
    fila(1, 'Ana', 1600, { cpu_model: 'AMD Ryzen 7 7800X3D', gpu_model: 'NVIDIA GeForce RTX 4080', cpu_score: 1540, settings: [['PPT', '160 W']] }),
    { ...fila(2, 'yo', 1500, { os: 'linux', cpu_model: 'AMD Ryzen 7 7800X3D', gpu_model: 'NVIDIA GeForce RTX 4080' }), cpu_score: 1400, ram_score: 900, gpu_score: 1600 },
    fila(3, 'Otro', 900, { gpu_model: 'NVIDIA GeForce RTX 4080', gpu_score: 1200 }),
  ]);
  const mejorar = await screen.findByRole('region', { name: 'Dónde mejorar' });
  const cpu = mejorar.querySelector('[data-parte="cpu"]') as HTMLElement;
  expect(cpu).toHaveTextContent('1 con tu Ryzen 7 7800X3D sacan más. El mejor, Ana: +10,0 %.');
  expect(within(cpu).getByText('160 W')).toBeVisible();
  expect(cpu).toHaveTextContent('PPT 160 W (tú 120 W)');
  expect(mejorar.querySelector('[data-parte="gpu"]')).toHaveTextContent('Eres el mejor con tu RTX 4080 (2 más).');
  const region = screen.getByRole('region', { name: 'Comunidad' });
  expect(region.querySelector('[data-prueba="puesto"]')).toHaveTextContent('Estás en el puesto 2 de 3. Con tu Ryzen 7 7800X3D + RTX 4080: puesto 2 de 2 (rindes más que el 0 % de ellos).');
  fireEvent.click(within(region).getByRole('button', { name: /Tú/ }));
  expect(verPrueba).toHaveBeenCalledWith(1_700_000_000);
  fireEvent.click(within(cpu).getByRole('button', { name: 'Comparar' }));
  expect(await screen.findByRole('dialog', { name: 'Comparar pruebas de BenchQor' })).toBeVisible();
});

it('narrows the dialog to the same parts with their ranks in the whole list, and shows each old version apart', async () => {
  const mias = { cpu_model: 'AMD Ryzen 7 7800X3D', gpu_model: 'NVIDIA GeForce RTX 4080' };
  abrir([
    ...TREINTA.slice(0, 5),
    fila(6, 'Igual', 1700, mias),
    fila(7, 'Antiguo A', 900, { old_version: true, lab_version: 1, gpu_version: 1 }),
    fila(8, 'Antiguo B', 800, { old_version: true, lab_version: 2, gpu_version: 1 }),
  ]);
  const region = await screen.findByRole('region', { name: 'Comunidad' });
  fireEvent.click(await within(region).findByRole('button', { name: 'Ver los 6' }));
  const dialogo = within(screen.getByRole('dialog', { name: 'Hall of Fame' }));
  fireEvent.click(dialogo.getByRole('checkbox', { name: 'Solo con mis piezas' }));
  const filas = document.querySelectorAll('[data-dialogo="hall"] [data-prueba="fila-hall"]');
  expect(filas).toHaveLength(1);
  expect(filas[0].closest('li')).toHaveAttribute('data-puesto', '6');
  // No slot while the list is narrowed.
  expect(document.querySelector('[data-dialogo="hall"] [data-prueba="hueco"]')).toBeNull();
  fireEvent.click(dialogo.getByRole('checkbox', { name: 'Solo con mis piezas' }));
  expect(document.querySelector('[data-dialogo="hall"] [data-prueba="hueco"]')).toHaveTextContent('Aquí estarías tú (puesto 7)');
  fireEvent.click(dialogo.getByRole('button', { name: 'Versiones antiguas' }));
  expect(dialogo.getByRole('button', { name: 'BenchQor v1 · Gráfica v1', pressed: true })).toBeVisible();
  fireEvent.click(dialogo.getByRole('button', { name: 'BenchQor v2 · Gráfica v1' }));
  expect(dialogo.getByText('Antiguo B')).toBeVisible();
  expect(dialogo.queryByText('Antiguo A')).toBeNull();
});
