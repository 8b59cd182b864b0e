// The page against a fake native side that answers as this platform does: an idle recorder, an empty clip
// list and "linux" for every editing command.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { AjustesReplay, CalculoReplay, VistaReplay } from '../api/tipos';
import type { PropsVista } from '../shell/vistas';
import VividiRov from './VividiRov';

const AJUSTES: AjustesReplay = {
  activo: false, juegos: null, segundos: 30, por_juego: {}, calidad: 'normal', mbps: 0, qp_constante: true,
  pistas_separadas: true, hud_en_grabacion: true, resolucion: 'nativa', formato: 'auto', codificador: 'grafica',
  contenedor: 'mkv', fps: 60, audio_juego: true, audio_discord: true, audio_micro: true, audio_resto: true,
  micro_limpio: true, en_disco: false, carpeta: null, tecla: { mods: 1, vk: 121, texto: 'Alt + F10' },
  tecla_grabar: { mods: 1, vk: 120, texto: 'Alt + F9' }, tecla_pausa: { mods: 1, vk: 119, texto: 'Alt + F8' },
  grabar_siempre: false, grabar_siempre_juegos: [],
};
const calculo = (c: Partial<CalculoReplay> = {}): CalculoReplay => ({
  ancho: 1920, alto: 1080, fps: 60, formato: 'h264', mbps: 19.90656, qp: 23, max_mbps: 100, mbps_normal: 20,
  pistas: 4, segundos: 30, mb_clip: 77.0496, mb_memoria: 90.18624, ram_libre: 0, ...c,
});
const vista = (v: Partial<VistaReplay> = {}): VistaReplay => ({
  ajustes: AJUSTES, carpeta: '/home/ana/Vídeos/VividiRov', calculo: calculo(), formatos: [], sitios: [],
  hud: ['grabando', 'libre', 'clip'], grabando: null, grabacion: null, error: null, tecla_ocupada: false,
  tecla_grabar_ocupada: false, tecla_pausa_ocupada: false, ultimo_clip: null, probando: false, ...v,
});

let llamadas: Llamada[];
function instalar(mas: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  llamadas = instalarComandos({
    replay_estado: () => vista(),
    replay_calcular: (a) => calculo({ segundos: (a.segundos as number), mb_clip: (a.segundos as number) * 2.56832 }),
    replay_guardar: (a) => vista({ ajustes: a.ajustes as AjustesReplay }),
    replay_clips: () => [],
    replay_hud: () => null,
    replay_grabar: () => null,
    ...mas,
  });
}

const props = { vista: 'replay', juegos: [], irA: () => {}, registrarCambios: () => {}, errorAlVolver: null, abrirJuego: () => {} } as unknown as PropsVista;
const deComando = (c: string) => llamadas.filter((l) => l.c === c);

beforeEach(() => instalar());
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

