// How the page writes sizes, durations, dates, initials and versions. Words go through the lookup and
// numbers through the current language's locale, so a change of language changes both.

import { localeActual, t } from '../i18n/traducir';

const GIB = 1024 ** 3;
const MIB = 1024 ** 2;
const KIB = 1024;

// A library draws hundreds of these; building a formatter is the slow part, so each is built once.
const formateadores = new Map<string, Intl.NumberFormat>();

export function numero(n: number, opciones?: Intl.NumberFormatOptions): string {
  const clave = `${localeActual()}|${JSON.stringify(opciones ?? {})}`;
  let f = formateadores.get(clave);
  if (!f) formateadores.set(clave, (f = new Intl.NumberFormat(localeActual(), opciones)));
  return f.format(n);
}

// "—" says "unknown" for a size the native side could not measure (null) or did not (0).
function vacio(n: number | null | undefined): n is null | undefined {
  return n === null || n === undefined || !Number.isFinite(n) || n <= 0;
}

// Bytes: from 1 GiB, GiB with at most one decimal; from 1 MiB, whole MiB; below, whole KiB, never "0 KB" for a
// file that exists. Saves are often a few kilobytes: in whole MiB they would all read "1 MB".
export function tamano(bytes: number | null | undefined): string {
  if (vacio(bytes)) return '—';
  if (bytes >= GIB) return t('{n} GB', { n: numero(bytes / GIB, { maximumFractionDigits: 1 }) });
  if (bytes >= MIB) return t('{n} MB', { n: numero(Math.round(bytes / MIB)) });
  return t('{n} KB', { n: numero(Math.max(1, Math.round(bytes / KIB))) });
}

// Seconds of play. Minutes are rounded first, so 3,599 s is "1 h", not "60 min"; from 10 hours on the
// minutes no longer matter and are dropped.
export function duracion(segundos: number | null | undefined): string {
  if (vacio(segundos)) return '—';
  const minutos = Math.round(segundos / 60);
  if (minutos < 60) return t('{n} min', { n: numero(minutos) });
  const horas = Math.floor(minutos / 60);
  const resto = minutos % 60;
  if (resto !== 0 && horas < 10) return t('{h} h {m} min', { h: numero(horas), m: numero(resto) });
  return t('{n} h', { n: numero(horas) });
}

// How long ago, in the coarse words a person uses. `ahora` in milliseconds, for tests.
export function fechaRelativa(segundos: number | null | undefined, ahora: number = Date.now()): string {
  // 0 is how several stores write "never played"; it would otherwise read as 56 years ago.
  if (segundos === null || segundos === undefined || !Number.isFinite(segundos) || segundos === 0) return t('Nunca');
  const dias = Math.floor((ahora / 1000 - segundos) / 86_400);
  if (dias <= 0) return t('Hoy');
  if (dias === 1) return t('Ayer');
  if (dias < 30) return t('Hace {n} días', { n: numero(dias) });
  const meses = Math.floor(dias / 30);
  if (meses === 1) return t('Hace 1 mes');
  if (meses < 12) return t('Hace {n} meses', { n: numero(meses) });
  const anos = Math.floor(meses / 12);
  if (anos === 1) return t('Hace 1 año');
  return t('Hace {n} años', { n: numero(anos) });
}

// Two characters standing in for a missing cover or avatar: the first letters of the first two words,
// or the first two characters of a single word. Punctuation separates words ("Half-Life" is "HL").
export function iniciales(nombre: string | null | undefined): string {
  const palabras = (nombre ?? '').replace(/[^\p{L}\p{N}]/gu, ' ').split(' ').filter(Boolean);
  if (palabras.length === 0) return '?';
  // Array.from splits by code point, so a letter outside the BMP is not cut in half.
  const letras = palabras.length >= 2 ? [...palabras[0]][0] + [...palabras[1]][0] : [...palabras[0]].slice(0, 2).join('');
  return letras.toUpperCase();
}

// Release versions are shown as the product names them: "26.11.0-beta.6" is "26.11.0.preview2" (a beta
// belongs to the release before its patch number). Anything else is shown as it is.
export function versionVisible(version: string): string {
  const m = /^(\d+)\.(\d+)\.(\d+)(-beta\.\d+)?$/.exec(version);
  if (!m) return version;
  const parche = m[4] ? Math.max(0, Number(m[3]) - 1) : Number(m[3]);
  return `${m[1]}.${m[2]}.${parche}.preview2`;
}
