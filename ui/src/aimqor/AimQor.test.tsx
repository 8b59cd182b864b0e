// The view against a fake native side: its settings kept locally and natively, the history and its
// progress, the hall of fame from backend rows (of any shape), and the crosshair handed to and from the editor.
import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { EstadoMirilla } from '../api/tipos';
import { MIRILLA_POR_DEFECTO } from '../hud/mirilla_juegos';
import AimQor from './AimQor';
import { CLAVE_LOCAL } from './ajustes';

const estadoMirilla: EstadoMirilla = { activa: true, mirilla: { ...MIRILLA_POR_DEFECTO }, juegos: null, guardadas: [], anteriores: [] };
const corrida = (fecha: number, puntos: number, extra: Record<string, unknown> = {}) => ({
  modo: 'rejilla',
  fecha,
  completa: true,
  duracion: 60,
  partes: [{ modo: 'rejilla', completa: true, puntos, aciertos: 1, disparos: 1, precision: 100, ms_diana: 500 }],
  ...extra,
});

let llamadas: Llamada[];
function instalar(mas: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  llamadas = instalarComandos({
    aimqor_ajustes: () => null,
    aimqor_ajustes_guardar: () => null,
    aimqor_resultados: () => [],
    aimqor_hall: () => ({ activo: true, compartir: true, apodo: 'Yo', elegido: true }),
    aimqor_sensibilidades: () => [],
    aimqor_ranking: () => null,
    mirilla_estado: () => estadoMirilla,
    ...mas,
  });
}

function abrir(props: Record<string, unknown> = {}) {
  const p = { irA: vi.fn(), entregarMirilla: vi.fn(), mirillaTomada: vi.fn(), ...props };
  render(<AimQor vista="aim" registrarCambios={vi.fn()} errorAlVolver={null} juegos={[]} abrirJuego={vi.fn()} {...p} />);
  return p;
}
const enviados = () => llamadas.filter((l) => l.c === 'aimqor_ajustes_guardar').map((l) => l.a.ajustes as Record<string, unknown>);

beforeEach(() => {
  localStorage.clear();
  HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as unknown as HTMLCanvasElement['getContext'];
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.restoreAllMocks();
});

describe('the settings', () => {
  it('sends the local copy when the native side has none, and takes the native one when it has', async () => {
    localStorage.setItem(CLAVE_LOCAL, JSON.stringify({ dpi: 1600, bolas: 12 }));
    instalar();
    abrir();
    await waitFor(() => expect(enviados()).toHaveLength(1));
    expect(enviados()[0]).toMatchObject({ dpi: 1600, bolas: 16, modo: 'rejilla' });
    cleanup();

    instalar({ aimqor_ajustes: () => ({ modo: 'orden', bolas: 25 }) });
    abrir();
    expect(await screen.findByText('Bolas en Orden')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '5×5' })).toHaveAttribute('aria-pressed', 'true');
    expect(JSON.parse(localStorage.getItem(CLAVE_LOCAL)!)).toMatchObject({ modo: 'orden', bolas: 25 });
    expect(enviados()).toHaveLength(0);
    // A change goes to both copies at once.
    fireEvent.click(screen.getByRole('button', { name: '3×3' }));
    expect(enviados().at(-1)).toMatchObject({ bolas: 9 });
    expect(JSON.parse(localStorage.getItem(CLAVE_LOCAL)!)).toMatchObject({ bolas: 9 });
  });

  it('says why there is no room without WebGL 2', async () => {
    instalar();
    abrir();
    expect(await screen.findByText('Tu gráfica o Windows no dejan abrir la sala 3D (WebGL2).')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Empezar' })).toBeNull();
  });
});

describe('the history', () => {
  it('shows the progress of the stored runs and deletes one', async () => {
    instalar({
      aimqor_resultados: () => [corrida(1_000, 5200), 'basura', { modo: 'rejilla' }, corrida(2_000, 6100)],
      aimqor_borrar: (a) => [corrida(1_000, 5200)].filter((c) => c.fecha !== a.fecha),
    });
    abrir();
    const panel = within(await screen.findByRole('region', { name: 'Tu evolución' }));
    await waitFor(() => expect(panel.getByText('Partidas jugadas').nextSibling).toHaveTextContent('2'));
    expect(panel.getByText('Mejor').nextSibling).toHaveTextContent('6100');
    fireEvent.click(panel.getAllByRole('button', { name: 'Borrar esta partida' })[0]);
    await waitFor(() => expect(llamadas.some((l) => l.c === 'aimqor_borrar' && l.a.fecha === 2_000)).toBe(true));
    await waitFor(() => expect(panel.getByText('Partidas jugadas').nextSibling).toHaveTextContent('1'));
    expect(panel.getByText('Mejor').nextSibling).toHaveTextContent('5200');
  });
});

