// The advanced sensors' three pieces against a fake native side: the question before a test, the update prompt
// and the card, with the page's storage, a running game, a hidden page and the card's 3 s poll on fake timers.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { CLAVE_AVISO_VERSION, CLAVE_NO_PREGUNTAR } from './reglas';
import { AvisoSensores, SONDEO_MS, TarjetaSensores, TURQUESA, usePreguntaSensores } from './SensoresAvanzados';

const ESPERA = 'Escribe tu contraseña y espera un momento (la primera vez, 1-2 minutos)…';
const CANCELADO = 'Cancelado: hace falta tu contraseña para instalarlo.';

const estado = (e: Record<string, unknown> = {}) => ({
  tienda: false,
  compatible: true,
  activo: false,
  pawnio: false,
  version: null,
  incluida: 11,
  actualizar: false,
  bloqueado: null,
  cpu: null,
  ...e,
});
const ACTUAL = estado({ activo: true, pawnio: true, version: 11 });
const ANTIGUO = estado({ activo: true, pawnio: true, version: 10, actualizar: true });
const NO_COMPATIBLE = estado({ compatible: false });

let oculta = false;
beforeEach(() => {
  localStorage.clear();
  oculta = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => oculta });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  cleanup();
  quitarPuente();
});

// A command that answers only when told: the test looks at the working state meanwhile.
function pendiente() {
  let responder: (v: unknown) => void = () => undefined;
  let fallar: (e: unknown) => void = () => undefined;
  const manejador = () =>
    new Promise((res, rej) => {
      responder = res;
      fallar = rej;
    });
  return { manejador, responder: (v: unknown) => responder(v), fallar: (e: unknown) => fallar(e) };
}

const contar = (llamadas: { c: string }[], c: string) => llamadas.filter((l) => l.c === c).length;
const dialogo = () => screen.queryByRole('dialog');

