// The community statistics as the view reads them, and the distributions it draws: where an item's comes
// from (benchmark aggregates, the daily table, the download source's country list, or a count over the rows
// that match the filters), the order they are shown in, and the filter options. The answer comes from an
// unsigned backend: every member is checked and a mistyped one is left out.

import { rangoEn } from '../bench/nombres';
import { esResto, esPropio, type Propio } from './valores';

export interface Valor {
  valor: string;
  equipos: number;
  porcentaje: number;
}
export type Distribucion = readonly Valor[];

export interface Datos {
  columnas: readonly string[];
  filas: readonly (readonly (string | null)[])[];
  categorias: ReadonlyMap<string, Distribucion>;
  equipos: number;
  dias: number;
  actualizado: string;
}

export type Estadisticas = { estado: 'ok'; datos: Datos } | { estado: 'sin_datos' | 'sin_permiso' | 'error' };

const objeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const numero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function valorDe(v: unknown): Valor | null {
  if (!objeto(v) || typeof v.valor !== 'string' || !numero(v.equipos)) return null;
  return { valor: v.valor, equipos: v.equipos, porcentaje: numero(v.porcentaje) ? v.porcentaje : 0 };
}

// A machine's row: a list aligned with the columns, or an object keyed by the column names.
function filaDe(v: unknown, columnas: readonly string[]): (string | null)[] | null {
  const lista = Array.isArray(v);
  if (lista ? v.length > columnas.length : !objeto(v)) return null;
  const fila: (string | null)[] = [];
  for (let i = 0; i < columnas.length; i++) {
    const x: unknown = lista ? v[i] : Object.hasOwn(v as object, columnas[i]) ? (v as Record<string, unknown>)[columnas[i]] : undefined;
    if (x === undefined || x === null || x === '') fila.push(null);
    else if (typeof x === 'string') fila.push(x);
    else if (numero(x)) fila.push(String(x));
    else return null;
  }
  return fila;
}

// The answer of `estadisticas_hw`; anything that is not a known state counts as no statistics.
export function estadisticasDe(v: unknown): Estadisticas {
  if (!objeto(v)) return { estado: 'error' };
  if (v.estado === 'sin_permiso' || v.estado === 'sin_datos') return { estado: v.estado };
  if (v.estado !== 'ok' || !objeto(v.datos)) return { estado: 'sin_datos' };
  const d = v.datos;
  const columnas = Array.isArray(d.columnas) && d.columnas.every((c) => typeof c === 'string') ? (d.columnas as string[]) : [];
  const filas = Array.isArray(d.filas) ? d.filas.map((f) => filaDe(f, columnas)).filter((f) => f !== null) : [];
  const categorias = new Map<string, Distribucion>();
  if (objeto(d.categorias))
    for (const [k, lista] of Object.entries(d.categorias))
      if (Array.isArray(lista)) categorias.set(k, lista.map(valorDe).filter((x): x is Valor => x !== null));
  return {
    estado: 'ok',
    datos: {
      columnas,
      filas,
      categorias,
      equipos: numero(d.equipos) ? d.equipos : filas.length,
      dias: numero(d.dias) ? d.dias : 0,
      actualizado: typeof d.actualizado === 'string' ? d.actualizado : '',
    },
  };
}

// --- Counting ---

export const porcentaje = (n: number, total: number): number => (total > 0 ? Math.round((n * 1000) / total) / 10 : 0);

export function contar(filas: readonly (readonly (string | null)[])[], columna: number): Valor[] {
  const cuentas = new Map<string, number>();
  let contadas = 0;
  for (const f of filas) {
    const v = f[columna];
    if (v === null) continue;
    contadas++;
    cuentas.set(v, (cuentas.get(v) ?? 0) + 1);
  }
  return [...cuentas].map(([valor, equipos]) => ({ valor, equipos, porcentaje: porcentaje(equipos, contadas) }));
}

// The active filters: the chosen pairs whose item is a column.
export function activos(filtros: Readonly<Record<string, string>>, columnas: readonly string[]): [number, string][] {
  return Object.entries(filtros).flatMap(([item, v]) => {
    const i = columnas.indexOf(item);
    return i >= 0 ? [[i, v] as [number, string]] : [];
  });
}

export const coinciden = (filas: Datos['filas'], filtros: readonly [number, string][]): Datos['filas'] =>
  filtros.length === 0 ? filas : filas.filter((f) => filtros.every(([i, v]) => f[i] === v));

// --- Order ---

const numeros = (s: string): number[] => (s.match(/\d+(?:\.\d+)?/g) ?? []).map(Number);
const ultimo = (s: string): number | null => {
  const n = numeros(s);
  return n.length ? n[n.length - 1] : null;
};
const conMayor = (s: string): number | null => {
  const n = ultimo(s);
  // The label above the top range ("> 128 GB") goes before the range that ends at the same number.
  return n === null ? null : s.trimStart().startsWith('>') ? n * 1.01 : n;
};

const POR_NUMERO = new Set([
  'Núcleos', 'Hilos', 'Memoria de la gráfica', 'RAM', 'Tipo de RAM', 'Velocidad de RAM', 'Espacio total en discos', 'Discos NVMe (M.2)',
  'Espacio NVMe total', 'Discos SSD SATA', 'Espacio SSD SATA total', 'Discos duros (HDD)', 'Espacio HDD total', 'Pulgadas (monitor principal)',
  'Frecuencia (pantalla principal)', 'Número de pantallas', 'Velocidad de bajada', 'Velocidad de subida',
]);

