// DiskQor's rules apart from drawing: reading the native answers, the size of each game and library, what
// counts as compressed or long unplayed, the leftovers that stay listed and each disk's shares.
import type { Juego } from '../api/tipos';

export interface Medida {
  bytes: number;
  en_disco: number;
  archivos: number;
  fecha: number;
}
export interface JuegoMedido {
  id: string;
  carpeta: string;
  medida: Medida | null;
}
export interface Resto {
  ruta: string;
  nombre: string;
  steam: boolean;
  medida: Medida | null;
}
export interface BibliotecaDisco {
  ruta: string;
  disco: string;
  juegos: JuegoMedido[];
  restos: Resto[];
}
export interface UnidadDisco {
  letra: string;
  total: number;
  libre: number;
}
export interface EstadoDisco {
  discos: UnidadDisco[];
  bibliotecas: BibliotecaDisco[];
  midiendo: boolean;
}
export interface EntradaCarpeta {
  ruta: string;
  nombre: string;
  carpeta: boolean;
  bytes: number;
  en_disco: number;
  archivos: number;
}
export interface Progreso {
  hechas: number;
  total: number;
}

// A game is long unplayed after 180 days without play; a folder whose room on disk is below 95 % of what its
// files weigh is compressed.
export const SIN_JUGAR_S = 15_552_000;
export const UMBRAL_COMPRIMIDO = 0.95;

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const numero = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
const texto = (v: unknown): string => (typeof v === 'string' ? v : '');
const lista = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function leerMedida(v: unknown): Medida | null {
  if (!esObjeto(v)) return null;
  return { bytes: numero(v.bytes), en_disco: numero(v.en_disco), archivos: numero(v.archivos), fecha: numero(v.fecha) };
}

// What the page draws of the native state; anything malformed is left out or zero.
export function leerEstado(v: unknown): EstadoDisco {
  const e = esObjeto(v) ? v : {};
  return {
    discos: lista(e.discos)
      .filter(esObjeto)
      .map((d) => ({ letra: texto(d.letra), total: numero(d.total), libre: numero(d.libre) })),
    bibliotecas: lista(e.bibliotecas)
      .filter(esObjeto)
      .map((b) => ({
        ruta: texto(b.ruta),
        disco: texto(b.disco),
        juegos: lista(b.juegos)
          .filter(esObjeto)
          .map((j) => ({ id: texto(j.id), carpeta: texto(j.carpeta), medida: leerMedida(j.medida) })),
        restos: lista(b.restos)
          .filter(esObjeto)
          .map((r) => ({ ruta: texto(r.ruta), nombre: texto(r.nombre), steam: r.steam === true, medida: leerMedida(r.medida) })),
      })),
    midiendo: e.midiendo === true,
  };
}

export function leerEntradas(v: unknown): EntradaCarpeta[] {
  return lista(v)
    .filter(esObjeto)
    .map((x) => ({
      ruta: texto(x.ruta),
      nombre: texto(x.nombre),
      carpeta: x.carpeta === true,
      bytes: numero(x.bytes),
      en_disco: numero(x.en_disco),
      archivos: numero(x.archivos),
    }));
}

// A progress event: {hechos, total} of a run (`fin` when it ended), {ruta, hechas, total} of a breakdown.
export function leerProgreso(v: unknown): (Progreso & { fin: boolean; ruta: string | null }) | null {
  if (!esObjeto(v)) return null;
  const hechas = typeof v.hechos === 'number' ? v.hechos : v.hechas;
  if (typeof hechas !== 'number' || typeof v.total !== 'number') return null;
  return { hechas, total: v.total, fin: v.fin === true, ruta: typeof v.ruta === 'string' ? v.ruta : null };
}

export const comprimido = (bytes: number, enDisco: number): boolean => bytes > 0 && enDisco < bytes * UMBRAL_COMPRIMIDO;

export const sinJugar = (ultimaVez: number | null | undefined, ahora: number): boolean =>
  typeof ultimaVez === 'number' && ultimaVez > 0 && ahora - ultimaVez > SIN_JUGAR_S;