describe('the settings tab', () => {
  it('shows the estimate of the stored settings, then the live one of every edit, and saves 500 ms after the last', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<VividiRov {...props} />);
    const cuanto = await screen.findByRole('region', { name: 'Cuánto guarda' });
    expect(within(cuanto).getByText('≈ 77 MB')).toBeInTheDocument();
    expect(within(cuanto).getByText('H.264 · 1920×1080 · 60 FPS · QP 23 · ≈ 20 Mbps · 4 pistas de sonido')).toBeInTheDocument();

    const campo = within(cuanto).getByRole('textbox', { name: 'Tiempo de cada clip' });
    fireEvent.change(campo, { target: { value: '3' } });
    fireEvent.change(campo, { target: { value: '100' } });
    await waitFor(() => expect(within(cuanto).getByText('≈ 257 MB')).toBeInTheDocument());
    expect(deComando('replay_calcular').map((l) => l.a.segundos)).toEqual([5, 100]);
    expect(deComando('replay_guardar')).toHaveLength(0);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(500);
    });
    expect(deComando('replay_guardar').map((l) => (l.a.ajustes as AjustesReplay).segundos)).toEqual([100]);
  });

  it('switches the unit and stores minutes as seconds', async () => {
    render(<VividiRov {...props} />);
    const cuanto = await screen.findByRole('region', { name: 'Cuánto guarda' });
    fireEvent.change(within(cuanto).getByRole('combobox', { name: 'Unidad' }), { target: { value: 'minutos' } });
    const campo = within(cuanto).getByRole('textbox', { name: 'Tiempo de cada clip' });
    expect(campo).toHaveValue('0,5');
    fireEvent.change(campo, { target: { value: '1,5' } });
    await waitFor(() => expect(deComando('replay_calcular').at(-1)?.a.segundos).toBe(90));
  });

  it('choosing "Personalizada" without a rate takes the normal bitrate, and a typed rate is kept under the ceiling', async () => {
    instalar({ replay_calcular: () => calculo({ max_mbps: 150 }) });
    render(<VividiRov {...props} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Personalizada' }));
    await waitFor(() => expect((deComando('replay_calcular').at(-1)?.a.ajustes as AjustesReplay).mbps).toBe(20));
    const mbps = await screen.findByRole('textbox', { name: 'Mbps del vídeo' });
    fireEvent.change(mbps, { target: { value: '500' } });
    fireEvent.blur(mbps);
    await waitFor(() => expect((deComando('replay_calcular').at(-1)?.a.ajustes as AjustesReplay).mbps).toBe(150));
    expect(screen.getByRole('button', { name: /QP constante/ })).toBeDisabled();
  });

  it('the key picker listens on the whole window, refuses a bare letter and takes a combination', async () => {
    render(<VividiRov {...props} />);
    const teclas = await screen.findByRole('region', { name: 'Teclas' });
    const boton = within(teclas).getByRole('button', { name: 'Guardar lo último' });
    fireEvent.click(boton);
    expect(boton).toHaveTextContent('Pulsa la combinación…');
    fireEvent.keyDown(window, { code: 'KeyA', key: 'a' });
    expect(await within(teclas).findByRole('alert')).toHaveTextContent('Sola se escribiría en el juego: añade Ctrl, Alt o Mayús.');
    expect(boton).toHaveTextContent('Alt + F10');
    fireEvent.click(boton);
    fireEvent.keyDown(window, { code: 'ShiftLeft', key: 'Shift', shiftKey: true });
    expect(boton).toHaveTextContent('Pulsa la combinación…');
    fireEvent.keyDown(window, { code: 'KeyA', key: 'A', ctrlKey: true, shiftKey: true });
    await waitFor(() => expect(boton).toHaveTextContent('Ctrl + Mayús + A'));
    expect((deComando('replay_calcular').at(-1)?.a.ajustes as AjustesReplay).tecla).toEqual({ mods: 6, vk: 65, texto: 'Ctrl + Mayús + A' });
    // Escape gives up and keeps the key.
    fireEvent.click(boton);
    fireEvent.keyDown(window, { code: 'Escape', key: 'Escape' });
    expect(boton).toHaveTextContent('Ctrl + Mayús + A');
  });

  it('shows the idle recorder and sends the badge list at once', async () => {
    render(<VividiRov {...props} />);
    expect(await screen.findByText('Desactivado: actívalo en «Cuánto guarda», junto al tiempo de cada clip.')).toBeInTheDocument();
    expect(screen.getByRole('region', { name: 'Grabar a mano' })).toHaveTextContent('Grabar a mano');
    fireEvent.click(screen.getByRole('switch', { name: 'También en el escritorio' }));
    await waitFor(() => expect(deComando('replay_hud').map((l) => l.a.datos)).toEqual([['grabando', 'libre', 'clip', 'escritorio']]));
    fireEvent.click(screen.getByRole('button', { name: 'Grabar' }));
    await waitFor(() => expect(deComando('replay_grabar')).toHaveLength(1));
  });
});

