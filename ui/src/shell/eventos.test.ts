import { expect, it } from 'vitest';

import { versionVisible } from '../api/formato';
import { avisoNovedadesManual, avisoRozovaz } from './eventos';

const AMARILLO = '#ffd23f';
const VERDE = '#2ee6a0';

it.each([
  {
    caso: 'open files come first',
    datos: { nombre: 'Hades', omitidos: 1, enlaces: 2, sospechosa: true, motivo: 'al_cerrar' },
    aviso: { texto: 'La copia de Hades no lleva 1 archivo(s) que el juego tenía abiertos; al restaurarla, esos se quedan como estén', color: AMARILLO },
  },
  {
    caso: 'then linked folders',
    datos: { nombre: 'Hades', omitidos: 0, enlaces: 2, sospechosa: true },
    aviso: { texto: 'La copia de Hades no lleva 2 carpeta(s) que son enlaces a otro sitio; si ahí hay partidas, añade esa carpeta a mano en el juego', color: AMARILLO },
  },
  {
    caso: 'then a suspiciously small copy',
    datos: { nombre: 'Hades', sospechosa: true, motivo: 'al_cerrar' },
    aviso: { texto: 'La copia de Hades pesa mucho menos que la anterior: la anterior se ha fijado para que no se borre. Suéltala cuando veas que tu partida está bien.', color: AMARILLO },
  },
  { caso: 'then a copy on closing', datos: { nombre: 'Hades', motivo: 'al_cerrar' }, aviso: { texto: 'Partida de Hades guardada al cerrar el juego', color: VERDE } },
  { caso: 'a periodic copy says nothing', datos: { nombre: 'Hades', motivo: 'periodica' }, aviso: null },
  { caso: 'a crash is told by its own prompt', datos: { nombre: 'Hades', cierre: 'colgado', omitidos: 3 }, aviso: null },
  { caso: 'a payload that is not an object says nothing', datos: null, aviso: null },
])('save-copy toast: $caso', ({ datos, aviso }) => {
  expect(avisoRozovaz(datos)).toEqual(aviso);
});

const NUEVA = { version: '26.12.0-beta.2', actual: '26.11.0', notas: '' };
const TURQUESA = '#1de9d0';

it.each([
  {
    respuesta: { version: NUEVA, version_error: false, envio: '', bd: false, bd_nombre: 'v7' },
    texto: 'Hay una versión nueva: 26.12.0.preview2 La base de datos ya estaba al día (v7).',
    color: VERDE,
    nueva: true,
  },
  {
    respuesta: { version: NUEVA, version_error: false, envio: '', bd: null, bd_nombre: '' },
    texto: 'Hay una versión nueva: 26.12.0.preview2 No se ha podido comprobar la base de datos.',
    color: VERDE,
    nueva: true,
  },
  {
    respuesta: { version: null, version_error: true, envio: '', bd: true, bd_nombre: 'v8' },
    texto: 'No se ha podido comprobar si hay versión nueva. Base de datos actualizada (v8).',
    color: VERDE,
    nueva: false,
  },
  {
    respuesta: { version: null, version_error: true, envio: '', bd: null, bd_nombre: '' },
    texto: 'No se ha podido comprobar si hay versión nueva. No se ha podido comprobar la base de datos.',
    color: TURQUESA,
    nueva: false,
  },
  {
    respuesta: { version: null, version_error: false, envio: '', bd: false, bd_nombre: 'v9' },
    texto: 'Tienes la última versión. La base de datos ya estaba al día (v9).',
    color: TURQUESA,
    nueva: false,
  },
  { respuesta: { version: null }, texto: 'Tienes la última versión. No se ha podido comprobar la base de datos.', color: TURQUESA, nueva: false },
  { respuesta: null, texto: 'Tienes la última versión. No se ha podido comprobar la base de datos.', color: TURQUESA, nueva: false },
])('check for news: $texto', ({ respuesta, texto, color, nueva }) => {
  expect(avisoNovedadesManual(respuesta, versionVisible)).toEqual({ texto, color, nueva });
});
