// The saves panel's rules: what counts against the copy limit, which limit applies, which slot is offered next,
// calendar-day labels in a fixed time zone, what a restore warns about and how locations are grouped.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';

import {
  agruparUbicaciones,
  avisosRestaurar,
  copiasQueCuentan,
  etiquetaDia,
  fechaCompleta,
  horaDe,
  huecoLibre,
  leerHuecos,
  leerPartidas,
  limiteCopias,
  lineaDeTiempo,
  type Copia,
  type EstadoHuecos,
  type Ubicacion,
} from './reglas_partidas';
import { fijarIdioma } from '../i18n/traducir';

// Days are the user's calendar days: the zone is fixed, and one with a daylight-saving change.
const zonaAntes = process.env.TZ;
beforeAll(() => {
  process.env.TZ = 'Europe/Madrid';
});
afterAll(() => {
  process.env.TZ = zonaAntes;
});

const copia = (archivo: string, parte: Partial<Copia> = {}): Copia => ({
  archivo,
  fecha: 1_700_000_000,
  motivo: 'manual',
  tamano: 1024,
  fijada: false,
  hueco: null,
  ...parte,
});

const huecos = (parte: Partial<EstadoHuecos> = {}): EstadoHuecos => ({
  lista: [
    { n: 1, nombre: 'Hueco 1', fecha: 1_700_000_000, tamano: 10 },
    { n: 2, nombre: 'Run NG+', fecha: 1_700_000_500, tamano: 10 },
  ],
  activo: 1,
  maximo: 10,
  aviso: null,
  ...parte,
});

const ubicacion = (ruta: string, parte: Partial<Ubicacion> = {}): Ubicacion => ({
  tipo: 'partida',
  ruta,
  tamano: 100,
  archivos: 2,
  compartida: false,
  copiar: true,
  origen: null,
  ...parte,
});

describe('the copies that count against the limit', () => {
  const mezcla = [
    copia('manual.zip'),
    copia('cierre.zip', { motivo: 'al_cerrar' }),
    copia('colgado.zip', { motivo: 'cierre_inesperado' }),
    copia('fijada.zip', { fijada: true }),
    copia('seguro.zip', { motivo: 'antes_de_restaurar' }),
    copia('periodica.zip', { motivo: 'durante_la_partida' }),
    copia('uno.zip', { hueco: 1 }),
    copia('dos.zip', { hueco: 2 }),
  ];
  it.each([
    // Without slots in use, the slot mark does not matter.
    { caso: 'no slots', h: null, n: 5 },
    { caso: 'one slot, the first', h: huecos({ lista: [{ n: 1, nombre: '', fecha: 0, tamano: 0 }] }), n: 5 },
    // A copy without a mark is the first slot's: it counts while slot 1 is in place…
    { caso: 'slot 1 in place', h: huecos(), n: 4 },
    // …and not while slot 2 is.
    { caso: 'slot 2 in place', h: huecos({ activo: 2 }), n: 1 },
  ])('$caso: $n', ({ h, n }) => {
    expect(copiasQueCuentan(mezcla, h)).toBe(n);
  });
});

describe('the copy limit of a game', () => {
  it.each([
    { caso: 'the game’s own number', estado: { copias_por_juego: 5, copias_juego: { 'steam:1': 2 } }, limite: 2 },
    { caso: 'the general number', estado: { copias_por_juego: 5, copias_juego: { 'steam:9': 2 } }, limite: 5 },
    { caso: 'nothing said', estado: {}, limite: 3 },
    { caso: 'no settings at all', estado: null, limite: 3 },
    { caso: 'the game’s 0 is no limit, whatever the general', estado: { copias_por_juego: 5, copias_juego: { 'steam:1': 0 } }, limite: 0 },
    { caso: 'a general 0 is no limit', estado: { copias_por_juego: 0 }, limite: 0 },
    { caso: 'over 1000 is no limit', estado: { copias_por_juego: 1001 }, limite: 0 },
    { caso: '1000 is a limit', estado: { copias_por_juego: 1000 }, limite: 1000 },
    { caso: 'a fraction is not a number of copies', estado: { copias_por_juego: 4, copias_juego: { 'steam:1': 2.5 } }, limite: 4 },
  ])('$caso → $limite', ({ estado, limite }) => {
    expect(limiteCopias(estado, 'steam:1')).toBe(limite);
  });
});

