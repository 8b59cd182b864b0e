// The update notice against a fake native side: when the pill and the dialog show, what clears them, the
// progress of an installation, the browser download, failures, and the test tools' pretend update.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { InfoActualizacion } from '../api/tipos';
import AvisoActualizacion, { leerInfo, leerProgreso, PASO_SIMULADO_MS } from './AvisoActualizacion';
import { avisoActual, cerrarAviso, COLOR } from './avisos';

afterEach(() => {
  vi.useRealTimers();
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const NUEVA: InfoActualizacion = {
  version: '26.12.0-beta.2',
  actual: '26.11.0-beta.6',
  notas: '## 26.12.0-beta.2\n- Copias más rápidas\n- Menos memoria\n## 26.11.0-beta.6\n- Ya la tienes',
};
const OTRA: InfoActualizacion = { version: '26.12.0', actual: '26.11.0-beta.6', notas: '' };
const POR_NAVEGADOR: InfoActualizacion = { ...NUEVA, descarga: 'https://descargas.example/ZidiVur-26.12.0.AppImage' };

// A command whose answer never comes: the application restarts instead of answering.
const sinRespuesta = () => new Promise<never>(() => undefined);

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, jugando = false) {
  const llamadas = instalarComandos({ actualizacion_pendiente: () => NUEVA, actualizacion_instalar: sinRespuesta, ...comandos });
  const vista = render(<AvisoActualizacion jugando={jugando} />);
  return {
    llamadas,
    instalaciones: () => llamadas.filter((l) => l.c === 'actualizacion_instalar').length,
    jugar: (j: boolean) => vista.rerender(<AvisoActualizacion jugando={j} />),
  };
}

const dialogo = () => screen.queryByRole('dialog');
const pastilla = () => screen.queryByRole('button', { name: /^Actualizar a / });
const boton = (nombre: string) => within(screen.getByRole('dialog')).getByRole('button', { name: nombre });
const barra = () => screen.getByRole('progressbar');
const disparar = (nombre: string, detalle: unknown) => act(() => void window.dispatchEvent(new CustomEvent(nombre, { detail: detalle })));

describe('the pill and the dialog', () => {
  it('show the pending update in its shown form, with only the notes newer than the running version', async () => {
    abrir();
    const d = await screen.findByRole('dialog', { name: 'Corvalen ZidiVur 26.12.0.preview2' });
    expect(pastilla()).toHaveTextContent('Actualizar a 26.12.0.preview2');
    expect(pastilla()).toHaveAttribute('title', 'Hay una versión nueva: 26.12.0.preview2');
    expect(d).toHaveTextContent('Tienes la 26.11.0.preview2');
    const notas = within(d).getAllByText((_, el) => el?.getAttribute('data-prueba') === 'notas');
    expect(notas).toHaveLength(1);
    expect(notas[0]).toHaveTextContent('26.12.0-beta.2');
    expect(within(notas[0]).getByText(/Copias más rápidas/).textContent).toBe('- Copias más rápidas\n- Menos memoria');
    expect(d).not.toHaveTextContent('Ya la tienes');
    expect(d).toHaveTextContent('Se descarga, se instala y ZidiVur se vuelve a abrir solo. Tus juegos, horas y copias no se tocan.');
    expect(boton('Actualizar ahora')).toBeVisible();
  });

  it('come up by themselves once per version and page load; the pill opens the dialog again', async () => {
    abrir();
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    expect(dialogo()).toBeNull();
    expect(pastilla()).toBeVisible();

    // The next check finds the same version: it does not come back by itself.
    act(() => emitir('actualizacion', { ...NUEVA }));
    expect(dialogo()).toBeNull();

    fireEvent.click(pastilla()!);
    expect(dialogo()).toBeVisible();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialogo()).toBeNull();

    // A newer one does.
    act(() => emitir('actualizacion', OTRA));
    expect(await screen.findByRole('dialog', { name: 'Corvalen ZidiVur 26.12.0.preview2' })).toBeVisible();
    expect(pastilla()).toHaveTextContent('Actualizar a 26.12.0.preview2');
    expect(dialogo()).not.toHaveTextContent('Tienes la 26.12');
  });

  it('wait for the running game to end, and a game that starts closes the question', async () => {
    const { llamadas, jugar } = abrir({}, true);
    await waitFor(() => expect(pastilla()).toBeVisible());
    expect(llamadas.map((l) => l.c)).toEqual(['actualizacion_pendiente']);
    expect(dialogo()).toBeNull();

    jugar(false);
    expect(dialogo()).toBeVisible();
    jugar(true);
    expect(dialogo()).toBeNull();
    // Shown once already: the end of that game brings nothing back.
    jugar(false);
    expect(dialogo()).toBeNull();
    expect(pastilla()).toBeVisible();
  });

  it('stay away when nothing is pending, and come with the first check that finds something', async () => {
    const { llamadas } = abrir({ actualizacion_pendiente: () => null });
    await waitFor(() => expect(llamadas).toHaveLength(1));
    expect(pastilla()).toBeNull();
    act(() => emitir('actualizacion', NUEVA));
    expect(dialogo()).toBeVisible();
  });

  it('take the word of a check that ended before the pending update was answered', async () => {
    let responder: (v: unknown) => void = () => undefined;
    const { llamadas } = abrir({ actualizacion_pendiente: () => new Promise((r) => (responder = r)) });
    await waitFor(() => expect(llamadas).toHaveLength(1));
    act(() => emitir('actualizacion', null));
    await act(async () => responder(NUEVA));
    expect(pastilla()).toBeNull();
    expect(dialogo()).toBeNull();
  });

  it('ignore an event that carries no version, and stay silent when the pending update cannot be read', async () => {
    abrir();
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    for (const raro of [{ version: '' }, { actual: '26.11.0' }, 'nuevo', 7])
      act(() => emitir('actualizacion', raro as unknown as InfoActualizacion));
    expect(pastilla()).toHaveTextContent('Actualizar a 26.12.0.preview2');
    cleanup();

    const { llamadas } = abrir({ actualizacion_pendiente: () => { throw new Error('Command actualizacion_pendiente not found'); } });
    await waitFor(() => expect(llamadas).toHaveLength(1));
    await act(async () => {});
    expect(pastilla()).toBeNull();
    expect(avisoActual()).toBeNull();
  });

  it('open at once for an update another part of the page found, even one shown before and during a game', async () => {
    const { jugar } = abrir();
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    jugar(true);
    disparar('corvalen-actualizar', NUEVA);
    expect(dialogo()).toBeVisible();
    fireEvent.click(boton('Ahora no'));
    disparar('corvalen-actualizar', null);
    expect(dialogo()).toBeNull();
  });
});

