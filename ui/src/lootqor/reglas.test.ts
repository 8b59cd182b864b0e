import { describe, expect, it } from 'vitest';

import {
  alternarOculta,
  colorFin,
  comoAbrir,
  diasRestantes,
  etiquetaTiendas,
  filtrar,
  generosPresentes,
  leerAjustes,
  leerOfertas,
  lineaMarca,
  nombreApp,
  SIN_FILTROS,
  tiendasPresentes,
  type Filtros,
} from './reglas';
import { oferta } from './muestras';

const AHORA = 1_800_000_000_000;
const H = 3600;
const enHoras = (h: number) => AHORA / 1000 + h * H;

describe('the end of an offer', () => {
  it.each([
    { horas: 30, dias: 2, rojo: false },
    { horas: 20, dias: 1, rojo: true },
    { horas: 24, dias: 1, rojo: true },
    { horas: -5, dias: 0, rojo: true },
    { horas: 24 * 6 + 1, dias: 7, rojo: false },
  ])('ending in $horas h has $dias days left', ({ horas, dias, rojo }) => {
    expect(diasRestantes(enHoras(horas), AHORA)).toBe(dias);
    expect(colorFin(enHoras(horas), AHORA)).toBe(rojo ? '#ff4d5e' : '#2ee6a0');
  });

  it('has no days left without an end, and is green', () => {
    expect(diasRestantes(null, AHORA)).toBeNull();
    expect(colorFin(null, AHORA)).toBe('#2ee6a0');
  });
});

describe('the filters', () => {
  const lista = [
    oferta({ carpeta: 'a', fin: enHoras(30), generos: ['Acción'], nivel: 'recomendado' }),
    oferta({ carpeta: 'b', fin: enHoras(20), tienda: 'steam', obtenido: true, nivel: 'minimo' }),
    oferta({ carpeta: 'c', fin: null, generos: ['Acción', 'Rol'], nivel: 'no' }),
    oferta({ carpeta: 'd', fin: enHoras(24 * 5), tienda: 'gog', nivel: 'sin_datos' }),
  ];
  it.each<{ f: Partial<Filtros>; pasan: string }>([
    { f: {}, pasan: 'abcd' },
    // 30 h is two days left; an offer without an end passes no end filter but "all".
    { f: { fin: 1 }, pasan: 'b' },
    { f: { fin: 3 }, pasan: 'ab' },
    { f: { fin: 7 }, pasan: 'abd' },
    { f: { tienda: 'steam' }, pasan: 'b' },
    { f: { genero: 'Acción' }, pasan: 'ac' },
    { f: { obtenido: 'si' }, pasan: 'b' },
    { f: { obtenido: 'no' }, pasan: 'acd' },
    { f: { nivel: 'funciona' }, pasan: 'ab' },
    { f: { nivel: 'no' }, pasan: 'c' },
    { f: { tienda: 'epic', genero: 'Acción', fin: 3 }, pasan: 'a' },
  ])('$f lets $pasan through, in the native order', ({ f, pasan }) => {
    expect(filtrar(lista, { ...SIN_FILTROS, ...f }, AHORA).map((o) => o.carpeta).join('')).toBe(pasan);
  });

  it('lists the stores in order of first appearance with their counts, and the genres sorted', () => {
    const l = [
      oferta({ tienda: 'gog', tienda_nombre: 'GOG', generos: ['Rol'] }),
      oferta({ tienda: 'otra', tienda_nombre: 'Tienda rara', generos: ['acción', 'Aventura'] }),
      oferta({ tienda: 'gog', tienda_nombre: 'GOG', generos: ['Rol'] }),
    ];
    expect(tiendasPresentes(l)).toEqual([
      { tag: 'gog', nombre: 'GOG', color: '#b06bff', n: 2 },
      { tag: 'otra', nombre: 'Tienda rara', color: '#8a93b2', n: 1 },
    ]);
    expect(generosPresentes(l)).toEqual(['acción', 'Aventura', 'Rol']);
  });
});

describe('the store chooser', () => {
  it('counts the shown stores among the seven', () => {
    expect(etiquetaTiendas([])).toBe('Tiendas: todas');
    expect(etiquetaTiendas(['epic', 'amazon', 'otra'])).toBe('Tiendas: 5 de 7');
  });

  it('clears the store filter when its store becomes hidden, and keeps another', () => {
    expect(alternarOculta([], 'epic', 'epic')).toEqual({ ocultas: ['epic'], filtroTienda: null });
    expect(alternarOculta([], 'epic', 'gog')).toEqual({ ocultas: ['epic'], filtroTienda: 'gog' });
    expect(alternarOculta(['epic', 'gog'], 'epic', null)).toEqual({ ocultas: ['gog'], filtroTienda: null });
  });
});

describe('claiming', () => {
  it.each([
    { en_app: false, abrir: '', como: 'web' },
    { en_app: false, abrir: 'app', como: 'web' },
    { en_app: true, abrir: '', como: 'preguntar' },
    { en_app: true, abrir: 'app', como: 'app' },
    { en_app: true, abrir: 'web', como: 'web' },
  ] as const)('an offer with en_app $en_app and the choice "$abrir" opens by $como', ({ en_app, abrir, como }) => {
    expect(comoAbrir(oferta({ en_app }), abrir)).toBe(como);
  });

  it('names the store app without " Games"', () => {
    expect(nombreApp(oferta())).toBe('Epic');
    expect(nombreApp(oferta({ tienda: 'steam', tienda_nombre: 'Steam' }))).toBe('Steam');
  });

  it.each([
    { obtenido: true, detectado: true, linea: 'Está en tu biblioteca de Epic Games' },
    { obtenido: true, detectado: false, linea: 'Marcado a mano (se guarda en este PC)' },
    { obtenido: false, detectado: true, linea: 'Marcado a mano como que no lo tienes' },
    { obtenido: false, detectado: false, linea: 'Márcalo cuando lo hayas reclamado' },
  ])('says "$linea" beside the marks', ({ obtenido, detectado, linea }) => {
    expect(lineaMarca(oferta({ obtenido, detectado }))).toBe(linea);
  });
});

describe('reading the answers', () => {
  it('keeps what it understands and leaves out entries without their key', () => {
    const l = leerOfertas([
      { carpeta: 'steam-1', nombre: 'Uno', fin: 'mañana', nivel: 'raro', generos: ['Rol', 3], obtenido: 'sí' },
      { nombre: 'Sin carpeta' },
      null,
    ]);
    expect(l).toHaveLength(1);
    expect(l[0]).toMatchObject({ carpeta: 'steam-1', fin: null, nivel: 'sin_datos', generos: ['Rol'], obtenido: false });
    expect(leerOfertas({ ofertas: [] })).toEqual([]);
    expect(leerAjustes({ avisos: true, abrir_en: 'otra', ocultas: ['epic', 1] })).toEqual({ avisos: true, abrir_en: '', ocultas: ['epic'] });
    expect(leerAjustes(null)).toEqual({ avisos: false, abrir_en: '', ocultas: [] });
  });
});
