import { describe, expect, it } from 'vitest';

import { cambioExclusiones, elegidas, leerMovimiento, lineaError, textoBdPublica, textoEnviarAhora } from './reglas_datos';

const SERVIDOR = 'El servidor no ha contestado bien: se volverá a intentar más tarde.';

describe('elegidas', () => {
  it.each([
    { caso: 'absent values', copias: {}, esperado: { copiasPorJuego: 0, periodicaMin: 0, compresion: 'normal', antiCorrupcion: true } },
    {
      caso: 'stored values',
      copias: { copias_por_juego: 3, periodica_min: 30, compresion: 'maxima' as const, anti_corrupcion: false },
      esperado: { copiasPorJuego: 3, periodicaMin: 30, compresion: 'maxima', antiCorrupcion: false },
    },
  ])('$caso', ({ copias, esperado }) => {
    expect(elegidas({ carpeta: '/c', al_cerrar: true, config: true, ...copias })).toEqual(esperado);
  });
});

describe('cambioExclusiones', () => {
  it.each([
    { escrito: '*.bak, Screenshots', guardado: '*.bak, Screenshots', esperado: { tipo: 'nada' } },
    { escrito: ' *.bak ,,Screenshots, ', guardado: '*.bak, Screenshots', esperado: { tipo: 'nada' } },
    { escrito: '', guardado: undefined, esperado: { tipo: 'nada' } },
    { escrito: '*.bak,, *.mp4 ', guardado: '*.bak', esperado: { tipo: 'enviar', texto: '*.bak, *.mp4' } },
    { escrito: '  ', guardado: '*.bak', esperado: { tipo: 'enviar', texto: '' } },
    { escrito: '*.bak, saves/old', guardado: '', esperado: { tipo: 'invalido', patron: 'saves/old' } },
    { escrito: 'C:\\Juegos', guardado: '', esperado: { tipo: 'invalido', patron: 'C:\\Juegos' } },
  ])('"$escrito" over "$guardado" → $esperado.tipo', ({ escrito, guardado, esperado }) => {
    const c = cambioExclusiones(escrito, guardado);
    if (esperado.tipo === 'invalido') {
      expect(c.tipo).toBe('invalido');
      expect(c.tipo === 'invalido' && c.mensaje).toContain(`«${esperado.patron}»`);
    } else expect(c).toEqual(esperado);
  });
});

describe('lineaError', () => {
  it.each([
    { estado: {}, detalle: true, linea: '' },
    { estado: { error: 'red' }, detalle: false, linea: 'Sin conexión con el servidor: se enviará solo más tarde.' },
    { estado: { error: 'otro' }, detalle: false, linea: SERVIDOR },
    { estado: { error: 'constructor' }, detalle: false, linea: SERVIDOR },
    { estado: { error: 'rechazado', error_detalle: '403' }, detalle: true, linea: 'El servidor no ha aceptado el envío. (403)' },
    { estado: { error: 'rechazado', error_detalle: '403' }, detalle: false, linea: 'El servidor no ha aceptado el envío.' },
  ])('$estado with detail $detalle', ({ estado, detalle, linea }) => {
    expect(lineaError(estado, detalle)).toBe(linea);
  });
});

describe('tool answers', () => {
  it.each([
    { r: 'enviado', texto: 'enviado' },
    { r: 'nada nuevo', texto: 'nada nuevo que enviar' },
    { r: 'desactivado', texto: '«Ayuda a mejorar Corvalen» está desactivado' },
    { r: 'en curso', texto: 'ya se estaba enviando' },
    { r: 'sin servidor', texto: null },
    { r: { estado: 'enviado' }, texto: null },
  ])('send now answering $r', ({ r, texto }) => {
    expect(textoEnviarAhora(r)).toBe(texto);
  });

  it.each([
    { r: { nombre: 'v42', cambiada: true }, texto: 'BD pública v42 (nueva, cargada)' },
    { r: { nombre: 'v42', cambiada: false }, texto: 'BD pública v42 (ya la tenías)' },
    { r: { cambiada: 'sí' }, texto: 'BD pública ? (ya la tenías)' },
    { r: null, texto: 'BD pública ? (ya la tenías)' },
  ])('public database answering $r', ({ r, texto }) => {
    expect(textoBdPublica(r)).toBe(texto);
  });

  it.each([
    { d: { hechos: 2, total: 5 }, p: { hechos: 2, total: 5 } },
    { d: { hechos: '2', total: 5 }, p: null },
    { d: { hechos: -1, total: 5 }, p: null },
    { d: null, p: null },
  ])('move progress $d', ({ d, p }) => {
    expect(leerMovimiento(d)).toEqual(p);
  });
});