describe('"no update" from a check', () => {
  it.each([
    { caso: 'clears the notice when nothing runs', antes: 'nada', queda: false },
    { caso: 'leaves a download under way alone', antes: 'descarga', queda: true },
    { caso: 'leaves the pretend update alone', antes: 'simulada', queda: true },
  ])('$caso', async ({ antes, queda }) => {
    abrir();
    await screen.findByRole('dialog');
    if (antes === 'descarga') fireEvent.click(boton('Actualizar ahora'));
    if (antes === 'simulada') disparar('corvalen-simular-version', NUEVA);

    act(() => emitir('actualizacion', null));

    expect(pastilla() !== null).toBe(queda);
    expect(dialogo() !== null).toBe(queda);
  });
});

describe('installing in place', () => {
  it('shows the progress of the download, then the installation, and cannot be closed meanwhile', async () => {
    const { instalaciones, jugar } = abrir();
    await screen.findByRole('dialog');
    fireEvent.click(boton('Actualizar ahora'));
    expect(instalaciones()).toBe(1);
    expect(barra()).toHaveAttribute('aria-valuenow', '0');
    expect(dialogo()).toHaveTextContent('Descargando…');
    // No way out: no buttons, no close, no Escape, no press outside, no game starting.
    expect(within(dialogo()!).queryAllByRole('button')).toEqual([]);
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(dialogo()!.parentElement!);
    jugar(true);
    expect(dialogo()).toBeVisible();

    const pasos: { datos: [number, number | null]; valor: string; texto: string }[] = [
      { datos: [262_144, 1_048_576], valor: '25', texto: 'Descargando…' },
      { datos: [1_048_576, 1_048_576], valor: '100', texto: 'Instalando… ZidiVur se reiniciará solo' },
    ];
    for (const { datos, valor, texto } of pasos) {
      act(() => emitir('actualizacion_progreso', datos));
      expect(barra()).toHaveAttribute('aria-valuenow', valor);
      expect(dialogo()).toHaveTextContent(texto);
    }
  });

  it('without an announced size shows a full bar, still downloading', async () => {
    abrir();
    await screen.findByRole('dialog');
    fireEvent.click(boton('Actualizar ahora'));
    act(() => emitir('actualizacion_progreso', [262_144, null]));
    expect(barra()).toHaveAttribute('aria-valuenow', '100');
    expect(dialogo()).toHaveTextContent('Descargando…');
  });

  it('ignores progress when nothing was asked to download', async () => {
    abrir();
    await screen.findByRole('dialog');
    act(() => emitir('actualizacion_progreso', [10, 20]));
    expect(screen.queryByRole('progressbar')).toBeNull();
  });

  it('a failure hides the progress, shows the reason in red and lets the user try again', async () => {
    const { instalaciones } = abrir({
      actualizacion_instalar: () => {
        throw new Error('Download request failed with status: 404');
      },
    });
    await screen.findByRole('dialog');
    fireEvent.click(boton('Actualizar ahora'));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Download request failed with status: 404', color: COLOR.error }));
    expect(screen.queryByRole('progressbar')).toBeNull();
    fireEvent.click(boton('Actualizar ahora'));
    expect(instalaciones()).toBe(2);
  });

  it('an answer instead of a restart ends the wait', async () => {
    abrir({ actualizacion_instalar: () => null });
    await screen.findByRole('dialog');
    fireEvent.click(boton('Actualizar ahora'));
    await waitFor(() => expect(dialogo()).toBeNull());
    expect(pastilla()).toBeVisible();
  });
});

