import { describe, expect, it, vi } from 'vitest';

import { accionDeTecla, LectorMandos, Rueda, type Accion, type MandoLeido } from './entrada';

describe('keys', () => {
  it.each([
    ['ArrowUp', false, 'arriba'],
    ['W', false, 'arriba'],
    ['s', false, 'abajo'],
    ['a', false, 'izquierda'],
    ['ArrowRight', false, 'derecha'],
    ['Tab', false, 'r1'],
    ['Tab', true, 'l1'],
    ['PageUp', false, 'l1'],
    ['E', false, 'r1'],
    [' ', false, 'a'],
    ['Enter', false, 'a'],
    ['F11', false, 'b'],
    ['Backspace', false, 'b'],
    ['ContextMenu', false, 'menu'],
    ['i', false, 'x'],
    ['/', false, 'y'],
    ['z', false, null],
  ] as const)('%s (shift %s) is %s', (key, shiftKey, accion) => {
    expect(accionDeTecla({ key, shiftKey })).toBe(accion);
  });
});

interface Giro {
  dx?: number;
  dy: number;
  shift?: boolean;
  t: number;
}

describe('the wheel', () => {
  it.each<{ eventos: Giro[]; pasos: (Accion | null)[]; caso: string }>([
    { eventos: [{ dy: 3, t: 0 }], pasos: [null], caso: 'a delta under 4 is ignored' },
    { eventos: [{ dy: 4, t: 0 }, { dy: 100, t: 159 }, { dy: -100, t: 160 }], pasos: ['abajo', null, 'arriba'], caso: 'one step per 160 ms' },
    { eventos: [{ dx: 30, dy: 10, t: 0 }, { dx: -30, dy: 0, t: 500 }], pasos: ['derecha', 'izquierda'], caso: 'horizontal when its delta is larger' },
    { eventos: [{ dy: 50, shift: true, t: 0 }], pasos: ['derecha'], caso: 'Shift turns it horizontal' },
    { eventos: [{ dy: 2, t: 0 }, { dy: 10, t: 10 }], pasos: [null, 'abajo'], caso: 'an ignored jitter does not start the pause' },
  ])('$caso', ({ eventos, pasos }) => {
    const r = new Rueda();
    expect(eventos.map((e) => r.paso({ deltaX: e.dx ?? 0, deltaY: e.dy, shiftKey: e.shift ?? false }, e.t))).toEqual(pasos);
  });
});

function mando(id: string, pulsados: number[] = [], ejes: number[] = [0, 0], index = 0): MandoLeido {
  return { index, id, connected: true, axes: ejes, buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: pulsados.includes(i) })) };
}

const XBOX = 'Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e)';
const PS = 'DualSense Wireless Controller (STANDARD GAMEPAD Vendor: 054c)';
const SWITCH = 'Pro Controller (STANDARD GAMEPAD Vendor: 057e)';

