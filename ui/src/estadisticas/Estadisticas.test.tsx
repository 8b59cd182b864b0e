import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import Estadisticas from './Estadisticas';

afterEach(() => {
  cleanup();
  quitarPuente();
});

const COLUMNAS = ['Gráfica (marca)', 'Gráfica (modelo)', 'RAM', 'Tipo de equipo', 'ZidiVur descargado de'];
const fila = (marca: string, modelo: string, ram: string, tipo = 'Sobremesa', fuente = 'Web') => [marca, modelo, ram, tipo, fuente];
const FILAS = [
  fila('NVIDIA', 'NVIDIA GeForce RTX 4070', '32 GB'),
  fila('NVIDIA', 'NVIDIA GeForce RTX 4070', '16 GB'),
  fila('NVIDIA', 'NVIDIA GeForce RTX 4090', '32 GB', 'Portátil'),
  fila('AMD', 'AMD Radeon RX 7800 XT', '32 GB'),
  fila('AMD', 'AMD Radeon RX 7800 XT', '32 GB', 'Sobremesa', 'Microsoft Store'),
  fila('Intel', 'Intel Arc A770', '16 GB'),
  // A row of the wrong shape is left out, never drawn.
  [{ html: '<b>x</b>' }, 'x', 'x', 'x', 'x'],
];
const v = (valor: string, equipos: number, porcentaje: number) => ({ valor, equipos, porcentaje });
const ESTADISTICAS = {
  estado: 'ok',
  datos: {
    columnas: COLUMNAS,
    filas: FILAS,
    categorias: {
      // "Otros" has the most machines: it is still listed last, and the compact row leads with the next.
      'Gráfica (marca)': [v('Otros', 50, 50), v('NVIDIA', 30, 30), v('AMD', 10, 10), v('Intel', 10, 10)],
      'Gráfica (modelo)': [v('NVIDIA GeForce RTX 4070', 20, 20), v('NVIDIA GeForce RTX 4090', 10, 10), v('AMD Radeon RX 7800 XT', 10, 10)],
      RAM: [v('32 GB', 60, 60), v('16 GB', 40, 40)],
      'Tipo de equipo': [v('Sobremesa', 80, 80), v('Portátil', 20, 20)],
      'ZidiVur descargado de': [v('Web', 90, 90), v('Microsoft Store', 10, 10)],
      País: [v('ES', 60, 60), v('MX', 40, 40)],
      'País (Web)': [v('AR', 5, 100)],
      'Juegos (2026-11)': [v('Half-Life 2', 4, 40)],
      'WHEA jugando': [v('Sin WHEA', 8, 80), v('Con WHEA', 2, 20)],
    },
    equipos: 100,
    dias: 180,
    actualizado: '2026-12-18',
  },
};
const HW = { gpu_marca: 'AMD', gpu_modelo: 'AMD Radeon RX 7800 XT', ram_gb: 32, tienda: false, monitores: [] };

function abrir(tabla: Parameters<typeof instalarComandos>[0] = {}, alIrA = vi.fn()) {
  const llamadas = instalarComandos({
    estadisticas_hw: () => ESTADISTICAS,
    hw_estado: () => HW,
    bench_comunidad: () => ({ ve: false }),
    benchlab_historial: () => [],
    fps_whea: () => null,
    ...tabla,
  });
  render(<Estadisticas alIrA={alIrA} />);
  return llamadas;
}

const pestana = (id: string) => document.querySelector(`[data-pestana="${id}"]`) as HTMLElement;

it.each([
  { caso: 'no permission', respuesta: () => ({ estado: 'sin_permiso' }), titulo: 'Comparte tu hardware para verlas' },
  { caso: 'no data', respuesta: () => ({ estado: 'sin_datos' }), titulo: 'Todavía no hay estadísticas' },
  { caso: 'a failed call', respuesta: () => { throw new Error('sin base'); }, titulo: 'Todavía no hay estadísticas' },
])('$caso: a centred panel', async ({ respuesta, titulo }) => {
  const alIrA = vi.fn();
  abrir({ estadisticas_hw: respuesta }, alIrA);
  expect(await screen.findByRole('heading', { name: titulo })).toBeVisible();
  const opciones = screen.queryByRole('button', { name: 'Abrir Opciones' });
  if (titulo.startsWith('Comparte')) {
    fireEvent.click(opciones as HTMLElement);
    expect(alIrA).toHaveBeenCalledTimes(1);
  } else expect(opciones).toBeNull();
});

