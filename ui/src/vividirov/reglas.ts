// VividiRov's pure rules: the number forms, the clip length and bitrate fields, the estimate's line, the
// memory warning, the key picker and the clip list's filters.
import { numero } from '../api/formato';
import type { AjustesReplay, CalculoReplay, ClipReplay, Tecla } from '../api/tipos';
import { plural, t } from '../i18n';

export const COLOR = '#ff6a3d';
export const ROJO = '#ff3b3b';

// The editing commands' answer on Linux, where VividiRov neither reads nor edits clips.
export const SIN_EDITOR = 'linux';

// A failure as the user reads it: the platform's "linux" becomes a sentence.
export function textoDeFalloClip(e: string): string {
  return e === SIN_EDITOR ? t('En Linux VividiRov no abre ni cambia clips: esto solo funciona en Windows.') : e;
}

// MB as GB with one decimal from 1000 MB on, else whole MB.
export function textoMb(mb: number): string {
  if (mb >= 1000) return `${numero(mb / 1000, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} GB`;
  return `${numero(Math.round(mb))} MB`;
}

// "2 h", "5 min", "1 min 30 s", "45 s".
export function textoDuracion(segundos: number): string {
  const s = Math.round(segundos);
  if (s >= 3600 && s % 3600 === 0) return `${numero(s / 3600)} h`;
  if (s >= 60 && s % 60 === 0) return `${numero(s / 60)} min`;
  if (s > 60) return `${numero(Math.floor(s / 60))} min ${s % 60} s`;
  return `${numero(s)} s`;
}

// A running time: h:mm:ss from an hour on, else m:ss.
export function textoReloj(segundos: number): string {
  const s = Math.max(0, Math.floor(segundos));
  const dos = (n: number) => String(n).padStart(2, '0');
  if (s >= 3600) return `${Math.floor(s / 3600)}:${dos(Math.floor((s % 3600) / 60))}:${dos(s % 60)}`;
  return `${Math.floor(s / 60)}:${dos(s % 60)}`;
}

export type Unidad = 'segundos' | 'minutos';

// The unit a length is first shown in: minutes when it is a whole number of them.
export const unidadInicial = (segundos: number): Unidad => (segundos >= 60 && segundos % 60 === 0 ? 'minutos' : 'segundos');

// The number shown for a length in a unit (minutes with at most one decimal).
export function numeroEnUnidad(segundos: number, unidad: Unidad): string {
  if (unidad === 'segundos') return String(segundos);
  return String(Math.round((segundos / 60) * 10) / 10).replace('.', ',');
}

// What a typed length stores: a finite value above 0, in seconds, at least 5; anything else nothing.
export function segundosDeCampo(texto: string, unidad: Unidad): number | null {
  const v = Number(texto.trim().replace(',', '.'));
  if (texto.trim() === '' || !Number.isFinite(v) || v <= 0) return null;
  return Math.max(5, Math.round(unidad === 'minutos' ? v * 60 : v));
}

// A typed video bitrate: into 1 … max, one decimal; anything else nothing (the field shows the stored one).
export function mbpsDeCampo(texto: string, max: number): number | null {
  const v = Number(texto.trim().replace(',', '.'));
  if (texto.trim() === '' || !Number.isFinite(v)) return null;
  return Math.round(Math.min(max, Math.max(1, v)) * 10) / 10;
}

export const NOMBRES_FORMATO: Record<string, string> = { av1: 'AV1', hevc: 'HEVC (H.265)', h264: 'H.264' };

// "H.264 · 1920×1080 · 60 FPS · QP 23 · ≈ 20 Mbps · 4 pistas de sonido"
export function lineaCalculo(c: CalculoReplay): string {
  let linea = `${NOMBRES_FORMATO[c.formato] ?? c.formato} · ${c.ancho}×${c.alto} · ${c.fps} FPS · `;
  if (c.qp !== null) linea += `QP ${c.qp} · `;
  linea += `≈ ${numero(Math.round(c.mbps))} Mbps`;
  if (c.pistas > 0)
    linea += ` · ${plural(c.pistas, t('1 pista de sonido'), t('{n} pistas de sonido', { n: c.pistas }))}`;
  return linea;
}

// The buffer is too big for the memory that is free: in memory and over half of it. Nothing here measures
// free memory (0), and then nothing is claimed.
export const muchaMemoria = (a: AjustesReplay, c: CalculoReplay) =>
  !a.en_disco && c.ram_libre > 0 && c.mb_memoria > c.ram_libre / 2;

// A game's own clip length costs the estimate's MB per second times that length.
export const mbDeLongitud = (c: CalculoReplay, segundos: number) => (c.segundos > 0 ? (c.mb_clip / c.segundos) * segundos : 0);

// --- The key picker.

export const MODS = { alt: 1, ctrl: 2, shift: 4, win: 8 } as const;

