// The RozoVaz view's pure rules: what the native answers mean to the page, which games are listed and in which
// order, which recently played games lack a copy of their last play, the bulk copy, and the view's wordings.
import { numero } from '../api/formato';
import { t } from '../i18n/traducir';

// The copy settings as the view reads them from `rozovaz_estado`.
export interface EstadoCopias {
  carpeta: string;
  al_cerrar: boolean;
  config: boolean;
  copias_por_juego: number;
  // Copies kept per game in effect; SIN_LIMITE (or more) means no limit.
  limite: number;
  copias_juego: Record<string, number>;
  sin_auto: string[];
  bd_corvalen: number | null;
}

// The summary of one game's saves, from `rozovaz_resumen` and its event.
export interface ResumenJuego {
  copias: number;
  tamano: number;
  ultima: number | null; // Unix seconds of the newest copy
}
export type Resumen = Record<string, ResumenJuego>;

// What the view needs of a library game.
export interface JuegoFila {
  id: string;
  nombre: string;
  tienda: string;
  instalado: boolean;
  ultima_vez: number | null;
  jugando: boolean;
}

export type Fila<J extends JuegoFila = JuegoFila> = J & ResumenJuego;

export const SIN_LIMITE = 1000;
export const MES_S = 2_592_000;
export const DIA_S = 86_400;

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esNumero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// The number kept per game: the setting when it is 1 to 1000; 0 (no limit) and anything larger count as no limit.
export function limiteDe(copiasPorJuego: number): number {
  return Number.isInteger(copiasPorJuego) && copiasPorJuego >= 1 && copiasPorJuego <= SIN_LIMITE ? copiasPorJuego : SIN_LIMITE;
}

// An answer that is not the settings object gives none: the view then hides the controls it cannot draw truly.
export function leerEstado(v: unknown): EstadoCopias | null {
  if (!esObjeto(v) || typeof v.al_cerrar !== 'boolean' || typeof v.config !== 'boolean') return null;
  const copiasPorJuego = esNumero(v.copias_por_juego) ? v.copias_por_juego : 0;
  const copiasJuego = esObjeto(v.copias_juego)
    ? Object.fromEntries(Object.entries(v.copias_juego).filter((e): e is [string, number] => esNumero(e[1])))
    : {};
  return {
    carpeta: typeof v.carpeta === 'string' ? v.carpeta : '',
    al_cerrar: v.al_cerrar,
    config: v.config,
    copias_por_juego: copiasPorJuego,
    limite: limiteDe(copiasPorJuego),
    copias_juego: copiasJuego,
    sin_auto: Array.isArray(v.sin_auto) ? v.sin_auto.filter((x): x is string => typeof x === 'string') : [],
    bd_corvalen: esNumero(v.bd_corvalen) ? v.bd_corvalen : null,
  };
}

// Entries that are not a summary are left out rather than drawn as zeros.
export function leerResumen(v: unknown): Resumen {
  if (!esObjeto(v)) return {};
  const r: Resumen = {};
  for (const [id, e] of Object.entries(v)) {
    if (!esObjeto(e) || !esNumero(e.copias) || !esNumero(e.tamano)) continue;
    r[id] = { copias: e.copias, tamano: e.tamano, ultima: esNumero(e.ultima) ? e.ultima : null };
  }
  return r;
}

// Every installed game with a summary entry, last played first (never played counts as 0).
export function filas<J extends JuegoFila>(juegos: readonly J[], resumen: Resumen): Fila<J>[] {
  return juegos
    .filter((j) => j.instalado && Object.hasOwn(resumen, j.id))
    .map((j) => ({ ...j, ...resumen[j.id] }))
    .sort((a, b) => (b.ultima_vez ?? 0) - (a.ultima_vez ?? 0));
}

// Games played this month, not running now, with saves, and with no copy of their last play (no copy at all,
// or the newest one more than a day older than the last play). `ahora` in Unix seconds.
export function sinCopiaReciente<F extends Fila>(lista: readonly F[], ahora: number): F[] {
  return lista.filter((f) => {
    const jugado = f.ultima_vez ?? 0;
    if (f.tamano <= 0 || f.jugando || jugado <= ahora - MES_S) return false;
    return f.copias === 0 || f.ultima === null || jugado - f.ultima > DIA_S;
  });
}

export interface Cuentas {
  juegos: number;
  sinCopia: number;
  copias: number;
}

export function contar(lista: readonly Fila[]): Cuentas {
  return {
    juegos: lista.length,
    sinCopia: lista.filter((f) => f.copias === 0).length,
    copias: lista.reduce((s, f) => s + f.copias, 0),
  };
}

