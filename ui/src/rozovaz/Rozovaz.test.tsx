import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { decorar } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import Rozovaz from './Rozovaz';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const AHORA = 1_800_000_000;
const H = 3600;

// Hades runs now; Celeste was played yesterday and its copy is two days old; Balatro has no saves.
const JUEGOS = decorar(
  [
    juego({ nombre: 'Celeste', ultima_vez: AHORA - 10 * H }),
    juego({ nombre: 'Hades', ultima_vez: AHORA - 5 * H }),
    juego({ nombre: 'Balatro', ultima_vez: AHORA - 100 * H }),
    juego({ nombre: 'Portal 2', ultima_vez: AHORA - 200 * H }),
  ],
  {},
  ['steam:hades'],
);

const ESTADO = {
  carpeta: '/casa/Documents/Corvalen ZidiVur/Copias',
  al_cerrar: true,
  config: false,
  copias_por_juego: 5,
  copias_juego: { 'steam:celeste': 3 },
  anti_corrupcion: true,
  periodica_min: 0,
  compresion: 'normal',
  exclusiones: '',
  sin_auto: [],
  bd_corvalen: 1234,
};

const RESUMEN = {
  'steam:celeste': { tamano: 5 * 2 ** 20, copias: 2, ultima: AHORA - 58 * H },
  'steam:hades': { tamano: 2 ** 20, copias: 0, ultima: null },
  'steam:balatro': { tamano: 0, copias: 1, ultima: AHORA - 300 * H },
  'steam:portal-2': { tamano: 2 ** 20, copias: 1, ultima: AHORA - 190 * H },
};

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  const llamadas = instalarComandos({
    rozovaz_estado: () => ESTADO,
    rozovaz_resumen: () => RESUMEN,
    rozovaz_extra: () => null,
    rozovaz_cambiar: () => null,
    rozovaz_respaldar: () => null,
    ...comandos,
  });
  const abiertos: string[] = [];
  render(<Rozovaz vista="rozovaz" juegos={JUEGOS} abrirJuego={(id) => abiertos.push(id)} ahora={() => AHORA} />);
  return { llamadas, abiertos };
}

const fila = (nombre: string) => within(screen.getByRole('article', { name: nombre }));
const pedidas = (llamadas: { c: string; a: Record<string, unknown> }[], c: string) => llamadas.filter((l) => l.c === c).map((l) => l.a);

