// The summary's figures, computed from what the page already has: the decorated library (its play time is
// the larger of ZidiVur's own count and the store's), the play-time records and the genres of the Steam cards.
// Pure functions, so the view can memoise them on their inputs and the tests can run them on a fixed clock.
import { tienda } from '../api/tiendas';

export const PALETA = ['#ff3b3b', '#ff9000', '#ffd23f', '#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8'] as const;
export const MESES_MOSTRADOS = 12;
export const GENEROS_MOSTRADOS = 8;
export const JUEGOS_TOP = 10;

export const colorPaleta = (i: number) => PALETA[((i % PALETA.length) + PALETA.length) % PALETA.length];

// What the summary reads of a library game.
export interface JuegoResumen {
  id: string;
  tienda: string;
  id_tienda: string;
  nombre: string;
  portada?: string | null;
  segundos: number;
}

// A play-time record as it arrives: the native side writes every field, but an old or hand-edited file may not,
// so each field is read only when it has the expected type.
export interface RegistroLeido {
  segundos?: unknown;
  ultima_vez?: unknown;
  sesiones?: unknown;
  meses?: unknown;
}
export type MapaHoras = Readonly<Record<string, RegistroLeido | null | undefined>>;
export type MapaGeneros = Readonly<Record<string, readonly string[]>>;

const cifra = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);
const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

// The answer of the play-time query, or nothing usable as an empty map.
export function mapaHoras(valor: unknown): MapaHoras {
  return esObjeto(valor) ? (valor as MapaHoras) : {};
}

// The genre map of the query and of its event: app id to genre names; anything else is left out.
export function mapaGeneros(valor: unknown): Record<string, string[]> {
  if (!esObjeto(valor)) return {};
  const r: Record<string, string[]> = {};
  for (const [app, lista] of Object.entries(valor))
    if (Array.isArray(lista)) r[app] = lista.filter((g): g is string => typeof g === 'string' && g !== '');
  return r;
}

// Year, hyphen, two-digit month, in local time, as the native side keys its monthly counts.
export function claveMes(fecha: Date): string {
  return `${fecha.getFullYear()}-${String(fecha.getMonth() + 1).padStart(2, '0')}`;
}

// Local midnight of the first day of a month key's month.
export function inicioDeMes(clave: string): Date {
  const [a, m] = clave.split('-').map(Number);
  return new Date(a, m - 1, 1);
}

// The games with play time, most played first; equal times keep the library's order (sort is stable).
export function jugados<T extends JuegoResumen>(juegos: readonly T[]): T[] {
  return juegos.filter((j) => cifra(j.segundos) > 0).sort((a, b) => b.segundos - a.segundos);
}

// Steam cards are keyed by app id. A game of another store often has its cover from Steam's servers, whose
// address carries the app id (…/apps/220/…): its genres are that app's.
export function idSteam(j: Pick<JuegoResumen, 'tienda' | 'id_tienda' | 'portada'>): string | null {
  if (j.tienda === 'steam') return j.id_tienda || null;
  return /\/apps\/(\d+)\//.exec(j.portada ?? '')?.[1] ?? null;
}

export function appidsDe(juegos: readonly JuegoResumen[]): string[] {
  return [...new Set(juegos.map(idSteam).filter((x): x is string => x !== null))];
}

export const total = (juegos: readonly JuegoResumen[]) => juegos.reduce((s, j) => s + j.segundos, 0);

export function sesiones(horas: MapaHoras): number {
  return Object.values(horas).reduce<number>((s, r) => s + cifra(r?.sesiones), 0);
}

export interface Mes {
  segundos: number;
  juegos: [id: string, segundos: number][];
}

// Seconds per month key. Time counted before the monthly counts existed has no months: it all goes to the
// month the game was last played.
export function segundosPorMes(horas: MapaHoras): Map<string, Mes> {
  const r = new Map<string, Mes>();
  const sumar = (clave: string, id: string, s: number) => {
    if (s <= 0) return;
    const mes = r.get(clave) ?? { segundos: 0, juegos: [] };
    mes.segundos += s;
    mes.juegos.push([id, s]);
    r.set(clave, mes);
  };
  for (const [id, reg] of Object.entries(horas)) {
    if (!esObjeto(reg)) continue;
    const meses = esObjeto(reg.meses) ? Object.entries(reg.meses) : [];
    if (meses.length > 0) for (const [clave, s] of meses) sumar(clave, id, cifra(s));
    else if (typeof reg.ultima_vez === 'number' && Number.isFinite(reg.ultima_vez))
      sumar(claveMes(new Date(reg.ultima_vez * 1000)), id, cifra(reg.segundos));
  }
  return r;
}

