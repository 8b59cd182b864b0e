import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { escuchar, invocar } from './puente';
import { palabrasDe, responder } from './vistaPrevia';

// The preview exists only on the development server; tests otherwise see a page without the program.
beforeEach(() => {
  vi.stubEnv('MODE', 'development');
  vi.stubEnv('DEV', true);
});
afterEach(() => {
  vi.unstubAllEnvs();
  delete window.webkit;
});

describe('outside the program, while developing', () => {
  it('answers a command without a sample with null instead of failing', async () => {
    await expect(invocar('hud_lectura')).resolves.toBeNull();
  });

  it('answers with a sample in the shape the native side uses', async () => {
    const juegos = await invocar('listar_juegos_guardados');
    expect(juegos.length).toBeGreaterThanOrEqual(10);
    for (const j of juegos) expect(j.id.startsWith(`${j.tienda}:`)).toBe(true);
  });

  it('gives each call its own copy, so a view that changes an answer does not change the next', async () => {
    const primera = await invocar('listar_juegos_guardados');
    primera[0].nombre = 'cambiado';
    primera.pop();
    const segunda = await invocar('listar_juegos_guardados');
    expect(segunda.length).toBe(primera.length + 1);
    expect(segunda[0].nombre).not.toBe('cambiado');
  });

  it('delivers a simulated event and stops after unsubscribing', () => {
    const vistos: unknown[] = [];
    const baja = escuchar('jugando', (d) => vistos.push(d));
    window.dispatchEvent(new CustomEvent('ejemplo:jugando', { detail: { en_marcha: ['steam:730'], terminada: null } }));
    baja();
    window.dispatchEvent(new CustomEvent('ejemplo:jugando', { detail: { en_marcha: [], terminada: null } }));
    expect(vistos).toEqual([{ en_marcha: ['steam:730'], terminada: null }]);
  });
});

describe('inside the program, while developing', () => {
  it('asks the program, not the samples', async () => {
    const postMessage = vi.fn(() => Promise.resolve('{"ok":true,"v":"real"}'));
    window.webkit = { messageHandlers: { zidivur: { postMessage } } };
    await expect(invocar('version_app')).resolves.toBe('real');
    expect(postMessage).toHaveBeenCalledOnce();
  });
});

describe('responder', () => {
  it.each([
    { busqueda: '', bienvenida: true, descubiertos: 0 },
    { busqueda: '?bienvenida', bienvenida: false, descubiertos: 0 },
    { busqueda: '?descubierto&bienvenida', bienvenida: false, descubiertos: 1 },
    { busqueda: '?x=1,descubierto', bienvenida: true, descubiertos: 1 },
  ])('switches samples by the words of "$busqueda"', async ({ busqueda, bienvenida, descubiertos }) => {
    const estado = (await responder('general_estado', {}, busqueda)) as { bienvenida: boolean };
    const pendientes = (await responder('descubiertos_pendientes', {}, busqueda)) as unknown[];
    expect([estado.bienvenida, pendientes.length]).toEqual([bienvenida, descubiertos]);
  });

  it('makes slow commands wait before answering', async () => {
    vi.useFakeTimers();
    try {
      let listo = false;
      const respuesta = responder('listar_juegos', {}, '').then(() => (listo = true));
      await vi.advanceTimersByTimeAsync(300);
      expect(listo).toBe(false);
      await vi.advanceTimersByTimeAsync(5_000);
      await respuesta;
      expect(listo).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('splits the query string into lower-case words', () => {
    expect([...palabrasDe('?Bienvenida&proton=1,sinHW')]).toEqual(['bienvenida', 'proton', '1', 'sinhw']);
  });
});