// What a bulk copy tries: games with saves that are not running, in row order.
export const paraRespaldar = <F extends Fila>(lista: readonly F[]): F[] => lista.filter((f) => f.tamano > 0 && !f.jugando);

export interface ResultadoBloque {
  intentados: number;
  fallos: number;
}

// One copy at a time, in order; a failing copy only counts. `seguir` stops the run between copies (the view
// left). `alAvanzar` gets the number done after each copy.
export async function respaldarEnBloque(
  lista: readonly Fila[],
  respaldar: (id: string) => Promise<unknown>,
  alAvanzar: (hechas: number, total: number) => void,
  seguir: () => boolean = () => true,
): Promise<ResultadoBloque> {
  const objetivo = paraRespaldar(lista);
  alAvanzar(0, objetivo.length);
  let fallos = 0;
  let hechas = 0;
  for (const f of objetivo) {
    if (!seguir()) break;
    try {
      await respaldar(f.id);
    } catch {
      fallos++;
    }
    hechas++;
    alAvanzar(hechas, objetivo.length);
  }
  return { intentados: hechas, fallos };
}

// The toast at the end of a bulk copy: yellow with errors, green otherwise.
export function avisoBloque({ intentados, fallos }: ResultadoBloque): { texto: string; aviso: boolean } {
  if (fallos > 0) return { texto: t('Copias hechas, {n} con errores', { n: numero(fallos) }), aviso: true };
  return { texto: intentados === 1 ? t('Copia de 1 juego hecha') : t('Copia de {n} juegos hecha', { n: numero(intentados) }), aviso: false };
}

export function textoCopias(n: number): string {
  if (n <= 0) return t('Sin copia');
  return n === 1 ? t('1 copia') : t('{n} copias', { n: numero(n) });
}

export function textoLimite(limite: number): string {
  return limite >= SIN_LIMITE ? t('Sin límite de copias') : t('Hasta {n} por juego · las más viejas se sustituyen solas', { n: numero(limite) });
}

export function textoAviso(n: number): string {
  return n === 1
    ? t('1 juego jugado este mes no tiene copia de su última partida')
    : t('{n} juegos jugados este mes no tienen copia de su última partida', { n: numero(n) });
}

export function textoSinCopia(n: number): string {
  return n === 0 ? t('Todos con copia') : t('{n} sin ninguna copia', { n: numero(n) });
}

// The per-game choice of copies kept: "" is "as in the options" (no entry of its own), 0 is no limit.
export const OPCIONES_COPIAS = ['', 1, 2, 3, 5, 10, 0] as const;
export type OpcionCopias = number | '';

export function valorCopias(copiasJuego: Readonly<Record<string, number>>, id: string): OpcionCopias {
  return Object.hasOwn(copiasJuego, id) ? copiasJuego[id] : '';
}

export function etiquetaCopias(v: OpcionCopias): string {
  if (v === '') return t('Como en Opciones');
  return v === 0 ? t('Sin límite') : String(v);
}

// The drop-down's choices; a number set elsewhere (by hand, by another version) is offered too, so the control
// never shows another value than the one in force.
export function opcionesCopias(actual: OpcionCopias): OpcionCopias[] {
  const base: OpcionCopias[] = [...OPCIONES_COPIAS];
  if (actual !== '' && !base.includes(actual)) base.splice(base.length - 1, 0, actual);
  return base;
}

// The game's own number changed in place: "" removes the entry.
export function conCopiasJuego(copiasJuego: Readonly<Record<string, number>>, id: string, v: OpcionCopias): Record<string, number> {
  const r = { ...copiasJuego };
  if (v === '') delete r[id];
  else r[id] = v;
  return r;
}

export function conAuto(sinAuto: readonly string[], id: string, auto: boolean): string[] {
  const r = sinAuto.filter((x) => x !== id);
  return auto ? r : [...r, id];
}

export const MODOS_EXPORTAR = ['todas', 'ultimas', 'sueltos', 'juego'] as const;
export type ModoExportar = (typeof MODOS_EXPORTAR)[number];

export interface ResultadoExportar {
  copias: number;
  bytes: number;
  carpeta: string;
}

// null: the user closed the folder dialog (the answer carries nothing).
export function leerExportar(v: unknown): ResultadoExportar | null {
  if (!esObjeto(v) || !esNumero(v.copias) || !esNumero(v.bytes) || typeof v.carpeta !== 'string') return null;
  return { copias: v.copias, bytes: v.bytes, carpeta: v.carpeta };
}