describe('the hall of fame', () => {
  const ranking = {
    generado: 'x',
    categorias: {
      'rejilla:60': {
        valores: [9900, 8400, 7900, 6100, 5200],
        top: [
          { pos: 1, clave: '11', fecha: '2026-12-01', apodo: '<b>Rayo</b>', creador: true, valor: 9900, precision: 97.5, ms_diana: 410, config: null },
          { pos: 'dos', clave: '12', valor: 8400 },
          null,
          {
            pos: 2,
            clave: '12',
            fecha: '2026-12-02',
            apodo: null,
            creador: false,
            valor: 8400,
            precision: 90,
            ms_diana: 450,
            config: { game: 'apex', sens: 2, cm360: 32.47, dpi: 400, vertical: 1, fov: 106.26, hz: 144, crosshair: { ...MIRILLA_POR_DEFECTO, color: '#ff00ff' } },
          },
          { pos: 3, clave: '7900', fecha: '2026-12-03', apodo: 'Yo', creador: false, valor: 7900, precision: 80, ms_diana: 500, config: { game: '', cm360: 30 } },
        ],
      },
    },
  };

  it('lists the backend rows as text, skips the mistyped ones and finds the user', async () => {
    instalar({ aimqor_ranking: () => ranking, aimqor_resultados: () => [corrida(7900, 7900, { enviada: true })] });
    const p = abrir();
    fireEvent.click(screen.getByRole('tab', { name: 'Hall of Fame' }));
    const lista = await screen.findByRole('list');
    // Once the ranking has come.
    const filas = await within(lista).findAllByRole('listitem');
    expect(filas).toHaveLength(3);
    expect(within(filas[0]).getByText('<b>Rayo</b>')).toBeInTheDocument();
    expect(lista.querySelector('b')).toBeNull();
    expect(within(filas[1]).getByText('Anónimo')).toBeInTheDocument();
    expect(within(filas[1]).getByText('Apex Legends 2 · 400 DPI · FOV 90° · 144 Hz')).toBeInTheDocument();
    expect(within(filas[2]).getByText('Tú')).toBeInTheDocument();
    expect(within(filas[2]).queryByRole('button', { name: 'Copiar su configuración' })).toBeNull();
    expect(screen.getByText('Tu puesto: 3 de 5')).toBeInTheDocument();

    // Copying keeps my DPI and hands the crosshair to the editor without leaving.
    fireEvent.click(within(filas[1]).getByRole('button', { name: 'Copiar su configuración' }));
    expect(enviados().at(-1)).toMatchObject({ juego: 'apex', sens: 1.6, dpi: 800, fovs: { apex: 90 } });
    expect(p.entregarMirilla).toHaveBeenCalledWith(expect.objectContaining({ color: '#ff00ff' }), 'hud', false);
    expect(screen.getByText(/^Copiada:/)).toBeInTheDocument();

    fireEvent.click(screen.getByRole('button', { name: 'Flick' }));
    expect(await screen.findByText('Aún no hay nadie en este modo.')).toBeInTheDocument();
    expect(screen.getByText('Aún no has enviado ninguna partida de este modo.')).toBeInTheDocument();
  });

  it('says it could not load when the first answer fails', async () => {
    instalar({ aimqor_ranking: () => Promise.reject(new Error('sin red')) });
    abrir();
    fireEvent.click(screen.getByRole('tab', { name: 'Hall of Fame' }));
    expect(await screen.findByText('No se ha podido cargar el Hall of Fame (¿sin internet?).')).toBeInTheDocument();
  });
});

describe('the crosshair from the editor', () => {
  it('opens the check on the handed crosshair and hands it back', async () => {
    instalar();
    const verde = { ...MIRILLA_POR_DEFECTO, color: '#123456' };
    const p = abrir({ mirillaEntregada: verde });
    expect(screen.getByRole('tab', { name: 'Probar la mirilla' })).toHaveAttribute('aria-selected', 'true');
    await waitFor(() => expect(p.mirillaTomada).toHaveBeenCalled());
    const fuente = await screen.findByRole('combobox', { name: 'Mirilla' });
    expect(fuente).toHaveDisplayValue('La que estás editando');
    // The other sources, never the chosen one, to compare with.
    const comparar = screen.getByRole('combobox', { name: 'Comparar con' });
    expect(within(comparar).queryByText('La que estás editando')).toBeNull();
    expect(within(comparar).getByText('La que tienes puesta')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Volver al editor' }));
    expect(p.entregarMirilla).toHaveBeenCalledWith(expect.objectContaining({ color: '#123456' }), 'hud');
  });

  it('imports a VALORANT code for training only and takes it to the editor', async () => {
    instalar();
    const p = abrir();
    const bloque = within(await screen.findByRole('region', { name: 'Mirilla' }));
    fireEvent.change(bloque.getByRole('textbox', { name: 'Código de mirilla' }), { target: { value: '0;P;c;5' } });
    fireEvent.click(bloque.getByRole('button', { name: 'Cargar' }));
    expect(await bloque.findByText('Usando la mirilla de VALORANT, importada aquí (solo en AimQor).')).toBeInTheDocument();
    expect(enviados().at(-1)?.mirillaImportada).toMatchObject({ juego: 'VALORANT', mirilla: { color: '#00ffff', dx: 0, dy: 0 } });
    fireEvent.click(bloque.getByRole('button', { name: 'Llevar al editor' }));
    expect(p.entregarMirilla).toHaveBeenCalledWith(expect.objectContaining({ color: '#00ffff' }), 'hud');
    fireEvent.click(bloque.getByRole('button', { name: 'Volver a la de «HUD y mirilla»' }));
    expect(enviados().at(-1)).not.toHaveProperty('mirillaImportada');
  });
});