export interface FilaJuego {
  id: string;
  carpeta: string;
  juego: Juego | null;
  tamano: number;
  enDisco: number;
  aproximado: boolean;
  comprimido: boolean;
  sinJugar: boolean;
  medida: Medida | null;
}

export interface FilaBiblioteca {
  ruta: string;
  disco: string;
  juegos: FilaJuego[];
  restos: Resto[];
  total: number;
  enDisco: number;
  mayor: number;
}

// One library: its games by size (measured, else the store's), the leftovers that stay listed (not Steam's
// first, then the largest) and its totals.
export function filaBiblioteca(b: BibliotecaDisco, juegos: ReadonlyMap<string, Juego>, ahora: number): FilaBiblioteca {
  const filas = b.juegos.map((g): FilaJuego => {
    const juego = juegos.get(g.id) ?? null;
    const tamano = g.medida ? g.medida.bytes : (juego?.tamano ?? 0);
    return {
      id: g.id,
      carpeta: g.carpeta,
      juego,
      tamano,
      enDisco: g.medida ? g.medida.en_disco : tamano,
      aproximado: !g.medida,
      comprimido: !!g.medida && comprimido(g.medida.bytes, g.medida.en_disco),
      sinJugar: sinJugar(juego?.ultima_vez, ahora),
      medida: g.medida,
    };
  });
  filas.sort((a, c) => c.tamano - a.tamano);
  const restos = b.restos
    .filter((r) => !r.medida || r.medida.bytes > 0)
    .sort((a, c) => Number(a.steam) - Number(c.steam) || (c.medida?.bytes ?? 0) - (a.medida?.bytes ?? 0));
  const total = filas.reduce((s, f) => s + f.tamano, 0) + restos.reduce((s, r) => s + (r.medida?.bytes ?? 0), 0);
  const enDisco =
    filas.reduce((s, f) => s + f.enDisco, 0) + restos.reduce((s, r) => s + (r.medida ? r.medida.en_disco : 0), 0);
  return { ruta: b.ruta, disco: b.disco, juegos: filas, restos, total, enDisco, mayor: filas[0]?.tamano ?? 0 };
}

export function filasBibliotecas(e: EstadoDisco, juegos: readonly Juego[], ahora: number): FilaBiblioteca[] {
  const porId = new Map(juegos.map((j) => [j.id, j]));
  return e.bibliotecas.map((b) => filaBiblioteca(b, porId, ahora)).sort((a, c) => c.total - a.total);
}

export interface Reparto {
  letra: string;
  total: number;
  libre: number;
  juegos: number;
  otras: number;
}

// Each disk: the games' share is the on-disk total of its libraries; the rest of the used room is other things.
export function repartos(e: EstadoDisco, bibliotecas: readonly FilaBiblioteca[]): Reparto[] {
  return e.discos.map((d) => {
    const juegos = bibliotecas.filter((b) => b.disco === d.letra).reduce((s, b) => s + b.enDisco, 0);
    return { ...d, juegos, otras: Math.max(0, d.total - d.libre - juegos) };
  });
}

// No game of any library has a measurement yet.
export const nadaMedido = (e: EstadoDisco): boolean => e.bibliotecas.every((b) => b.juegos.every((j) => !j.medida));

// The newest measurement's date, or null.
export function ultimaMedida(e: EstadoDisco): number | null {
  let u = 0;
  for (const b of e.bibliotecas) {
    for (const j of b.juegos) u = Math.max(u, j.medida?.fecha ?? 0);
    for (const r of b.restos) u = Math.max(u, r.medida?.fecha ?? 0);
  }
  return u > 0 ? u : null;
}

export const porcentaje = (parte: number, total: number): number => (total > 0 ? Math.round((parte / total) * 100) : 0);

// The folder one level up, or null at the breakdown's starting folder.
export function carpetaPadre(ruta: string, inicio: string): string | null {
  if (ruta === inicio || ruta.length <= inicio.length) return null;
  const i = ruta.replace(/\/+$/, '').lastIndexOf('/');
  return i <= 0 ? null : ruta.slice(0, i);
}
