// The estimate's rules on recorded estimates: the extra preset, the user's choices, the conditions line and what
// limits the frame rate; the levels and the library filter.
import { describe, expect, it } from 'vitest';

import { ajustar, conPresetExtra, factorEscalado, leerEstimacion, lineaCondiciones, modoDelJuego, pasaFiltro, queLimita, SIN_ELECCIONES, type Estimacion } from './estimacion';

// As the community estimate arrives for a GPU-bound game running DLSS Quality without ray tracing.
const GRABADA = leerEstimacion({
  fps: 80, fps_min: 70, fps_max: 90, fps_1_bajo: 60, resolucion: '1440p', calidad: 'alto', fuente: 'comunidad',
  partidas: 12, misma_gpu: true, equipos: 7, escalado: 'DLSS Calidad', trazado_rayos: false,
  opciones: { escalado: 'DLSS', rayos: 0.6, tiene_rayos: true, generacion: [{ nombre: 'DLSS FG', veces: 2, factor: 2 }] },
  por_calidad: [
    { calidad: 'medio', fps: 100, gpu: 100, cpu: 130 },
    { calidad: 'alto', fps: 80, gpu: 80, cpu: 120 },
  ],
  limita: 'gpu', limita_seguro: true, sobrado: false, cpu_puntera: false, fps_gpu: 80, fps_cpu: 120,
  pantalla_hz: 144, gpu_uso_pct: 97, ram_corta: false, vram_corta: false, ram_usada_gb: 0, vram_usada_gb: 0,
}) as Estimacion;

describe('estimate', () => {
  it('reads the recorded estimate', () => expect(GRABADA).not.toBeNull());

  it('Borderlands 3 gets a preset above Ultra from its Alto entry', () => {
    const e = { ...GRABADA, por_calidad: [{ calidad: 'alto', fps: 80, gpu: 100, cpu: 80 }] };
    expect(conPresetExtra('Borderlands® 3', e).por_calidad.at(-1)).toEqual({ calidad: 'cabronazo', fps: 65, gpu: 65, cpu: 80 });
    expect(conPresetExtra("Tiny Tina's Wonderlands", e).por_calidad).toHaveLength(2);
    expect(conPresetExtra('Borderlands 2', e).por_calidad).toHaveLength(1);
  });

  it.each([
    ['', 1], ['calidad', 1.36], ['equilibrado', 1.47], ['rendimiento', 1.64], ['ultra rendimiento', 1.85], ['otro', 1.2],
  ])('upscaling %s scales by %d', (modo, f) => expect(factorEscalado(modo)).toBe(f));

  it.each([
    ['', ''], ['Nativo', ''], ['DLSS Rendimiento', 'rendimiento'], ['FSR equilibrado', 'equilibrado'], ['XeSS', 'calidad'],
  ])('the game runs "%s" as mode "%s"', (texto, modo) => expect(modoDelJuego(texto)).toBe(modo));

  it('"rendimiento" over the game\'s "calidad" raises GPU-bound rates, never above the processor', () => {
    const a = ajustar(GRABADA, { ...SIN_ELECCIONES, escalado: 'rendimiento' });
    expect(a.por_calidad).toEqual([
      { calidad: 'medio', fps: Math.round(Math.min((100 * 1.64) / 1.36, 130)) },
      { calidad: 'alto', fps: Math.round(Math.min((80 * 1.64) / 1.36, 120)) },
    ]);
    expect(a.fps).toBe(96);
    expect(a.fps_min).toBe(Math.round(70 * (96 / 80)));
  });

  it('frame generation doubles the shown rate but not the 1 % lows', () => {
    const a = ajustar(GRABADA, { ...SIN_ELECCIONES, generacion: 1 });
    expect(a.fps).toBe(160);
    expect(a.fps_1_bajo).toBe(60);
    expect(lineaCondiciones(GRABADA, { ...SIN_ELECCIONES, generacion: 1 }, a)).toBe(
      'DLSS (calidad) · sin trazado de rayos · con generación de fotogramas (DLSS FG ×2)',
    );
  });

  it('ray tracing on costs its factor; an unknown cost changes nothing', () => {
    expect(ajustar(GRABADA, { ...SIN_ELECCIONES, rayos: true }).fps).toBe(48);
    const sin = { ...GRABADA, opciones: { ...GRABADA.opciones, rayos: null } };
    expect(ajustar(sin, { ...SIN_ELECCIONES, rayos: true }).fps).toBe(80);
  });

  it('a preset that is not listed keeps the unadjusted rate', () => {
    expect(ajustar({ ...GRABADA, calidad: 'ultra' }, { ...SIN_ELECCIONES, escalado: 'rendimiento' }).fps).toBe(80);
  });

  it.each<[string, Partial<Estimacion>, number, string | null]>([
    ['a 144 Hz screen and 150 FPS: only the screen', {}, 150, 'Va por encima de los 144 Hz de tu pantalla: con piezas mejores no notarías la diferencia.'],
    ['not sure what limits, well above', { limita_seguro: false, sobrado: true }, 80, 'Tu gráfica y tu procesador superan de sobra los recomendados de este juego.'],
    ['not sure, not above', { limita_seguro: false }, 80, null],
    ['even pair', { fps_gpu: 100, fps_cpu: 110 }, 80, 'Gráfica y procesador van parejos (≈ 100 y 110 FPS): para ganar bastante habría que mejorar los dos.'],
    ['graphics with the processor known', {}, 80, 'Limita la gráfica. Tu procesador daría para unos 120 FPS: cambiarlo apenas subiría los FPS; con una gráfica mejor podrías acercarte a esos 120.'],
    ['graphics at 97 %', { fps_cpu: null }, 80, 'Limita la gráfica (va al 97 %): un procesador mejor no subiría los FPS; una gráfica mejor o bajar los gráficos, sí.'],
    ['the game itself', { limita: 'cpu', cpu_puntera: true }, 80, 'Lo limita el propio juego: tu procesador ya es de los más rápidos y una gráfica mejor no subiría los FPS.'],
    ['the processor without the graphics\' rate', { limita: 'cpu', fps_gpu: null }, 80, 'Limita el procesador: una gráfica mejor no subiría los FPS y bajar los gráficos casi no ayuda; un procesador mejor, sí.'],
  ])('what limits: %s', (_, cambio, fps, texto) => {
    expect(queLimita({ ...GRABADA, ...cambio }, fps)?.texto ?? null).toBe(texto);
  });
});

describe('levels', () => {
  it.each([
    ['', 'sin_datos', true], ['funciona', 'minimo', true], ['funciona', 'recomendado', true], ['funciona', 'sin_datos', false],
    ['recomendado', 'minimo', false], ['no', 'no', true], ['no', undefined, false],
  ] as const)('filter "%s" with level %s passes: %s', (filtro, nivel, pasa) => expect(pasaFiltro(filtro, nivel)).toBe(pasa));
});