describe('the free slot offered', () => {
  const con = (ns: number[], activo: number, maximo: number) =>
    huecos({ lista: ns.map((n) => ({ n, nombre: '', fecha: 1, tamano: 1 })), activo, maximo });
  it.each([
    { caso: 'maximo 3 with slots 1 and 3', h: con([1, 3], 1, 3), libre: 2 },
    { caso: 'the lowest free number', h: con([1, 2, 5], 5, 10), libre: 3 },
    // The slot in place before the journal lists it is taken all the same.
    { caso: 'an active slot not listed yet', h: con([], 1, 10), libre: 2 },
    { caso: 'every number taken', h: con([1, 2, 3], 2, 3), libre: null },
  ])('$caso → $libre', ({ h, libre }) => {
    expect(huecoLibre(h)).toBe(libre);
  });
});

describe('day labels and times of the timeline (Europe/Madrid)', () => {
  const local = (texto: string) => new Date(texto).getTime();
  const s = (texto: string) => local(texto) / 1000;
  it.each([
    { caso: 'earlier today', copia: '2026-12-16T00:30:00', ahora: '2026-12-16T23:59:00', etiqueta: 'Hoy · 16/12' },
    // Twenty minutes ago, but yesterday on the calendar.
    { caso: 'just before midnight', copia: '2026-12-15T23:50:00', ahora: '2026-12-16T00:10:00', etiqueta: 'Ayer · 15/12' },
    { caso: 'three days back', copia: '2026-12-13T12:00:00', ahora: '2026-12-16T08:00:00', etiqueta: 'Hace 3 días · 13/12' },
    // Across the spring change the day is 23 hours long: still exactly one day back.
    { caso: 'across a daylight-saving change', copia: '2026-03-28T23:30:00', ahora: '2026-03-29T23:00:00', etiqueta: 'Ayer · 28/03' },
    // A copy dated ahead of the clock (another device's clock) is today's.
    { caso: 'a copy from the future', copia: '2026-12-17T10:00:00', ahora: '2026-12-16T10:00:00', etiqueta: 'Hoy · 17/12' },
  ])('$caso: $etiqueta', ({ copia: c, ahora, etiqueta }) => {
    expect(etiquetaDia(s(c), local(ahora))).toBe(etiqueta);
  });

  it('writes local hours and minutes as two digits', () => {
    expect(horaDe(s('2026-12-16T07:05:00'))).toBe('07:05');
    // 23:30 UTC is already the next day in Madrid.
    expect(horaDe(Date.UTC(2026, 11, 16, 23, 30) / 1000)).toBe('00:30');
  });

  // One clock per language: the timeline's hours and the copies' full dates side by side in one panel.
  it.each([
    // ICU puts a narrow no-break space before AM and PM: any space separator will do.
    { idioma: 'es', hora: /^16:43$/, fecha: /^16\/12\/2026, 16:43$/ },
    { idioma: 'de', hora: /^16:43$/, fecha: /^16\.12\.2026, 16:43$/ },
    { idioma: 'en', hora: /^04:43\sPM$/, fecha: /^12\/16\/2026, 04:43\sPM$/ },
  ] as const)('in $idioma the hours and the full dates use one clock', ({ idioma, hora, fecha }) => {
    fijarIdioma(idioma);
    try {
      expect(horaDe(s('2026-12-16T16:43:00'))).toMatch(hora);
      expect(fechaCompleta(s('2026-12-16T16:43:00'))).toMatch(fecha);
    } finally {
      fijarIdioma('es');
    }
  });

  it('groups copies by calendar day, newest first', () => {
    const ahora = local('2026-12-16T12:00:00');
    const dias = lineaDeTiempo(
      [
        copia('a.zip', { fecha: s('2026-12-15T09:00:00') }),
        copia('b.zip', { fecha: s('2026-12-16T08:00:00') }),
        copia('c.zip', { fecha: s('2026-12-15T22:00:00') }),
      ],
      ahora,
    );
    expect(dias.map((d) => [d.etiqueta, d.copias.map((c) => c.archivo)])).toEqual([
      ['Hoy · 16/12', ['b.zip']],
      ['Ayer · 15/12', ['c.zip', 'a.zip']],
    ]);
  });
});

