import { describe, expect, it } from 'vitest';

import { chipDe, leerEstado, lineaEnVivo, mostrarAviso, preguntaAntesDeLaPrueba, type EstadoSensores } from './reglas';

const estado = (e: Partial<EstadoSensores> = {}): EstadoSensores => ({
  compatible: true,
  activo: false,
  pawnio: false,
  incluida: 11,
  actualizar: false,
  bloqueado: null,
  cpu: null,
  ...e,
});

describe('leerEstado', () => {
  it.each([null, undefined, 'texto', 3, [], [estado()]])('no status out of %j', (v) => {
    expect(leerEstado(v)).toBeNull();
  });

  it('reads what the page uses and defaults the rest', () => {
    expect(
      leerEstado({
        tienda: false,
        compatible: true,
        activo: true,
        pawnio: true,
        version: 11,
        incluida: 11,
        actualizar: false,
        bloqueado: null,
        cpu: { marca: 'AMD', temp: 45.0, vatios: null, ram: { ddr5: true, mts: 6000, cl: 30 } },
      }),
    ).toEqual(
      estado({ activo: true, pawnio: true, cpu: { temp: 45, vatios: null, ram: { mts: 6000, cl: 30, trcd: 0, trp: 0, tras: 0 } } }),
    );
    expect(leerEstado({ compatible: 'sí', incluida: '11' })).toEqual(estado({ compatible: false, incluida: 0 }));
  });
});

describe('preguntaAntesDeLaPrueba', () => {
  it.each([
    { caso: 'no answer', e: null, noPreguntar: false, pregunta: 'seguir' },
    { caso: 'not compatible', e: estado({ compatible: false }), noPreguntar: false, pregunta: 'seguir' },
    { caso: 'current service, no flag', e: estado({ activo: true }), noPreguntar: false, pregunta: 'seguir' },
    { caso: 'outdated, with the flag', e: estado({ activo: true, actualizar: true }), noPreguntar: true, pregunta: 'actualizar' },
    { caso: 'not installed', e: estado(), noPreguntar: false, pregunta: 'activar' },
    { caso: 'not installed, with the flag', e: estado(), noPreguntar: true, pregunta: 'seguir' },
    // An outdated flag from a service that is not there is not an update.
    { caso: 'not active but outdated', e: estado({ actualizar: true }), noPreguntar: false, pregunta: 'activar' },
  ])('$caso: $pregunta', ({ e, noPreguntar, pregunta }) => {
    expect(preguntaAntesDeLaPrueba(e, noPreguntar)).toBe(pregunta);
  });
});

describe('mostrarAviso', () => {
  const antiguo = estado({ activo: true, actualizar: true, incluida: 8 });
  it.each([
    { caso: 'outdated, never dismissed', e: antiguo, aplazada: null, jugando: false, ver: true },
    { caso: 'dismissed for this version', e: antiguo, aplazada: '8', jugando: false, ver: false },
    { caso: 'dismissed for version 7, a build carrying 8', e: antiguo, aplazada: '7', jugando: false, ver: true },
    { caso: 'a game running', e: antiguo, aplazada: null, jugando: true, ver: false },
    { caso: 'current', e: estado({ activo: true }), aplazada: null, jugando: false, ver: false },
    { caso: 'not answering', e: estado({ actualizar: true }), aplazada: null, jugando: false, ver: false },
    { caso: 'not compatible', e: { ...antiguo, compatible: false }, aplazada: null, jugando: false, ver: false },
    { caso: 'no answer', e: null, aplazada: null, jugando: false, ver: false },
  ])('$caso: $ver', ({ e, aplazada, jugando, ver }) => {
    expect(mostrarAviso(e, aplazada, jugando)).toBe(ver);
  });
});

describe('chipDe', () => {
  it.each([
    { e: estado({ bloqueado: 'antitrampas', activo: true, pawnio: true }), chip: 'pausa' },
    { e: estado({ bloqueado: 'otra cosa', activo: true, pawnio: true }), chip: 'activados' },
    { e: estado({ activo: true }), chip: 'apagados' },
    { e: null, chip: 'apagados' },
  ])('$chip', ({ e, chip }) => {
    expect(chipDe(e)).toBe(chip);
  });
});

describe('lineaEnVivo', () => {
  const cpu = (c: Partial<NonNullable<EstadoSensores['cpu']>>) => estado({ activo: true, pawnio: true, cpu: { temp: null, vatios: null, ram: null, ...c } });
  it.each([
    { caso: 'temperature and power, no memory', e: cpu({ temp: 61.25, vatios: 88.6 }), linea: ['61.3 °C', '89 W'] },
    {
      caso: 'with memory timings',
      e: cpu({ temp: 45, ram: { mts: 3200, cl: 16, trcd: 18, trp: 18, tras: 36 } }),
      linea: ['45.0 °C', 'RAM 3200 MT/s CL16-18-18-36'],
    },
    { caso: 'memory without CAS latency', e: cpu({ ram: { mts: 3200, cl: 0, trcd: 18, trp: 18, tras: 36 } }), linea: [] },
    { caso: 'nothing read yet', e: cpu({}), linea: [] },
    { caso: 'no driver', e: { ...cpu({ temp: 45 }), pawnio: false }, linea: null },
    { caso: 'no reading', e: estado({ activo: true, pawnio: true }), linea: null },
    { caso: 'not active', e: { ...cpu({ temp: 45 }), activo: false }, linea: null },
  ])('$caso', ({ e, linea }) => {
    expect(lineaEnVivo(e)).toEqual(linea);
  });
});
