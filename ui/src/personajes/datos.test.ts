import { Dices, HeartPulse, Sword, Target } from 'lucide-react';
import { describe, expect, it } from 'vitest';

import { colorNombre } from '../widgets/colores';
import {
  agruparPorServidor,
  aspectoClase,
  clavePersonaje,
  fechaLocal,
  listasSelector,
  nuevoOrden,
  ordenar,
  pestanas,
  primeraPestana,
  servidoresNuevos,
  servidoresUsados,
  SIN_PUBLICOS,
  ultimosDias,
  type Personaje,
} from './datos';

const pj = (nombre: string, segundos: number, servidor?: string, clase = 'Yopuka'): Personaje => ({
  nombre,
  clase,
  ...(servidor ? { servidor } : {}),
  segundos,
  ultima_vez: 1_700_000_000,
  sesiones: 1,
});

describe('classes', () => {
  it.each([
    { clase: 'Crâ', icono: Target, color: '#2ee6a0' },
    { clase: '  OCRA ', icono: Target, color: '#2ee6a0' },
    { clase: 'Iop', icono: Sword, color: '#ff9000' },
    { clase: 'Zurcarák', icono: Dices, color: '#ffd23f' },
    { clase: 'Éniripsa', icono: HeartPulse, color: '#ff5fb8' },
  ])('$clase has its icon and colour by any of its names, accents and case aside', ({ clase, icono, color }) => {
    expect(aspectoClase(clase)).toMatchObject({ icono, color });
  });

  it('an unknown class shows its initials in a colour chosen from its name', () => {
    expect(aspectoClase('Nigromante')).toEqual({ icono: null, iniciales: 'NI', color: colorNombre('Nigromante') });
  });
});

describe('keys', () => {
  it.each([
    { p: pj('Lunara', 1, 'Draconiros', 'Ocra'), clave: 'Lunara#Ocra#Draconiros' },
    { p: pj('Lunara', 1, undefined, 'Ocra'), clave: 'Lunara#Ocra' },
  ])('$clave', ({ p, clave }) => expect(clavePersonaje(p)).toBe(clave));

  it('the same name and class on two servers are two characters', () => {
    const dos = [pj('Lunara', 5, 'Imagiro'), pj('Lunara', 9, 'Draconiros')];
    expect(new Set(dos.map(clavePersonaje)).size).toBe(2);
    expect(agruparPorServidor(ordenar(dos)).map((g) => [g.servidor, g.personajes.length])).toEqual([
      ['Draconiros', 1],
      ['Imagiro', 1],
    ]);
  });
});

describe('the server picker lists', () => {
  it.each([
    { juego: 'ankama:dofus-retro', multi: ['Fallanster', 'Allisteria'], mono: ['Boune'] },
    { juego: 'ankama:Dofus-RETRO', multi: ['Fallanster', 'Allisteria'], mono: ['Boune'] },
    {
      juego: 'ankama:dofus',
      multi: ['Imagiro', 'Tal Kasha', 'Salar', 'Rafal', 'Brial', 'Hell Mina', 'Tylezia', 'Orukam', 'Ombre'],
      mono: ['Draconiros', 'Dakal', 'Kourial', 'Mikhal'],
    },
  ])('$juego offers its own servers', ({ juego, multi, mono }) => {
    expect(listasSelector(juego, SIN_PUBLICOS, [], [])).toEqual({ tuyos: [], multi, mono, otros: [] });
  });

  it('adds the public servers not already listed, and keeps out of "others" what another tab has', () => {
    const l = listasSelector(
      'ankama:dofus-retro',
      { multi: ['Allisteria', 'Nouveau'], mono: ['Eratz'], otros: ['Boune', 'Temporis', 'Beta', 'Henual', 'Nouveau'] },
      ['Boune', 'Eratz'],
      ['Eratz', 'Mío', ''],
    );
    expect(l).toEqual({
      tuyos: ['Boune', 'Eratz', 'Mío'],
      multi: ['Fallanster', 'Allisteria', 'Nouveau'],
      mono: ['Boune', 'Eratz'],
      otros: ['Henual'],
    });
  });

  const sinTuyos = listasSelector('ankama:dofus', SIN_PUBLICOS, [], []);
  const conTuyos = listasSelector('ankama:dofus', SIN_PUBLICOS, ['Salar'], []);
  it.each([
    { caso: 'yours first when there are', l: conTuyos, valor: 'Mi casa', tabs: ['tuyos', 'multi', 'mono', 'Temporis', 'Beta', 'otro'], primera: 'tuyos' },
    { caso: 'a value in no list', l: sinTuyos, valor: 'Mi casa', tabs: ['multi', 'mono', 'Temporis', 'Beta', 'otro'], primera: 'otro' },
    { caso: 'a single-account value', l: sinTuyos, valor: 'Dakal', tabs: ['multi', 'mono', 'Temporis', 'Beta', 'otro'], primera: 'mono' },
    { caso: 'a special server', l: sinTuyos, valor: 'Temporis', tabs: ['multi', 'mono', 'Temporis', 'Beta', 'otro'], primera: 'multi' },
    { caso: 'no value yet', l: sinTuyos, valor: '', tabs: ['multi', 'mono', 'Temporis', 'Beta', 'otro'], primera: 'multi' },
  ])('tabs: $caso', ({ l, valor, tabs, primera }) => {
    expect(pestanas(l)).toEqual(tabs);
    expect(primeraPestana(l, valor)).toBe(primera);
  });
});