export interface MesGrafica {
  clave: string;
  inicio: Date;
  segundos: number;
}

// The chart's months: from eleven before the current one up to it, oldest first.
export function doceMeses(actual: string, porMes: ReadonlyMap<string, Mes>): MesGrafica[] {
  const base = inicioDeMes(actual);
  return Array.from({ length: MESES_MOSTRADOS }, (_, i) => {
    const inicio = new Date(base.getFullYear(), base.getMonth() - (MESES_MOSTRADOS - 1 - i), 1);
    const clave = claveMes(inicio);
    return { clave, inicio, segundos: porMes.get(clave)?.segundos ?? 0 };
  });
}

// A chosen month counts only while the chart shows it with time.
export function mesValido(elegido: string | null, meses: readonly MesGrafica[]): string | null {
  return elegido !== null && meses.some((m) => m.clave === elegido && m.segundos > 0) ? elegido : null;
}

// A month's games joined to the library (games no longer there are dropped), most played first.
export function juegosDelMes<T extends JuegoResumen>(
  mes: Mes | undefined,
  biblioteca: readonly T[],
): { juego: T; segundos: number }[] {
  if (!mes) return [];
  const porId = new Map(biblioteca.map((j) => [j.id, j]));
  return mes.juegos
    .flatMap(([id, segundos]) => {
      const juego = porId.get(id);
      return juego ? [{ juego, segundos }] : [];
    })
    .sort((a, b) => b.segundos - a.segundos);
}

export interface Fila {
  clave: string;
  nombre: string;
  color: string;
  segundos: number;
}

export function porTienda(juegos: readonly JuegoResumen[]): Fila[] {
  const sumas = new Map<string, number>();
  for (const j of juegos) sumas.set(j.tienda, (sumas.get(j.tienda) ?? 0) + j.segundos);
  return [...sumas]
    .sort((a, b) => b[1] - a[1])
    .map(([tag, segundos]) => {
      const { nombre, color } = tienda(tag);
      return { clave: tag, nombre, color, segundos };
    });
}

// A game counts in every genre it has, with all its time; `cubiertos` is how many games had genres at all.
export function porGenero(juegos: readonly JuegoResumen[], generos: MapaGeneros): { filas: Fila[]; cubiertos: number } {
  const sumas = new Map<string, number>();
  let cubiertos = 0;
  for (const j of juegos) {
    const app = idSteam(j);
    const lista = app === null ? undefined : generos[app];
    if (!lista || lista.length === 0) continue;
    cubiertos++;
    // A card that names a genre twice still counts the game once in it.
    for (const g of new Set(lista)) sumas.set(g, (sumas.get(g) ?? 0) + j.segundos);
  }
  const filas = [...sumas]
    .sort((a, b) => b[1] - a[1])
    .slice(0, GENEROS_MOSTRADOS)
    .map(([nombre, segundos], i) => ({ clave: nombre, nombre, color: colorPaleta(i), segundos }));
  return { filas, cubiertos };
}

// Width of a bar, in percent of the largest: never thinner than `minimo`, never a division by zero.
export function anchura(segundos: number, mayor: number, minimo = 2): number {
  return Math.max(minimo, (segundos / Math.max(mayor, 1)) * 100);
}

export interface Resumen<T extends JuegoResumen> {
  jugados: T[];
  total: number;
  sesiones: number;
  porMes: Map<string, Mes>;
  meses: MesGrafica[];
  esteMes: number;
  tiendas: Fila[];
  generos: Fila[];
  cubiertos: number;
  top: T[];
}

// Everything the view draws from its four inputs.
export function resumir<T extends JuegoResumen>(
  listaJugados: T[],
  horas: MapaHoras,
  generos: MapaGeneros,
  actual: string,
): Resumen<T> {
  const porMes = segundosPorMes(horas);
  const g = porGenero(listaJugados, generos);
  return {
    jugados: listaJugados,
    total: total(listaJugados),
    sesiones: sesiones(horas),
    porMes,
    meses: doceMeses(actual, porMes),
    esteMes: porMes.get(actual)?.segundos ?? 0,
    tiendas: porTienda(listaJugados),
    generos: g.filas,
    cubiertos: g.cubiertos,
    top: listaJugados.slice(0, JUEGOS_TOP),
  };
}
