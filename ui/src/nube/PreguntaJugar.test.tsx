// The question before playing, as the user meets it: launched from the library, answered in its dialog.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { lanzar } from '../biblioteca/lanzar';
import { juego } from '../biblioteca/muestras';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import PreguntaJugar from './PreguntaJugar';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

const REMOTA = {
  archivo: 'Copia.zip',
  carpeta: 'steam_504230',
  fecha: Math.floor(Date.now() / 1000) - 86_400,
  equipo: 'e2',
  equipo_nombre: 'Steam Deck',
  tamano: 1024,
};

function preparar(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
  const llamadas = instalarComandos({ nube_antes_de_jugar: () => REMOTA, nube_restaurar: () => null, lanzar_juego: () => null, ...comandos });
  render(<PreguntaJugar />);
  const trasLanzar = vi.fn();
  const lanzado = lanzar(juego({ nombre: 'Celeste' }), { trasLanzar, irAProton: vi.fn() });
  return { llamadas, trasLanzar, lanzado };
}

const nombres = (llamadas: { c: string }[]) => llamadas.map((l) => l.c);

describe('the question before playing', () => {
  it('shows the newer copy, where and when it was saved', async () => {
    preparar({});
    const dialogo = await screen.findByRole('dialog', { name: 'Hay una partida más nueva en la nube' });
    expect(dialogo).toHaveAttribute('data-dialogo', 'nube-jugar');
    expect(within(dialogo).getByText('Celeste · guardada ayer en Steam Deck')).toBeVisible();
    expect(within(dialogo).getByText(/^Si la descargas, la partida que tienes ahora/)).toBeVisible();
  });

  it.each([
    { boton: 'Descargar y jugar', llamadas: ['nube_antes_de_jugar', 'nube_restaurar', 'lanzar_juego'], empieza: true },
    { boton: 'Jugar sin descargar', llamadas: ['nube_antes_de_jugar', 'lanzar_juego'], empieza: true },
    { boton: 'Cerrar', llamadas: ['nube_antes_de_jugar'], empieza: false },
  ])('«$boton» → $llamadas', async ({ boton, llamadas: esperadas, empieza }) => {
    const { llamadas, trasLanzar, lanzado } = preparar({});
    const dialogo = await screen.findByRole('dialog');
    fireEvent.click(within(dialogo).getByRole('button', { name: boton }));
    await act(() => lanzado);
    expect(nombres(llamadas)).toEqual(esperadas);
    expect(trasLanzar).toHaveBeenCalledTimes(empieza ? 1 : 0);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a download that fails says why and the game does not start', async () => {
    const { llamadas, trasLanzar, lanzado } = preparar({
      nube_restaurar: () => {
        throw 'No se pudo conectar con Dropbox.';
      },
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Descargar y jugar' }));
    await act(() => lanzado);
    expect(nombres(llamadas)).toEqual(['nube_antes_de_jugar', 'nube_restaurar']);
    expect(avisoActual()).toMatchObject({ texto: 'No se pudo descargar: No se pudo conectar con Dropbox.', color: '#ff4d5e' });
    expect(trasLanzar).not.toHaveBeenCalled();
  });

  it('an answer after 5 s finds the game already started, and asks nothing', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { llamadas, trasLanzar, lanzado } = preparar({
      nube_antes_de_jugar: () => new Promise((r) => setTimeout(() => r(REMOTA), 5000)),
    });
    await act(() => vi.advanceTimersByTimeAsync(4000));
    await act(() => lanzado);
    expect(nombres(llamadas)).toEqual(['nube_antes_de_jugar', 'lanzar_juego']);
    expect(trasLanzar).toHaveBeenCalledOnce();
    await act(() => vi.advanceTimersByTimeAsync(1500));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(nombres(llamadas)).toEqual(['nube_antes_de_jugar', 'lanzar_juego']);
  });

  it('without the dialog mounted, games start without asking the cloud', async () => {
    const llamadas = instalarComandos({ nube_antes_de_jugar: () => REMOTA, lanzar_juego: () => null });
    const { unmount } = render(<PreguntaJugar />);
    unmount();
    await lanzar(juego({ nombre: 'Celeste' }), { trasLanzar: vi.fn(), irAProton: vi.fn() });
    expect(nombres(llamadas)).toEqual(['lanzar_juego']);
  });
});