describe('the RozoVaz view', () => {
  it('lists the games with saves, last played first, with their counts, and warns of a play without a copy', async () => {
    abrir();
    await screen.findByRole('article', { name: 'Celeste' });
    expect(screen.getAllByRole('article').map((a) => a.getAttribute('aria-label'))).toEqual(['Hades', 'Celeste', 'Balatro', 'Portal 2']);
    expect(fila('Celeste').getByText('2 copias')).toBeInTheDocument();
    expect(fila('Portal 2').getByText('1 copia')).toBeInTheDocument();
    expect(fila('Hades').getByText('Sin copia')).toBeInTheDocument();
    expect(screen.getByText('1 sin ninguna copia')).toBeInTheDocument();
    expect(screen.getByText('Hasta 5 por juego · las más viejas se sustituyen solas')).toBeInTheDocument();
    expect(screen.getByText('Base de Corvalen: 1234 juegos')).toBeInTheDocument();
    // Hades runs, Balatro has nothing to save: only Celeste is missing its last play.
    const aviso = within(screen.getByRole('alert'));
    expect(aviso.getByText('1 juego jugado este mes no tiene copia de su última partida')).toBeInTheDocument();
    expect(aviso.getByText('Celeste')).toBeInTheDocument();
    // A running game and a game without saves cannot be copied.
    expect(fila('Hades').getByRole('button', { name: 'Respaldar' })).toBeDisabled();
    expect(fila('Balatro').getByRole('button', { name: 'Respaldar' })).toBeDisabled();
    expect(fila('Celeste').getByRole('button', { name: 'Respaldar' })).toBeEnabled();
  });

  it('copies everything one game at a time, skipping what it cannot copy, and counts the failures', async () => {
    let soltar: () => void = () => {};
    const { llamadas } = abrir({
      rozovaz_respaldar: ({ id }) => {
        if (id === 'steam:celeste') return new Promise<null>((r) => (soltar = () => r(null)));
        throw 'Disco lleno';
      },
    });
    await screen.findByRole('article', { name: 'Celeste' });
    fireEvent.click(screen.getByRole('button', { name: 'Respaldar todo' }));
    // Progress shows on both run buttons, and the row buttons wait.
    expect(await screen.findAllByText('Respaldando 0 de 2…')).toHaveLength(2);
    expect(fila('Celeste').getByRole('button', { name: 'Respaldar' })).toBeDisabled();
    act(() => soltar());
    await waitFor(() => expect(avisoActual()?.texto).toBe('Copias hechas, 1 con errores'));
    expect(avisoActual()?.color).toBe(COLOR.aviso);
    expect(pedidas(llamadas, 'rozovaz_respaldar')).toEqual([{ id: 'steam:celeste' }, { id: 'steam:portal-2' }]);
    expect(screen.getByRole('button', { name: 'Respaldar todo' })).toBeEnabled();
  });

  it('copies only the warned games from the warning, and says so in green', async () => {
    const { llamadas } = abrir();
    const aviso = within(await screen.findByRole('alert'));
    fireEvent.click(aviso.getByRole('button', { name: 'Respaldar ahora' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Copia de 1 juego hecha', color: COLOR.exito }));
    expect(pedidas(llamadas, 'rozovaz_respaldar')).toEqual([{ id: 'steam:celeste' }]);
  });

  it('puts an automatic switch back and shows the failure in red when storing it fails', async () => {
    abrir({
      rozovaz_extra: () => {
        throw 'No se pudo escribir rozovaz.json';
      },
    });
    const interruptor = (await screen.findByRole('article', { name: 'Celeste' })).querySelector('[role=switch]')!;
    expect(interruptor).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(interruptor);
    await waitFor(() => expect(avisoActual()?.texto).toBe('No se pudo escribir rozovaz.json'));
    expect(avisoActual()?.color).toBe(COLOR.error);
    expect(interruptor).toHaveAttribute('aria-checked', 'true');
  });

  it('turns automatic copies off with its toast, and the settings switches send both values', async () => {
    const { llamadas } = abrir();
    const interruptor = (await screen.findByRole('article', { name: 'Celeste' })).querySelector('[role=switch]')!;
    fireEvent.click(interruptor);
    await waitFor(() => expect(avisoActual()?.texto).toBe('Celeste: sin copias automáticas'));
    expect(pedidas(llamadas, 'rozovaz_extra')).toEqual([{ cambio: { id: 'steam:celeste', auto: false } }]);

    fireEvent.click(screen.getByRole('switch', { name: 'Incluir la configuración' }));
    await waitFor(() => expect(pedidas(llamadas, 'rozovaz_cambiar')).toEqual([{ alCerrar: true, config: true }]));
  });

  it('puts a settings switch back and shows the failure in red when storing it fails', async () => {
    abrir({
      rozovaz_cambiar: () => {
        throw 'Disco lleno';
      },
    });
    const interruptor = await screen.findByRole('switch', { name: 'Copia al cerrar el juego' });
    fireEvent.click(interruptor);
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Disco lleno', color: COLOR.error }));
    expect(interruptor).toHaveAttribute('aria-checked', 'true');
  });

  it('sends null for "as in the options" and takes the entry away, and reverts it when that fails', async () => {
    let falla = false;
    // The native side keeps what it stored, so the reload after a change draws it.
    let copiasJuego: Record<string, number> = { ...ESTADO.copias_juego };
    const { llamadas } = abrir({
      rozovaz_estado: () => ({ ...ESTADO, copias_juego: copiasJuego }),
      rozovaz_extra: ({ cambio }) => {
        if (falla) throw 'No se pudo escribir rozovaz.json';
        const { id, copias } = cambio as { id: string; copias: number | null };
        copiasJuego = Object.fromEntries(Object.entries({ ...copiasJuego, [id]: copias }).filter((e): e is [string, number] => e[1] !== null));
        return null;
      },
    });
    await screen.findByRole('article', { name: 'Celeste' });
    const lista = fila('Celeste').getByRole('combobox', { name: 'Copias que se guardan de este juego' });
    expect(lista).toHaveValue('3');
    fireEvent.change(lista, { target: { value: '' } });
    expect(lista).toHaveValue('');
    await waitFor(() => expect(pedidas(llamadas, 'rozovaz_extra')).toEqual([{ cambio: { id: 'steam:celeste', copias: null } }]));
    falla = true;
    fireEvent.change(lista, { target: { value: '0' } });
    await waitFor(() => expect(avisoActual()?.color).toBe(COLOR.error));
    expect(lista).toHaveValue('');
  });

  it('opens the game from anywhere on its row but its controls', async () => {
    const { abiertos } = abrir();
    fireEvent.click(await screen.findByText('Portal 2'));
    fireEvent.click(fila('Celeste').getByRole('button', { name: 'Respaldar' }));
    fireEvent.click(fila('Celeste').getByRole('combobox'));
    expect(abiertos).toEqual(['steam:portal-2']);
    await waitFor(() => expect(avisoActual()?.texto).toBe('Copia de Celeste guardada'));
  });

  it('hides the controls without settings and says so without a summary', async () => {
    abrir({
      rozovaz_estado: () => {
        throw 'x';
      },
      rozovaz_resumen: () => {
        throw 'y';
      },
    });
    expect(await screen.findByText('No se han encontrado partidas todavía.')).toBeInTheDocument();
    expect(screen.queryAllByRole('switch')).toHaveLength(0);
  });

  it('takes a new summary from its event and reloads both on a change', async () => {
    const { llamadas } = abrir();
    await screen.findByRole('article', { name: 'Celeste' });
    act(() => emitir('rozovaz_resumen', { 'steam:celeste': { tamano: 1, copias: 7, ultima: AHORA } }));
    expect(screen.getAllByRole('article')).toHaveLength(1);
    expect(fila('Celeste').getByText('7 copias')).toBeInTheDocument();
    act(() => emitir('rozovaz', { id: 'steam:celeste' }));
    await waitFor(() => expect(pedidas(llamadas, 'rozovaz_resumen')).toHaveLength(2));
    expect(pedidas(llamadas, 'rozovaz_estado')).toHaveLength(2);
  });
});

describe('the export dialog', () => {
  async function abrirDialogo(exportar: Manejador) {
    const r = abrir({ rozovaz_exportar: exportar });
    await screen.findByRole('article', { name: 'Celeste' });
    fireEvent.click(screen.getByRole('button', { name: 'Copiar a…' }));
    return { ...r, dialogo: within(await screen.findByRole('dialog')) };
  }

  it('needs a game for one game’s copies, offering only games with copies', async () => {
    const { dialogo, llamadas } = await abrirDialogo(() => ({ copias: 2, bytes: 3 * 2 ** 20, carpeta: '/media/usb/Corvalen ZidiVur - Copias 2027-01-15' }));
    fireEvent.click(dialogo.getByRole('radio', { name: /Un juego en concreto/ }));
    const copiar = dialogo.getByRole('button', { name: 'Elegir carpeta y copiar' });
    expect(copiar).toBeDisabled();
    const juegos = dialogo.getByRole('combobox');
    expect(within(juegos).getAllByRole('option').map((o) => o.textContent)).toEqual(['Elige un juego…', 'Celeste', 'Balatro', 'Portal 2']);
    fireEvent.change(juegos, { target: { value: 'steam:celeste' } });
    fireEvent.click(copiar);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(pedidas(llamadas, 'rozovaz_exportar')).toEqual([{ modo: 'juego', id: 'steam:celeste' }]);
    expect(avisoActual()).toMatchObject({ texto: '2 copias (3 MB) copiadas a /media/usb/Corvalen ZidiVur - Copias 2027-01-15', color: COLOR.exito });
  });

  it('cannot be closed while the archives are being copied', async () => {
    let soltar: (v: unknown) => void = () => {};
    const { dialogo } = await abrirDialogo(() => new Promise((r) => (soltar = r)));
    fireEvent.click(dialogo.getByRole('button', { name: 'Elegir carpeta y copiar' }));
    expect(await dialogo.findByRole('button', { name: 'Copiando…' })).toBeDisabled();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement!);
    expect(dialogo.getByRole('button', { name: 'Cancelar' })).toBeDisabled();
    expect(dialogo.queryByRole('button', { name: 'Cerrar' })).toBeNull();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    act(() => soltar(null));
    await waitFor(() => expect(dialogo.getByRole('button', { name: 'Cancelar' })).toBeEnabled());
  });

  it('stays open when the folder choice is cancelled, and shows a failure in red', async () => {
    let respuesta: () => unknown = () => null;
    const { dialogo, llamadas } = await abrirDialogo(() => respuesta());
    fireEvent.click(dialogo.getByRole('button', { name: 'Elegir carpeta y copiar' }));
    await waitFor(() => expect(pedidas(llamadas, 'rozovaz_exportar')).toEqual([{ modo: 'todas', id: null }]));
    await waitFor(() => expect(dialogo.getByRole('button', { name: 'Elegir carpeta y copiar' })).toBeEnabled());
    respuesta = () => {
      throw 'No hay copias que llevar';
    };
    fireEvent.click(dialogo.getByRole('button', { name: 'Elegir carpeta y copiar' }));
    expect(await dialogo.findByRole('alert')).toHaveTextContent('No hay copias que llevar');
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });
});

vi.setConfig({ testTimeout: 20_000 });
