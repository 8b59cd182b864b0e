import { afterEach, describe, expect, it, vi } from 'vitest';

import { instalarAudio, notasPremio, tics } from './audioDePrueba';
import { crearReproductor } from './sonidos';

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the sounds', () => {
  it('a tick is a square tone of 1,100 Hz for 0.04 s at gain 0.04, held to its end', () => {
    const audio = instalarAudio();
    audio.ahora = 2;
    crearReproductor()!.tic();
    expect(tics(audio)).toEqual([{ forma: 'square', frecuencia: 1_100, inicio: 2, fin: 2.04, volumen: 0.04, apagadoEn: null, aDestino: true }]);
  });

  it.each([
    { legendario: false, notas: [587, 740, 880] },
    { legendario: true, notas: [523, 659, 784, 1_047, 1_319] },
  ])('the prize (legendary: $legendario) plays $notas as triangles 0.09 s apart, each 0.35 s fading out', ({ legendario, notas }) => {
    const audio = instalarAudio();
    audio.ahora = 10;
    crearReproductor()!.premio(legendario);
    const tocadas = notasPremio(audio);
    expect(tocadas.map((n) => n.frecuencia)).toEqual(notas);
    tocadas.forEach((n, i) => {
      expect(n.inicio).toBeCloseTo(10 + i * 0.09, 9);
      expect(n.fin - n.inicio).toBeCloseTo(0.35, 9);
      expect(n.apagadoEn).toBeCloseTo(n.fin, 9);
      expect(n.volumen).toBe(0.08);
      expect(n.aDestino).toBe(true);
    });
  });

  it('one context for every sound, closed with the player', () => {
    const audio = instalarAudio();
    const r = crearReproductor()!;
    r.tic();
    r.premio(false);
    r.cerrar();
    expect(audio).toMatchObject({ contextos: 1, cerrados: 1 });
  });

  it('without Web Audio there is no player, and nothing fails', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(crearReproductor()).toBeNull();
  });
});
