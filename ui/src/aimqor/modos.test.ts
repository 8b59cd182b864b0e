import { describe, expect, it } from 'vitest';

import {
  celdaRejilla,
  colocacionOrden,
  crearFlick,
  crearMicro,
  direccion,
  hzDe,
  impacto,
  MEDIA_VISTA_POR_DEFECTO,
  Orden,
  planDe,
  precisionEnVivo,
  puntoEn,
  radianesPorCuenta,
  Reaccion,
  registroParte,
  Rejilla,
  Seguimiento,
  siguienteFlick,
  type Diana,
  type Ejercicio,
} from './modos';

const RAD = Math.PI / 180;
// A seeded stream of values in [0, 1).
function azar(semilla = 1) {
  let s = semilla;
  return () => {
    s = (s * 16807) % 2147483647;
    return (s - 1) / 2147483646;
  };
}

// The view angles (radians) that look at a target's centre.
function mirar(d: Diana): [number, number] {
  const x = d.centro[0];
  const y = d.centro[1] - 3;
  const z = d.centro[2];
  return [Math.atan2(x, -z), Math.atan2(y, Math.hypot(x, z))];
}
const acertar = (e: Ejercicio, ms: number, i = 0) => e.disparar(ms, ...mirar(e.dianas()[i]));
const fallar = (e: Ejercicio, ms: number) => e.disparar(ms, 0, 1.5);

describe('the room', () => {
  it('looks down -z and hits the nearest target along the ray', () => {
    expect(direccion(0, 0).map((v) => Math.round(v * 1e6) / 1e6)).toEqual([0, 0, -1]);
    const cerca: Diana = { centro: puntoEn(0, 0, 5), radio: 0.5, color: '', desde: 0 };
    const lejos: Diana = { centro: puntoEn(0, 0, 10), radio: 0.5, color: '', desde: 0 };
    const detras: Diana = { centro: [0, 3, 5], radio: 0.5, color: '', desde: 0 };
    expect(impacto([lejos, cerca, detras], 0, 0)).toBe(1);
    expect(impacto([detras], Math.PI, 0)).toBe(0);
    expect(impacto([detras], 0, 0)).toBe(-1);
    // Just inside and just outside the radius at 10 m.
    expect(impacto([lejos], Math.asin(0.49 / 10), 0)).toBe(0);
    expect(impacto([lejos], Math.asin(0.51 / 10), 0)).toBe(-1);
  });

  it('turns one full turn for cm centimetres of travel', () => {
    const k = radianesPorCuenta(800, 30);
    expect((800 / 2.54) * 30 * k).toBeCloseTo(2 * Math.PI, 9);
  });

  it.each([
    { modo: 'rejilla', duracion: 60, plan: [{ modo: 'rejilla', segundos: 60 }] },
    { modo: 'orden', duracion: 60, plan: [{ modo: 'orden', segundos: null }] },
    { modo: 'reaccion', duracion: 30, plan: [{ modo: 'reaccion', segundos: null }] },
    {
      modo: 'calentamiento',
      duracion: 90,
      plan: [
        { modo: 'rejilla', segundos: 45 },
        { modo: 'flick', segundos: 45 },
        { modo: 'seguimiento', segundos: 45 },
        { modo: 'micro', segundos: 45 },
        { modo: 'reaccion', segundos: null },
      ],
    },
  ] as const)('plans $modo', ({ modo, duracion, plan }) => {
    expect(planDe(modo, duracion)).toEqual(plan);
  });

  it('measures the refresh rate from the median frame interval', () => {
    expect(hzDe(Array(29).fill(16.6))).toBeNull();
    expect(hzDe([...Array(20).fill(6.94), ...Array(10).fill(40)])).toBe(144);
  });
});

describe('target drills', () => {
  it('scores hits and misses, never below 0, with intervals from the start or the resume', () => {
    const r = new Rejilla(azar(), 1000);
    r.reanudar(1000);
    expect(fallar(r, 1100)).toBe('fallo');
    expect(fallar(r, 1200)).toBe('fallo');
    expect(fallar(r, 1300)).toBe('fallo');
    expect(r.puntos).toBe(0);
    expect(acertar(r, 1500)).toBe('acierto');
    r.reanudar(5000);
    expect(acertar(r, 5250.4)).toBe('acierto');
    expect(r.dianas()).toHaveLength(3);
    expect(registroParte(r, true, 60)).toEqual({
      modo: 'rejilla',
      completa: true,
      segundos: 60,
      puntos: 200,
      aciertos: 2,
      disparos: 5,
      precision: 40,
      ms_diana: 375,
      tiempos: [500, 250],
    });
  });

  it('records precision 0 without shots but shows 100 live', () => {
    const r = new Rejilla(azar(), 0);
    expect(registroParte(r, true, 30)).toMatchObject({ precision: 0, ms_diana: null, tiempos: [] });
    expect(precisionEnVivo(0, 0)).toBe(100);
  });

  it('keeps three grid targets in distinct cells, the next never in the cell just hit', () => {
    const r = new Rejilla(azar(7), 0);
    for (let i = 0; i < 50; i++) {
      const antes = r.dianas()[0].centro;
      acertar(r, i * 10);
      const celdas = r.dianas().map((d) => d.centro.join());
      expect(new Set(celdas).size).toBe(3);
      expect(r.dianas()[2].centro.join()).not.toBe(antes.join());
      for (const d of r.dianas()) expect([...Array(9).keys()].map((n) => celdaRejilla(n).join())).toContain(d.centro.join());
    }
  });

  it('places flicks within reach and at least the minimum jump away', () => {
    const a = azar(3);
    let [y, p] = [0, 0];
    for (let i = 0; i < 200; i++) {
      const [y2, p2] = siguienteFlick(a, MEDIA_VISTA_POR_DEFECTO, y, p);
      expect(y2).toBeGreaterThanOrEqual(Math.max(-35, y - 31));
      expect(y2).toBeLessThanOrEqual(Math.min(35, y + 31));
      expect(p2).toBeGreaterThanOrEqual(Math.max(-12, p - 16));
      expect(p2).toBeLessThanOrEqual(Math.min(15, p + 16));
      expect(Math.hypot(y2 - y, p2 - p)).toBeGreaterThanOrEqual(12);
      [y, p] = [y2, p2];
    }
    const f = crearFlick(azar(), MEDIA_VISTA_POR_DEFECTO);
    expect(f.dianas()[0].radio).toBe(0.36);
  });

  it('keeps micro targets small and near', () => {
    const m = crearMicro(azar(5));
    for (let i = 0; i < 100; i++) {
      const [yaw, pitch] = mirar(m.dianas()[0]);
      expect(Math.abs(yaw / RAD)).toBeLessThanOrEqual(20.0001);
      expect(pitch / RAD).toBeGreaterThanOrEqual(-10.0001);
      expect(pitch / RAD).toBeLessThanOrEqual(12.0001);
      expect(m.dianas()[0].radio).toBe(0.16);
      acertar(m, i);
    }
  });
});

