// The run engine on a fake clock with a pointer lock played by the test: countdowns, pauses that do not
// shorten a part, the run record, and the lock's answers (raw movement refused, the lock refused).
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { Motor, type Corrida, type Sonidos } from './motor';
import { MEDIA_VISTA_POR_DEFECTO } from './modos';

let ahora = 0;
let bloqueado: Element | null = null;
let lienzo: HTMLCanvasElement;
const callado: Sonidos = { acierto() {}, fallo() {}, enDiana() {}, parar() {} };

function perder() {
  bloqueado = null;
  document.dispatchEvent(new Event('pointerlockchange'));
}
// The browser's answer to a lock request: granted, raw movement refused, or refused. As WebKit does, a refusal
// also sends its error event a moment later, and a granted lock's change event comes later still.
function responder(como: 'si' | 'sin_crudo' | 'no') {
  lienzo.requestPointerLock = ((opciones?: { unadjustedMovement?: boolean }) => {
    const rechazo = (nombre: string) => {
      setTimeout(() => document.dispatchEvent(new Event('pointerlockerror')), 0);
      return Promise.reject(new DOMException('no', nombre));
    };
    if (como === 'no') return rechazo('NotAllowedError');
    if (como === 'sin_crudo' && opciones?.unadjustedMovement) return rechazo('NotSupportedError');
    bloqueado = lienzo;
    setTimeout(() => document.dispatchEvent(new Event('pointerlockchange')), 5);
    return Promise.resolve();
  }) as unknown as HTMLCanvasElement['requestPointerLock'];
}

function motor() {
  const fin = vi.fn<(c: Corrida) => void>();
  const m = new Motor(lienzo, () => {}, () => ({ fovy: 60, pantalla: '169' }), () => {}, fin, () => callado, () => 0.5, () => ahora);
  return { m, fin };
}
const opciones = (modo: 'rejilla' | 'orden', duracion = 60) => ({ modo, duracion, bolas: 16, k: 0.001, vertical: 1, vista: MEDIA_VISTA_POR_DEFECTO });
// The clock moves on in steps of 100 ms, as the engine's own timer does.
function pasar(m: Motor, ms: number) {
  for (let i = 0; i < ms / 100; i++) {
    ahora += 100;
    m.paso(false);
  }
}

beforeEach(() => {
  ahora = 0;
  bloqueado = null;
  Object.defineProperty(document, 'pointerLockElement', { configurable: true, get: () => bloqueado });
  document.exitPointerLock = () => perder();
  lienzo = document.createElement('canvas');
  document.body.append(lienzo);
});
afterEach(() => {
  lienzo.remove();
  document.documentElement.classList.remove('entrenando');
});

describe('the run engine', () => {
  it('does not shorten a part for a pause, and keeps pauses and countdowns out of its seconds', async () => {
    responder('si');
    const { m, fin } = motor();
    expect(await m.empezar(opciones('rejilla'))).toBe(true);
    expect(document.documentElement).toHaveProperty('className', 'entrenando');
    expect(m.estado).toBe('cuenta');
    pasar(m, 3000);
    expect(m.estado).toBe('jugando');
    pasar(m, 10_000);
    perder();
    expect(m.estado).toBe('pausa');
    pasar(m, 10_000);
    expect(m.restante()).toBeCloseTo(50);
    expect(await m.seguir()).toBe(true);
    expect(m.estado).toBe('cuenta');
    pasar(m, 1500);
    expect(m.estado).toBe('jugando');
    pasar(m, 49_900);
    expect(fin).not.toHaveBeenCalled();
    pasar(m, 200);
    expect(fin).toHaveBeenCalledTimes(1);
    const c = fin.mock.calls[0][0];
    expect(c).toMatchObject({ modo: 'rejilla', completa: true, duracion: 60, crudo: true, hz: null });
    expect(c.partes).toHaveLength(1);
    expect(c.partes[0]).toMatchObject({ modo: 'rejilla', completa: true, segundos: 60, disparos: 0, precision: 0 });
    expect(m.estado).toBe('quieto');
    expect(bloqueado).toBeNull();
    expect(document.documentElement.classList.contains('entrenando')).toBe(false);
    m.destruir();
  });

  it('records raw movement refused, ends incomplete on Terminar, and the ball count as the length of orden', async () => {
    responder('sin_crudo');
    const { m, fin } = motor();
    expect(await m.empezar(opciones('orden'))).toBe(true);
    pasar(m, 3000);
    pasar(m, 2000);
    perder();
    m.terminar(false);
    const c = fin.mock.calls[0][0];
    expect(c).toMatchObject({ modo: 'orden', completa: false, duracion: 16, crudo: false });
    expect(c.partes[0]).toMatchObject({ modo: 'orden', completa: false, segundos: 2, fallos: 0, tiempo: 2 });
    m.destruir();
  });

  it('keeps no part that never got past its countdown', async () => {
    responder('si');
    const { m, fin } = motor();
    await m.empezar(opciones('rejilla'));
    pasar(m, 1000);
    m.terminar(false);
    expect(fin.mock.calls[0][0].partes).toEqual([]);
    m.destruir();
  });

  it('starts nothing when the lock is refused', async () => {
    responder('no');
    const { m, fin } = motor();
    expect(await m.empezar(opciones('rejilla'))).toBe(false);
    expect(m.estado).toBe('quieto');
    expect(document.documentElement.classList.contains('entrenando')).toBe(false);
    expect(fin).not.toHaveBeenCalled();
    m.destruir();
  });

  it('shoots only with the left button while locked and playing', async () => {
    responder('si');
    const { m, fin } = motor();
    await m.empezar(opciones('rejilla', 30));
    lienzo.dispatchEvent(new MouseEvent('mousedown', { button: 0 }));
    pasar(m, 3000);
    lienzo.dispatchEvent(new MouseEvent('mousedown', { button: 2 }));
    lienzo.dispatchEvent(new MouseEvent('mousedown', { button: 0 }));
    lienzo.dispatchEvent(new MouseEvent('mousedown', { button: 0 }));
    pasar(m, 30_000);
    expect(fin.mock.calls[0][0].partes[0]).toMatchObject({ disparos: 2 });
    m.destruir();
  });
});