describe('what a restore warns about', () => {
  const otro = 'Es de Run NG+: antes se cambia a ese hueco (el puesto queda guardado).';
  const compartida = 'Ojo: incluye una carpeta que usan otros juegos; también vuelven a como estaban.';
  it.each([
    { caso: 'a copy of another slot', c: copia('x.zip', { hueco: 2 }), h: huecos(), us: [ubicacion('/a')], avisos: [otro] },
    { caso: 'a copy of the slot in place', c: copia('x.zip', { hueco: 2 }), h: huecos({ activo: 2 }), us: [ubicacion('/a')], avisos: [] },
    { caso: 'an unmarked copy while slot 2 is in place', c: copia('x.zip'), h: huecos({ activo: 2 }), us: [], avisos: ['Es de Hueco 1: antes se cambia a ese hueco (el puesto queda guardado).'] },
    // A slot deleted since: nothing to switch to.
    { caso: 'a copy of a slot that is gone', c: copia('x.zip', { hueco: 7 }), h: huecos(), us: [], avisos: [] },
    { caso: 'slots not in use', c: copia('x.zip', { hueco: 2 }), h: null, us: [], avisos: [] },
    { caso: 'a shared folder', c: copia('x.zip'), h: null, us: [ubicacion('/a'), ubicacion('/b', { compartida: true })], avisos: [compartida] },
  ])('$caso', ({ c, h, us, avisos }) => {
    expect(avisosRestaurar(c, h, us)).toEqual(avisos);
  });
});

describe('the location groups', () => {
  it('come in the kinds’ order, unknown kinds last as they first appear, summing only what is copied', () => {
    const grupos = agruparUbicaciones([
      ubicacion('/otra', { tipo: 'nube_rara' }),
      ubicacion('/m', { tipo: 'manual', origen: 'comunidad' }),
      ubicacion('/p1', { origen: 'steam', tamano: 300, archivos: 3 }),
      ubicacion('/p2', { origen: 'steam', compartida: true, copiar: false, tamano: 999, archivos: 9 }),
      ubicacion('/c', { tipo: 'config' }),
      ubicacion('/r', { tipo: 'otra_cosa', origen: 'desconocido' }),
    ]);
    expect(grupos.map((g) => [g.tipo, g.etiqueta, g.color])).toEqual([
      ['partida', 'Partidas', '#2ee6a0'],
      ['config', 'Configuración', '#3d9bff'],
      ['manual', 'A mano', '#ff5fb8'],
      ['nube_rara', 'nube_rara', '#8a93b2'],
      ['otra_cosa', 'otra_cosa', '#8a93b2'],
    ]);
    const partidas = grupos[0];
    // The shared folder is not copied: the group does not warn about it.
    expect([partidas.copiadas.length, partidas.tamano, partidas.archivos, partidas.compartida, partidas.origen]).toEqual([1, 300, 3, false, 'Steam Cloud']);
    // An origin without a badge shows none.
    expect(grupos[4].origen).toBeNull();
  });

  it('read only an explicit false as a location left out, and drop entries without a path', () => {
    const { ubicaciones, copias } = leerPartidas({
      ubicaciones: [{ tipo: 'partida', ruta: '/a' }, { tipo: 'partida', ruta: '/b', copiar: false }, { tipo: 'partida' }, null],
      copias: [{ archivo: 'x.zip', fecha: 5, motivo: 'al_cerrar', tamano: 1, hueco: null, fijada: true }, { fecha: 1 }],
    });
    expect(ubicaciones.map((u) => [u.ruta, u.copiar])).toEqual([
      ['/a', true],
      ['/b', false],
    ]);
    expect(copias).toEqual([{ archivo: 'x.zip', fecha: 5, motivo: 'al_cerrar', tamano: 1, hueco: null, fijada: true }]);
    expect(leerPartidas('sin datos')).toEqual({ ubicaciones: [], copias: [] });
  });

  it('take a slots answer only when it has its active slot and list', () => {
    expect(leerHuecos({ activo: 1, lista: [{ n: 1, nombre: 'A', fecha: 0, tamano: 0 }], aviso: null, maximo: 10 })?.lista).toHaveLength(1);
    expect(leerHuecos({ lista: [] })).toBeNull();
    expect(leerHuecos(null)).toBeNull();
  });
});
