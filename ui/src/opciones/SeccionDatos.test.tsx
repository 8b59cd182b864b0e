import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import { ajustesActuales, CLAVE_AJUSTES, olvidarAjustes } from '../shell/ajustes';
import { olvidarEnlaces } from '../sidebar/enlaces';
import { montarSeccion } from './anfitrion_pruebas';
import type { EstadoContribuir, PropsSeccion } from './contrato';
import SeccionDatos, { ESPERA_REINICIO_MS } from './SeccionDatos';

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
  olvidarEnlaces();
});
afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
  vi.useRealTimers();
});

const fallar = (texto: string) => () => {
  throw new Error(texto);
};

function abrir(contribuir: EstadoContribuir | null, tabla: Partial<Record<string, Manejador>> = {}, otras: Partial<PropsSeccion> = {}) {
  const llamadas = instalarComandos({ configuracion_interfaz: () => null, ...tabla });
  montarSeccion(SeccionDatos, { contribuir }, otras);
  return llamadas;
}

const fila = (clave: string) => document.querySelector(`[data-fila="${clave}"]`) as HTMLElement;
const interruptor = () => screen.getByRole('switch', { name: 'Enviar rutas aprendidas, el hardware y los FPS medidos' });

describe('the contribution row', () => {
  it('is not drawn before the state is known', () => {
    abrir(null);
    expect(fila('contribuir')).toBeNull();
  });

  it.each([
    { estado: { activado: true }, linea: null, envio: null },
    { estado: { activado: true, ultimo_envio: '12/12/2026 18:03' }, linea: null, envio: 'Último envío: 12/12/2026 18:03.' },
    {
      estado: { activado: true, error: 'otro', error_fecha: '13/12/2026 09:15', error_detalle: 'HTTP 502' },
      linea: 'No se pudo enviar (13/12/2026 09:15): El servidor no ha contestado bien: se volverá a intentar más tarde.',
      envio: null,
    },
    {
      estado: { activado: false, error: 'limite', error_fecha: 'hoy' },
      linea: 'No se pudo enviar (hoy): Ya se han enviado muchos datos en esta hora: se enviará solo a partir de la próxima hora en punto.',
      envio: null,
    },
  ])('$estado', ({ estado, linea, envio }) => {
    abrir(estado);
    const texto = fila('contribuir').textContent ?? '';
    expect(texto.includes('No se pudo enviar')).toBe(linea !== null);
    if (linea) expect(texto).toContain(linea);
    expect(texto.includes('Último envío')).toBe(envio !== null);
    if (envio) expect(texto).toContain(envio);
  });

  it('its switch sends the new value', async () => {
    const llamadas = abrir({ activado: false }, { contribuir_cambiar: () => null });
    fireEvent.click(interruptor());
    expect(interruptor()).toHaveAttribute('aria-checked', 'true');
    await waitFor(() => expect(llamadas).toContainEqual({ c: 'contribuir_cambiar', a: { activado: true } }));
    expect(interruptor()).toHaveAttribute('aria-checked', 'true');
  });

  it('a failed switch goes back and says why', async () => {
    abrir({ activado: false }, { contribuir_cambiar: fallar('No se pudieron guardar los cambios en el disco.') });
    fireEvent.click(interruptor());
    await waitFor(() => expect(interruptor()).toHaveAttribute('aria-checked', 'false'));
    expect(avisoActual()).toMatchObject({ texto: 'No se pudieron guardar los cambios en el disco.', color: COLOR.error });
  });
});