describe('the question before a test', () => {
  function Prueba({ alEmpezar }: { alEmpezar: () => void }) {
    const { dialogo: d, preguntarYSeguir } = usePreguntaSensores();
    return (
      <>
        <button type="button" onClick={() => void preguntarYSeguir(alEmpezar)}>
          Empezar la prueba
        </button>
        {d}
      </>
    );
  }
  function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
    const llamadas = instalarComandos(comandos);
    const alEmpezar = vi.fn();
    render(<Prueba alEmpezar={alEmpezar} />);
    const empezar = () => fireEvent.click(screen.getByRole('button', { name: 'Empezar la prueba' }));
    return { llamadas, alEmpezar, empezar };
  }

  it.each([
    { caso: 'a machine that is not compatible', respuesta: () => NO_COMPATIBLE },
    { caso: 'an installed, current service, without the do-not-ask flag', respuesta: () => ACTUAL },
    { caso: 'a status query that fails', respuesta: () => Promise.reject('sin servicio') },
    { caso: 'an empty answer', respuesta: () => null },
  ])('starts at once with $caso', async ({ respuesta }) => {
    const { alEmpezar, empezar } = abrir({ sensores_avanzados: respuesta });
    empezar();
    await waitFor(() => expect(alEmpezar).toHaveBeenCalledTimes(1));
    expect(dialogo()).toBeNull();
  });

  it('offers the update to an outdated service even with the do-not-ask flag, and starts once on the way out', async () => {
    localStorage.setItem(CLAVE_NO_PREGUNTAR, '1');
    const { alEmpezar, empezar } = abrir({ sensores_avanzados: () => ANTIGUO });
    empezar();
    expect(await screen.findByText('¿Actualizar el servicio de sensores?')).toBeInTheDocument();
    expect(dialogo()).toHaveTextContent('Hay una versión nueva');
    expect(dialogo()).toHaveTextContent('Te pedirá tu contraseña una vez.');
    const botones = within(dialogo()!)
      .getAllByRole('button')
      .map((b) => b.getAttribute('aria-label') ?? b.textContent);
    expect(botones).toEqual(['Cerrar', 'Actualizar y empezar', 'Empezar sin actualizar']);
    expect(alEmpezar).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Empezar sin actualizar' }));
    await waitFor(() => expect(dialogo()).toBeNull());
    expect(alEmpezar).toHaveBeenCalledTimes(1);
  });

  it('asks a machine without the sensors; "No volver a preguntar" remembers it and the next start goes on at once', async () => {
    const { llamadas, alEmpezar, empezar } = abrir({ sensores_avanzados: () => estado() });
    empezar();
    expect(await screen.findByText('¿Activar los sensores avanzados?')).toBeInTheDocument();
    expect(dialogo()).toHaveTextContent('Recomendado antes de la prueba');
    fireEvent.click(screen.getByRole('button', { name: 'No volver a preguntar' }));
    await waitFor(() => expect(alEmpezar).toHaveBeenCalledTimes(1));
    expect(localStorage.getItem(CLAVE_NO_PREGUNTAR)).toBe('1');
    empezar();
    await waitFor(() => expect(alEmpezar).toHaveBeenCalledTimes(2));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(2);
    expect(dialogo()).toBeNull();
  });

  it('storage that cannot be read counts as no flag', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('sin almacenamiento');
    });
    const { empezar } = abrir({ sensores_avanzados: () => estado() });
    empezar();
    expect(await screen.findByText('¿Activar los sensores avanzados?')).toBeInTheDocument();
  });

  it('the main button installs: while it works nothing can be pressed or closed; then the test starts', async () => {
    const activar = pendiente();
    const { alEmpezar, empezar } = abrir({ sensores_avanzados: () => estado(), sensores_avanzados_activar: activar.manejador });
    empezar();
    fireEvent.click(await screen.findByRole('button', { name: 'Activar y empezar' }));
    expect(await screen.findByText(ESPERA)).toBeInTheDocument();
    for (const b of within(dialogo()!).getAllByRole('button')) expect(b).toBeDisabled();
    expect(within(dialogo()!).queryByRole('button', { name: 'Cerrar' })).toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(dialogo()).not.toBeNull();
    expect(alEmpezar).not.toHaveBeenCalled();
    await act(async () => activar.responder(ACTUAL));
    await waitFor(() => expect(dialogo()).toBeNull());
    expect(alEmpezar).toHaveBeenCalledTimes(1);
  });

  it('a failed installation shows its message and leaves the dialog as it was, buttons enabled', async () => {
    const { alEmpezar, empezar } = abrir({
      sensores_avanzados: () => estado(),
      sensores_avanzados_activar: () => Promise.reject(CANCELADO),
    });
    empezar();
    fireEvent.click(await screen.findByRole('button', { name: 'Activar y empezar' }));
    expect(await within(dialogo()!).findByRole('alert')).toHaveTextContent(CANCELADO);
    expect(screen.getByRole('button', { name: 'Activar y empezar' })).toBeEnabled();
    expect(screen.queryByText(ESPERA)).toBeNull();
    expect(alEmpezar).not.toHaveBeenCalled();
    // Closing goes on without the sensors, and the error goes with the dialog.
    fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(dialogo()).toBeNull());
    expect(alEmpezar).toHaveBeenCalledTimes(1);
    empezar();
    await screen.findByText('¿Activar los sensores avanzados?');
    expect(within(dialogo()!).queryByRole('alert')).toBeNull();
  });
});

