import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import BenchQor from './BenchQor';

const AHORA = Math.floor(Date.now() / 1000);
const run = (fecha: number, etiqueta: string, total: number, extra: Record<string, unknown> = {}) => ({
  fecha,
  etiqueta,
  valida: true,
  repeticiones: 3,
  version: 2,
  puntos: { total, cpu: total - 100, ram: 900, gpu: 1100 },
  datos: [{ id: 'ram.latencia', valor: total === 1200 ? 97 : 100, unidad: 'ns', ruido: 2, menos_mejor: true }],
  ajustes: [],
  avisos: [],
  ...extra,
});
const HISTORIAL = [run(AHORA - 10, 'CL28', 1200), run(AHORA - 86_400 * 3, 'PBO −20', 1100, { mejor: true }), run(AHORA - 86_400 * 9, 'Stock', 1000)];

beforeEach(() => {
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1600 });
});
afterEach(() => {
  cleanup();
  quitarPuente();
});

function abrir(tabla: Parameters<typeof instalarComandos>[0] = {}) {
  const llamadas = instalarComandos({
    benchlab_historial: () => HISTORIAL,
    bench_comunidad: () => ({ ve: true, hay: true, filas: [], lab: [] }),
    bench_apodo: () => '',
    ...tabla,
  });
  render(<BenchQor errorAlVolver={null} />);
  return llamadas;
}

it('shows the newest run compared with the next older one, and the explicit comparison instead', async () => {
  abrir();
  expect(await screen.findByRole('heading', { level: 2, name: 'CL28' })).toBeVisible();
  expect(screen.getByText('comparada con «PBO −20»')).toBeVisible();
  // The latency is 3 % lower with 2 % noise: better.
  fireEvent.click(screen.getByRole('button', { name: /RAM · 1 datos/ }));
  expect(screen.getByText(/Mejora −3,0 %/)).toBeVisible();
  const lista = screen.getByRole('region', { name: 'Tus pruebas de BenchQor' });
  fireEvent.click(within(lista).getByRole('button', { name: 'Comparar' }));
  expect(screen.getByText('comparada con «Stock»')).toBeVisible();
  expect(within(lista).getByRole('button', { name: 'Comparando' })).toBeVisible();
  // The evolution of the total, oldest first.
  expect(screen.getByRole('img', { name: 'Evolución del total' })).toBeVisible();
});

it('estimates the run, warns before it and cancels with Escape only while it runs', async () => {
  let terminar: (v: unknown) => void = () => {};
  const llamadas = abrir({
    bench_entorno: () => ({ carga_pct: 23.5, procesos: [['steam', 20]], hilos: 16, hilos_quitados: 0 }),
    benchlab_pasar: () => new Promise((r) => (terminar = r)),
    bench_cancelar: () => null,
  });
  await screen.findByRole('heading', { level: 2, name: 'CL28' });
  const boton = screen.getByRole('button', { name: 'Pasar BenchQor ~3 min' });
  fireEvent.click(screen.getByRole('radio', { name: 'Rápida' }));
  expect(screen.getByRole('button', { name: 'Pasar BenchQor ~2 min' })).toBe(boton);
  fireEvent.keyDown(window, { key: 'Escape' });
  fireEvent.click(boton);
  expect(await screen.findByText(/Otros programas usaban el 23,5 % del procesador \(steam\)/)).toBeVisible();
  fireEvent.click(screen.getByRole('button', { name: 'Empezar igualmente' }));
  await act(async () => emitir('bench_progreso', { fase: 'lab_ram', avance: 0.4 }));
  expect(screen.getByText('RAM: ancho de banda y latencias')).toBeVisible();
  expect(screen.getByText('40 %')).toBeVisible();
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(llamadas.filter((l) => l.c === 'bench_cancelar')).toHaveLength(1);
  expect(llamadas.find((l) => l.c === 'benchlab_pasar')?.a).toEqual({ opciones: { cpu: true, ram: true, gpu: true, repeticiones: 1, etiqueta: '' } });
  await act(async () => terminar(run(AHORA, 'Nueva', 1300)));
  expect(await screen.findByRole('heading', { level: 2, name: 'Nueva' })).toBeVisible();
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(llamadas.filter((l) => l.c === 'bench_cancelar')).toHaveLength(1);
});

it('shows a failed run in red and keeps the history', async () => {
  abrir({ bench_entorno: () => ({}), benchlab_pasar: () => Promise.reject(new Error('No hay Vulkan: la gráfica no se puede medir')) });
  await screen.findByRole('heading', { level: 2, name: 'CL28' });
  fireEvent.click(screen.getByRole('button', { name: /Pasar BenchQor/ }));
  const error = await screen.findByRole('alert');
  expect(error).toHaveTextContent('No hay Vulkan: la gráfica no se puede medir');
  expect(error).toHaveStyle({ color: '#ff3b3b' });
  expect(screen.getByRole('heading', { level: 2, name: 'CL28' })).toBeVisible();
});

