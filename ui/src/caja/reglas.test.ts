import { describe, expect, it } from 'vitest';

import type { JuegoDecorado } from '../biblioteca/listado';
import { juegoDecorado } from '../biblioteca/muestras';
import {
  ajusteAlAzar,
  azarSembrado,
  cambiarFiltros,
  candidatos,
  cinta,
  contarTirada,
  conTocado,
  desplazamientoDeTransform,
  desplazamientoFinal,
  devolver,
  diaLocal,
  elegir,
  FICHAS,
  FILTROS_INICIALES,
  fichaBajoCentro,
  fusionarDia,
  grupoDe,
  INDICE_PREMIO,
  leerLogros,
  leerMemoria,
  MODOS,
  poolCaja,
  quitar,
  registroDeHoy,
  retosCumplidos,
  tiradasRestantes,
  tiradasTotales,
  type Contexto,
  type Filtros,
  type RegistroDia,
  type Segundos,
} from './reglas';

const HOY = '2026-03-14';
const AHORA = Date.UTC(2026, 2, 14, 12) / 1000;
const DIA = 86_400;

const juego = (id: string, extra: Partial<JuegoDecorado> = {}) => juegoDecorado({ nombre: id, id, ...extra });

const segundos =
  (mapa: Record<string, number>): Segundos =>
  (id) =>
    mapa[id] ?? 0;

const dia = (usadas: number, retos: RegistroDia['retos'] = []): RegistroDia => ({ dia: HOY, usadas, retos });