describe('the update prompt', () => {
  function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
    const llamadas = instalarComandos(comandos);
    const alAvisar = vi.fn();
    const vista = render(<AvisoSensores alAvisar={alAvisar} />);
    return { llamadas, alAvisar, vista };
  }

  it('asks to update an outdated service, without a close control', async () => {
    abrir({ sensores_avanzados: () => ANTIGUO });
    expect(await screen.findByText('¿Actualizar el servicio de sensores?')).toBeInTheDocument();
    expect(dialogo()).toHaveTextContent(
      'Tienes los sensores avanzados (PawnIO) y esta versión de ZidiVur trae un servicio de sensores más nuevo.',
    );
    expect(within(dialogo()!).queryByRole('button', { name: 'Cerrar' })).toBeNull();
  });

  it.each([
    { caso: 'a machine that is not compatible', respuesta: () => ({ ...ANTIGUO, compatible: false }) },
    { caso: 'a current service', respuesta: () => ACTUAL },
    { caso: 'no service', respuesta: () => estado() },
    { caso: 'a failed query', respuesta: () => Promise.reject('x') },
  ])('never shows for $caso', async ({ respuesta }) => {
    const { llamadas } = abrir({ sensores_avanzados: respuesta });
    await waitFor(() => expect(contar(llamadas, 'sensores_avanzados')).toBe(1));
    await act(async () => undefined);
    expect(dialogo()).toBeNull();
  });

  it('"Ahora no" keeps it away for that carried version, also after a restart, until a build carries a newer one', async () => {
    const { vista } = abrir({ sensores_avanzados: () => ({ ...ANTIGUO, incluida: 7 }) });
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    expect(dialogo()).toBeNull();
    expect(localStorage.getItem(CLAVE_AVISO_VERSION)).toBe('7');
    vista.unmount();
    const otra = abrir({ sensores_avanzados: () => ({ ...ANTIGUO, incluida: 7 }) });
    await waitFor(() => expect(contar(otra.llamadas, 'sensores_avanzados')).toBe(1));
    await act(async () => undefined);
    expect(dialogo()).toBeNull();
    otra.vista.unmount();
    abrir({ sensores_avanzados: () => ({ ...ANTIGUO, incluida: 8 }) });
    expect(await screen.findByText('¿Actualizar el servicio de sensores?')).toBeInTheDocument();
  });

  it('a running game hides it; it comes back when the game ends', async () => {
    abrir({ sensores_avanzados: () => ANTIGUO });
    await screen.findByText('¿Actualizar el servicio de sensores?');
    act(() => emitir('jugando', { en_marcha: ['steam:1'], terminada: null }));
    expect(dialogo()).toBeNull();
    act(() => emitir('jugando', { en_marcha: [], terminada: ['steam:1', 60] }));
    expect(dialogo()).not.toBeNull();
  });

  it('"Actualizar el servicio" updates, hides it and raises a turquoise toast', async () => {
    const activar = pendiente();
    const { alAvisar, llamadas } = abrir({ sensores_avanzados: () => ANTIGUO, sensores_avanzados_activar: activar.manejador });
    fireEvent.click(await screen.findByRole('button', { name: 'Actualizar el servicio' }));
    expect(await screen.findByText(ESPERA)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Ahora no' })).toBeDisabled();
    await act(async () => activar.responder(ACTUAL));
    await waitFor(() => expect(dialogo()).toBeNull());
    expect(alAvisar).toHaveBeenCalledWith('Servicio de sensores actualizado', TURQUESA);
    expect(contar(llamadas, 'sensores_avanzados_activar')).toBe(1);
    expect(localStorage.getItem(CLAVE_AVISO_VERSION)).toBeNull();
  });

  it('a failed update shows the message in the prompt', async () => {
    const { alAvisar } = abrir({ sensores_avanzados: () => ANTIGUO, sensores_avanzados_activar: () => Promise.reject(CANCELADO) });
    fireEvent.click(await screen.findByRole('button', { name: 'Actualizar el servicio' }));
    expect(await within(dialogo()!).findByRole('alert')).toHaveTextContent(CANCELADO);
    expect(screen.getByRole('button', { name: 'Actualizar el servicio' })).toBeEnabled();
    expect(alAvisar).not.toHaveBeenCalled();
  });

  it('storage that cannot be written still hides it for now', async () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('lleno');
    });
    abrir({ sensores_avanzados: () => ANTIGUO });
    fireEvent.click(await screen.findByRole('button', { name: 'Ahora no' }));
    expect(dialogo()).toBeNull();
  });
});