describe('a download through the browser', () => {
  it.each([
    { caso: 'opens the address and closes', fallo: null },
    { caso: 'that fails says why in red', fallo: 'No se pudo abrir el navegador' },
  ])('$caso', async ({ fallo }) => {
    const { instalaciones } = abrir({
      actualizacion_pendiente: () => POR_NAVEGADOR,
      actualizacion_instalar: () => {
        if (fallo) throw new Error(fallo);
        return null;
      },
    });
    const d = await screen.findByRole('dialog');
    expect(d).toHaveTextContent(
      'Se descarga con el navegador: cierra ZidiVur y abre la AppImage nueva (en sus propiedades, permite ejecutarla). Tus juegos, horas y copias no se tocan.',
    );
    expect(within(d).queryByRole('button', { name: 'Actualizar ahora' })).toBeNull();
    fireEvent.click(boton('Descargar'));
    expect(dialogo()).toBeNull();
    expect(screen.queryByRole('progressbar')).toBeNull();
    expect(instalaciones()).toBe(1);
    if (fallo) await waitFor(() => expect(avisoActual()).toMatchObject({ texto: fallo, color: COLOR.error }));
    else {
      await act(async () => {});
      expect(avisoActual()).toBeNull();
    }
    expect(pastilla()).toBeVisible();
  });
});

describe('the pretend update of the test tools', () => {
  it('shows even a version seen before, fills the bar a tenth at a time without asking the native side, and ends in violet', async () => {
    const { instalaciones } = abrir();
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    // Sent without the mark, as an older caller might: the pretence still installs nothing.
    disparar('corvalen-simular-version', { version: NUEVA.version, actual: NUEVA.actual, notas: 'Simulación' });
    expect(dialogo()).toBeVisible();

    vi.useFakeTimers();
    fireEvent.click(boton('Actualizar ahora'));
    expect(barra()).toHaveAttribute('aria-valuenow', '0');
    act(() => void vi.advanceTimersByTime(PASO_SIMULADO_MS * 4));
    expect(barra()).toHaveAttribute('aria-valuenow', '40');
    expect(dialogo()).toHaveTextContent('Descargando…');
    act(() => void vi.advanceTimersByTime(PASO_SIMULADO_MS * 6));
    expect(barra()).toHaveAttribute('aria-valuenow', '100');
    expect(dialogo()).toHaveTextContent('Instalando… ZidiVur se reiniciará solo');
    act(() => void vi.advanceTimersByTime(PASO_SIMULADO_MS - 1));
    expect(dialogo()).toBeVisible();
    act(() => void vi.advanceTimersByTime(PASO_SIMULADO_MS + 1));

    expect(dialogo()).toBeNull();
    expect(pastilla()).toBeNull();
    expect(avisoActual()).toMatchObject({ texto: 'Simulación terminada: aquí ZidiVur se reiniciaría con la versión nueva', color: '#b06bff' });
    expect(instalaciones()).toBe(0);
  });
});

describe('readers', () => {
  it.each([
    { datos: [0, 100], progreso: { fraccion: 0, completo: false } },
    { datos: [150, 100], progreso: { fraccion: 1, completo: true } },
    { datos: [50, null], progreso: { fraccion: 1, completo: false } },
    { datos: [50, 0], progreso: { fraccion: 1, completo: false } },
    { datos: [-1, 100], progreso: null },
    { datos: { n: 1 }, progreso: null },
    { datos: ['1', 100], progreso: null },
  ])('progress $datos reads as $progreso', ({ datos, progreso }) => {
    expect(leerProgreso(datos)).toEqual(progreso);
  });

  it.each([
    { datos: NUEVA, info: NUEVA },
    { datos: { version: '1.0.0' }, info: { version: '1.0.0', actual: '', notas: '' } },
    { datos: { ...NUEVA, descarga: '' }, info: NUEVA },
    { datos: { ...NUEVA, simulada: 'sí' }, info: NUEVA },
    { datos: { ...NUEVA, simulada: true }, info: { ...NUEVA, simulada: true } },
    { datos: { version: 3 }, info: null },
    { datos: null, info: null },
  ])('update $datos reads as $info', ({ datos, info }) => {
    expect(leerInfo(datos)).toEqual(info);
  });
});