describe('servers to propose', () => {
  const publicos = { multi: ['Pública'], mono: [], otros: ['Rara'] };
  it.each([
    { caso: 'a known server in another case', usados: ['draconiros', ' TEMPORIS '], nuevos: [] },
    { caso: 'a public one', usados: ['pública', 'rara'], nuevos: [] },
    { caso: 'unknown ones, trimmed, once each ignoring case', usados: ['  Mi Server ', 'mi server', 'Otro'], nuevos: ['Mi Server', 'Otro'] },
    { caso: 'blank names', usados: ['', '   '], nuevos: [] },
  ])('$caso', ({ usados, nuevos }) => {
    expect(servidoresNuevos('ankama:dofus', usados, publicos)).toEqual(nuevos);
  });

  it('a Dofus server is unknown to the retro lists', () => {
    expect(servidoresNuevos('ankama:dofus-retro', ['Draconiros', 'Boune'], SIN_PUBLICOS)).toEqual(['Draconiros']);
  });
});

describe('ordering', () => {
  const a = pj('A', 100, 'S1');
  const b = pj('B', 300, 'S2');
  const c = pj('C', 200, 'S1');
  const d = pj('D', 50);
  const nombres = (l: Personaje[]) => l.map((p) => p.nombre);

  it.each([
    { caso: 'no stored order: hours, most first', orden: undefined, esperado: ['B', 'C', 'A', 'D'] },
    { caso: 'an empty order is no order', orden: [], esperado: ['B', 'C', 'A', 'D'] },
    { caso: 'the stored keys first, the rest by hours', orden: ['D#Yopuka', 'A#Yopuka#S1'], esperado: ['D', 'A', 'B', 'C'] },
    { caso: 'keys of characters gone are ignored', orden: ['X#Y', 'C#Yopuka#S1'], esperado: ['C', 'B', 'A', 'D'] },
  ])('$caso', ({ orden, esperado }) => {
    expect(nombres(ordenar([a, b, c, d], orden))).toEqual(esperado);
  });

  it('an arrow swaps neighbours of the shown list and keeps the hidden ones in their places', () => {
    const todos = ordenar([a, b, c, d]); // B C A D
    const enS1 = todos.filter((p) => p.servidor === 'S1'); // C A
    expect(nuevoOrden(todos, enS1, 1, -1)).toEqual(['B#Yopuka#S2', 'A#Yopuka#S1', 'C#Yopuka#S1', 'D#Yopuka']);
    expect(nuevoOrden(todos, todos, 0, -1)).toEqual(todos.map(clavePersonaje));
    expect(nuevoOrden(todos, todos, 3, 1)).toEqual(todos.map(clavePersonaje));
  });

  it('used servers by their total time, most first', () => {
    expect(servidoresUsados([a, b, c, d])).toEqual(['S1', 'S2']);
  });
});

describe('the last 30 days', () => {
  it('end today, with a floor of 6 % for a day with time and nothing for a day without', () => {
    const hoy = new Date(2026, 2, 5, 15, 0);
    const dias = ultimosDias({ '2026-03-05': 3_600, '2026-03-04': 10, '2026-02-04': 999, '2026-02-10': 0 }, hoy);
    expect(dias).toHaveLength(30);
    expect(dias[29]).toEqual({ dia: '2026-03-05', segundos: 3_600, alto: 100 });
    expect(dias[28]).toEqual({ dia: '2026-03-04', segundos: 10, alto: 6 });
    expect(dias[0].dia).toBe('2026-02-04');
    expect(dias[0].alto).toBeCloseTo(27.75);
    expect(dias.find((d) => d.dia === '2026-02-10')).toEqual({ dia: '2026-02-10', segundos: 0, alto: 0 });
  });

  it('dates are local, as the keys of the days', () => {
    expect(fechaLocal(new Date(2026, 0, 9, 23, 59))).toBe('2026-01-09');
  });
});