describe('orden', () => {
  it('lays out a square of numbered balls', () => {
    const { angulos, radio } = colocacionOrden(16, MEDIA_VISTA_POR_DEFECTO);
    // H = 30, V = 16: spacing min(7, 20, 10.67) = 7.
    expect(angulos[0]).toEqual([-10.5, 10.5]);
    expect(angulos[15]).toEqual([10.5, -10.5]);
    expect(radio).toBeCloseTo(Math.min(0.45, 10 * 7 * RAD * 0.32));
    const o = new Orden(azar(), 25, MEDIA_VISTA_POR_DEFECTO);
    expect(o.dianas().map((d) => d.numero).sort((a, b) => a! - b!)).toEqual(Array.from({ length: 25 }, (_, i) => i + 1));
  });

  it('counts only the next number and adds a second per miss', () => {
    const o = new Orden(azar(2), 16, MEDIA_VISTA_POR_DEFECTO, 0);
    const indice = (n: number) => o.dianas().findIndex((d) => d.numero === n);
    expect(acertar(o, 100, indice(2))).toBe('fallo');
    expect(o.dianas()).toHaveLength(16);
    fallar(o, 200);
    fallar(o, 300);
    for (let n = 1; n <= 16; n++) expect(acertar(o, 1000 * n, indice(n))).toBe('acierto');
    expect(o.terminado()).toBe(true);
    expect(registroParte(o, true, 20.5)).toMatchObject({ modo: 'orden', bolas: 16, fallos: 3, tiempo: 23.5, aciertos: 16, disparos: 19 });
  });
});

describe('seguimiento', () => {
  it('scores time on target, per second, with frames capped at 0.1 s and shots doing nothing', () => {
    const s = new Seguimiento(azar(), 0);
    expect(s.disparar()).toBe('nada');
    // Looking at it for one second in 0.05 s frames, then away for a second in 0.5 s frames (each 0.1 s).
    for (let i = 0; i < 20; i++) s.avanzar(0, 0.05, ...mirar(s.dianas()[0]));
    for (let i = 0; i < 10; i++) s.avanzar(0, 0.5, 0, 1.5);
    const r = registroParte(s, true, 2);
    expect(r.puntos).toBe(100);
    expect(r.segundos_en).toBeCloseTo(1);
    expect(r.en_diana).toBeCloseTo(50);
    expect(r.por_segundo).toEqual([100, 0]);
  });

  it('bounces inside its limits', () => {
    const s = new Seguimiento(azar(9), 0);
    for (let i = 0; i < 3000; i++) {
      s.avanzar(0, 0.1, 0, 0);
      const [yaw, pitch] = mirar(s.dianas()[0]);
      expect(Math.abs(yaw / RAD)).toBeLessThanOrEqual(30.0001);
      expect(pitch / RAD).toBeGreaterThanOrEqual(-8.0001);
      expect(pitch / RAD).toBeLessThanOrEqual(12.0001);
    }
    expect(registroParte(s, true, 300).por_segundo).toHaveLength(200);
  });
});

describe('reaccion', () => {
  it('times from the first green frame, counts early clicks and ends after five', () => {
    const r = new Reaccion(() => 0, 0);
    // A click during the red wait: early, yellow, wait restarted from the click.
    expect(r.disparar(1000)).toBe('fallo');
    expect(r.fase).toBe('pronto');
    r.avanzar(1900);
    expect(r.fase).toBe('espera');
    r.avanzar(2499);
    expect(r.fase).toBe('espera');
    r.avanzar(2516);
    expect(r.fase).toBe('verde');
    expect(r.disparar(2716)).toBe('acierto');
    let t = 2716;
    for (const ms of [250, 300, 350, 400]) {
      r.avanzar((t += 1500));
      r.disparar((t += ms));
    }
    expect(r.terminado()).toBe(true);
    expect(r.disparar(t + 5000)).toBe('nada');
    expect(registroParte(r, true, 12)).toMatchObject({ rondas: 5, pronto: 1, media_ms: 300, mejor_ms: 200, tiempos: [200, 250, 300, 350, 400] });
  });
});
