import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { botonesMando, bucleMandos, familiaMando, fijarMandoPersonal, glifo, useFamiliaActiva } from './mandos';

afterEach(() => fijarMandoPersonal(undefined));

it.each([
  { id: '054c-0ce6-Wireless Controller', familia: 'playstation' },
  { id: 'Sony Interactive Entertainment DualSense Wireless Controller', familia: 'playstation' },
  { id: 'PS4 Controller', familia: 'playstation' },
  { id: '057e-2009-Pro Controller', familia: 'switch' },
  { id: 'Nintendo Switch Joy-Con (L/R)', familia: 'switch' },
  { id: '045e-028e-Xbox 360 Controller', familia: 'xbox' },
  { id: '8BitDo SN30 Pro', familia: 'xbox' },
  // Both words: PlayStation words are looked for first.
  { id: 'Switch adapter for DualShock 4', familia: 'playstation' },
])('$id is a $familia pad', ({ id, familia }) => {
  expect(familiaMando(id)).toBe(familia);
});

describe('glyphs', () => {
  it.each([
    { accion: 'confirmar', familia: 'playstation', texto: '✕' },
    { accion: 'confirmar', familia: 'switch', texto: 'A' },
    { accion: 'ficha', familia: 'switch', texto: 'Y' },
    { accion: 'menu', familia: 'switch', texto: '+' },
    { accion: 'buscar', familia: 'xbox', texto: 'Y' },
  ] as const)('$accion on $familia is $texto', ({ accion, familia, texto }) => {
    expect(glifo(accion, familia)).toMatchObject({ texto });
  });

  it.each([
    { accion: 'confirmar', tecla: 'Intro' },
    { accion: 'atras', tecla: 'Esc' },
    { accion: 'ficha', tecla: 'I' },
  ] as const)('the keyboard shows $tecla for $accion', ({ accion, tecla }) => {
    expect(glifo(accion, 'teclado')).toEqual({ tecla });
  });

  it('a custom pad draws its style, swapping confirm and back when asked', () => {
    fijarMandoPersonal({ estilo: 'playstation', intercambiar: true });
    expect([glifo('confirmar', 'personalizado'), glifo('atras', 'personalizado'), glifo('ficha', 'personalizado')]).toMatchObject([
      { texto: '○' },
      { texto: '✕' },
      { texto: '□' },
    ]);
  });
});

it.each([
  { familia: 'xbox', personal: undefined, botones: { confirmar: 0, atras: 1 } },
  { familia: 'switch', personal: undefined, botones: { confirmar: 1, atras: 0 } },
  { familia: 'personalizado', personal: { estilo: 'switch' }, botones: { confirmar: 1, atras: 0 } },
  { familia: 'personalizado', personal: { estilo: 'switch', intercambiar: true }, botones: { confirmar: 0, atras: 1 } },
  { familia: 'personalizado', personal: { estilo: 'otra' }, botones: { confirmar: 0, atras: 1 } },
] as const)('$familia with $personal confirms with $botones.confirmar', ({ familia, personal, botones }) => {
  fijarMandoPersonal(personal as never);
  expect(botonesMando(familia)).toEqual(botones);
});

describe('the gamepad poll loop', () => {
  let pads: Gamepad[] = [];
  let foco = true;
  const pad = { id: 'Xbox', connected: true, buttons: [], axes: [] } as unknown as Gamepad;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    pads = [];
    foco = true;
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => pads });
    vi.spyOn(document, 'hasFocus').mockImplementation(() => foco);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('reads every frame while focused, every 250 ms without focus, and stops with no pad', () => {
    const leer = vi.fn();
    const parar = bucleMandos(leer);
    vi.advanceTimersByTime(100);
    expect(leer).not.toHaveBeenCalled();

    pads = [pad];
    window.dispatchEvent(new Event('gamepadconnected'));
    vi.advanceTimersByTime(16 * 5);
    expect(leer.mock.calls.length).toBeGreaterThanOrEqual(5);

    foco = false;
    leer.mockClear();
    vi.advanceTimersByTime(1000);
    expect(leer.mock.calls.length).toBeLessThanOrEqual(5);
    expect(leer.mock.calls.length).toBeGreaterThanOrEqual(3);

    pads = [];
    leer.mockClear();
    vi.advanceTimersByTime(1000);
    expect(leer).not.toHaveBeenCalled();
    parar();
  });

  it('stays stopped for good once stopped', () => {
    const leer = vi.fn();
    pads = [pad];
    bucleMandos(leer)();
    leer.mockClear();
    window.dispatchEvent(new Event('gamepadconnected'));
    window.dispatchEvent(new Event('focus'));
    vi.advanceTimersByTime(1000);
    expect(leer).not.toHaveBeenCalled();
  });
});

describe('the active input family', () => {
  let pads: Gamepad[] = [];
  const pad = (pulsado: boolean, eje = 0) =>
    ({ id: '054c-0ce6-DualSense', connected: true, buttons: [{ pressed: pulsado }], axes: [eje] }) as unknown as Gamepad;

  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    pads = [];
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => pads });
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('is the preference itself unless it is automatic', () => {
    expect(renderHook(() => useFamiliaActiva('switch')).result.current).toBe('switch');
  });

  it('follows the pad that is used and goes back to the keyboard on a key', () => {
    const { result } = renderHook(() => useFamiliaActiva('auto'));
    expect(result.current).toBe('teclado');

    pads = [pad(false, 0.3)];
    act(() => void window.dispatchEvent(new Event('gamepadconnected')));
    act(() => vi.advanceTimersByTime(50));
    expect(result.current).toBe('teclado'); // connected but untouched: a small stick drift is not use

    pads = [pad(false, -0.8)];
    act(() => vi.advanceTimersByTime(50));
    expect(result.current).toBe('playstation');

    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'a' })));
    expect(result.current).toBe('teclado');
  });
});
