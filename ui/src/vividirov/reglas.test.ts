// The page's own rules: number forms, the typed fields, the key picker and the clip filters.
import { describe, expect, it } from 'vitest';

import type { ClipReplay, Tecla } from '../api/tipos';
import {
  base64DeBytes,
  capturar,
  claveAntes,
  desdeEn,
  hastaEn,
  textoInstante,
  filtrarClips,
  mbpsDeCampo,
  muchaMemoria,
  segundosDeCampo,
  textoDeFalloClip,
  textoDuracion,
  textoMb,
  textoReloj,
  unidadInicial,
  numeroEnUnidad,
  type Pulsacion,
} from './reglas';

const pulsar = (code: string, key: string, mods: Partial<Pulsacion> = {}): Pulsacion => ({
  code, key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods,
});
const F10: Tecla = { mods: 1, vk: 121, texto: 'Alt + F10' };

describe('the number forms', () => {
  it.each([
    [999.4, '999 MB'], [1000, '1,0 GB'], [77.0496, '77 MB'], [9000, '9,0 GB'],
  ])('%s MB reads %s', (mb, texto) => expect(textoMb(mb)).toBe(texto));
  it.each([
    [30, '30 s'], [60, '1 min'], [90, '1 min 30 s'], [3600, '1 h'], [7200, '2 h'], [5400, '90 min'],
  ])('%s s reads %s', (s, texto) => expect(textoDuracion(s)).toBe(texto));
  it.each([[5, '0:05'], [75, '1:15'], [3605, '1:00:05']])('a running %s s reads %s', (s, texto) => expect(textoReloj(s)).toBe(texto));
});

describe('the clip length field', () => {
  it.each([
    ['3', 'segundos', 5], ['1,5', 'minutos', 90], ['1.5', 'minutos', 90], ['29.6', 'segundos', 30],
    ['0', 'segundos', null], ['-3', 'segundos', null], ['', 'segundos', null], ['diez', 'segundos', null], ['Infinity', 'segundos', null],
  ] as const)('"%s" %s stores %s', (texto, unidad, esperado) => expect(segundosDeCampo(texto, unidad)).toBe(esperado));
  it('shows whole minutes as minutes, and converts with one decimal', () => {
    expect(unidadInicial(120)).toBe('minutos');
    expect(unidadInicial(90)).toBe('segundos');
    expect(numeroEnUnidad(90, 'minutos')).toBe('1,5');
    expect(numeroEnUnidad(100, 'minutos')).toBe('1,7');
  });
});

describe('the custom bitrate field', () => {
  it.each([['500', 150, 150], ['0,2', 150, 1], ['12,34', 150, 12.3], ['abc', 150, null], ['', 150, null]] as const)(
    '"%s" with a ceiling of %s stores %s',
    (texto, max, esperado) => expect(mbpsDeCampo(texto, max)).toBe(esperado),
  );
});

describe('the memory warning', () => {
  const calculo = { mb_memoria: 9000, ram_libre: 16000 } as never;
  it('warns for a buffer in memory over half the free memory, and not on disk', () => {
    expect(muchaMemoria({ en_disco: false } as never, calculo)).toBe(true);
    expect(muchaMemoria({ en_disco: true } as never, calculo)).toBe(false);
    expect(muchaMemoria({ en_disco: false } as never, { mb_memoria: 7000, ram_libre: 16000 } as never)).toBe(false);
  });
  it('claims nothing when the free memory is unknown (0)', () => {
    expect(muchaMemoria({ en_disco: false } as never, { mb_memoria: 9000, ram_libre: 0 } as never)).toBe(false);
  });
});

