// What the history of runs says: one series entry per complete part, the bests, averages and the
// comparison with the average, the daily bests of the chart, and the user's place in the hall of fame.
// Pure; the history comes from the native side and is read defensively (a row of the wrong shape is left
// out, never trusted).
import { esModo, type Modo } from './modos';

export interface Corrida {
  modo: Modo;
  fecha: number;
  completa: boolean;
  duracion: number | null;
  partes: Record<string, unknown>[];
  crudo?: boolean | null;
  enviada?: boolean;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// The stored list as runs; rows without a known mode, a numeric date or a list of parts are skipped.
export function leerHistorial(v: unknown): Corrida[] {
  if (!Array.isArray(v)) return [];
  const r: Corrida[] = [];
  for (const x of v) {
    if (!x || typeof x !== 'object') continue;
    const o = x as Record<string, unknown>;
    if (!esModo(o.modo) || num(o.fecha) === null || !Array.isArray(o.partes)) continue;
    const partes = o.partes.filter((p): p is Record<string, unknown> => Boolean(p) && typeof p === 'object' && esModo((p as Record<string, unknown>).modo));
    r.push({
      modo: o.modo,
      fecha: o.fecha as number,
      completa: o.completa === true,
      duracion: num(o.duracion),
      partes,
      crudo: typeof o.crudo === 'boolean' ? o.crudo : null,
      enviada: o.enviada === true,
    });
  }
  return r;
}

export const menosMejor = (modo: Modo) => modo === 'reaccion' || modo === 'orden';
export const valorDeParte = (p: Record<string, unknown>) =>
  num(p.modo === 'reaccion' ? p.media_ms : p.modo === 'orden' ? p.tiempo : p.puntos);

export interface Entrada {
  clave: string;
  modo: Modo;
  duracion: number | null;
  fecha: number;
  valor: number;
  menosMejor: boolean;
}

export const claveDe = (modo: Modo, duracion: number | null) => `${modo}:${modo === 'reaccion' || duracion === null ? '' : duracion}`;

export function entradaDeParte(c: Corrida, p: Record<string, unknown>): Entrada | null {
  if (p.completa !== true) return null;
  const modo = p.modo as Modo;
  const valor = valorDeParte(p);
  if (valor === null) return null;
  const duracion = modo === 'reaccion' ? null : c.modo === 'calentamiento' ? 45 : c.duracion;
  return { clave: claveDe(modo, duracion), modo, duracion, fecha: c.fecha, valor, menosMejor: menosMejor(modo) };
}

export function serie(historial: readonly Corrida[]): Entrada[] {
  return historial
    .flatMap((c) => c.partes.map((p) => entradaDeParte(c, p)))
    .filter((e): e is Entrada => e !== null)
    .sort((a, b) => a.fecha - b.fecha);
}

export const mejorDe = (valores: readonly number[], menos: boolean) => (menos ? Math.min(...valores) : Math.max(...valores));

export function resumen(entradas: readonly Entrada[]) {
  if (!entradas.length) return null;
  const valores = entradas.map((e) => e.valor);
  return {
    partidas: entradas.length,
    mejor: mejorDe(valores, entradas[0].menosMejor),
    promedio: valores.reduce((a, b) => a + b, 0) / valores.length,
    ultima: entradas[entradas.length - 1].valor,
  };
}

// Percent over the average of the same category in other runs; positive is better. Null without one.
export function comparacion(s: readonly Entrada[], e: Entrada): number | null {
  const otras = s.filter((x) => x.clave === e.clave && x.fecha !== e.fecha);
  if (!otras.length) return null;
  const media = otras.reduce((a, b) => a + b.valor, 0) / otras.length;
  if (media === 0) return null;
  const d = ((e.valor - media) / media) * 100;
  return e.menosMejor ? -d : d;
}

// One bar per local day, `dias` days up to the day of `ahora`: the day's best or null.
export function mejoresPorDia(entradas: readonly Entrada[], ahora: number, dias = 60): { inicio: number; valor: number | null }[] {
  const hoy = new Date(ahora);
  hoy.setHours(0, 0, 0, 0);
  const r: { inicio: number; valor: number | null }[] = [];
  for (let i = dias - 1; i >= 0; i--) {
    const d = new Date(hoy);
    d.setDate(hoy.getDate() - i);
    const fin = new Date(d);
    fin.setDate(d.getDate() + 1);
    const del = entradas.filter((e) => e.fecha >= d.getTime() && e.fecha < fin.getTime()).map((e) => e.valor);
    r.push({ inicio: d.getTime(), valor: del.length ? mejorDe(del, entradas[0].menosMejor) : null });
  }
  return r;
}

// The user's runs that count for a hall category.
export function corridasDelHall(historial: readonly Corrida[], modo: Modo, duracion: number | null): { fecha: number; valor: number; enviada: boolean }[] {
  return historial.flatMap((c) => {
    if (c.modo !== modo || !c.completa || c.partes.length !== 1 || (modo !== 'reaccion' && c.duracion !== duracion)) return [];
    const p = c.partes[0];
    if (p.completa !== true) return [];
    if (modo === 'reaccion' && p.rondas !== 5) return [];
    const valor = valorDeParte(p);
    return valor === null ? [] : [{ fecha: c.fecha, valor, enviada: c.enviada === true }];
  });
}

export type Puesto = { tipo: 'puesto'; n: number; m: number } | { tipo: 'sin_publicar' } | { tipo: 'sin_enviar' };

export function puestoEnHall(mias: readonly { valor: number; enviada: boolean }[], valores: readonly number[], menos: boolean): Puesto {
  const enviadas = mias.filter((x) => x.enviada).map((x) => x.valor);
  if (!enviadas.length) return { tipo: 'sin_enviar' };
  const mejor = mejorDe(enviadas, menos);
  // Rounded on the way: the published value that matches stands for the user's.
  const publicado = valores.find((v) => Math.abs(v - mejor) <= 0.01);
  if (publicado === undefined) return { tipo: 'sin_publicar' };
  return { tipo: 'puesto', n: 1 + valores.filter((v) => (menos ? v < publicado : v > publicado)).length, m: valores.length };
}
