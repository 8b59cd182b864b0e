import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { juegoDecorado } from '../biblioteca/muestras';
import { CLAVE_DIA, CLAVE_MEMORIA, olvidarCaja } from './almacen';
import { instalarAudio, notasPremio, tics, type AudioGrabado } from './audioDePrueba';
import Caja, { type PropsCaja } from './Caja';
import { FRASES } from './frases';
import { azarSembrado, diaLocal, FICHAS, type RegistroDia } from './reglas';

const DIA = 86_400;
const ahora = () => Math.floor(Date.now() / 1000);

// Ids "tienda:n", as the native side makes them.
function juego(id: string, nombre: string, extra: Partial<JuegoDecorado> = {}): JuegoDecorado {
  const [tienda, id_tienda] = id.split(':');
  return juegoDecorado({ nombre, tienda, id_tienda, ...extra });
}

const CELESTE = juego('steam:1', 'Celeste', { segundos: 3_600 });
const HADES = juego('steam:2', 'Hades', { segundos: 900_000 });
const DOOM = juego('steam:3', 'Doom', { segundos: 100 });
const WITCHER = juego('gog:4', 'Witcher', { segundos: 0 });
const JUEGOS = [CELESTE, HADES, DOOM, WITCHER];
const LOGROS = { 'steam:1': 0.2, 'steam:2': 0.9 };

let audio: AudioGrabado;
let guardados: RegistroDia[];