describe('the clips tab', () => {
  it('shows the empty state with both keys', async () => {
    render(<VividiRov {...props} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tus clips' }));
    expect(await screen.findByText('Aún no tienes clips')).toBeInTheDocument();
    expect(screen.getByText(/pulsa Alt \+ F10 para guardar lo último/)).toBeInTheDocument();
    expect(screen.getByText('O pulsa Alt + F9 para grabar desde ese momento hasta que vuelvas a pulsarla.')).toBeInTheDocument();
    expect(screen.getByText('Elige un clip de la lista para verlo')).toBeInTheDocument();
  });

  it('a clip the native side cannot open shows the platform\'s answer as a sentence, and a row failure under its row', async () => {
    const clip = { ruta: '/v/Hades/a.mkv', nombre: 'a', juego: 'Hades', fecha: 1, bytes: 2_000_000, editado: false, grabacion: false };
    instalar({
      replay_clips: () => [clip],
      replay_abrir_clip: () => Promise.reject(new Error('linux')),
      replay_borrar_clip: () => Promise.reject(new Error('linux')),
    });
    render(<VividiRov {...props} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tus clips' }));
    fireEvent.click(await screen.findByTitle('a'));
    const reproductor = screen.getByRole('region', { name: 'Reproductor' });
    expect(await within(reproductor).findByRole('alert')).toHaveTextContent('En Linux VividiRov no abre ni cambia clips: esto solo funciona en Windows.');
    fireEvent.click(screen.getByRole('button', { name: 'Mandar a la papelera' }));
    fireEvent.click(screen.getByRole('button', { name: '¿A la papelera?' }));
    const lista = screen.getByRole('region', { name: 'Tus clips' });
    expect(await within(lista).findByRole('alert')).toHaveTextContent('En Linux VividiRov no abre ni cambia clips');
  });

  it('an opened clip shows the player whose export answers with its message, and a trim snapped to key frames', async () => {
    const clip = { ruta: '/v/Hades/a.mkv', nombre: 'a', juego: 'Hades', fecha: 1, bytes: 1, editado: false, grabacion: false };
    instalar({
      replay_clips: () => [clip],
      replay_abrir_clip: () => ({ ruta: clip.ruta, duracion: 10, claves: [0, 2, 4, 6], ancho: 1920, alto: 1080, codec: 'h264',
        pistas: [{ nombre: 'Juego' }, { nombre: 'Micro' }, { nombre: 'Discord' }] }),
      replay_exportar: () => Promise.reject(new Error('linux')),
    });
    render(<VividiRov {...props} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tus clips' }));
    fireEvent.click(await screen.findByTitle('a'));
    const reproductor = screen.getByRole('region', { name: 'Reproductor' });
    expect(await within(reproductor).findByText('Recorte: 0:00.0 – 0:10.0 (0:10.0)')).toBeInTheDocument();
    // Only one track left on: it cannot be merged, and the export says so.
    fireEvent.click(within(reproductor).getByRole('switch', { name: 'Micro' }));
    fireEvent.click(within(reproductor).getByRole('switch', { name: 'Discord' }));
    fireEvent.click(within(reproductor).getByRole('switch', { name: 'Juntar en una pista' }));
    expect(within(reproductor).getByRole('switch', { name: 'Juntar en una pista' })).toHaveAttribute('aria-checked', 'false');
    fireEvent.click(within(reproductor).getByRole('button', { name: 'Exportar' }));
    expect(await within(reproductor).findByRole('alert')).toHaveTextContent('En Linux VividiRov no abre ni cambia clips');
    const pedido = deComando('replay_exportar')[0].a.exportar as { juntar: boolean; pistas: { activa: boolean }[]; desde: number };
    expect(pedido.juntar).toBe(false);
    expect(pedido.desde).toBe(0);
    expect(pedido.pistas.map((p) => p.activa)).toEqual([true, false, false]);
  });

  it('renaming to the same name does not call the native side', async () => {
    instalar({ replay_clips: () => [{ ruta: '/v/a.mkv', nombre: 'a', juego: 'Hades', fecha: 1, bytes: 1, editado: false, grabacion: false }] });
    render(<VividiRov {...props} />);
    fireEvent.click(await screen.findByRole('tab', { name: 'Tus clips' }));
    fireEvent.click((await screen.findAllByRole('button', { name: 'Cambiar el nombre' }))[0]);
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Cambiar el nombre' }), { key: 'Enter' });
    expect(deComando('replay_renombrar')).toHaveLength(0);
  });
});