it('draws the community rows as text and leaves out a row of the wrong shape', async () => {
  const ataque = '<img src=x onerror=alert(1)>';
  abrir({
    bench_comunidad: () => ({
      ve: true,
      hay: true,
      filas: [],
      lab: [
        { position: 1, nickname: ataque, os: 'linux', total: 1500, cpu_score: 1400, ram_score: 1000, gpu_score: 1600, cpu_model: 'AMD Ryzen 7 9800X3D' },
        { position: 2, nickname: { toString: 'x' }, total: 1400 },
        { position: 3, nickname: 'Ana', total: '1300' },
        { position: 4, nickname: 'Luis', total: 1250, cpu_model: 'Intel Core i5-13600K' },
      ],
    }),
  });
  const region = await screen.findByRole('region', { name: 'Comunidad' });
  await within(region).findByText('Luis');
  const filas = [...region.querySelectorAll('[data-prueba="fila-hall"]')];
  expect(filas).toHaveLength(2);
  expect(filas[0]).toHaveTextContent(ataque);
  expect(document.querySelector('img[src="x"]')).toBeNull();
  expect(region.querySelector('[data-prueba="puesto"]')).toHaveTextContent('Con tu prueba estarías en el puesto 3 de 3.');
});

it('asks before deleting the best run and takes the answer as the history', async () => {
  let guardado = HISTORIAL;
  const llamadas = abrir({ benchlab_borrar: ({ fecha }) => (guardado = guardado.filter((l) => l.fecha !== fecha)) });
  await screen.findByRole('heading', { level: 2, name: 'CL28' });
  const lista = within(screen.getByRole('region', { name: 'Tus pruebas de BenchQor' }));
  const papeleras = lista.getAllByRole('button', { name: 'Quitar del historial' });
  // "No" closes the question and leaves the chosen run as it was.
  fireEvent.click(papeleras[1]);
  fireEvent.click(screen.getByRole('button', { name: 'No' }));
  expect(screen.getByRole('heading', { level: 2, name: 'CL28' })).toBeVisible();
  fireEvent.click(papeleras[1]);
  expect(screen.getByText('¿Borrar tu mejor prueba?')).toBeVisible();
  expect(llamadas.some((l) => l.c === 'benchlab_borrar')).toBe(false);
  fireEvent.click(screen.getByRole('button', { name: 'Borrar' }));
  await screen.findByText('comparada con «Stock»');
  expect(screen.getByText('comparada con «Stock»')).toBeVisible();
  // The first one goes at once.
  fireEvent.click(lista.getAllByRole('button', { name: 'Quitar del historial' })[0]);
  expect(await screen.findByRole('heading', { level: 2, name: 'Stock' })).toBeVisible();
});

it('draws the detail charts of a run and the graphics memory past its peak, whose dots choose a run', async () => {
  const vram = (fecha: number, etiqueta: string, mhz: number, lectura: number, extra: Record<string, unknown> = {}) =>
    run(fecha, etiqueta, 1200, {
      gpu_modelo: 'AMD Radeon RX 9070 XT',
      version_gpu: 2,
      datos: [{ id: 'gpu.vram.lectura', valor: lectura, unidad: 'GB/s', ruido: 0.5 }],
      ajustes: [['VRAM MHz', String(mhz)]],
      ...extra,
    });
  abrir({
    benchlab_historial: () => [
      vram(AHORA - 10, 'VRAM +200', 2700, 570, {
        nucleos: [{ n: 0, puntos: 100, mhz: 5400, clase: 1 }, { n: 1, puntos: 80, mhz: 4200, clase: 0 }, { n: 'x', puntos: 1 }],
        entre_nucleos: [[0, 20], [20, 0]],
        ancho_hilos: [[1, 40], [2, 75.5]],
        curva_gpu: [[16, 20], [262_144, 400]],
      }),
      // A square matrix of the wrong shape is no map at all.
      vram(AHORA - 100, 'VRAM +100', 2600, 600, { entre_nucleos: [[0, 20], [20]] }),
      vram(AHORA - 200, 'De fábrica', 2500, 590),
    ],
  });
  await screen.findByRole('heading', { level: 2, name: 'VRAM +200' });
  const nucleos = screen.getByText('Cada núcleo').closest('section')!;
  expect(within(nucleos).getByText('#0 · 5400')).toBeVisible();
  expect(within(nucleos).queryByText(/^#x/)).toBeNull();
  expect(screen.getByTitle('0↔1: 20,0 ns')).toHaveTextContent('20');
  expect(screen.getByText('75,5 GB/s')).toBeVisible();
  expect(screen.getByRole('img', { name: 'Latencia de la memoria de la gráfica' })).toBeVisible();
  // Compared with the run before it: 200 MHz more and 5 % less read.
  expect(screen.getByText(/Has subido la memoria de la gráfica \(2700 MHz, antes 2600\) y lee un 5,0 % menos/)).toHaveStyle({ color: '#ff3b3b' });
  const ajuste = screen.getByRole('img', { name: 'Memoria de la gráfica: MHz frente a lectura' });
  expect(screen.getByText('Tu mejor punto: 2600 MHz (600,0 GB/s). Con 2700 MHz lee un 5,0 % menos: ya corrige errores. Esta prueba: 2700 MHz.')).toBeVisible();
  const puntos = ajuste.querySelectorAll('circle');
  expect(puntos).toHaveLength(3);
  fireEvent.click(puntos[1]);
  expect(await screen.findByRole('heading', { level: 2, name: 'VRAM +100' })).toBeVisible();
  expect(screen.queryByRole('table', { name: 'Latencia entre núcleos (ns)' })).toBeNull();
  expect(screen.queryByText(/Has subido la memoria de la gráfica/)).toBeNull();
});
