// The welcome wizard against a fake native side: the opening question with a cloud drive, the steps, and the
// failures the user must see (a copy switch that could not be stored, removals that did not happen).
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { Juego } from '../api/tipos';
import { juego } from '../biblioteca/muestras';
import { ajustesActuales, olvidarAjustes } from '../shell/ajustes';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import Bienvenida, { ESPERA_REINICIO_MS } from './Bienvenida';

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

const JUEGOS: Juego[] = [
  juego({ nombre: 'Hades' }),
  juego({ nombre: 'Celeste' }),
  juego({ nombre: 'Steam Linux Runtime' }),
  juego({ nombre: 'Fortnite', tienda: 'epic' }),
];

const COPIAS = { carpeta: '/casa/Copias', al_cerrar: true, config: false, copias_por_juego: 5, copias_juego: {}, sin_auto: [] };

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, juegos: Juego[] | null = JUEGOS) {
  const llamadas = instalarComandos({
    rozovaz_estado: () => COPIAS,
    rozovaz_cambiar: () => null,
    clasificar_quitar: () => null,
    bienvenida_terminar: () => null,
    nube_conectar: () => null,
    nube_estado: () => ({ proveedor: null, proveedor_nombre: '', cuenta: null, sincronizar: true, equipo_id: 'e1', equipo_nombre: 'Torre', max_equipos: 99 }),
    ...comandos,
  });
  const quitar = vi.fn();
  const alCerrar = vi.fn();
  const vista = render(<Bienvenida juegos={juegos} quitar={quitar} alCerrar={alCerrar} />);
  return { llamadas, quitar, alCerrar, vista };
}

const dialogo = () => within(screen.getByRole('dialog'));
const pulsar = (nombre: string) => fireEvent.click(dialogo().getByRole('button', { name: nombre }));
const paso = () => screen.getByRole('dialog').getAttribute('data-paso-bienvenida');
const enviados = (llamadas: { c: string; a: Record<string, unknown> }[], c: string) => llamadas.filter((l) => l.c === c).map((l) => l.a);

// From the opening question to step n by the footer's buttons.
async function irAlPaso(n: number) {
  pulsar('Es mi primera vez');
  for (let i = 0; i < n; i++) {
    pulsar(i === 0 ? 'Empezar' : 'Siguiente');
    await waitFor(() => expect(paso()).toBe(String(i + 1)));
  }
}

