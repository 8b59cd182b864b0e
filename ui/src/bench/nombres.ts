// Matching a processor's or graphics card's name, as the system reports it, against the reference tables:
// one normalised form for both sides, so "Intel(R) Core(TM) i5-13600KF" finds "Intel Core i5-13600K".

import { FABRICA_CPU, FABRICA_GPU } from './fabrica';

const GENERACION = /\b\d+(?:st|nd|rd|th)\s*gen\b/g;

// Lower case, trademarks and clock suffixes gone, words only, padded with a blank at each end so that a
// contained entry starts and ends on a word boundary. `procesador` also folds an F or KF model onto its
// plain or K row (the same chip without graphics).
export function normalizarNombre(nombre: string, procesador = false): string {
  let s = nombre.toLowerCase().replace(/\(r\)|\(tm\)|®|™/g, ' ');
  const arroba = s.indexOf('@');
  if (arroba >= 0) s = s.slice(0, arroba);
  s = s
    .replace(GENERACION, ' ')
    .replace(/core2/g, 'core 2')
    .replace(/\b(?:cpu|processor)\b/g, ' ')
    .replace(/[^\p{L}\p{N}]+/gu, ' ');
  if (procesador) s = s.replace(/(\d)(k?)f\b/g, '$1$2');
  return ` ${s.trim()} `;
}

export const esPortatil = (nombre: string): boolean => /\blaptop\b/i.test(nombre);

interface Entrada<T> {
  clave: string;
  valor: T;
}

function indice<T>(filas: readonly (readonly [string, ...unknown[]])[], valor: (f: never) => T, procesador: boolean): Entrada<T>[] {
  return filas.map((f) => ({ clave: normalizarNombre(f[0], procesador), valor: valor(f as never) }));
}

// The longest entry contained in the name: "ryzen 7 9800x3d" beats a shorter row it also contains.
function masLarga<T>(entradas: readonly Entrada<T>[], nombre: string, procesador: boolean): T | null {
  const n = normalizarNombre(nombre, procesador);
  let mejor: Entrada<T> | null = null;
  for (const e of entradas) if (n.includes(e.clave) && (!mejor || e.clave.length > mejor.clave.length)) mejor = e;
  return mejor?.valor ?? null;
}

let cpus: Entrada<{ mhz: number; tdp: number | null }>[] | null = null;
let gpus: Entrada<number>[] | null = null;

// Factory boost clock and rated power of a desktop processor; none for a laptop or an unlisted model.
export function fabricaCpu(nombre: string | null | undefined): { mhz: number; tdp: number | null } | null {
  if (!nombre || esPortatil(nombre)) return null;
  cpus ??= indice(FABRICA_CPU, ([, mhz, tdp]: readonly [string, number, number | null]) => ({ mhz, tdp }), true);
  return masLarga(cpus, nombre, true);
}

// Factory memory data rate of a desktop graphics card, in Gbps.
export function fabricaGpu(nombre: string | null | undefined): number | null {
  if (!nombre || esPortatil(nombre)) return null;
  gpus ??= indice(FABRICA_GPU, ([, gbps]: readonly [string, number]) => gbps, false);
  return masLarga(gpus, nombre, false);
}

// A ranking's position for the name (0 = best): the longest entry contained in it among those on the same
// side of laptop or desktop. Entries are also matched without a trailing memory size ("16GB"); the first
// position of a normalised name wins.
export function rangoEn(lista: readonly string[], nombre: string, procesador = false): number | null {
  const vistas = new Map<string, number>();
  lista.forEach((e, i) => {
    for (const clave of [normalizarNombre(e, procesador), normalizarNombre(e.replace(/\s*\d+\s*gb\s*$/i, ''), procesador)])
      if (!vistas.has(clave)) vistas.set(clave, i);
  });
  const n = normalizarNombre(nombre, procesador);
  const portatil = esPortatil(nombre);
  let mejor: [string, number] | null = null;
  for (const [clave, i] of vistas)
    if (n.includes(clave) && / laptop /.test(clave) === portatil && (!mejor || clave.length > mejor[0].length)) mejor = [clave, i];
  return mejor?.[1] ?? null;
}

// The memory clock the driver reports as a data rate: DDR-style cards (NVIDIA, Vega, Radeon VII, Fury) move
// two bits a clock, GDDR6 Radeons eight, older Radeons four. Outside 1..40 Gbps the reading is not one.
export function gbpsDeMhz(mhz: number, grafica: string | null | undefined): number | null {
  const g = (grafica ?? '').toLowerCase();
  let m: number | null = null;
  if (/nvidia|geforce|quadro|vega|radeon vii|fury/.test(g)) m = 2;
  else if (/rx ?\d{4}/.test(g)) m = 8;
  else if (/rx ?\d{3}(?!\d)|r[79] \d/.test(g)) m = 4;
  if (m === null || !Number.isFinite(mhz)) return null;
  const gbps = (mhz * m) / 1000;
  return gbps >= 1 && gbps <= 40 ? gbps : null;
}

// A part's name as the community lists compare and show it: without the makers' words and trademarks, and
// without the generation words unless `conGeneracion`.
export function nombrePieza(nombre: string | null | undefined, conGeneracion = false): string {
  let s = (nombre ?? '').replace(/\(R\)|\(TM\)|®|™/gi, ' ').replace(/\b(?:AMD|NVIDIA|Intel|GeForce|Radeon|Core)\b/gi, ' ');
  if (!conGeneracion) s = s.replace(/\b\d+(?:st|nd|rd|th)\s*Gen\b/gi, ' ');
  s = s.replace(/\s+/g, ' ').trim();
  return s || '—';
}

export const mismaPieza = (a: string | null | undefined, b: string | null | undefined): boolean =>
  !!a && !!b && nombrePieza(a).toLowerCase() === nombrePieza(b).toLowerCase();