beforeEach(() => {
  localStorage.clear();
  olvidarCaja();
  audio = instalarAudio();
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

function puente(extra: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  guardados = [];
  return instalarComandos({
    caja_dia: () => ({}),
    caja_dia_guardar: (a) => void guardados.push(a.dia as RegistroDia),
    suerte_logros: () => LOGROS,
    ...extra,
  });
}

function abrir(props: Partial<PropsCaja> = {}) {
  const p: PropsCaja = {
    juegos: JUEGOS,
    dudosos: new Set(),
    sinLimite: false,
    sonidos: true,
    alLanzar: vi.fn(),
    alCerrar: vi.fn(),
    azar: azarSembrado(45),
    ...props,
  };
  render(<Caja {...p} />);
  return p;
}

const dialogo = () => within(screen.getByRole('dialog', { name: 'Caja de la suerte' }));
const boton = (nombre: string | RegExp) => dialogo().getByRole('button', { name: nombre });
const cinta = () => document.querySelector<HTMLElement>('[data-dialogo="caja"] [data-prueba="cinta-suerte"]');
const grupo = (i: number) => document.querySelector(`[data-grupo="${i}"]`)!;
const guardarLocal = (d: unknown) => localStorage.setItem(CLAVE_DIA, JSON.stringify(d));
const leerLocal = () => JSON.parse(localStorage.getItem(CLAVE_DIA) ?? 'null') as unknown;
const hoy = (usadas: number, retos: RegistroDia['retos'] = []) => ({ dia: diaLocal(), usadas, retos });

describe('a roll as the user sees it', () => {
  it('"Logros (Steam)", roll, "Saltar": the result, counted once with its challenge, and the prize sound', async () => {
    let responder: (v: unknown) => void = () => undefined;
    puente({ suerte_logros: () => new Promise((r) => (responder = r)) });
    const p = abrir();
    expect(dialogo().getByText('Te quedan 5 de 5 tiradas hoy')).toBeVisible();

    fireEvent.click(boton('Logros (Steam)'));
    expect(dialogo().getByText('Leyendo tus logros…')).toBeVisible();
    expect(boton('¿Voy a tener suerte?')).toBeDisabled();
    await act(async () => responder(LOGROS));

    expect(dialogo().getByText('2 juegos sin datos de logros no entran en esta tirada.')).toBeVisible();
    expect(grupo(1)).toHaveTextContent('Empezados');
    expect(grupo(1)).toHaveTextContent(/1 juego(?!s)/);
    expect(grupo(3)).toHaveTextContent('Casi completos');
    expect(grupo(3)).toHaveTextContent(/1 juego(?!s)/);

    fireEvent.click(boton('¿Voy a tener suerte?'));
    expect(cinta()!.querySelectorAll('[data-ficha]')).toHaveLength(FICHAS);
    // Nothing closes the box while the strip spins: no close button, no Escape, no backdrop.
    expect(dialogo().queryByRole('button', { name: 'Cerrar' })).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(document.querySelector('.fondo-dialogo')!);
    expect(p.alCerrar).not.toHaveBeenCalled();

    fireEvent.click(boton('Saltar'));
    const nombre = dialogo().getByRole('heading', { level: 3 }).textContent;
    const elegido = [CELESTE, HADES].find((j) => j.nombre === nombre)!;
    expect(elegido).toBeDefined();
    expect(cinta()).toBeNull();
    expect(boton('Jugar')).toBeVisible();
    expect(boton('Otra tirada (4)')).toBeEnabled();
    expect(dialogo().getByText('Te quedan 4 de 5 tiradas hoy')).toBeVisible();
    expect(dialogo().getByText('Reto: juégalo 30 min hoy y ganas una tirada más.')).toBeVisible();
    const frase = dialogo().getByText(/^“.*”$/).textContent!.slice(1, -1);
    expect(FRASES).toContain(frase);

    const contado = hoy(1, [{ id: elegido.id, base: elegido.segundos }]);
    expect(guardados).toEqual([contado]);
    expect(leerLocal()).toEqual(contado);
    expect(notasPremio(audio)).toHaveLength(elegido === HADES ? 5 : 3);

    fireEvent.click(boton('Jugar'));
    expect(p.alLanzar).toHaveBeenCalledWith(elegido);
    expect(p.alCerrar).toHaveBeenCalledOnce();
  });

  it('shows the result 7,150 ms after the spin starts, by itself', async () => {
    vi.useFakeTimers();
    puente();
    abrir();
    await act(async () => {});
    fireEvent.click(boton('¿Voy a tener suerte?'));
    // The spin starts on the next frame.
    act(() => void vi.advanceTimersByTime(16));
    const tira = cinta()!;
    expect(tira.style.transition).toBe('transform 7000ms cubic-bezier(0.08, 0.72, 0.08, 1)');
    const destino = Number(/translateX\((-?[\d.]+)px\)/.exec(tira.style.transform)![1]);
    // The window of the test DOM is 0 px wide: the strip stops 7,875 ± 55 px to the left.
    expect(destino).toBeGreaterThanOrEqual(-7_930);
    expect(destino).toBeLessThanOrEqual(-7_820);

    act(() => void vi.advanceTimersByTime(7_149));
    expect(cinta()).not.toBeNull();
    expect(notasPremio(audio)).toHaveLength(0);
    act(() => void vi.advanceTimersByTime(1));
    expect(cinta()).toBeNull();
    expect(boton('Otra tirada (4)')).toBeVisible();
    expect(notasPremio(audio).length).toBeGreaterThan(0);
  });

  it('ticks whenever the tile under the centre line changes, as read from the strip on each frame', async () => {
    vi.useFakeTimers();
    let x = 0;
    const propio = window.getComputedStyle.bind(window);
    vi.spyOn(window, 'getComputedStyle').mockImplementation((el, pseudo) =>
      (el as HTMLElement).dataset?.prueba === 'cinta-suerte' ? ({ transform: `matrix(1, 0, 0, 1, ${x}, 0)` } as CSSStyleDeclaration) : propio(el, pseudo),
    );
    puente();
    abrir();
    await act(async () => {});
    fireEvent.click(boton('¿Voy a tener suerte?'));
    const cuadro = (desplazamiento: number) => {
      x = desplazamiento;
      act(() => void vi.advanceTimersByTime(17));
    };
    cuadro(0);
    cuadro(-100);
    expect(tics(audio)).toHaveLength(0);
    cuadro(-160);
    expect(tics(audio)).toHaveLength(1);
    // Three tiles passed between two frames are one change.
    cuadro(-620);
    expect(tics(audio)).toHaveLength(2);
    // Time alone, with the strip standing still, ticks nothing.
    act(() => void vi.advanceTimersByTime(2_000));
    expect(tics(audio)).toHaveLength(2);
    cuadro(-480);
    expect(tics(audio)).toHaveLength(3);
  });

  it('makes no sound with sounds off, and closes its sound player with the box', () => {
    puente();
    const { unmount } = render(
      <Caja juegos={JUEGOS} dudosos={new Set()} sinLimite={false} sonidos={false} alLanzar={vi.fn()} alCerrar={vi.fn()} azar={azarSembrado(1)} />,
    );
    fireEvent.click(boton('¿Voy a tener suerte?'));
    fireEvent.click(boton('Saltar'));
    expect(audio.contextos).toBe(0);
    unmount();

    abrir();
    fireEvent.click(boton('¿Voy a tener suerte?'));
    fireEvent.click(boton('Saltar'));
    expect(audio.contextos).toBe(1);
    cleanup();
    expect(audio.cerrados).toBe(1);
  });

  it('offers "Instalar" for an uninstalled pick, through the same launch', () => {
    puente();
    const fuera = juego('steam:9', 'Outer', { instalado: false });
    const p = abrir({ juegos: [fuera] });
    fireEvent.click(boton('Solo no instalados'));
    fireEvent.click(boton('¿Voy a tener suerte?'));
    fireEvent.click(boton('Saltar'));
    fireEvent.click(boton('Instalar'));
    expect(p.alLanzar).toHaveBeenCalledWith(fuera);
  });
});

describe('rolls left', () => {
  it('with none left, says so and does not roll', () => {
    puente();
    guardarLocal(hoy(5));
    abrir();
    expect(dialogo().getByText('Te quedan 0 de 5 tiradas hoy')).toBeVisible();
    expect(dialogo().getByText('Ya has usado tus tiradas de hoy. ¡Vuelve mañana!')).toBeVisible();
    expect(boton('¿Voy a tener suerte?')).toBeDisabled();
  });

  it('the last roll leaves "Sin tiradas hasta mañana" disabled', () => {
    puente();
    guardarLocal(hoy(4));
    abrir();
    fireEvent.click(boton('¿Voy a tener suerte?'));
    fireEvent.click(boton('Saltar'));
    expect(boton('Sin tiradas hasta mañana')).toBeDisabled();
  });

  it('a met challenge adds a roll and says so', () => {
    puente();
    guardarLocal(hoy(5, [{ id: CELESTE.id, base: CELESTE.segundos - 1_800 }]));
    abrir();
    expect(dialogo().getByText('Reto cumplido: 1 tirada más hoy')).toBeVisible();
    expect(dialogo().getByText('Te quedan 1 de 6 tiradas hoy')).toBeVisible();
    expect(boton('¿Voy a tener suerte?')).toBeEnabled();
  });

  it('at midnight, read again within a minute, the day before no longer counts', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    vi.setSystemTime(new Date(2026, 2, 14, 23, 59, 30));
    puente();
    guardarLocal({ dia: '2026-03-14', usadas: 5, retos: [{ id: CELESTE.id, base: 0 }] });
    abrir();
    await act(async () => {});
    expect(dialogo().getByText('Reto cumplido: 1 tirada más hoy')).toBeVisible();
    expect(dialogo().getByText('Te quedan 1 de 6 tiradas hoy')).toBeVisible();

    act(() => void vi.advanceTimersByTime(60_000));
    expect(dialogo().getByText('Te quedan 5 de 5 tiradas hoy')).toBeVisible();
    expect(dialogo().queryByText(/^Retos? cumplidos?/)).toBeNull();
    expect(boton('¿Voy a tener suerte?')).toBeEnabled();
  });

  it('a roll another window made meanwhile is read before rolling', () => {
    puente();
    abrir();
    guardarLocal(hoy(5));
    fireEvent.click(boton('¿Voy a tener suerte?'));
    expect(cinta()).toBeNull();
    expect(guardados).toEqual([]);
  });

  it('the native record of today with more rolls used wins when the box opens', async () => {
    puente({ caja_dia: () => hoy(3) });
    guardarLocal(hoy(1));
    abrir();
    expect(await dialogo().findByText('Te quedan 2 de 5 tiradas hoy')).toBeVisible();
  });
});

describe('unlimited mode', () => {
  it('counts nothing, sets no challenge and never runs out', () => {
    puente();
    guardarLocal(hoy(5));
    abrir({ sinLimite: true });
    expect(dialogo().getByText('Tiradas sin límite (probador)')).toBeVisible();
    expect(dialogo().queryByText('Ya has usado tus tiradas de hoy. ¡Vuelve mañana!')).toBeNull();

    for (let i = 0; i < 3; i++) {
      fireEvent.click(boton('¿Voy a tener suerte?'));
      fireEvent.click(boton('Saltar'));
      expect(dialogo().queryByText('Reto: juégalo 30 min hoy y ganas una tirada más.')).toBeNull();
      fireEvent.click(boton('Otra tirada'));
    }
    expect(guardados).toEqual([]);
    expect(leerLocal()).toEqual(hoy(5));
  });

  it('disables the roll only when no group has games', () => {
    puente();
    abrir({ sinLimite: true, juegos: [WITCHER] });
    fireEvent.click(boton('Olvidados'));
    expect(dialogo().getByText('No hay juegos con estos filtros.')).toBeVisible();
    expect(boton('¿Voy a tener suerte?')).toBeDisabled();
  });
});

describe('removing and the history', () => {
  it('"Este no" keeps the game out until it is given back from the choices', () => {
    puente();
    abrir({ juegos: [CELESTE, DOOM] });
    expect(grupo(1)).toHaveTextContent('2 juegos');
    fireEvent.click(boton('¿Voy a tener suerte?'));
    fireEvent.click(boton('Saltar'));
    const nombre = dialogo().getByRole('heading', { level: 3 }).textContent!;

    const este = boton('Este no');
    expect(este).toHaveAttribute('title', 'No vuelve a salir en la caja (se puede devolver)');
    fireEvent.click(este);
    expect(boton('Quitado de la caja')).toBeDisabled();
    expect(JSON.parse(localStorage.getItem(CLAVE_MEMORIA)!).quitados).toEqual([{ id: [CELESTE, DOOM].find((j) => j.nombre === nombre)!.id, nombre }]);

    fireEvent.click(boton('Otra tirada (4)'));
    expect(grupo(1)).toHaveTextContent(/1 juego(?!s)/);
    const devolver = dialogo().getAllByTitle('Devolver a la caja');
    expect(devolver.map((b) => b.textContent)).toEqual([nombre]);
    fireEvent.click(devolver[0]);
    expect(grupo(1)).toHaveTextContent('2 juegos');
    expect(dialogo().queryByTitle('Devolver a la caja')).toBeNull();
  });

  it('lists the last picks, marking those played after they were picked', () => {
    puente();
    const haceUnaHora = (ahora() - 3_600) * 1000;
    localStorage.setItem(
      CLAVE_MEMORIA,
      JSON.stringify({
        historial: [
          { id: CELESTE.id, nombre: 'Celeste', cuando: haceUnaHora },
          { id: DOOM.id, nombre: 'Doom', cuando: haceUnaHora },
          ...['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, nombre: id.toUpperCase(), cuando: 1 })),
        ],
      }),
    );
    abrir({ juegos: [{ ...CELESTE, ultima_vez: ahora() - 60 }, { ...DOOM, ultima_vez: ahora() - 2 * DIA }] });
    expect(dialogo().getByText('Te tocaron:')).toBeVisible();
    expect(dialogo().getByTitle('Lo has jugado después')).toHaveTextContent('Celeste');
    // Six shown, the seventh left out.
    expect(dialogo().getAllByTitle('Aún sin jugar').map((e) => e.textContent)).toEqual(['Doom', 'A', 'B', 'C', 'D']);
  });

  it('remembers the choices for the next box, and a new "which games" starts the store again', () => {
    puente();
    abrir();
    fireEvent.click(boton('GOG (1)'));
    fireEvent.click(boton('Horas jugadas'));
    fireEvent.click(boton('Olvidados'));
    expect(JSON.parse(localStorage.getItem(CLAVE_MEMORIA)!).filtros).toEqual({ tipo: 'instalados', biblio: 'gog', modo: 'olvido', deQuien: 'mios' });
    cleanup();

    abrir();
    expect(boton('GOG (1)')).toHaveAttribute('aria-pressed', 'true');
    expect(boton('Olvidados')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(boton('Todos los juegos'));
    expect(boton('Todas (4)')).toHaveAttribute('aria-pressed', 'true');
  });

  it('asks whose games only with doubtful ones, leaving them out by default', () => {
    puente();
    const dudoso = juego('steam:7', 'Prestado', { instalado: false });
    abrir({ juegos: [...JUEGOS, dudoso], dudosos: new Set([dudoso.id]) });
    fireEvent.click(boton('Todos los juegos'));
    expect(boton('Solo mis juegos')).toHaveAttribute('aria-pressed', 'true');
    expect(boton('Todas (4)')).toBeVisible();
    fireEvent.click(boton('Míos y de la familia'));
    expect(boton('Todas (5)')).toBeVisible();
  });

  it('a failed read of the shares is no data', async () => {
    puente({
      suerte_logros: () => {
        throw new Error('sin cuenta');
      },
    });
    abrir();
    fireEvent.click(boton('Logros (Steam)'));
    expect(await dialogo().findByText('4 juegos sin datos de logros no entran en esta tirada.')).toBeVisible();
    expect(dialogo().getByText('No hay juegos con estos filtros.')).toBeVisible();
  });
});