describe('the welcome’s opening question', () => {
  it('asks first whether ZidiVur was used before; "Es mi primera vez" goes to the first step', async () => {
    abrir();
    expect(screen.getByRole('dialog', { name: '¿Ya has usado ZidiVur antes?' })).toBeVisible();
    pulsar('Conectar mi nube');
    expect(dialogo().getByText('¿Qué nube usabas?')).toBeVisible();
    expect(dialogo().getAllByRole('button').map((b) => b.textContent)).toEqual(['Google Drive', 'OneDrive', 'Dropbox', 'Es mi primera vez']);
    pulsar('Es mi primera vez');
    expect(screen.getByRole('dialog', { name: '¡Bienvenido a Corvalen ZidiVur!' })).toBeVisible();
  });

  it('while a sign-in runs, every provider waits and the first-time path is closed', async () => {
    let terminar: () => void = () => undefined;
    abrir({ nube_conectar: () => new Promise<null>((r) => (terminar = () => r(null))), configuracion_recuperar: () => null });
    pulsar('Conectar mi nube');
    pulsar('Dropbox');
    expect(dialogo().getByText('Termina de iniciar sesión en el navegador y vuelve aquí.')).toBeVisible();
    for (const b of ['Google Drive', 'OneDrive', 'Dropbox', 'Es mi primera vez']) expect(dialogo().getByRole('button', { name: b })).toBeDisabled();
    await act(async () => terminar());
    await waitFor(() => expect(paso()).toBe('0'));
  });

  it('a drive without a stored configuration continues with step 0 and a yellow toast', async () => {
    const { llamadas } = abrir({ configuracion_recuperar: () => null });
    pulsar('Conectar mi nube');
    pulsar('OneDrive');
    await waitFor(() => expect(paso()).toBe('0'));
    expect(avisoActual()).toMatchObject({
      texto: 'Tu nube está conectada, pero no tiene ninguna configuración de ZidiVur guardada. Sigue con la bienvenida.',
      color: '#ffd23f',
    });
    expect(enviados(llamadas, 'nube_conectar')).toEqual([{ proveedor: 'onedrive' }]);
  });

  it.each([
    {
      caso: 'a sign-in that fails',
      comandos: { nube_conectar: () => Promise.reject('Conexión cancelada.') },
      texto: 'Conexión cancelada.',
    },
    {
      caso: 'a configuration read this version cannot do',
      comandos: {},
      texto: 'No disponible en esta versión',
    },
    {
      caso: 'a configuration read that fails',
      comandos: { configuracion_recuperar: () => Promise.reject('No se pudo leer la configuración de tu nube.') },
      texto: 'No se pudo leer la configuración de tu nube.',
    },
  ])('$caso shows its text in red and stays on the question', async ({ comandos, texto }) => {
    abrir(comandos);
    pulsar('Conectar mi nube');
    pulsar('Google Drive');
    expect(await dialogo().findByRole('alert')).toHaveTextContent(texto);
    expect(dialogo().getByRole('alert')).toHaveStyle({ color: '#ff4d5e' });
    expect(paso()).toBe('pregunta');
    expect(dialogo().getByRole('button', { name: 'Google Drive' })).toBeEnabled();
    expect(dialogo().getByRole('button', { name: 'Es mi primera vez' })).toBeEnabled();
  });

  it.each([
    {
      caso: 'with its device',
      configuracion: { interfaz: { tema: 'neon', ligero: 'mucho' }, equipo: 'PC del salón', fecha: 1 },
      texto: 'Se ha traído la de PC del salón. ZidiVur se reinicia para aplicarla…',
      tema: 'neon',
    },
    {
      caso: 'without device nor page settings',
      configuracion: { interfaz: null, fecha: 1 },
      texto: 'ZidiVur se reinicia para aplicarla…',
      tema: 'corvalen',
    },
    {
      caso: 'with files this computer refused',
      configuracion: { interfaz: null, equipo: 'PC del salón', fecha: 1, omitidos: ['hud.json', 'paneles.json'] },
      texto: 'Se ha traído la de PC del salón. ZidiVur se reinicia para aplicarla…',
      tema: 'corvalen',
      omitidos: 'Estos archivos de tu nube no se han traído porque este equipo no los admite: hud.json, paneles.json.',
    },
  ])('a configuration found $caso is applied and ZidiVur restarts 2.5 s later', async ({ configuracion, texto, tema, omitidos }) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { llamadas, alCerrar } = abrir({ configuracion_recuperar: () => configuracion, reiniciar_zidivur: () => new Promise(() => undefined) });
    pulsar('Conectar mi nube');
    pulsar('Dropbox');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(dialogo().getByText('¡Configuración recuperada!')).toBeVisible();
    expect(dialogo().getByText(texto)).toBeVisible();
    if (omitidos) expect(dialogo().getByText(omitidos)).toBeVisible();
    else expect(dialogo().queryByText(/no los admite/)).toBeNull();
    expect(dialogo().queryByRole('button')).toBeNull();
    expect(ajustesActuales().tema).toBe(tema);
    // A value of the wrong shape never reaches the page's settings.
    expect(ajustesActuales().ligero).toBe(false);
    await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS - 1));
    expect(llamadas.map((l) => l.c)).not.toContain('reiniciar_zidivur');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(llamadas.map((l) => l.c)).toContain('reiniciar_zidivur');
    expect(alCerrar).not.toHaveBeenCalled();
  });

  it('closes when the restart cannot happen', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const { alCerrar } = abrir({ configuracion_recuperar: () => ({ interfaz: {}, equipo: 'Portátil' }) });
    pulsar('Conectar mi nube');
    pulsar('Dropbox');
    await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS));
    expect(alCerrar).toHaveBeenCalledOnce();
  });
});