describe('the key picker', () => {
  it.each([
    ['a bare letter', pulsar('KeyA', 'a'), { tipo: 'error', mensaje: 'Sola se escribiría en el juego: añade Ctrl, Alt o Mayús.' }],
    ['Ctrl+Shift+A', pulsar('KeyA', 'A', { ctrlKey: true, shiftKey: true }), { tipo: 'tecla', tecla: { mods: 6, vk: 65, texto: 'Ctrl + Mayús + A' } }],
    ['a bare F9', pulsar('F9', 'F9'), { tipo: 'tecla', tecla: { mods: 0, vk: 120, texto: 'F9' } }],
    ['Alt+F10, already taken', pulsar('F10', 'F10', { altKey: true }), { tipo: 'error', mensaje: 'Esa ya es otra tecla de VividiRov: elige otra.' }],
    ['Ctrl+F10, another key', pulsar('F10', 'F10', { ctrlKey: true }), { tipo: 'tecla', tecla: { mods: 2, vk: 121, texto: 'Ctrl + F10' } }],
    ['a keypad digit alone', pulsar('Numpad7', '7'), { tipo: 'tecla', tecla: { mods: 0, vk: 103, texto: 'Num 7' } }],
    ['Pause alone', pulsar('Pause', 'Pause'), { tipo: 'tecla', tecla: { mods: 0, vk: 19, texto: 'Pause' } }],
    ['Win+Alt+minus', pulsar('Minus', '-', { metaKey: true, altKey: true }), { tipo: 'tecla', tecla: { mods: 9, vk: 189, texto: 'Alt + Win + -' } }],
    ['Ctrl+digit', pulsar('Digit3', '3', { ctrlKey: true }), { tipo: 'tecla', tecla: { mods: 2, vk: 51, texto: 'Ctrl + 3' } }],
    ['a key without a code', pulsar('IntlBackslash', '<', { ctrlKey: true }), { tipo: 'error', mensaje: 'Esa tecla no vale; prueba con otra.' }],
    ['Escape', pulsar('Escape', 'Escape'), { tipo: 'cancelar' }],
    ['a modifier alone', pulsar('ShiftLeft', 'Shift', { shiftKey: true }), { tipo: 'ignorar' }],
  ])('%s', (_, p, esperado) => expect(capturar(p, [F10])).toEqual(esperado));
});

describe('the clip list', () => {
  const clip = (c: Partial<ClipReplay>): ClipReplay => ({
    ruta: '/c/x.mkv', nombre: 'x', juego: 'Celeste', fecha: 1, bytes: 1, editado: false, grabacion: false, ...c,
  });
  const clips = [
    clip({ ruta: '1', nombre: 'Salto', juego: 'Celeste' }),
    clip({ ruta: '2', nombre: 'Final', juego: 'Hades', grabacion: true }),
    clip({ ruta: '3', nombre: 'Corte', juego: 'Hades', editado: true }),
  ];
  it('filters by game, kind and a case-insensitive search over name and game', () => {
    expect(filtrarClips(clips, 'Hades', null, '').map((c) => c.ruta)).toEqual(['2', '3']);
    expect(filtrarClips(clips, null, 'clips', '').map((c) => c.ruta)).toEqual(['3']);
    expect(filtrarClips(clips, null, 'repeticiones', '').map((c) => c.ruta)).toEqual(['1']);
    expect(filtrarClips(clips, null, null, 'HADES fin').map((c) => c.ruta)).toEqual([]);
    expect(filtrarClips(clips, null, null, 'final hades').map((c) => c.ruta)).toEqual(['2']);
  });
  it('tells the platform\'s "linux" answer as a sentence and passes other failures on', () => {
    expect(textoDeFalloClip('linux')).toBe('En Linux VividiRov no abre ni cambia clips: esto solo funciona en Windows.');
    expect(textoDeFalloClip('Ese archivo no es un clip de VividiRov')).toBe('Ese archivo no es un clip de VividiRov');
  });
});

describe('the trim', () => {
  const claves = [0, 2, 4, 6];
  it('snaps the start to the key frame at or before it', () => {
    expect(claveAntes(claves, 3.3)).toBe(2);
    expect(claveAntes(claves, 3.9995)).toBe(4);
    expect(claveAntes([1, 3], 0.5)).toBe(1);
    expect(claveAntes([], 7)).toBe(0);
    expect(desdeEn(claves, 3.3, 10)).toBe(2);
  });
  it('keeps the start half a second before the end, and the end half a second after the start', () => {
    // With the end at 1.0 s the start stays at 0.5 s, which then starts on the key frame at 0.2 s.
    expect(desdeEn([0, 0.2, 0.7], 0.9, 1.0)).toBe(0.5);
    expect(claveAntes([0, 0.2, 0.7], 0.5)).toBe(0.2);
    expect(desdeEn(claves, 5, 1.0)).toBe(0.5);
    expect(claveAntes(claves, desdeEn(claves, 5, 1.0))).toBe(0);
    expect(hastaEn(1, 2, 10)).toBe(2.5);
    expect(hastaEn(20, 2, 10)).toBe(10);
  });
  it.each([[0, '0:00.0'], [65.34, '1:05.3'], [9.99, '0:09.9']])('%s s reads %s', (s, texto) => expect(textoInstante(s)).toBe(texto));
  it('encodes the image in chunks as one Base64 text', () => {
    const bytes = new Uint8Array(70_000).map((_, i) => i % 251);
    expect(base64DeBytes(bytes, 32_768)).toBe(btoa(String.fromCharCode(...bytes)));
  });
});
