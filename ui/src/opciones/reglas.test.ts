import { describe, expect, it } from 'vitest';

import { TAGS_TIENDAS } from '../api/tiendas';
import type { EstadoAlAbrir } from './contrato';
import {
  alternarOculto,
  cambioInicioRarovu,
  derivadosGeneral,
  entradasMenu,
  filasTiendas,
  leerCarpetasSueltos,
  leerContribuir,
  leerCopias,
  leerGeneral,
  leerOcultos,
  leerSoloEstables,
  leerVersion,
  mover,
  moverTienda,
  nombreIdiomaAuto,
  ordenLista,
  partesVisibles,
} from './reglas';

const GENERAL = {
  bandeja: true,
  con_windows: false,
  bienvenida: true,
  potato_al_iniciar: false,
  potato_plus: false,
  discord: false,
  potato_al_jugar: false,
  cerrar_ventana_al_jugar: true,
  cerrar_chat_al_jugar: false,
};

const VACIO: EstadoAlAbrir = {
  soloEstables: undefined,
  version: undefined,
  ocultos: undefined,
  general: undefined,
  carpetasSueltos: undefined,
  contribuir: undefined,
  copias: undefined,
};

describe('answers read at opening', () => {
  it.each([
    { caso: 'canal true', leer: leerSoloEstables, v: true, esperado: true },
    { caso: 'canal false', leer: leerSoloEstables, v: false, esperado: false },
    { caso: 'canal as text', leer: leerSoloEstables, v: 'estable', esperado: null },
    { caso: 'canal null', leer: leerSoloEstables, v: null, esperado: null },
    { caso: 'version', leer: leerVersion, v: '26.11.0', esperado: '26.11.0' },
    { caso: 'empty version', leer: leerVersion, v: '', esperado: null },
    { caso: 'numeric version', leer: leerVersion, v: 26, esperado: null },
    { caso: 'hidden games', leer: leerOcultos, v: [{ id: 'a', nombre: 'A', es_juego: false }], esperado: [{ id: 'a', nombre: 'A', es_juego: false }] },
    { caso: 'hidden game without kind', leer: leerOcultos, v: [{ id: 'a', nombre: 'A' }], esperado: null },
    { caso: 'hidden games as object', leer: leerOcultos, v: { a: 1 }, esperado: null },
    { caso: 'loose folders', leer: leerCarpetasSueltos, v: { carpetas: ['/juegos'] }, esperado: ['/juegos'] },
    { caso: 'loose folders as list', leer: leerCarpetasSueltos, v: ['/juegos'], esperado: null },
    { caso: 'loose folder that is a number', leer: leerCarpetasSueltos, v: { carpetas: [3] }, esperado: null },
    { caso: 'contribution', leer: leerContribuir, v: { activado: true, total_enviados: 3 }, esperado: { activado: true, total_enviados: 3 } },
    { caso: 'contribution with text count', leer: leerContribuir, v: { activado: true, total_enviados: '3' }, esperado: null },
    { caso: 'copies', leer: leerCopias, v: { carpeta: '/c', al_cerrar: true, config: false }, esperado: { carpeta: '/c', al_cerrar: true, config: false } },
    { caso: 'copies with unknown compression', leer: leerCopias, v: { carpeta: '/c', al_cerrar: true, config: false, compresion: 'zip' }, esperado: null },
  ])('$caso', ({ leer, v, esperado }) => {
    expect((leer as (v: unknown) => unknown)(v)).toEqual(esperado);
  });

  it.each([
    { caso: 'a full answer', v: GENERAL, esperado: GENERAL },
    { caso: 'no discord and no close-on-play keys: on', v: { bandeja: false, con_windows: true }, esperado: { discord: true, cerrar_ventana_al_jugar: true, cerrar_chat_al_jugar: true, potato_al_iniciar: false } },
    { caso: 'no tray key', v: { con_windows: true }, esperado: null },
    { caso: 'discord as text', v: { ...GENERAL, discord: 'sí' }, esperado: null },
    { caso: 'a list', v: [GENERAL], esperado: null },
  ])('general state: $caso', ({ v, esperado }) => {
    const g = leerGeneral(v);
    if (esperado === null) expect(g).toBeNull();
    else expect(g).toMatchObject(esperado);
  });
});

describe('which parts a state shows', () => {
  it.each([
    { caso: 'nothing answered', estado: VACIO, partes: { inicio: false, actualizaciones: false, soloEstables: false, sueltos: false, chatAlJugar: true } },
    { caso: 'every read failed', estado: { ...VACIO, general: null, version: null, soloEstables: null, carpetasSueltos: null }, partes: { inicio: false, actualizaciones: false, soloEstables: false, sueltos: false } },
    { caso: 'everything answered', estado: { ...VACIO, general: GENERAL, version: '1.0.0', soloEstables: false, carpetasSueltos: [] }, partes: { inicio: true, actualizaciones: true, soloEstables: true, sueltos: true, chatAlJugar: true } },
    { caso: 'window stays on play', estado: { ...VACIO, general: { ...GENERAL, cerrar_ventana_al_jugar: false } }, partes: { inicio: true, chatAlJugar: false } },
  ])('$caso', ({ estado, partes }) => {
    expect(partesVisibles(estado)).toMatchObject(partes);
  });
});

