import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';

// The view's counting entry points, observed: how often the view asks them to count.
const cuentas = vi.hoisted(() => ({ opciones: 0, buscadores: 0 }));
vi.mock('./distribucion', async (original) => {
  const m = await original<typeof import('./distribucion')>();
  return {
    ...m,
    opcionesFiltro: (...a: Parameters<typeof m.opcionesFiltro>) => {
      cuentas.opciones++;
      return m.opcionesFiltro(...a);
    },
    buscador: (...a: Parameters<typeof m.buscador>) => {
      cuentas.buscadores++;
      return m.buscador(...a);
    },
  };
});
const { default: Estadisticas } = await import('./Estadisticas');

afterEach(() => {
  cleanup();
  quitarPuente();
});

it('counts once per change of the filters, not again when the tab changes', async () => {
  const columnas = ['Gráfica (marca)', 'RAM', 'Tipo de equipo'];
  const filas = Array.from({ length: 30 }, (_, i) => [i % 3 ? 'NVIDIA' : 'AMD', i % 2 ? '32 GB' : '16 GB', 'Sobremesa']);
  instalarComandos({
    estadisticas_hw: () => ({
      estado: 'ok',
      datos: { columnas, filas, categorias: { RAM: [{ valor: '32 GB', equipos: 15, porcentaje: 50 }] }, equipos: 30, dias: 30, actualizado: '2026-12-01' },
    }),
    hw_estado: () => null,
    bench_comunidad: () => ({ ve: false }),
    benchlab_historial: () => [],
    fps_whea: () => null,
  });
  render(<Estadisticas />);
  await screen.findByText(/30 equipos/);
  const pestana = (id: string) => fireEvent.click(document.querySelector(`[data-pestana="${id}"]`) as HTMLElement);
  pestana('hardware');
  fireEvent.change(screen.getByRole('combobox', { name: 'Gráfica (marca)' }), { target: { value: 'NVIDIA' } });
  expect(screen.getByText('Coinciden 20 de 30 equipos (66,7 %).')).toBeVisible();
  pestana('sistema');
  pestana('hardware');
  const antes = { ...cuentas };
  pestana('sistema');
  pestana('top');
  pestana('hardware');
  expect(cuentas.opciones).toBe(antes.opciones);
  expect(cuentas.buscadores).toBe(antes.buscadores);
});