it('asks the five commands once, leads past "Otros", marks the user\'s own value and does not ask again on a tab change', async () => {
  const llamadas = abrir();
  expect(await screen.findByText(/100 equipos de la comunidad \(últimos 180 días\)/)).toBeVisible();
  const marca = document.querySelector('[data-item="Gráfica (marca)"]') as HTMLElement;
  // NVIDIA leads; the user's AMD is not the leading value, so it is named on the second line.
  expect(marca).toHaveTextContent('NVIDIA');
  expect(marca).toHaveTextContent('Lo tuyo: AMD (10 %)');
  expect(marca).not.toHaveAttribute('data-mio');
  const ram = document.querySelector('[data-item="RAM"]') as HTMLElement;
  expect(ram).toHaveAttribute('data-mio', 'true');
  expect(ram).toHaveTextContent('32 GB · tú');
  fireEvent.click(pestana('hardware'));
  fireEvent.click(pestana('juegos'));
  expect(screen.getByText('Noviembre de 2026')).toBeVisible();
  fireEvent.click(pestana('top'));
  expect(llamadas.map((l) => l.c).sort()).toEqual(['bench_comunidad', 'benchlab_historial', 'estadisticas_hw', 'fps_whea', 'hw_estado']);
  // Community texts are text, never markup.
  expect(document.querySelector('b')).toBeNull();
});

it('says which values tie with the leading one', async () => {
  abrir({ estadisticas_hw: () => ({ ...ESTADISTICAS, datos: { ...ESTADISTICAS.datos, categorias: { RAM: [v('16 GB', 3, 30), v('32 GB', 3, 30), v('8 GB', 3, 30), v('Otros', 3, 10)] } } }) });
  const ram = await screen.findByText('Empatado con 2 más');
  expect(ram.closest('[data-item]')).toHaveTextContent('32 GB · tú');
});

it('filters from the detail\'s funnel, counts the matching rows, and keeps the other tabs unfiltered', async () => {
  abrir();
  await screen.findByText(/100 equipos/);
  fireEvent.click(pestana('hardware'));
  fireEvent.click(document.querySelector('[data-tarjeta="Gráfica (marca)"]') as HTMLElement);
  const dialogo = await screen.findByRole('dialog');
  expect(within(dialogo).getByText('100 respuestas · 4 valores distintos')).toBeVisible();
  // Brands unfold to their models.
  const amd = within(dialogo).getByText('AMD · tú').closest('[data-fila]')?.parentElement as HTMLElement;
  fireEvent.click(within(amd).getByTitle('Ver sus modelos'));
  expect(within(amd).getByText('RX 7800 XT · tú')).toBeVisible();
  // "Otros" has no funnel.
  const otros = within(dialogo).getByText('Otros').closest('[data-fila]') as HTMLElement;
  expect(within(otros).queryByTitle('Filtrar por esto')).toBeNull();
  fireEvent.click(within(amd).getAllByTitle('Filtrar por esto')[0]);
  expect(screen.queryByRole('dialog')).toBeNull();
  for (const p of ['hardware', 'perifericos', 'sistema']) expect(pestana(p)).toHaveTextContent('1 filtro puesto');
  expect(pestana('top')).toHaveTextContent('Lo que más tiene la gente en cada cosa');
  expect(screen.getByText('Muy pocos equipos con estos filtros')).toBeVisible();
  // The top tab still shows the daily table.
  fireEvent.click(pestana('top'));
  expect(document.querySelector('[data-item="Gráfica (marca)"]')).toHaveTextContent('NVIDIA');
});

it('shows counted distributions over the rows matching the selects, the country per download source, and too few with two machines', async () => {
  abrir({ hw_estado: () => ({ ...HW, tienda: false }) });
  await screen.findByText(/100 equipos/);
  fireEvent.click(pestana('hardware'));
  const select = (nombre: string) => screen.getByRole('combobox', { name: nombre }) as HTMLSelectElement;
  // The user's value first, marked.
  expect(select('ZidiVur descargado de').options[1].text).toBe('★ Web (el tuyo) · 5');
  fireEvent.change(select('Gráfica (marca)'), { target: { value: 'NVIDIA' } });
  expect(screen.getByText('Coinciden 3 de 6 equipos (50,0 %).')).toBeVisible();
  const ram = document.querySelector('[data-tarjeta="RAM"]') as HTMLElement;
  expect(within(ram).getByText('66,7% · 2')).toBeVisible();
  fireEvent.change(select('RAM'), { target: { value: '32 GB' } });
  expect(screen.getByText('Coinciden 2 de 6 equipos (33,3 %).')).toBeVisible();
  expect(screen.getByText('Muy pocos equipos con estos filtros')).toBeVisible();
  expect(document.querySelector('[data-tarjeta]')).toBeNull();
  fireEvent.click(screen.getByRole('button', { name: 'Quitar filtros' }));
  fireEvent.click(pestana('sistema'));
  fireEvent.change(select('ZidiVur descargado de'), { target: { value: 'Web' } });
  const pais = document.querySelector('[data-tarjeta="País"]') as HTMLElement;
  expect(within(pais).getByText(new Intl.DisplayNames(['es-ES'], { type: 'region' }).of('AR') as string)).toBeVisible();
});

const hall = (position: number, cpu_score: number, extra: Record<string, unknown> = {}) => ({
  position,
  nickname: `p${position}`,
  cpu_model: 'AMD Ryzen 7 9800X3D',
  gpu_model: 'NVIDIA GeForce RTX 4070',
  cpu_score,
  gpu_score: 1000,
  ...extra,
});