describe('"Copia de ZidiVur"', () => {
  const enlace = (nombre: string) => screen.getByRole('button', { name: nombre });
  const linea = () => fila('copia_zidivur').querySelector('[role="status"]');

  it('without a body for its commands both links are disabled with the reason', () => {
    abrir(null, {}, { disponible: (c) => !c.startsWith('configuracion_') });
    for (const nombre of ['Guardar', 'Recuperar']) {
      expect(enlace(nombre)).toBeDisabled();
      expect(enlace(nombre)).toHaveAttribute('title', 'No disponible en esta versión');
    }
  });

  it.each([
    { caso: 'a saved copy', manejador: () => '/home/ana/Copia de ZidiVur 2026-12-18.json', texto: 'Copia guardada en /home/ana/Copia de ZidiVur 2026-12-18.json', color: COLOR.exito },
    { caso: 'a cancelled save', manejador: () => null, texto: null, color: null },
    { caso: 'a failed save', manejador: fallar('No se pudo escribir el archivo'), texto: 'No se pudo escribir el archivo', color: COLOR.aviso },
  ])('$caso', async ({ manejador, texto, color }) => {
    const llamadas = abrir(null, { configuracion_exportar: manejador });
    fireEvent.click(enlace('Guardar'));
    await waitFor(() => expect(llamadas.map((l) => l.c)).toContain('configuracion_exportar'));
    if (texto === null) {
      await new Promise((r) => setTimeout(r, 0));
      expect(linea()).toBeNull();
    } else {
      await waitFor(() => expect(linea()).toHaveTextContent(texto));
      expect(linea()).toHaveStyle({ color });
    }
  });

  it.each([
    { caso: 'without interface settings', respuesta: { archivos: 3 }, tema: 'corvalen' },
    { caso: 'with interface settings that are not an object', respuesta: { interfaz: ['neon'] }, tema: 'corvalen' },
    { caso: 'with interface settings', respuesta: { interfaz: { tema: 'neon' } }, tema: 'neon' },
    {
      caso: 'with files this computer refused',
      respuesta: { interfaz: null, omitidos: ['hud.json'] },
      tema: 'corvalen',
      texto: 'Copia recuperada, salvo estos archivos, que este equipo no admite: hud.json. ZidiVur se reinicia…',
    },
  ])('recovering a copy $caso restarts after 2 s', async ({ respuesta, tema, texto = 'Copia recuperada. ZidiVur se reinicia…' }) => {
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const llamadas = abrir(null, { configuracion_importar: () => respuesta, reiniciar_zidivur: () => null });
    const guardadoAntes = localStorage.getItem(CLAVE_AJUSTES);
    fireEvent.click(enlace('Recuperar'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(linea()).toHaveTextContent(texto);
    expect(ajustesActuales().tema).toBe(tema);
    if (tema === 'corvalen') expect(localStorage.getItem(CLAVE_AJUSTES)).toBe(guardadoAntes);
    await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS - 1));
    expect(llamadas.map((l) => l.c)).not.toContain('reiniciar_zidivur');
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(llamadas.map((l) => l.c)).toContain('reiniciar_zidivur');
  });

  it('a failed recovery shows its message and does not restart', async () => {
    const llamadas = abrir(null, { configuracion_importar: fallar('Ese archivo no es una copia de ZidiVur') });
    fireEvent.click(enlace('Recuperar'));
    await waitFor(() => expect(linea()).toHaveTextContent('Ese archivo no es una copia de ZidiVur'));
    expect(linea()).toHaveStyle({ color: COLOR.aviso });
    expect(llamadas.map((l) => l.c)).not.toContain('reiniciar_zidivur');
  });
});

describe('the other links', () => {
  it('"Escribir" opens the suggestions dialog', () => {
    const abrirSugerencias = vi.fn();
    abrir(null, {}, { abrirSugerencias });
    fireEvent.click(screen.getByRole('button', { name: 'Escribir' }));
    expect(abrirSugerencias).toHaveBeenCalledOnce();
  });

  it('the privacy policy is the privacy page of the maker\'s site', async () => {
    const llamadas = abrir(null, { enlaces_web: () => ({ web: 'https://corvalen.example/', donar: '', patrocinio: '', comunidad: '' }), abrir_web: () => null });
    fireEvent.click(screen.getByRole('button', { name: 'Ver' }));
    await waitFor(() => expect(llamadas).toContainEqual({ c: 'abrir_web', a: { url: 'https://corvalen.example/privacidad' } }));
  });

  it('a data folder that does not open says why', async () => {
    abrir(null, { abrir_datos: fallar('No se encuentra la carpeta de datos de ZidiVur') });
    fireEvent.click(fila('carpeta_datos').querySelector('button') as HTMLElement);
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'No se encuentra la carpeta de datos de ZidiVur', color: COLOR.error }));
  });
});