describe('the welcome’s steps', () => {
  it('step 0 looks for the games until the library answers, then counts them per store', async () => {
    const { vista } = abrir({}, null);
    pulsar('Es mi primera vez');
    expect(dialogo().getByText('Buscando tus juegos…')).toBeVisible();
    pulsar('Empezar');
    expect(dialogo().getByText('Buscando tus juegos…')).toBeVisible();
    pulsar('Atrás');
    vista.rerender(<Bienvenida juegos={JUEGOS} quitar={vi.fn()} alCerrar={vi.fn()} />);
    expect(dialogo().getByText('4 juegos')).toBeVisible();
    expect([...document.querySelectorAll('[data-tienda]')].map((c) => c.textContent)).toEqual(['Steam · 3', 'Epic Games · 1']);
  });

  it('step 1: marking and unmarking removes nothing; only "Siguiente" removes, and counts what was removed', async () => {
    const { llamadas, quitar } = abrir({
      clasificar_quitar: ({ id }) => {
        if (id === 'steam:hades') throw 'No se pudo guardar clasificados.json.';
        return null;
      },
    });
    await irAlPaso(1);
    const fila = (nombre: string) => dialogo().getByRole('button', { name: new RegExp(`^${nombre}`) });
    expect(dialogo().getAllByRole('button', { pressed: false }).map((b) => b.textContent)).toContain('CelesteSteamJuego');
    fireEvent.click(fila('Celeste'));
    expect(fila('Celeste')).toHaveAttribute('aria-pressed', 'true');
    expect(dialogo().getByText('Se quitarán 1 al pulsar Siguiente.')).toBeVisible();
    fireEvent.click(fila('Celeste'));
    expect(dialogo().getByText('Si todo son juegos, pulsa Siguiente.')).toBeVisible();
    fireEvent.click(dialogo().getByRole('button', { name: 'Epic Games · 1' }));
    expect(dialogo().queryByRole('button', { name: /^Celeste/ })).toBeNull();
    fireEvent.click(dialogo().getByRole('button', { name: 'Todos · 4' }));
    fireEvent.click(fila('Steam Linux Runtime'));
    fireEvent.click(fila('Hades'));
    expect(enviados(llamadas, 'clasificar_quitar')).toEqual([]);

    pulsar('Siguiente');
    await waitFor(() => expect(paso()).toBe('2'));
    expect(enviados(llamadas, 'clasificar_quitar')).toEqual([
      { id: 'steam:steam-linux-runtime', esJuego: false },
      { id: 'steam:hades', esJuego: false },
    ]);
    expect(quitar.mock.calls).toEqual([['steam:steam-linux-runtime']]);
    expect(avisoActual()).toMatchObject({ texto: '1 quitados: gracias, así ZidiVur aprende', color: '#ff9000' });
    pulsar('Atrás');
    expect(dialogo().getAllByRole('button', { pressed: true }).filter((b) => b.hasAttribute('data-juego'))).toEqual([]);
  });

  it('step 1 with every removal refused thanks no one', async () => {
    abrir({ clasificar_quitar: () => Promise.reject('No se pudo guardar clasificados.json.') });
    await irAlPaso(1);
    fireEvent.click(dialogo().getByRole('button', { name: /^Hades/ }));
    pulsar('Siguiente');
    await waitFor(() => expect(paso()).toBe('2'));
    expect(avisoActual()).toBeNull();
  });

  it('step 2 shows the copy settings; a switch that could not be stored goes back with a red toast', async () => {
    let fallo: string | null = 'No se pudo escribir rozovaz.json.';
    const { llamadas } = abrir({
      rozovaz_cambiar: () => {
        if (fallo) throw fallo;
        return null;
      },
      rozovaz_elegir_carpeta: () => '/otro/Copias',
    });
    await irAlPaso(2);
    expect(dialogo().getByText(/Guarda 5 copias por juego\.$/)).toBeVisible();
    const automatica = dialogo().getByRole('switch', { name: 'Copia automática al cerrar cada juego' });
    expect(automatica).toHaveAttribute('aria-checked', 'true');
    fireEvent.click(automatica);
    expect(automatica).toHaveAttribute('aria-checked', 'false');
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'No se pudo escribir rozovaz.json.', color: '#ff4d5e' }));
    expect(automatica).toHaveAttribute('aria-checked', 'true');

    fallo = null;
    fireEvent.click(dialogo().getByRole('switch', { name: 'Copiar también la configuración' }));
    expect(enviados(llamadas, 'rozovaz_cambiar')).toEqual([
      { alCerrar: false, config: false },
      { alCerrar: true, config: true },
    ]);
    pulsar('Cambiar');
    expect(await dialogo().findByText('/otro/Copias')).toBeVisible();
  });

  it('step 3 carries the cloud card, and "Más tarde" goes on like "Siguiente"', async () => {
    abrir();
    await irAlPaso(3);
    expect(await dialogo().findByRole('region', { name: 'Tus partidas en la nube' })).toBeVisible();
    pulsar('Más tarde');
    expect(paso()).toBe('4');
  });

  it.each([
    { respuesta: 'No', ligero: false, conWindows: false, contribuir: false },
    { respuesta: 'Sí', ligero: true, conWindows: true, contribuir: true },
  ])('finishing with «$respuesta» keeps light mode $ligero and sends the answers, once', async ({ respuesta, ligero, conWindows, contribuir }) => {
    const { llamadas, alCerrar } = abrir();
    await irAlPaso(4);
    if (!ligero) fireEvent.click(dialogo().getByRole('switch', { name: 'Modo ligero' }));
    if (!conWindows) fireEvent.click(dialogo().getByRole('switch', { name: 'Iniciar con el sistema' }));
    pulsar('Siguiente');
    expect(paso()).toBe('5');
    pulsar(respuesta);
    pulsar(respuesta);
    await waitFor(() => expect(alCerrar).toHaveBeenCalledOnce());
    expect(ajustesActuales().ligero).toBe(ligero);
    expect(enviados(llamadas, 'bienvenida_terminar')).toEqual([{ conWindows, contribuir }]);
  });

  it('a finish that fails is a red toast, and the wizard still closes', async () => {
    const { alCerrar } = abrir({ bienvenida_terminar: () => Promise.reject('No se pudo escribir general.json.') });
    await irAlPaso(5);
    pulsar('Sí');
    await waitFor(() => expect(alCerrar).toHaveBeenCalledOnce());
    expect(avisoActual()).toMatchObject({ texto: 'No se pudo escribir general.json.', color: '#ff4d5e' });
  });

  it('cannot be closed with Escape', async () => {
    const { alCerrar } = abrir();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('dialog')).toBeVisible();
    expect(alCerrar).not.toHaveBeenCalled();
  });
});