it.each([
  { caso: 'not shared', banco: { ve: false }, texto: 'Comparte BenchQor para verlo' },
  { caso: 'nothing published', banco: { ve: true, lab: [] }, texto: 'Aún no hay pruebas de BenchQor publicadas.' },
])('performance tab, $caso', async ({ banco, texto }) => {
  abrir({ bench_comunidad: () => banco });
  await screen.findByText(/100 equipos/);
  fireEvent.click(pestana('rendimiento'));
  expect(screen.getByText(texto)).toBeVisible();
});

it('places the user\'s benchmark among the models, and asks a user without runs to pass one', async () => {
  const banco = { ve: true, version_lab: 3, lab: [hall(1, 900), hall(2, 1000), hall(3, 1200), hall(4, 4000, { old_version: true })] };
  const run = { fecha: 1, valida: true, version: 3, puntos: { cpu: 1100, gpu: 900 }, cpu_modelo: 'AMD Ryzen 7 9800X3D', gpu_modelo: 'NVIDIA GeForce RTX 4070', datos: [], ajustes: [], avisos: [] };
  abrir({ bench_comunidad: () => banco, benchlab_historial: () => [run], fps_whea: () => true });
  await screen.findByText(/100 equipos/);
  fireEvent.click(pestana('rendimiento'));
  const cpu = document.querySelector('[data-modelos="Procesador"]') as HTMLElement;
  expect(cpu).toHaveTextContent('Lo tuyo: 1100 puntos · +10 % frente a lo normal de tu 9800X3D');
  expect(within(cpu).getByText('9800X3D · tú')).toBeVisible();
  expect(cpu).toHaveTextContent('1000 puntos · 1200 · 3 PC');
  expect(document.querySelector('[data-tarjeta="WHEA jugando"]')).toHaveTextContent('Lo tuyo: Con WHEA');
  cleanup();
  abrir({ bench_comunidad: () => banco });
  await screen.findByText(/100 equipos/);
  fireEvent.click(pestana('rendimiento'));
  expect(document.querySelector('[data-modelos="Procesador"]')).toHaveTextContent('Pasa BenchQor para ver dónde estás tú.');
});

it('shows five rows around the user\'s value, the disk counts beside their size, and memory by its latency', async () => {
  const marcas = Array.from({ length: 20 }, (_, i) => v(`Marca ${i + 1}`, 40 - i, 2));
  const memoria = (position: number, ram_score: number) => hall(position, 1000, { ram_score, ram_type: 'DDR5', ram_mts: 6000, ram_timings: '30-36-36-76' });
  abrir({
    hw_estado: () => ({ ...HW, placa_marca: 'Marca 9', nvme_n: 2, nvme_gb: 3000 }),
    bench_comunidad: () => ({ ve: true, lab: [hall(1, 900), memoria(2, 1000), memoria(3, 1100)] }),
    estadisticas_hw: () => ({
      ...ESTADISTICAS,
      datos: {
        ...ESTADISTICAS.datos,
        categorias: {
          ...ESTADISTICAS.datos.categorias,
          'Placa base (marca)': marcas,
          'Discos NVMe (M.2)': [v('1', 60, 60), v('2', 40, 40)],
          'Espacio NVMe total': [v('0.5-1 TB', 50, 50), v('2-4 TB', 30, 30)],
        },
      },
    }),
  });
  await screen.findByText(/100 equipos/);
  const nvme = document.querySelector('[data-item="Discos NVMe (M.2)"]') as HTMLElement;
  expect(nvme).toHaveTextContent(/Cantidad.*1.*Tamaño.*0.5-1 TB 50%/);
  expect(nvme).toHaveTextContent('Lo tuyo: 2 (40 %)');
  fireEvent.click(nvme);
  const dialogo = await screen.findByRole('dialog');
  expect(within(dialogo).getByText('Tamaño')).toBeVisible();
  expect(within(dialogo).getByText('2-4 TB · tú')).toBeVisible();
  fireEvent.click(within(dialogo).getByRole('button', { name: 'Cerrar' }));
  fireEvent.click(pestana('hardware'));
  const placa = document.querySelector('[data-tarjeta="Placa base (marca)"]') as HTMLElement;
  expect([...placa.querySelectorAll('[data-fila]')].map((f) => f.getAttribute('data-fila'))).toEqual(['Marca 7', 'Marca 8', 'Marca 9', 'Marca 10', 'Marca 11']);
  expect(placa).toHaveTextContent('Lo tuyo: Marca 9 · como el 2 % (32 equipos)');
  expect(placa).toHaveTextContent('Ver todos (20)');
  fireEvent.click(pestana('rendimiento'));
  const ram = document.querySelector('[data-modelos="RAM de serie (XMP/EXPO): velocidad y latencia"]') as HTMLElement;
  expect(ram).toHaveTextContent('DDR5-6000 CL30');
  expect(ram).toHaveTextContent('1050 puntos · 1100 · 10 ns · 2 PC');
});
