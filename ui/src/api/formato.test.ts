import { afterEach, describe, expect, it } from 'vitest';

import { cargarTablas, fijarIdioma } from '../i18n/traducir';
import { duracion, fechaRelativa, iniciales, tamano, versionVisible } from './formato';

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;

afterEach(() => fijarIdioma('es'));

describe('tamano', () => {
  it.each([
    { bytes: 1_073_741_824, texto: '1 GB' },
    { bytes: 1.5 * GIB, texto: '1,5 GB' },
    // At most one decimal, and none when it rounds away.
    { bytes: 1.96 * GIB, texto: '2 GB' },
    { bytes: 49.34 * GIB, texto: '49,3 GB' },
    // Just under 1 GiB is still counted in MB.
    { bytes: GIB - 1, texto: '1024 MB' },
    { bytes: 650 * MIB, texto: '650 MB' },
    { bytes: MIB, texto: '1 MB' },
    // Below 1 MiB, whole KiB: saves of a few kilobytes each read their own size.
    { bytes: MIB - 1, texto: '1024 KB' },
    { bytes: 300 * 1024, texto: '300 KB' },
    { bytes: 2_048, texto: '2 KB' },
    // A file that exists never shows as 0 KB.
    { bytes: 500, texto: '1 KB' },
    { bytes: 0, texto: '—' },
    { bytes: null, texto: '—' },
    { bytes: undefined, texto: '—' },
  ])('$bytes bytes are "$texto"', ({ bytes, texto }) => {
    expect(tamano(bytes)).toBe(texto);
  });
});

describe('tamano in each language', () => {
  it.each([
    { idioma: 'es', textos: ['1 KB', '12 KB', '1024 KB', '5 MB', '1000 MB', '1,5 GB'] },
    { idioma: 'en', textos: ['1 KB', '12 KB', '1,024 KB', '5 MB', '1,000 MB', '1.5 GB'] },
    { idioma: 'de', textos: ['1 KB', '12 KB', '1.024 KB', '5 MB', '1.000 MB', '1,5 GB'] },
  ] as const)('$idioma', async ({ idioma, textos }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    expect([700, 12 * 1024, MIB - 1, 5 * MIB, 1000 * MIB, 1.5 * GIB].map(tamano)).toEqual(textos);
  });
});

describe('duracion', () => {
  it.each([
    { segundos: 3_569, texto: '59 min' },
    // Minutes are rounded before they are compared with an hour.
    { segundos: 3_599, texto: '1 h' },
    { segundos: 3_600, texto: '1 h' },
    { segundos: 5_400, texto: '1 h 30 min' },
    { segundos: 35_940, texto: '9 h 59 min' },
    // From ten hours on the minutes are dropped.
    { segundos: 37_800, texto: '10 h' },
    { segundos: 29, texto: '0 min' },
    { segundos: 30, texto: '1 min' },
    { segundos: 0, texto: '—' },
    { segundos: null, texto: '—' },
  ])('$segundos s are "$texto"', ({ segundos, texto }) => {
    expect(duracion(segundos)).toBe(texto);
  });
});

describe('fechaRelativa', () => {
  const AHORA = Date.UTC(2025, 11, 16, 12, 0, 0);
  const hace = (dias: number, segundos = 0) => AHORA / 1000 - dias * 86_400 - segundos;

  it.each([
    { caso: 'nothing', cuando: null, texto: 'Nunca' },
    { caso: 'the epoch, which stores write for never', cuando: 0, texto: 'Nunca' },
    { caso: 'a minute ago', cuando: hace(0, 60), texto: 'Hoy' },
    // A clock a little ahead must not say "in the future".
    { caso: 'a time ahead of now', cuando: hace(-2), texto: 'Hoy' },
    { caso: '23 h 59 min ago', cuando: hace(0, 86_340), texto: 'Hoy' },
    { caso: 'one day ago', cuando: hace(1), texto: 'Ayer' },
    { caso: '29 days ago', cuando: hace(29), texto: 'Hace 29 días' },
    { caso: '30 days ago', cuando: hace(30), texto: 'Hace 1 mes' },
    { caso: '59 days ago', cuando: hace(59), texto: 'Hace 1 mes' },
    { caso: '60 days ago', cuando: hace(60), texto: 'Hace 2 meses' },
    { caso: '359 days ago', cuando: hace(359), texto: 'Hace 11 meses' },
    { caso: '360 days ago', cuando: hace(360), texto: 'Hace 1 año' },
    { caso: '720 days ago', cuando: hace(720), texto: 'Hace 2 años' },
  ])('$caso is "$texto"', ({ cuando, texto }) => {
    expect(fechaRelativa(cuando, AHORA)).toBe(texto);
  });
});

describe('iniciales', () => {
  it.each([
    { nombre: 'Cyberpunk 2077', texto: 'C2' },
    { nombre: 'celeste', texto: 'CE' },
    { nombre: 'Half-Life: Alyx', texto: 'HL' },
    { nombre: '  élite   dangerous ', texto: 'ÉD' },
    { nombre: '「原神」', texto: '原神' },
    { nombre: '𝔸𝔹ℂ', texto: '𝔸𝔹' },
    { nombre: '!!!', texto: '?' },
    { nombre: '', texto: '?' },
    { nombre: null, texto: '?' },
  ])('"$nombre" gives "$texto"', ({ nombre, texto }) => {
    expect(iniciales(nombre)).toBe(texto);
  });
});

describe('versionVisible', () => {
  it.each([
    { version: '26.11.0-beta.6', texto: '26.11.0.preview2' },
    { version: '26.11.3-beta.1', texto: '26.11.2.preview2' },
    { version: '26.11.3', texto: '26.11.3.preview2' },
    { version: '26.11', texto: '26.11' },
    { version: '26.11.0-rc.1', texto: '26.11.0-rc.1' },
    { version: 'desarrollo', texto: 'desarrollo' },
  ])('"$version" shows as "$texto"', ({ version, texto }) => {
    expect(versionVisible(version)).toBe(texto);
  });
});

describe('in another language', () => {
  it.each([
    { idioma: 'en', valores: ['1.5 GB', '1 h 30 min', '3 days ago', '1,000 h'] },
    { idioma: 'fr', valores: ['1,5 Go', '1 h 30 min', 'Il y a 3 jours', '1 000 h'] },
    { idioma: 'de', valores: ['1,5 GB', '1 Std. 30 Min.', 'Vor 3 Tagen', '1.000 Std.'] },
    { idioma: 'ru', valores: ['1,5 ГБ', '1 ч 30 мин', '3 дн. назад', '1 000 ч'] },
  ] as const)('$idioma writes words and numbers its way', async ({ idioma, valores }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    const ahora = Date.now();
    // Intl separates thousands with a no-break space in French and Russian.
    const vistos = [tamano(1.5 * GIB), duracion(5_400), fechaRelativa(ahora / 1000 - 3 * 86_400, ahora), duracion(3_600_000)];
    expect(vistos.map((v) => v.replace(/[\u00a0\u202f]/g, ' '))).toEqual(valores);
  });
});