export interface Rankings {
  cpu: readonly string[];
  gpu: readonly string[];
}

// The order key of a value, highest first; null when the item has none (the order stays as it came).
export function claveOrden(item: string, valor: string, rankings?: Rankings): number | null {
  if (item === 'Procesador (modelo)' || item === 'Gráfica (modelo)') {
    const cpu = item === 'Procesador (modelo)';
    const lista = rankings?.[cpu ? 'cpu' : 'gpu'];
    const r = lista ? rangoEn(lista, valor, cpu) : null;
    return r === null ? Number.NEGATIVE_INFINITY : -r;
  }
  if (POR_NUMERO.has(item)) return conMayor(valor) ?? Number.NEGATIVE_INFINITY;
  if (item === 'Latencia CL de la RAM' || item === 'Ping') {
    const n = conMayor(valor);
    return n === null ? Number.NEGATIVE_INFINITY : -n;
  }
  if (item === 'Velocidad y latencia de la RAM') {
    const [mts, cl] = numeros(valor);
    return mts > 0 && cl > 0 ? -((cl * 2000) / mts) : Number.NEGATIVE_INFINITY;
  }
  if (item === 'Resolución (pantalla principal)') {
    const [a, b] = numeros(valor);
    return a !== undefined && b !== undefined ? a * b : Number.NEGATIVE_INFINITY;
  }
  if (item === 'Vatios de gráficas NVIDIA de portátil') return ultimo(valor.split(' · ')[0]) ?? Number.NEGATIVE_INFINITY;
  return null;
}

// "Otros" and the no-brand value last; then more machines first; then the item's order key.
export function ordenar(item: string, d: Distribucion, rankings?: Rankings): Valor[] {
  const claves = new Map(d.map((v) => [v, claveOrden(item, v.valor, rankings)]));
  return [...d].sort((a, b) => {
    const r = Number(esResto(a.valor)) - Number(esResto(b.valor));
    if (r) return r;
    if (a.equipos !== b.equipos) return b.equipos - a.equipos;
    const ka = claves.get(a) ?? null;
    const kb = claves.get(b) ?? null;
    if (ka === null || kb === null || ka === kb) return 0;
    return kb > ka ? 1 : -1;
  });
}

// --- Lookup ---

export interface Contexto {
  datos: Datos;
  // The filters in force on the current tab (none on the tabs that do not filter).
  filtros: readonly [number, string][];
  coincidentes: Datos['filas'];
  rendimiento: ReadonlyMap<string, Distribucion>;
  rankings?: Rankings;
}

const ITEM_FUENTE = 'ZidiVur descargado de';

// Ordered, and computed once per item and context: a tab change does not count again.
export function buscador(c: Contexto): (item: string) => Valor[] | null {
  const hechas = new Map<string, Valor[] | null>();
  const fuente = c.datos.columnas.indexOf(ITEM_FUENTE);
  return (item) => {
    if (hechas.has(item)) return hechas.get(item) ?? null;
    let d: Distribucion | null = null;
    const bench = c.rendimiento.get(item);
    if (bench) d = bench.length ? bench : null;
    else if (c.filtros.length === 0) d = c.datos.categorias.get(item) ?? null;
    else if (item === 'País' && c.filtros.length === 1 && c.filtros[0][0] === fuente) d = c.datos.categorias.get(`País (${c.filtros[0][1]})`) ?? null;
    else {
      const i = c.datos.columnas.indexOf(item);
      d = i >= 0 ? contar(c.coincidentes, i) : null;
    }
    const r = d && d.length ? ordenar(item, d, c.rankings) : null;
    hechas.set(item, r);
    return r;
  };
}

// The options of a filter's select: its values over the rows matching every other filter, without "Otros",
// the user's own first and the rest in the order they first appear in the rows.
export function opcionesFiltro(datos: Datos, filtros: Readonly<Record<string, string>>, item: string, propio: Propio | undefined): Valor[] {
  const i = datos.columnas.indexOf(item);
  if (i < 0) return [];
  const otros = activos(filtros, datos.columnas).filter(([j]) => j !== i);
  const valores = contar(coinciden(datos.filas, otros), i).filter((v) => v.valor !== 'Otros');
  const mio = valores.findIndex((v) => esPropio(v.valor, propio));
  return mio > 0 ? [valores[mio], ...valores.slice(0, mio), ...valores.slice(mio + 1)] : valores;
}

// The selects a filtering tab shows: its own filter items, then any other chosen item, columns only.
export function selectsDe(propios: readonly string[], filtros: Readonly<Record<string, string>>, columnas: readonly string[]): string[] {
  const extra = Object.keys(filtros).filter((k) => !propios.includes(k));
  return [...propios, ...extra].filter((k) => columnas.includes(k));
}

// With a filter set, fewer than this many matching machines show nothing, so that nobody stands out.
export const pocos = (filtros: readonly unknown[], coincidentes: number, minimo: number): boolean => filtros.length > 0 && coincidentes < minimo;

// The five rows of a card: from the top, or around the user's value.
export function ventana(longitud: number, indicePropio: number, filas: number): number {
  return indicePropio < 0 ? 0 : Math.max(0, Math.min(indicePropio - 2, longitud - filas));
}

// The leading value (not "Otros" nor the no-brand value) and how many others tie with it.
export function lider(d: Distribucion): { valor: Valor; empatados: number } | null {
  const v = d.find((x) => !esResto(x.valor));
  if (!v) return null;
  return { valor: v, empatados: d.filter((x) => x !== v && x.valor !== 'Otros' && x.equipos === v.equipos).length };
}