describe('the day record', () => {
  it('names the local day with four, two and two digits', () => {
    expect(diaLocal(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(diaLocal(new Date(2026, 0, 6, 0, 0))).toBe('2026-01-06');
  });

  it('at midnight the record of the day before counts as empty: five rolls, and its challenges no longer count', () => {
    const ayer = { dia: '2026-03-13', usadas: 5, retos: [{ id: 'a', base: 0 }] };
    const hoy = registroDeHoy(ayer, HOY);
    expect(hoy).toEqual({ dia: HOY, usadas: 0, retos: [] });
    expect(tiradasRestantes(hoy, segundos({ a: 10_000 }))).toBe(5);
  });

  it.each([
    { valor: null, esperado: dia(0) },
    { valor: {}, esperado: dia(0) },
    { valor: 'texto', esperado: dia(0) },
    { valor: { dia: HOY, usadas: -2, retos: 'x' }, esperado: dia(0) },
    { valor: { dia: HOY, usadas: 2.7, retos: [{ id: 'a', base: 5 }, { id: 3 }, { id: 'b' }] }, esperado: dia(2, [{ id: 'a', base: 5 }]) },
  ])('a stored $valor reads as $esperado', ({ valor, esperado }) => {
    expect(registroDeHoy(valor, HOY)).toEqual(esperado);
  });

  it.each([
    { extra: 1_799, cumplidos: 0 },
    { extra: 1_800, cumplidos: 1 },
  ])('a challenge with $extra s more than its base is met: $cumplidos', ({ extra, cumplidos }) => {
    const d = dia(5, [{ id: 'a', base: 3_600 }]);
    expect(retosCumplidos(d, segundos({ a: 3_600 + extra }))).toBe(cumplidos);
    expect(tiradasRestantes(d, segundos({ a: 3_600 + extra }))).toBe(cumplidos);
  });

  it('met challenges count whether or not their roll was used, and give at most three extra rolls', () => {
    const retos = ['a', 'b', 'c', 'd', 'e'].map((id) => ({ id, base: 0 }));
    const todos = segundos({ a: 2_000, b: 2_000, c: 2_000, d: 2_000, e: 2_000 });
    expect(tiradasTotales(dia(0, retos), todos)).toBe(8);
    expect(tiradasRestantes(dia(7, retos), todos)).toBe(1);
    expect(tiradasRestantes(dia(9, retos), todos)).toBe(0);
  });

  it('a challenge of a game no longer in the library is not met', () => {
    expect(retosCumplidos(dia(0, [{ id: 'ido', base: 0 }]), segundos({}))).toBe(0);
  });

  it('a roll counts one more and makes the pick a challenge from its play time now, once', () => {
    const primera = contarTirada(dia(0), 'a', 500);
    expect(primera).toEqual({ dia: dia(1, [{ id: 'a', base: 500 }]), retoNuevo: true });
    const segunda = contarTirada(primera.dia, 'a', 9_000);
    expect(segunda).toEqual({ dia: dia(2, [{ id: 'a', base: 500 }]), retoNuevo: false });
  });

  it.each([
    {
      caso: 'the larger count wins, and native challenges not known here follow the local ones',
      local: dia(2, [{ id: 'a', base: 1 }]),
      nativo: dia(3, [{ id: 'b', base: 2 }, { id: 'a', base: 99 }]),
      unido: dia(3, [{ id: 'a', base: 1 }, { id: 'b', base: 2 }]),
    },
    {
      caso: 'a local count above the native one stays',
      local: dia(4),
      nativo: dia(1, [{ id: 'c', base: 0 }]),
      unido: dia(4, [{ id: 'c', base: 0 }]),
    },
  ])('merging: $caso', ({ local, nativo, unido }) => {
    expect(fusionarDia(local, nativo)).toEqual(unido);
  });

  it('a native record of another day is ignored in the merge', () => {
    const nativo = registroDeHoy({ dia: '2026-03-13', usadas: 5, retos: [{ id: 'x', base: 0 }] }, HOY);
    expect(fusionarDia(dia(1), nativo)).toEqual(dia(1));
  });
});

describe('the memory', () => {
  it('reads every field that has its shape and starts the others', () => {
    const historial = Array.from({ length: 12 }, (_, i) => ({ id: `j${i}`, nombre: `J${i}`, cuando: i }));
    const m = leerMemoria({
      filtros: { tipo: 'todos', biblio: 5, modo: 'raro', deQuien: 'familia' },
      quitados: [{ id: 'a', nombre: 'A' }, { id: 'b' }],
      historial: [...historial, { id: 'sin fecha', nombre: 'X' }],
    });
    expect(m.filtros).toEqual({ tipo: 'todos', biblio: 'todas', modo: 'horas', deQuien: 'familia' });
    expect(m.quitados).toEqual([{ id: 'a', nombre: 'A' }]);
    expect(m.historial.map((h) => h.id)).toEqual(historial.slice(0, 10).map((h) => h.id));
    expect(leerMemoria('roto')).toEqual({ filtros: FILTROS_INICIALES, quitados: [], historial: [] });
  });

  it.each([
    { parte: { tipo: 'todos' as const }, biblio: 'todas' },
    { parte: { deQuien: 'familia' as const }, biblio: 'todas' },
    { parte: { tipo: 'instalados' as const }, biblio: 'gog' },
    { parte: { modo: 'olvido' as const }, biblio: 'gog' },
  ])('changing $parte leaves the store choice at $biblio', ({ parte, biblio }) => {
    expect(cambiarFiltros({ ...FILTROS_INICIALES, biblio: 'gog' }, parte).biblio).toBe(biblio);
  });

  it('a new pick goes first, takes the place of an older one of the same game, and ten are kept', () => {
    const viejos = Array.from({ length: 10 }, (_, i) => ({ id: `j${i}`, nombre: `J${i}`, cuando: 100 - i }));
    const con = conTocado(viejos, { id: 'j4', nombre: 'J4', cuando: 200 });
    expect(con.map((h) => h.id)).toEqual(['j4', 'j0', 'j1', 'j2', 'j3', 'j5', 'j6', 'j7', 'j8', 'j9']);
    expect(conTocado(viejos, { id: 'nuevo', nombre: 'N', cuando: 200 })).toHaveLength(10);
  });
});

describe('the candidates', () => {
  const ctx = (extra: Partial<Contexto> = {}): Contexto => ({ dudosos: new Set(), quitados: [], logros: {}, ahora: AHORA, ...extra });
  const filtros = (extra: Partial<Filtros> = {}): Filtros => ({ ...FILTROS_INICIALES, ...extra });
  const ids = (grupos: readonly (readonly { id: string }[])[]) => grupos.flat().map((j) => j.id).sort();

  const pool = [
    juego('inst'),
    juego('fuera', { instalado: false }),
    juego('dudoso', { instalado: false }),
    juego('jugando', { jugando: true }),
    juego('gog1', { tienda: 'gog' }),
  ];

  it.each([
    { f: { tipo: 'todos' as const }, d: new Set<string>(), esperado: ['dudoso', 'fuera', 'gog1', 'inst'] },
    { f: { tipo: 'instalados' as const }, d: new Set<string>(), esperado: ['gog1', 'inst'] },
    { f: { tipo: 'no_instalados' as const }, d: new Set<string>(), esperado: ['dudoso', 'fuera'] },
    { f: { tipo: 'todos' as const }, d: new Set(['dudoso']), esperado: ['fuera', 'gog1', 'inst'] },
    { f: { tipo: 'todos' as const, deQuien: 'familia' as const }, d: new Set(['dudoso']), esperado: ['dudoso', 'fuera', 'gog1', 'inst'] },
  ])('$f with doubtful $d take $esperado; a running game never', ({ f, d, esperado }) => {
    expect(ids(candidatos(pool, filtros(f), ctx({ dudosos: d })).grupos)).toEqual(esperado);
  });

  it('offers the whose choice only when the pool has doubtful games', () => {
    expect(candidatos(pool, filtros(), ctx({ dudosos: new Set(['dudoso']) })).conDudosos).toBe(true);
    expect(candidatos(pool, filtros(), ctx({ dudosos: new Set(['otro']) })).conDudosos).toBe(false);
  });

  it('lists the stores present with their counts, and a chosen store without games counts as all', () => {
    const c = candidatos(pool, filtros({ tipo: 'todos' }), ctx());
    expect(c.tiendas).toEqual([
      { tag: 'steam', n: 3 },
      { tag: 'gog', n: 1 },
    ]);
    expect(c.total).toBe(4);
    expect(ids(candidatos(pool, filtros({ biblio: 'gog' }), ctx()).grupos)).toEqual(['gog1']);
    const sinGog = candidatos(pool, filtros({ tipo: 'no_instalados', biblio: 'gog' }), ctx());
    expect(sinGog.biblio).toBe('todas');
    expect(ids(sinGog.grupos)).toEqual(['dudoso', 'fuera']);
  });

  it.each([
    { modo: 'logros' as const, sinDatos: 2, dentro: ['a'] },
    { modo: 'olvido' as const, sinDatos: 2, dentro: ['b'] },
    { modo: 'horas' as const, sinDatos: 0, dentro: ['a', 'b', 'c'] },
  ])('$modo takes only the games it has data for and counts the others', ({ modo, sinDatos, dentro }) => {
    const juegos = [juego('a'), juego('b', { ultima_vez: AHORA - DIA }), juego('c')];
    const c = candidatos(juegos, filtros({ modo }), ctx({ logros: { a: 0.5 } }));
    expect(c.sinDatos).toBe(sinDatos);
    expect(ids(c.grupos)).toEqual(dentro);
  });

  it('a removed game is absent from every mode until it is given back', () => {
    const juegos = [juego('quitado', { segundos: 100, ultima_vez: AHORA - DIA }), juego('otro', { ultima_vez: AHORA })];
    const logros = { quitado: 0.5, otro: 0.1 };
    const quitados = quitar([], { id: 'quitado', nombre: 'Quitado' });
    for (const modo of MODOS) expect(ids(candidatos(juegos, filtros({ modo }), ctx({ logros, quitados })).grupos)).toEqual(['otro']);
    for (const modo of MODOS)
      expect(ids(candidatos(juegos, filtros({ modo }), ctx({ logros, quitados: devolver(quitados, 'quitado') })).grupos)).toEqual([
        'otro',
        'quitado',
      ]);
  });

  it('a game removed twice is listed once', () => {
    const q = { id: 'a', nombre: 'A' };
    expect(quitar(quitar([], q), q)).toEqual([q]);
  });
});

describe('the groups', () => {
  it.each([
    { segundos: 0, grupo: 0 },
    { segundos: 1, grupo: 1 },
    { segundos: 72_000, grupo: 1 },
    { segundos: 72_001, grupo: 2 },
    { segundos: 720_000, grupo: 2 },
    { segundos: 720_001, grupo: 3 },
  ])('by hours, $segundos s is group $grupo', ({ segundos: s, grupo }) => {
    expect(grupoDe('horas', juego('a', { segundos: s }), {}, AHORA)).toBe(grupo);
  });

  it.each<{ logros: Record<string, number>; grupo: number | null }>([
    { logros: { a: 0 }, grupo: 0 },
    { logros: {}, grupo: null },
    { logros: { a: 0.01 }, grupo: 1 },
    { logros: { a: 0.33 }, grupo: 1 },
    { logros: { a: 0.331 }, grupo: 2 },
    { logros: { a: 0.66 }, grupo: 2 },
    { logros: { a: 0.661 }, grupo: 3 },
    { logros: { a: 1 }, grupo: 3 },
  ])('by achievements, $logros is group $grupo', ({ logros, grupo }) => {
    expect(grupoDe('logros', juego('a'), logros, AHORA)).toBe(grupo);
  });

  it.each([
    { dias: 0, grupo: 0 },
    { dias: 30, grupo: 0 },
    { dias: 30.01, grupo: 1 },
    { dias: 182, grupo: 1 },
    { dias: 182.5, grupo: 2 },
    { dias: 365, grupo: 2 },
    { dias: 365.001, grupo: 3 },
    // A clock set back: the last session in the future is recent.
    { dias: -2, grupo: 0 },
  ])('by the last session, $dias days ago is group $grupo', ({ dias, grupo }) => {
    expect(grupoDe('olvido', juego('a', { ultima_vez: AHORA - dias * DIA }), {}, AHORA)).toBe(grupo);
  });

  it('a game never played has no data by the last session', () => {
    expect(grupoDe('olvido', juego('a'), {}, AHORA)).toBeNull();
  });

  it('reads the shares as numbers from 0 to 1, leaving out what is not a number', () => {
    expect(leerLogros({ a: 0.5, b: '0.4', c: 1.5, d: -1, e: null })).toEqual({ a: 0.5, c: 1, d: 0 });
    expect(leerLogros([0.5])).toEqual({});
  });
});

describe('the pick', () => {
  const grupos = [[juego('c1'), juego('c2')], [juego('r1')], [juego('e1')], [juego('l1')]];

  it('100,000 seeded picks fall in the groups within one point of 50/30/15/5', () => {
    const azar = azarSembrado(2026);
    const cuentas = [0, 0, 0, 0];
    const N = 100_000;
    for (let i = 0; i < N; i++) cuentas[elegir(grupos, [], azar)!.grupo]++;
    const porcentajes = cuentas.map((n) => (100 * n) / N);
    [50, 30, 15, 5].forEach((esperado, i) => expect(Math.abs(porcentajes[i] - esperado)).toBeLessThanOrEqual(1));
  });

  it('empty groups share out their chance among the others', () => {
    const azar = azarSembrado(9);
    const cuentas = [0, 0, 0, 0];
    for (let i = 0; i < 20_000; i++) cuentas[elegir([[], grupos[1], [], grupos[3]], [], azar)!.grupo]++;
    expect(cuentas[0] + cuentas[2]).toBe(0);
    expect(Math.abs(cuentas[1] / 20_000 - 30 / 35)).toBeLessThan(0.01);
  });

  it('leaves out the last five picks while other games remain', () => {
    const azar = azarSembrado(3);
    const recientes = ['c1', 'r1', 'e1', 'l1', 'x', 'c2'];
    const vistos = new Set(Array.from({ length: 2_000 }, () => elegir(grupos, recientes, azar)!.juego.id));
    // c2 is the sixth pick back: no longer avoided, and the only game left.
    expect(vistos).toEqual(new Set(['c2']));
  });

  it('picks among all the games again when every one of them is among the last five', () => {
    const azar = azarSembrado(4);
    const vistos = new Set(Array.from({ length: 2_000 }, () => elegir([[juego('a')], [juego('b')], [], []], ['a', 'b'], azar)!.juego.id));
    expect(vistos).toEqual(new Set(['a', 'b']));
  });

  it('has nothing to pick without games', () => {
    expect(elegir([[], [], [], []], [], azarSembrado(1))).toBeNull();
  });

  it('the strip has sixty tiles with the result at 52, the others drawn from the groups', () => {
    const azar = azarSembrado(5);
    const resultado = { juego: juego('premio'), grupo: 3 };
    const fichas = cinta(grupos, resultado, azar);
    expect(fichas).toHaveLength(FICHAS);
    expect(fichas[INDICE_PREMIO]).toBe(resultado);
    const todos = new Set(grupos.flat());
    expect(fichas.filter((_, i) => i !== INDICE_PREMIO).every((f) => todos.has(f.juego) && grupos[f.grupo].includes(f.juego))).toBe(true);
  });
});

describe('where the strip stops', () => {
  it.each([
    { ancho: 480, ajuste: -55 },
    { ancho: 480, ajuste: 55 },
    { ancho: 1_280, ajuste: -55 },
    { ancho: 1_280, ajuste: 55 },
  ])('a window $ancho px wide has tile 52 under its centre line at $ajuste px off', ({ ancho, ajuste }) => {
    expect(fichaBajoCentro(desplazamientoFinal(ancho, ajuste), ancho)).toBe(INDICE_PREMIO);
  });

  it('moves the strip left by 7,875 px less half the window, plus the random offset', () => {
    expect(desplazamientoFinal(1_000, 10)).toBe(-(7_875 - 500 + 10));
  });

  it('draws the offset between -55 and 55 px', () => {
    expect(ajusteAlAzar(() => 0)).toBe(-55);
    expect(ajusteAlAzar(() => 0.5)).toBe(0);
    expect(ajusteAlAzar(() => 0.999999)).toBeCloseTo(55, 3);
  });

  it.each([
    { transform: 'none', x: 0 },
    { transform: 'matrix(1, 0, 0, 1, -3120.5, 0)', x: -3120.5 },
    { transform: 'matrix3d(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -75, 0, 0, 1)', x: -75 },
    { transform: 'translateX(-7500px)', x: -7500 },
    { transform: 'translate3d(-12px, 0px, 0px)', x: -12 },
    { transform: '', x: 0 },
  ])('reads $transform as $x px', ({ transform, x }) => {
    expect(desplazamientoDeTransform(transform)).toBe(x);
  });

  it.each([
    { desplazamiento: 0, ancho: 0, ficha: 0 },
    { desplazamiento: -149, ancho: 0, ficha: 0 },
    { desplazamiento: -150, ancho: 0, ficha: 1 },
    { desplazamiento: 0, ancho: 600, ficha: 2 },
  ])('moved $desplazamiento px in a $ancho px window, tile $ficha is under the line', ({ desplazamiento, ancho, ficha }) => {
    expect(fichaBajoCentro(desplazamiento, ancho)).toBe(ficha);
  });
});

describe('the pool', () => {
  const juegos = [
    juego('steam'),
    juego('consola', { tienda: 'playstation' }),
    juego('pase', { tienda: 'xbox', instalado: false }),
    juego('pase instalado', { tienda: 'xbox' }),
  ];
  const gamePass = new Set(['pase', 'pase instalado']);
  it.each([
    { ajustes: {}, esperado: ['steam', 'pase', 'pase instalado'] },
    { ajustes: { ocultarConsolas: false }, esperado: ['steam', 'consola', 'pase', 'pase instalado'] },
    { ajustes: { ocultarGamePass: true }, esperado: ['steam', 'pase instalado'] },
  ])('with $ajustes is $esperado', ({ ajustes, esperado }) => {
    expect(poolCaja(juegos, ajustes, gamePass).map((j) => j.id)).toEqual(esperado);
  });
});