describe('general switches', () => {
  it.each([
    { g: {}, d: { cerrarVentana: true, cerrarChat: true, discord: true, iniciarRarovu: false, iniciarRarovuPlus: false } },
    { g: { cerrar_ventana_al_jugar: false, cerrar_chat_al_jugar: false, discord: false }, d: { cerrarVentana: false, cerrarChat: false, discord: false } },
    { g: { potato_al_iniciar: true, potato_plus: false }, d: { iniciarRarovu: true, iniciarRarovuPlus: false } },
    { g: { potato_al_iniciar: true, potato_plus: true }, d: { iniciarRarovu: false, iniciarRarovuPlus: true } },
    { g: { potato_al_iniciar: false, potato_plus: true }, d: { iniciarRarovu: false, iniciarRarovuPlus: false } },
  ])('$g shows $d', ({ g, d }) => {
    expect(derivadosGeneral(g)).toMatchObject(d);
  });

  // Each start switch, turned on from the other one's state, leaves only itself on.
  it.each([
    { desde: { potato_al_iniciar: true, potato_plus: true }, plus: false, activo: true, normal: true, conPlus: false },
    { desde: { potato_al_iniciar: true, potato_plus: false }, plus: true, activo: true, normal: false, conPlus: true },
    { desde: { potato_al_iniciar: true, potato_plus: true }, plus: true, activo: false, normal: false, conPlus: false },
    { desde: { potato_al_iniciar: true, potato_plus: false }, plus: false, activo: false, normal: false, conPlus: false },
  ])('start switch plus=$plus to $activo from $desde', ({ desde, plus, activo, normal, conPlus }) => {
    const d = derivadosGeneral({ ...desde, ...cambioInicioRarovu(plus, activo) });
    expect([d.iniciarRarovu, d.iniciarRarovuPlus]).toEqual([normal, conPlus]);
  });
});

describe('side menu', () => {
  it('lists ProtonQor only off Windows, in the sidebar order', () => {
    expect(entradasMenu(false).map((e) => e.id)).toEqual([
      'recientes', 'mias', 'rozovaz', 'bench', 'aim', 'replay', 'loot', 'disk', 'proton', 'playqor', 'chat', 'hud', 'estadisticas', 'caja', 'potato',
    ]);
    expect(entradasMenu(true).map((e) => e.id)).not.toContain('proton');
  });

  it.each([
    { ocultos: undefined, id: 'aim', mostrar: false, esperado: ['aim'] },
    { ocultos: ['hud'], id: 'aim', mostrar: false, esperado: ['hud', 'aim'] },
    { ocultos: ['aim', 'hud'], id: 'aim', mostrar: true, esperado: ['hud'] },
    { ocultos: ['aim'], id: 'aim', mostrar: false, esperado: ['aim'] },
    { ocultos: ['hud'], id: 'aim', mostrar: true, esperado: ['hud'] },
  ])('$ocultos, $id shown=$mostrar → $esperado', ({ ocultos, id, mostrar, esperado }) => {
    expect(alternarOculto(ocultos, id, mostrar)).toEqual(esperado);
  });
});

describe('stores', () => {
  const totales = { steam: 5, epic: 2, gog: 0, ubisoft: 1 };

  it('never lists a store without games, even when the stored order names it', () => {
    expect(filasTiendas(['gog', 'epic'], {}, totales)).toEqual(['epic', 'steam', 'ubisoft']);
  });

  it('moving the first store down twice from the automatic order stores the full order', () => {
    const auto = filasTiendas(undefined, {}, totales);
    expect(auto).toEqual(['steam', 'epic', 'ubisoft']);
    const una = moverTienda(undefined, {}, totales, 0, 1);
    const dos = moverTienda(una, {}, totales, 1, 1);
    // The shown rows in their new order, then every other store of the table, those without games included.
    const resto = TAGS_TIENDAS.filter((tag) => !['epic', 'ubisoft', 'steam'].includes(tag));
    expect(dos.slice(0, 3)).toEqual(['epic', 'ubisoft', 'steam']);
    expect([...dos.slice(3)].sort()).toEqual([...resto].sort());
  });

  it('an arrow past either end changes nothing', () => {
    expect(moverTienda(undefined, {}, totales, 0, -1).slice(0, 3)).toEqual(['steam', 'epic', 'ubisoft']);
    expect(moverTienda(undefined, {}, totales, 2, 1).slice(0, 3)).toEqual(['steam', 'epic', 'ubisoft']);
  });
});

describe('ordered lists', () => {
  const TABLA = ['continuar', 'jugados', 'biblioteca'];
  it.each([
    { guardado: undefined, esperado: TABLA },
    { guardado: ['biblioteca'], esperado: ['biblioteca', 'continuar', 'jugados'] },
    { guardado: ['viejo', 'jugados', 'jugados'], esperado: ['jugados', 'continuar', 'biblioteca'] },
  ])('stored $guardado shows $esperado', ({ guardado, esperado }) => {
    expect(ordenLista(TABLA, guardado)).toEqual(esperado);
  });

  it.each([
    { i: 0, paso: 1 as const, esperado: ['b', 'a', 'c'] },
    { i: 2, paso: -1 as const, esperado: ['a', 'c', 'b'] },
    { i: 0, paso: -1 as const, esperado: ['a', 'b', 'c'] },
    { i: 2, paso: 1 as const, esperado: ['a', 'b', 'c'] },
  ])('moving $i by $paso', ({ i, paso, esperado }) => {
    expect(mover(['a', 'b', 'c'], i, paso)).toEqual(esperado);
  });
});

it.each([
  { sistema: 'de-AT', nombre: 'Deutsch' },
  { sistema: 'pt-PT', nombre: 'Português (Brasil)' },
  { sistema: 'ja-JP', nombre: 'English' },
])('the automatic language for $sistema is named $nombre', ({ sistema, nombre }) => {
  expect(nombreIdiomaAuto(sistema)).toBe(nombre);
});
