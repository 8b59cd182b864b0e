// "Tus FPS" against a fake native side: nothing without plays, the last play and the recent average, five
// rows of six plays with the link to all, a failed read that keeps the list, and the reload on a saved play.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../../../api/pruebas';
import { juegoDecorado } from '../../muestras';
import TusFps from './TusFps';

afterEach(() => {
  cleanup();
  quitarPuente();
});

const JUEGO = juegoDecorado({ nombre: 'Luna', id_tienda: '4242' });

const sesion = (fecha: number, fps_media: number, extra: Record<string, unknown> = {}) => ({
  id: JUEGO.id,
  fecha,
  segundos: 600,
  fps_media,
  fps_mediana: fps_media,
  fps_1_bajo: 61.4,
  tirones: 0,
  cuello: null,
  gpu_uso_pct: null,
  ram_max_pct: 50,
  virtual_max_pct: null,
  vram_max_gb: null,
  cpu_temp_max: null,
  gpu_temp_max: 72,
  ram_temp_max: null,
  generacion_detectada: false,
  whea: null,
  graficos: null,
  ...extra,
});

describe('TusFps', () => {
  it('draws nothing without plays', async () => {
    const llamadas = instalarComandos({ fps_juego: () => [] });
    const { container } = render(<TusFps juego={JUEGO} />);
    await waitFor(() => expect(llamadas).toHaveLength(1));
    expect(container).toBeEmptyDOMElement();
  });

  it('shows the last play, the recent average and five of six plays', async () => {
    const graficos = { motor: 'Unreal Engine', origen: '/g.ini', calidad: 'alto', resolucion: '2560x1440' };
    const sesiones = [sesion(1_700_600_000, 118.6, { graficos, tirones: 3 }), ...[1, 2, 3, 4, 5].map((i) => sesion(1_700_600_000 - i * 86400, 100))];
    instalarComandos({ fps_juego: () => sesiones });
    render(<TusFps juego={JUEGO} />);
    expect((await screen.findAllByText('119'))[0]).toBeVisible();
    expect(screen.getByText(/última partida \(Alto · 2560x1440\)/)).toBeVisible();
    expect(screen.getByText('tirones (bajadas de 20 FPS)')).toBeVisible();
    expect(screen.getByText('Media de tus 6 últimas partidas: 103 FPS')).toBeVisible();
    expect(screen.getByText('Máximos: RAM 50%')).toBeVisible();
    expect(document.querySelectorAll('tr[data-partida]')).toHaveLength(5);
    expect(screen.getByText(/La del procesador sale si tienes abierto HWiNFO/)).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Ver las 6 partidas' }));
    expect(document.querySelectorAll('tr[data-partida]')).toHaveLength(6);
    fireEvent.click(screen.getByRole('button', { name: 'Ver menos' }));
    expect(document.querySelectorAll('tr[data-partida]')).toHaveLength(5);
  });

  it('reloads when a play was saved, and keeps the list when a read fails', async () => {
    let respuesta: () => unknown = () => [sesion(1_700_000_000, 90)];
    const llamadas = instalarComandos({ fps_juego: () => respuesta() });
    render(<TusFps juego={JUEGO} />);
    expect((await screen.findAllByText('90'))[0]).toBeVisible();
    respuesta = () => {
      throw new Error('roto');
    };
    act(() => emitir('fps', { guardado: true }));
    await waitFor(() => expect(llamadas).toHaveLength(2));
    expect(screen.getAllByText('90')[0]).toBeVisible();
    respuesta = () => [sesion(1_700_100_000, 144), sesion(1_700_000_000, 90)];
    act(() => emitir('fps', { midiendo: false }));
    expect(llamadas).toHaveLength(2);
    act(() => emitir('fps', { midiendo: false, guardado: true }));
    expect((await screen.findAllByText('144'))[0]).toBeVisible();
  });
});