describe('the sensor card', () => {
  function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
    const llamadas = instalarComandos(comandos);
    const alCambiar = vi.fn();
    render(<TarjetaSensores alCambiar={alCambiar} />);
    return { llamadas, alCambiar };
  }
  const tarjeta = () => screen.queryByRole('region', { name: 'Sensores avanzados (ryzen_smu)' });
  const botones = () =>
    within(tarjeta()!)
      .getAllByRole('button')
      .map((b) => b.textContent);

  it('is absent on a machine that is not compatible', async () => {
    const { llamadas } = abrir({ sensores_avanzados: () => NO_COMPATIBLE });
    await waitFor(() => expect(contar(llamadas, 'sensores_avanzados')).toBe(1));
    await act(async () => undefined);
    expect(tarjeta()).toBeNull();
  });

  it('a failed query shows it switched off, with the button to turn it on', async () => {
    abrir({ sensores_avanzados: () => Promise.reject('x') });
    expect(await screen.findByText('Apagados')).toBeInTheDocument();
    expect(botones()).toEqual(['Cómo funciona', 'Activar']);
  });

  it('with the service and its driver: green chip, the live line and the button to remove them', async () => {
    abrir({ sensores_avanzados: () => ({ ...ACTUAL, cpu: { marca: 'AMD', temp: 61.25, vatios: 88.6, ram: null } }) });
    expect(await screen.findByText('Activados')).toBeInTheDocument();
    expect(screen.getByText('61.3 °C · 89 W')).toBeInTheDocument();
    expect(botones()).toEqual(['Cómo funciona', 'Quitar']);
  });

  it('an outdated service gets its note and the update button; a missing driver its own note', async () => {
    abrir({ sensores_avanzados: () => ({ ...ANTIGUO, pawnio: false }) });
    expect(await screen.findByText('Hay un servicio de sensores más nuevo: actualízalo para que se lean bien los sensores.')).toBeInTheDocument();
    expect(
      screen.getByText('El servicio está, pero el driver ryzen_smu no está cargado: reinicia el PC o vuelve a activarlos.'),
    ).toBeInTheDocument();
    expect(screen.getByText('Apagados')).toBeInTheDocument();
    expect(botones()).toEqual(['Cómo funciona', 'Actualizar el servicio', 'Quitar']);
  });

  it('paused by an anti-cheat: the yellow chip with its explanation', async () => {
    abrir({ sensores_avanzados: () => ({ ...ACTUAL, bloqueado: 'antitrampas', cpu: { marca: 'AMD' } }) });
    const chip = await screen.findByText('En pausa por el anti-trampas');
    expect(chip).toHaveAttribute('title', 'Hay un juego con anti-trampas abierto: mientras tanto se usa lo que da Linux');
    expect(screen.getByText('Leyendo…')).toBeInTheDocument();
  });

  it('"Cómo funciona" unfolds the two lines and "Menos" folds them', async () => {
    abrir({ sensores_avanzados: () => estado() });
    fireEvent.click(await screen.findByRole('button', { name: 'Cómo funciona' }));
    expect(screen.getAllByRole('listitem')).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'Menos' }));
    expect(screen.queryAllByRole('listitem')).toHaveLength(0);
  });

  it('installing disables the buttons and shows the wait line; the answer replaces the status and alCambiar is called', async () => {
    const activar = pendiente();
    const { alCambiar } = abrir({ sensores_avanzados: () => estado(), sensores_avanzados_activar: activar.manejador });
    fireEvent.click(await screen.findByRole('button', { name: 'Activar' }));
    expect(await screen.findByText(ESPERA)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Activar' })).toBeDisabled();
    await act(async () => activar.responder(ACTUAL));
    expect(await screen.findByText('Activados')).toBeInTheDocument();
    expect(alCambiar).toHaveBeenCalledTimes(1);
    expect(screen.queryByText(ESPERA)).toBeNull();
  });

  it('removing that fails shows the message in red under the card and changes nothing', async () => {
    const { alCambiar } = abrir({ sensores_avanzados: () => ACTUAL, sensores_avanzados_quitar: () => Promise.reject(CANCELADO) });
    fireEvent.click(await screen.findByRole('button', { name: 'Quitar' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(CANCELADO);
    expect(tarjeta()).not.toContainElement(screen.getByRole('alert'));
    expect(screen.getByText('Activados')).toBeInTheDocument();
    expect(alCambiar).not.toHaveBeenCalled();
  });

  it('an empty answer after a removal shows it switched off', async () => {
    abrir({ sensores_avanzados: () => ACTUAL, sensores_avanzados_quitar: () => null });
    fireEvent.click(await screen.findByRole('button', { name: 'Quitar' }));
    expect(await screen.findByText('Apagados')).toBeInTheDocument();
  });

  it('asks every 3 s while the page is visible, never while it is hidden, and stops when it goes', async () => {
    vi.useFakeTimers();
    const llamadas = instalarComandos({ sensores_avanzados: () => ACTUAL });
    const vista = render(<TarjetaSensores />);
    await act(async () => undefined);
    expect(contar(llamadas, 'sensores_avanzados')).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(SONDEO_MS - 1));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(1);
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(2);
    oculta = true;
    await act(async () => vi.advanceTimersByTimeAsync(3 * SONDEO_MS));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(2);
    oculta = false;
    await act(async () => vi.advanceTimersByTimeAsync(SONDEO_MS));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(3);
    vista.unmount();
    await act(async () => vi.advanceTimersByTimeAsync(3 * SONDEO_MS));
    expect(contar(llamadas, 'sensores_avanzados')).toBe(3);
  });

  it('a poll that answers after a command replaces the shown status too: the last one wins', async () => {
    vi.useFakeTimers();
    let respuesta: unknown = estado();
    instalarComandos({ sensores_avanzados: () => respuesta, sensores_avanzados_activar: () => ACTUAL });
    render(<TarjetaSensores />);
    await act(async () => undefined);
    fireEvent.click(screen.getByRole('button', { name: 'Activar' }));
    await act(async () => undefined);
    expect(screen.getByText('Activados')).toBeInTheDocument();
    respuesta = estado();
    await act(async () => vi.advanceTimersByTimeAsync(SONDEO_MS));
    expect(screen.getByText('Apagados')).toBeInTheDocument();
  });
});