describe('gamepads', () => {
  it.each([
    { id: XBOX, preferencia: 'auto', boton: 0, accion: 'a' },
    { id: XBOX, preferencia: 'auto', boton: 1, accion: 'b' },
    { id: PS, preferencia: 'auto', boton: 0, accion: 'a' },
    { id: SWITCH, preferencia: 'auto', boton: 1, accion: 'a' },
    { id: SWITCH, preferencia: 'auto', boton: 0, accion: 'b' },
    { id: XBOX, preferencia: 'switch', boton: 1, accion: 'a' },
    { id: SWITCH, preferencia: 'xbox', boton: 0, accion: 'a' },
    { id: PS, preferencia: 'auto', boton: 9, accion: 'menu' },
    { id: PS, preferencia: 'auto', boton: 5, accion: 'r1' },
    { id: PS, preferencia: 'auto', boton: 14, accion: 'izquierda' },
  ] as const)('$id under $preferencia: button $boton is $accion', ({ id, preferencia, boton, accion }) => {
    const l = new LectorMandos(() => {});
    expect(l.leer({ mandos: [mando(id, [boton])], ahora: 0, conFoco: true, jugando: false, preferencia })).toEqual([accion]);
  });

  it('repeats a held stick after 380 ms then every 130 ms; a held confirm fires once', () => {
    const l = new LectorMandos(() => {});
    const disparos: [number, Accion[]][] = [];
    for (let ahora = 0; ahora <= 1000; ahora += 10) {
      const r = l.leer({ mandos: [mando(XBOX, [0], [0, 0.9])], ahora, conFoco: true, jugando: false, preferencia: 'auto' });
      if (r.length) disparos.push([ahora, r]);
    }
    expect(disparos).toEqual([
      [0, ['a', 'abajo']],
      [380, ['abajo']],
      [510, ['abajo']],
      [640, ['abajo']],
      [770, ['abajo']],
      [900, ['abajo']],
    ]);
  });

  it('a stick under the threshold is no press; releasing forgets the hold', () => {
    const l = new LectorMandos(() => {});
    const leer = (ejes: number[], ahora: number) =>
      l.leer({ mandos: [mando(XBOX, [], ejes)], ahora, conFoco: true, jugando: false, preferencia: 'auto' });
    expect(leer([0.5, 0], 0)).toEqual([]);
    expect(leer([0.6, 0], 10)).toEqual(['derecha']);
    expect(leer([0, 0], 20)).toEqual([]);
    expect(leer([0.6, 0], 30)).toEqual(['derecha']);
  });

  it('a pad gone while held is released: it fires again when it comes back', () => {
    const l = new LectorMandos(() => {});
    const base = { ahora: 0, conFoco: true, jugando: false, preferencia: 'auto' as const };
    expect(l.leer({ ...base, mandos: [mando(PS, [13])] })).toEqual(['abajo']);
    expect(l.leer({ ...base, ahora: 100, mandos: [null] })).toEqual([]);
    expect(l.leer({ ...base, ahora: 200, mandos: [mando(PS, [13])] })).toEqual(['abajo']);
  });

  it('without focus: never acts, calls the window back at most every 2 s while armed, and the press does not fire on focus', () => {
    const enfocar = vi.fn();
    const l = new LectorMandos(enfocar);
    const leer = (pulsados: number[], ahora: number, conFoco = false, jugando = false) =>
      l.leer({ mandos: [mando(XBOX, pulsados)], ahora, conFoco, jugando, preferencia: 'auto' });
    expect(leer([0], 0)).toEqual([]);
    expect(enfocar).not.toHaveBeenCalled(); // not armed
    l.armar();
    expect(leer([0, 1], 10)).toEqual([]);
    expect(enfocar).toHaveBeenCalledTimes(1);
    expect(leer([0, 1, 2], 1000)).toEqual([]);
    expect(enfocar).toHaveBeenCalledTimes(1);
    expect(leer([0, 1, 2, 3], 2010)).toEqual([]);
    expect(enfocar).toHaveBeenCalledTimes(2);
    // Focus arrives with the buttons still down: nothing fires, and focus disarms.
    expect(leer([0, 1, 2, 3], 2020, true)).toEqual([]);
    expect(leer([], 2030)).toEqual([]);
    expect(leer([0], 5000)).toEqual([]);
    expect(enfocar).toHaveBeenCalledTimes(2);
  });

  it('is armed when the last game ends without focus, and never calls back while a game runs', () => {
    const enfocar = vi.fn();
    const l = new LectorMandos(enfocar);
    l.armar();
    const leer = (pulsados: number[], ahora: number, jugando: boolean) =>
      l.leer({ mandos: [mando(XBOX, pulsados)], ahora, conFoco: false, jugando, preferencia: 'auto' });
    leer([0], 0, true);
    leer([], 10, true);
    leer([0], 3000, true);
    expect(enfocar).not.toHaveBeenCalled();
    leer([], 4000, false);
    leer([0], 4010, false);
    expect(enfocar).toHaveBeenCalledOnce();
  });
});
