import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { escuchar, invocar, textoDeFallo, type NombreEvento } from './puente';

// Plays the native side: records every posted text and answers with `respuesta`.
function instalarManejador(respuesta: (texto: string) => Promise<unknown>) {
  const postMessage = vi.fn(respuesta);
  window.webkit = { messageHandlers: { zidivur: { postMessage } } };
  return postMessage;
}

const responder = (sobre: unknown) => () => Promise.resolve(sobre);

afterEach(() => {
  delete window.webkit;
});

describe('invocar', () => {
  it('fetches a large answer once from the page scheme under the name the reply gives', async () => {
    const nombre = '0123456789abcdef0123456789abcdef';
    instalarManejador(responder(`{"ok":true,"r":"${nombre}"}`));
    const traer = vi.fn(async (url: string) => new Response(url === `/__respuestas/${nombre}` ? '{"ok":true,"v":{"n":7}}' : '', { status: 200 }));
    vi.stubGlobal('fetch', traer);
    try {
      await expect(invocar('listar_juegos_guardados')).resolves.toEqual({ n: 7 });
      expect(traer).toHaveBeenCalledTimes(1);
      // A name of another shape is not fetched: the reply is taken as it is, a fault of the native side.
      instalarManejador(responder('{"ok":true,"r":"../index.html"}'));
      await expect(invocar('listar_juegos_guardados')).resolves.toBeNull();
      expect(traer).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    { nombre: 'version_app', args: undefined, texto: '{"c":"version_app","a":{}}' },
    {
      nombre: 'graficos_guardar',
      args: { id: 'gog:1207658924', cambios: { nube: true, orden: [2, 1] } },
      texto: '{"c":"graficos_guardar","a":{"id":"gog:1207658924","cambios":{"nube":true,"orden":[2,1]}}}',
    },
  ] as const)('posts $texto', async ({ nombre, args, texto }) => {
    const postMessage = instalarManejador(responder('{"ok":true}'));
    await invocar(nombre, args);
    expect(postMessage.mock.calls).toEqual([[texto]]);
  });

  it.each([
    { sobre: '{"ok":true,"v":"1.4.0"}', valor: '1.4.0' },
    { sobre: '{"ok":true,"v":{"juegos":[{"id":"a"}]}}', valor: { juegos: [{ id: 'a' }] } },
    { sobre: '{"ok":true}', valor: null },
    { sobre: '{"ok":true,"v":null}', valor: null },
    // Falsy values are values, not "absent".
    { sobre: '{"ok":true,"v":0}', valor: 0 },
    { sobre: '{"ok":true,"v":false}', valor: false },
    { sobre: '{"ok":true,"v":""}', valor: '' },
  ])('resolves $sobre with the value', async ({ sobre, valor }) => {
    instalarManejador(responder(sobre));
    await expect(invocar('version_app')).resolves.toEqual(valor);
  });

  it.each([
    { caso: 'ok:false', respuesta: responder('{"ok":false,"e":"No se pudo leer la biblioteca."}'), texto: 'No se pudo leer la biblioteca.' },
    { caso: 'a WebKit error', respuesta: () => Promise.reject(new Error('la vista ya no existe')), texto: 'la vista ya no existe' },
  ])('rejects with the plain text on $caso', async ({ respuesta, texto }) => {
    instalarManejador(respuesta);
    // toBe, not toThrow: the rejection is the string itself, not an Error around it.
    await expect(invocar('version_app')).rejects.toBe(texto);
  });

  it.each([
    { caso: 'text that is not JSON', respuesta: responder('{"ok":tru') },
    { caso: 'ok:false without a message', respuesta: responder('{"ok":false}') },
    { caso: 'an envelope without ok', respuesta: responder('{"v":1}') },
    { caso: 'no reply (handler registered without reply)', respuesta: () => undefined as unknown as Promise<unknown> },
  ])('rejects with a text on $caso', async ({ respuesta }) => {
    instalarManejador(respuesta);
    await expect(invocar('version_app')).rejects.toEqual(expect.any(String));
  });

  it.each([
    { caso: 'no webkit', webkit: undefined },
    { caso: 'no message handlers', webkit: {} },
    { caso: 'no zidivur handler', webkit: { messageHandlers: {} } },
  ])('rejects with "Sin conexión con ZidiVur" when there is $caso', async ({ webkit }) => {
    window.webkit = webkit;
    await expect(invocar('version_app')).rejects.toBe('Sin conexión con ZidiVur');
  });
});

describe('escuchar', () => {
  const bajas: Array<() => void> = [];
  const suscribir = <T>(nombre: NombreEvento, cb: (datos: T) => void) => {
    const baja = escuchar(nombre, cb);
    bajas.push(baja);
    return baja;
  };
  // Events arrive the way the native side sends them: through the global the module installs.
  const emitir = (nombre: string, datos: unknown) => window.__zidivur!.evento(nombre, datos);

  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    bajas.splice(0).forEach((baja) => baja());
    vi.restoreAllMocks();
  });

  it('calls the listeners of the name in registration order, with the data', () => {
    const vistos: string[] = [];
    for (const quien of ['a', 'b', 'c']) suscribir<{ n: number }>('bench_progreso', (d) => vistos.push(`${quien}${d.n}`));
    suscribir('hw', () => vistos.push('hw'));

    emitir('bench_progreso', { n: 1 });

    expect(vistos).toEqual(['a1', 'b1', 'c1']);
  });

  it('stops calling a listener once unsubscribed, and only that registration', () => {
    const vistos: string[] = [];
    const anotar = (d: string) => vistos.push(d);
    const bajaPrimera = suscribir('bench_progreso', anotar);
    suscribir('bench_progreso', anotar); // the same function twice is two registrations

    emitir('bench_progreso', 'x');
    bajaPrimera();
    bajaPrimera(); // a second call changes nothing
    emitir('bench_progreso', 'y');

    expect(vistos).toEqual(['x', 'x', 'y']);
  });

  it('keeps calling the next listeners when one throws, and logs the failure', () => {
    const vistos: string[] = [];
    suscribir('bench_progreso', () => {
      throw new Error('fallo del oyente');
    });
    suscribir('bench_progreso', (d: string) => vistos.push(d));

    emitir('bench_progreso', 'x');

    expect(vistos).toEqual(['x']);
    expect(console.error).toHaveBeenCalledOnce();
  });
});

describe('textoDeFallo', () => {
  it.each([
    { fallo: 'No se encuentra el juego steam:1', texto: 'No se encuentra el juego steam:1' },
    { fallo: new Error('Sin espacio'), texto: 'Sin espacio' },
    // A command this build has no body for is named to the user by what it means.
    { fallo: 'Command actualizacion_descargar not found', texto: 'No disponible en esta versión' },
    { fallo: new Error('Command ligero_abrir not found'), texto: 'No disponible en esta versión' },
    { fallo: 'Command not found in PATH: wine', texto: 'Command not found in PATH: wine' },
  ])('$fallo reads "$texto"', ({ fallo, texto }) => {
    expect(textoDeFallo(fallo)).toBe(texto);
  });
});
