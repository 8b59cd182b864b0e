import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import EnTuPc from './EnTuPc';

afterEach(() => {
  cleanup();
  quitarPuente();
});

const DETALLE = {
  nivel: 'minimo',
  minimo: { ram_gb: 8, gpu: 5000, cpu: 4560, vram_gb: null, gpu_texto: 'GTX 760', cpu_texto: 'Intel Core i5-4460' },
  recomendado: { ram_gb: 15.95, gpu: null, cpu: null, vram_gb: null, gpu_texto: null, cpu_texto: null },
};

it('without an estimate: the level in its colour and the two requirement columns', async () => {
  instalarComandos({
    requisitos_detalle: () => DETALLE,
    fps_estimados: () => {
      throw new Error('no existe');
    },
  });
  render(<EnTuPc id="steam:1" nombre="Juego" />);
  const nivel = await screen.findByText('Funciona');
  expect(nivel).toHaveStyle({ color: '#ffd23f' });
  expect(screen.getByText(/Tu PC cumple los requisitos mínimos/)).toBeVisible();
  expect(screen.getByText('Mínimos')).toBeVisible();
  expect(screen.getByText('Intel Core i5-4460')).toBeVisible();
  expect(screen.getByText('16 GB RAM')).toBeVisible();
  // An empty row is left out of a column.
  expect(screen.getAllByText(/Procesador/)).toHaveLength(1);
});

it('asks again when requirements arrive, and draws nothing while it knows nothing', async () => {
  let detalle: unknown = null;
  const llamadas = instalarComandos({ requisitos_detalle: () => detalle, fps_estimados: () => null });
  const { container } = render(<EnTuPc id="steam:1" nombre="Juego" />);
  await act(async () => {});
  expect(container).toBeEmptyDOMElement();
  detalle = { ...DETALLE, nivel: 'recomendado' };
  await act(async () => emitir('requisitos', null));
  expect(await screen.findByText('Va sobrado')).toBeVisible();
  expect(llamadas.filter((l) => l.c === 'requisitos_detalle')).toHaveLength(2);
});

it('with an estimate: the frame rate, its source and the presets', async () => {
  instalarComandos({
    requisitos_detalle: () => DETALLE,
    fps_estimados: () => ({
      fps: 72, fps_min: 72, fps_max: 72, fps_1_bajo: 50, resolucion: '1080p', calidad: 'alto', fuente: 'requisitos',
      escalado: '', opciones: { generacion: [] }, por_calidad: [{ calidad: 'alto', fps: 72, gpu: null, cpu: null }],
      limita_seguro: false, sobrado: true, pantalla_hz: 0,
    }),
  });
  render(<EnTuPc id="steam:1" nombre="Juego" />);
  expect(await screen.findByText('≈ 72 FPS')).toBeVisible();
  expect(screen.getByText(/aproximado con los requisitos de Steam/)).toBeVisible();
  expect(screen.getByText('Tu gráfica y tu procesador superan de sobra los recomendados de este juego.')).toBeVisible();
  expect(screen.queryByText('Funciona')).toBeNull();
});

it('with the native answer of a community estimate: the upscaler and frame-generation choices', async () => {
  // As fps_estimados writes it: every key present, absent values as null, "limita" empty when unknown.
  instalarComandos({
    requisitos_detalle: () => DETALLE,
    fps_estimados: () => ({
      fps: 100, fps_1_bajo: 70, fps_min: 90, fps_max: 110, resolucion: '1920x1080', calidad: 'ultra', fuente: 'comunidad',
      equipos: 5, partidas: 0, misma_gpu: true,
      por_calidad: [
        { calidad: 'bajo', fps: 200, gpu: 200, cpu: null }, { calidad: 'medio', fps: 163, gpu: 163, cpu: null },
        { calidad: 'alto', fps: 125, gpu: 125, cpu: null }, { calidad: 'ultra', fps: 100, gpu: 100, cpu: null },
      ],
      fps_gpu: 100, fps_cpu: null, limita: '', limita_seguro: false, gpu_uso_pct: null, sobrado: false, pantalla_hz: 0,
      cpu_puntera: false, ram_usada_gb: null, vram_usada_gb: null, ram_corta: false, vram_corta: false, escalado: null,
      trazado_rayos: false,
      opciones: { escalado: 'DLSS', generacion: [{ nombre: 'DLSS', veces: 2, factor: 1.8 }], tiene_rayos: false, rayos: null },
    }),
  });
  render(<EnTuPc id="steam:1" nombre="Juego" />);
  expect(await screen.findByText('≈ 100 FPS (90-110)')).toBeVisible();
  expect(screen.getByText(/según 5 equipos con tu gráfica/)).toBeVisible();
  expect(screen.getByRole('button', { name: /Generación de fotogramas \(DLSS\)/ })).toBeVisible();
  expect(screen.getByTitle('Reescalado')).toBeVisible();
  expect(screen.getByText(/sin reescalado · sin trazado de rayos · sin generación de fotogramas/)).toBeVisible();
});