export interface Pulsacion {
  code: string;
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFICADORES = new Set(['ControlLeft', 'ControlRight', 'AltLeft', 'AltRight', 'ShiftLeft', 'ShiftRight', 'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight', 'AltGraph']);

const CODIGOS: Record<string, number> = {
  Space: 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, Insert: 45, Delete: 46, Pause: 19, ScrollLock: 145,
  Backquote: 192, Minus: 189, Equal: 187, BracketLeft: 219, BracketRight: 221, Backslash: 220, Semicolon: 186,
  Quote: 222, Comma: 188, Period: 190, Slash: 191, NumpadAdd: 107, NumpadSubtract: 109, NumpadMultiply: 106,
  NumpadDivide: 111, NumpadDecimal: 110,
};

// Keys that type nothing in a game, so they may be used without a modifier.
const SOLAS = new Set(['Pause', 'ScrollLock', 'Insert', 'Home', 'End', 'PageUp', 'PageDown']);

export type Captura =
  | { tipo: 'ignorar' }
  | { tipo: 'cancelar' }
  | { tipo: 'error'; mensaje: string }
  | { tipo: 'tecla'; tecla: Tecla };

function claveDe(code: string, key: string): { vk: number; texto: string; sola: boolean } | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return { vk: m[1].charCodeAt(0), texto: m[1], sola: false };
  m = /^Digit([0-9])$/.exec(code);
  if (m) return { vk: 48 + Number(m[1]), texto: m[1], sola: false };
  m = /^F([1-9]|1[0-9]|2[0-4])$/.exec(code);
  if (m) return { vk: 111 + Number(m[1]), texto: code, sola: true };
  m = /^Numpad([0-9])$/.exec(code);
  if (m) return { vk: 96 + Number(m[1]), texto: `Num ${m[1]}`, sola: true };
  const vk = CODIGOS[code];
  if (vk === undefined) return null;
  const texto = [...key].length === 1 && key.trim() !== '' ? key.toUpperCase() : code;
  return { vk, texto, sola: SOLAS.has(code) };
}

// One key press while the picker listens, against the other two keys.
export function capturar(p: Pulsacion, otras: readonly Tecla[]): Captura {
  if (p.code === 'Escape') return { tipo: 'cancelar' };
  if (MODIFICADORES.has(p.code)) return { tipo: 'ignorar' };
  const clave = claveDe(p.code, p.key);
  if (!clave) return { tipo: 'error', mensaje: t('Esa tecla no vale; prueba con otra.') };
  const mods = (p.altKey ? MODS.alt : 0) | (p.ctrlKey ? MODS.ctrl : 0) | (p.shiftKey ? MODS.shift : 0) | (p.metaKey ? MODS.win : 0);
  if (mods === 0 && !clave.sola) return { tipo: 'error', mensaje: t('Sola se escribiría en el juego: añade Ctrl, Alt o Mayús.') };
  if (otras.some((o) => o.vk === clave.vk && o.mods === mods))
    return { tipo: 'error', mensaje: t('Esa ya es otra tecla de VividiRov: elige otra.') };
  const partes = [
    ...(p.ctrlKey ? ['Ctrl'] : []),
    ...(p.altKey ? ['Alt'] : []),
    ...(p.shiftKey ? [t('Mayús')] : []),
    ...(p.metaKey ? ['Win'] : []),
    clave.texto,
  ];
  return { tipo: 'tecla', tecla: { mods, vk: clave.vk, texto: partes.join(' + ') } };
}

export const mismaTecla = (a: Tecla, b: Tecla) => a.vk === b.vk && a.mods === b.mods;

// --- The clip list.

export type Clase = 'repeticiones' | 'grabaciones' | 'clips';
export const claseDe = (c: ClipReplay): Clase => (c.editado ? 'clips' : c.grabacion ? 'grabaciones' : 'repeticiones');

// Case-insensitive, over the clip's name and game joined by a blank.
export const coincideBusqueda = (c: ClipReplay, buscar: string) =>
  `${c.nombre} ${c.juego}`.toLowerCase().includes(buscar.trim().toLowerCase());

export function filtrarClips(clips: readonly ClipReplay[], juego: string | null, clase: Clase | null, buscar: string): ClipReplay[] {
  return clips.filter((c) => (juego === null || c.juego === juego) && (clase === null || claseDe(c) === clase) && coincideBusqueda(c, buscar));
}

// --- The player's trim.

// The key frame at or before t: the last one not after t + 0.001, else the first, else 0.
export function claveAntes(claves: readonly number[], t: number): number {
  let r: number | null = null;
  for (const c of claves) if (c <= t + 0.001) r = c;
  return r ?? claves[0] ?? 0;
}

// A start set at t: on the key frame before it, never closer than half a second to the end.
export const desdeEn = (claves: readonly number[], t: number, hasta: number) => Math.max(0, Math.min(claveAntes(claves, t), hasta - 0.5));
// An end set at t: never closer than half a second to the start.
export const hastaEn = (t: number, desde: number, duracion: number) => Math.min(duracion, Math.max(t, desde + 0.5));

// Minutes, a colon and seconds with two integer digits and one decimal: "1:05.3".
export function textoInstante(segundos: number): string {
  const s = Math.max(0, segundos);
  const m = Math.floor(s / 60);
  const resto = (Math.floor((s - m * 60) * 10) / 10).toFixed(1);
  return `${m}:${resto.padStart(4, '0')}`;
}

// Base64 of the bytes in chunks, so that a large image never goes to String.fromCharCode at once.
export function base64DeBytes(bytes: Uint8Array, trozo = 32_768): string {
  let binario = '';
  for (let i = 0; i < bytes.length; i += trozo) binario += String.fromCharCode(...bytes.subarray(i, i + trozo));
  return btoa(binario);
}
