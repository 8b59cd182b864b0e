// The daily box's rules, apart from drawing and storage: the day record and how the page's copy and the native
// one are merged, the rolls left, the memory of choices, removed games and picks, which games take part, the
// rarity groups of each mode, the pick, the strip and where it stops.
import { ordenTiendas } from '../api/tiendas';
import type { Juego } from '../api/tipos';
import { esConsola } from '../biblioteca/listado';
import { aTraducir } from '../i18n/traducir';

export const TIRADAS_DIA = 5;
export const SEGUNDOS_RETO = 1_800;
export const MAX_RETOS = 3;
export const EVITAR_ULTIMOS = 5;
export const MAX_HISTORIAL = 10;
export const HISTORIAL_VISIBLE = 6;

export const FICHAS = 60;
export const INDICE_PREMIO = 52;
export const ANCHO_FICHA = 140;
export const HUECO_FICHA = 10;
export const PASO = ANCHO_FICHA + HUECO_FICHA;
// The middle of tile 52's step (tile and gap): 7,875 px from the strip's start.
export const CENTRO_PREMIO = INDICE_PREMIO * PASO + PASO / 2;
// How far from that middle the strip may stop: always inside the tile.
export const AJUSTE_MAXIMO = 55;
export const GIRO_MS = 7_000;
export const RESULTADO_MS = 7_150;
export const CURVA_GIRO = 'cubic-bezier(0.08, 0.72, 0.08, 1)';

const DIA_S = 86_400;

// ---- Day record ----

export interface Reto {
  id: string;
  // The game's play seconds when it was picked.
  base: number;
}

export interface RegistroDia {
  dia: string;
  usadas: number;
  retos: Reto[];
}

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esNumero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// The local date, as the record names its day. By hand: some locales' patterns drop the month's zero.
export function diaLocal(fecha: Date = new Date()): string {
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${String(fecha.getFullYear()).padStart(4, '0')}-${dos(fecha.getMonth() + 1)}-${dos(fecha.getDate())}`;
}

export const diaVacio = (dia: string): RegistroDia => ({ dia, usadas: 0, retos: [] });

// A record as stored (local storage, the native file): one of another day, or one that cannot be read, counts as
// today's empty record. Malformed challenges are left out rather than sink the count.
export function registroDeHoy(valor: unknown, hoy: string): RegistroDia {
  if (!esObjeto(valor) || valor.dia !== hoy) return diaVacio(hoy);
  const usadas = esNumero(valor.usadas) ? Math.max(0, Math.trunc(valor.usadas)) : 0;
  const retos = Array.isArray(valor.retos)
    ? valor.retos.filter((r): r is Reto => esObjeto(r) && typeof r.id === 'string' && esNumero(r.base)).map((r) => ({ id: r.id, base: r.base }))
    : [];
  return { dia: hoy, usadas, retos };
}

export function igualesDia(a: RegistroDia, b: RegistroDia): boolean {
  return (
    a.dia === b.dia &&
    a.usadas === b.usadas &&
    a.retos.length === b.retos.length &&
    a.retos.every((r, i) => r.id === b.retos[i].id && r.base === b.retos[i].base)
  );
}

// Another window (or the page before a restart) may have rolled: the larger count wins, and the challenges of both
// are kept, the local ones first.
export function fusionarDia(local: RegistroDia, nativo: RegistroDia): RegistroDia {
  const propios = new Set(local.retos.map((r) => r.id));
  return {
    dia: local.dia,
    usadas: Math.max(local.usadas, nativo.usadas),
    retos: [...local.retos, ...nativo.retos.filter((r) => !propios.has(r.id))],
  };
}

export type Segundos = (id: string) => number;

export function segundosDe(juegos: readonly { id: string; segundos: number }[]): Segundos {
  const mapa = new Map(juegos.map((j) => [j.id, j.segundos]));
  return (id) => mapa.get(id) ?? 0;
}

// Met challenges, whether or not the extra roll was used, at most three.
export function retosCumplidos(dia: RegistroDia, segundos: Segundos): number {
  const cumplidos = dia.retos.filter((r) => segundos(r.id) - r.base >= SEGUNDOS_RETO).length;
  return Math.min(MAX_RETOS, cumplidos);
}

export const tiradasTotales = (dia: RegistroDia, segundos: Segundos) => TIRADAS_DIA + retosCumplidos(dia, segundos);

export function tiradasRestantes(dia: RegistroDia, segundos: Segundos): number {
  return Math.max(0, tiradasTotales(dia, segundos) - dia.usadas);
}

// The roll counted: one more used, and the pick becomes a challenge from its play time now unless it already is one.
export function contarTirada(dia: RegistroDia, id: string, segundos: number): { dia: RegistroDia; retoNuevo: boolean } {
  const retoNuevo = !dia.retos.some((r) => r.id === id);
  return {
    dia: { ...dia, usadas: dia.usadas + 1, retos: retoNuevo ? [...dia.retos, { id, base: segundos }] : dia.retos },
    retoNuevo,
  };
}

// ---- Memory: the last choices, removed games and the picks ----

export type TipoJuegos = 'todos' | 'instalados' | 'no_instalados';
export type DeQuien = 'mios' | 'familia';
export type Modo = 'horas' | 'olvido' | 'logros';
export const TODAS = 'todas';

export interface Filtros {
  tipo: TipoJuegos;
  // A store tag, or TODAS.
  biblio: string;
  modo: Modo;
  deQuien: DeQuien;
}

export interface Quitado {
  id: string;
  nombre: string;
}

export interface Tocado {
  id: string;
  nombre: string;
  cuando: number; // milliseconds
}

export interface Memoria {
  filtros: Filtros;
  quitados: Quitado[];
  historial: Tocado[];
}

export const TIPOS: readonly TipoJuegos[] = ['todos', 'instalados', 'no_instalados'];
export const DE_QUIEN: readonly DeQuien[] = ['mios', 'familia'];
export const MODOS: readonly Modo[] = ['horas', 'olvido', 'logros'];

export const FILTROS_INICIALES: Readonly<Filtros> = { tipo: 'instalados', biblio: TODAS, modo: 'horas', deQuien: 'mios' };

const de = <T>(lista: readonly T[], v: unknown, otro: T): T => ((lista as readonly unknown[]).includes(v) ? (v as T) : otro);

// Local storage outlives versions and can be edited by hand: each field that has not the expected shape takes its
// start value instead of emptying the rest.
export function leerMemoria(valor: unknown): Memoria {
  const m = esObjeto(valor) ? valor : {};
  const f = esObjeto(m.filtros) ? m.filtros : {};
  const filtros: Filtros = {
    tipo: de(TIPOS, f.tipo, FILTROS_INICIALES.tipo),
    biblio: typeof f.biblio === 'string' && f.biblio !== '' ? f.biblio : TODAS,
    modo: de(MODOS, f.modo, FILTROS_INICIALES.modo),
    deQuien: de(DE_QUIEN, f.deQuien, FILTROS_INICIALES.deQuien),
  };
  const quitados = Array.isArray(m.quitados)
    ? m.quitados.filter((q): q is Quitado => esObjeto(q) && typeof q.id === 'string' && typeof q.nombre === 'string')
    : [];
  const historial = Array.isArray(m.historial)
    ? m.historial
        .filter((h): h is Tocado => esObjeto(h) && typeof h.id === 'string' && typeof h.nombre === 'string' && esNumero(h.cuando))
        .slice(0, MAX_HISTORIAL)
    : [];
  return {
    filtros,
    quitados: quitados.map(({ id, nombre }) => ({ id, nombre })),
    historial: historial.map(({ id, nombre, cuando }) => ({ id, nombre, cuando })),
  };
}

// Changing which games, or whose, starts the store choice again: the chosen store may have none of them.
export function cambiarFiltros(filtros: Filtros, parte: Partial<Filtros>): Filtros {
  const reinicia = (parte.tipo !== undefined && parte.tipo !== filtros.tipo) || (parte.deQuien !== undefined && parte.deQuien !== filtros.deQuien);
  return { ...filtros, ...parte, ...(reinicia ? { biblio: TODAS } : {}) };
}

export function conTocado(historial: readonly Tocado[], tocado: Tocado): Tocado[] {
  return [tocado, ...historial.filter((h) => h.id !== tocado.id)].slice(0, MAX_HISTORIAL);
}

export function quitar(quitados: readonly Quitado[], q: Quitado): Quitado[] {
  return quitados.some((x) => x.id === q.id) ? [...quitados] : [...quitados, { id: q.id, nombre: q.nombre }];
}

export const devolver = (quitados: readonly Quitado[], id: string): Quitado[] => quitados.filter((q) => q.id !== id);

// ---- Candidates and groups ----

export type JuegoCaja = Pick<Juego, 'id' | 'nombre' | 'tienda' | 'instalado' | 'ultima_vez'> & {
  segundos: number;
  jugando: boolean;
};

export interface Rareza {
  nombre: string;
  probabilidad: number; // percent
  color: string;
}

export const RAREZAS: readonly Rareza[] = [
  { nombre: aTraducir('Común'), probabilidad: 50, color: '#3d9bff' },
  { nombre: aTraducir('Raro'), probabilidad: 30, color: '#b06bff' },
  { nombre: aTraducir('Épico'), probabilidad: 15, color: '#ff5fb8' },
  { nombre: aTraducir('Legendario'), probabilidad: 5, color: '#ffd23f' },
];
export const LEGENDARIO = 3;

export interface Grupo {
  nombre: string;
  rango: string;
}

// Per mode, the four groups in the order of RAREZAS.
export const GRUPOS: Readonly<Record<Modo, readonly Grupo[]>> = {
  horas: [
    { nombre: aTraducir('Sin jugar'), rango: aTraducir('0 h') },
    { nombre: aTraducir('Poco jugados'), rango: aTraducir('1 min – 20 h') },
    { nombre: aTraducir('Bastante jugados'), rango: aTraducir('20 h – 200 h') },
    { nombre: aTraducir('Muy jugados'), rango: aTraducir('200 h+') },
  ],
  logros: [
    { nombre: aTraducir('Sin logros'), rango: aTraducir('0 %') },
    { nombre: aTraducir('Empezados'), rango: aTraducir('1 – 33 %') },
    { nombre: aTraducir('A medias'), rango: aTraducir('34 – 66 %') },
    { nombre: aTraducir('Casi completos'), rango: aTraducir('67 – 100 %') },
  ],
  olvido: [
    { nombre: aTraducir('Jugados hace poco'), rango: aTraducir('≤ 1 mes') },
    { nombre: aTraducir('Hace unos meses'), rango: aTraducir('1 – 6 meses') },
    { nombre: aTraducir('Casi olvidados'), rango: aTraducir('6 – 12 meses') },
    { nombre: aTraducir('Olvidados'), rango: aTraducir('1 año+') },
  ],
};

// Game id -> share of its Steam achievements unlocked, 0 to 1. Games missing from it have no data.
export type Logros = Readonly<Record<string, number>>;

export function leerLogros(valor: unknown): Logros {
  if (!esObjeto(valor)) return {};
  return Object.fromEntries(
    Object.entries(valor)
      .filter((e): e is [string, number] => esNumero(e[1]))
      .map(([id, x]) => [id, Math.min(1, Math.max(0, x))]),
  );
}

// Which of the four groups a game falls in, or null when the mode has no data for it. `ahora` in Unix seconds.
export function grupoDe(modo: Modo, juego: JuegoCaja, logros: Logros, ahora: number): number | null {
  if (modo === 'horas') {
    const s = juego.segundos;
    return s <= 0 ? 0 : s <= 72_000 ? 1 : s <= 720_000 ? 2 : 3;
  }
  if (modo === 'logros') {
    if (!Object.hasOwn(logros, juego.id)) return null;
    const x = logros[juego.id];
    return x <= 0 ? 0 : x <= 0.33 ? 1 : x <= 0.66 ? 2 : 3;
  }
  if (juego.ultima_vez === null || !Number.isFinite(juego.ultima_vez)) return null;
  const dias = (ahora - juego.ultima_vez) / DIA_S;
  return dias <= 30 ? 0 : dias <= 182 ? 1 : dias <= 365 ? 2 : 3;
}

export interface Contexto {
  dudosos: ReadonlySet<string>;
  quitados: readonly Quitado[];
  // null while the shares are being read.
  logros: Logros | null;
  ahora: number; // Unix seconds
}

export interface Candidatos<T extends JuegoCaja> {
  // Whether the user has doubtful games, so that step 1 offers "whose".
  conDudosos: boolean;
  // The stores present once steps 1 and 2 have left games out, with their counts, in the page's store order.
  tiendas: { tag: string; n: number }[];
  total: number;
  // The store in effect: the chosen one when it still has games, else TODAS.
  biblio: string;
  // Games of the store left out because the mode has no data for them.
  sinDatos: number;
  // The four groups of the mode.
  grupos: T[][];
}

export function candidatos<T extends JuegoCaja>(pool: readonly T[], filtros: Filtros, c: Contexto): Candidatos<T> {
  const conDudosos = pool.some((j) => c.dudosos.has(j.id));
  const quitados = new Set(c.quitados.map((q) => q.id));
  const paso1 = pool.filter(
    (j) =>
      (filtros.tipo === 'todos' || (filtros.tipo === 'instalados') === (j.instalado !== false)) &&
      !(conDudosos && filtros.deQuien === 'mios' && c.dudosos.has(j.id)),
  );
  const paso2 = paso1.filter((j) => !j.jugando && !quitados.has(j.id));

  const cuentas: Record<string, number> = {};
  for (const j of paso2) cuentas[j.tienda] = (cuentas[j.tienda] ?? 0) + 1;
  const conocidas = ordenTiendas(null, cuentas, cuentas).filter((tag) => cuentas[tag]);
  const tags = [...conocidas, ...Object.keys(cuentas).filter((tag) => !conocidas.includes(tag))];
  const biblio = cuentas[filtros.biblio] ? filtros.biblio : TODAS;
  const paso3 = biblio === TODAS ? paso2 : paso2.filter((j) => j.tienda === biblio);

  const grupos: T[][] = RAREZAS.map(() => []);
  let sinDatos = 0;
  const logros = c.logros ?? {};
  for (const j of paso3) {
    const g = grupoDe(filtros.modo, j, logros, c.ahora);
    if (g === null) sinDatos++;
    else grupos[g].push(j);
  }
  return {
    conDudosos,
    tiendas: tags.map((tag) => ({ tag, n: cuentas[tag] })),
    total: paso2.length,
    biblio,
    // While the shares load nobody is "without data" yet.
    sinDatos: filtros.modo === 'logros' && c.logros === null ? 0 : sinDatos,
    grupos,
  };
}

export const hayJuegos = (grupos: readonly (readonly unknown[])[]) => grupos.some((g) => g.length > 0);

// ---- The pick and the strip ----

export type Azar = () => number; // [0, 1)

export interface Elegido<T> {
  juego: T;
  grupo: number;
}

// A group by its chance among those that have games, then one of its games, each as likely.
function sortear<T>(grupos: readonly (readonly T[])[], usables: readonly number[], azar: Azar): Elegido<T> {
  const suma = usables.reduce((s, g) => s + RAREZAS[g].probabilidad, 0);
  let r = azar() * suma;
  let grupo = usables[usables.length - 1];
  for (const g of usables) {
    r -= RAREZAS[g].probabilidad;
    if (r < 0) {
      grupo = g;
      break;
    }
  }
  const lista = grupos[grupo];
  return { juego: lista[Math.min(lista.length - 1, Math.floor(azar() * lista.length))], grupo };
}

const noVacios = (grupos: readonly (readonly unknown[])[]) => grupos.flatMap((g, i) => (g.length > 0 ? [i] : []));

// The result: the games picked lately are left out, unless that leaves nothing to pick from. Null without games.
export function elegir<T extends { id: string }>(grupos: readonly (readonly T[])[], recientes: readonly string[], azar: Azar): Elegido<T> | null {
  const evitar = new Set(recientes.slice(0, EVITAR_ULTIMOS));
  const sinRecientes = grupos.map((g) => g.filter((j) => !evitar.has(j.id)));
  if (hayJuegos(sinRecientes)) return sortear(sinRecientes, noVacios(sinRecientes), azar);
  if (hayJuegos(grupos)) return sortear(grupos, noVacios(grupos), azar);
  return null;
}

// 60 tiles drawn by the same rule (without leaving anything out), the result at 52, where the strip stops.
export function cinta<T>(grupos: readonly (readonly T[])[], resultado: Elegido<T>, azar: Azar): Elegido<T>[] {
  const usables = noVacios(grupos);
  return Array.from({ length: FICHAS }, (_, i) => (i === INDICE_PREMIO ? resultado : sortear(grupos, usables, azar)));
}

export const ajusteAlAzar = (azar: Azar) => azar() * 2 * AJUSTE_MAXIMO - AJUSTE_MAXIMO;

// Where the strip comes to rest (a translation to the left, in px), so that tile 52 stops under the centre line
// of a window `anchoVisible` wide, `ajuste` px off the middle of its step.
export function desplazamientoFinal(anchoVisible: number, ajuste: number): number {
  return -(CENTRO_PREMIO - anchoVisible / 2 + ajuste);
}

// The tile under the centre line while the strip is moved `desplazamiento` px (a gap counts with the tile before it).
export function fichaBajoCentro(desplazamiento: number, anchoVisible: number): number {
  return Math.floor((anchoVisible / 2 - desplazamiento) / PASO);
}

// The horizontal translation of a computed `transform` ("none", a matrix, or a translation as written).
export function desplazamientoDeTransform(transform: string): number {
  const t = transform.trim();
  const numeros = (s: string) => s.split(',').map((x) => parseFloat(x));
  let m = /^matrix3d\(([^)]*)\)$/.exec(t);
  if (m) return numeros(m[1])[12] || 0;
  m = /^matrix\(([^)]*)\)$/.exec(t);
  if (m) return numeros(m[1])[4] || 0;
  m = /^translate(?:X|3d)?\(\s*(-?[\d.e+-]+)px/.exec(t);
  if (m) return parseFloat(m[1]) || 0;
  return 0;
}

// Play time marks a pick as played when its last session came after it.
export const jugadoDespues = (juego: Pick<Juego, 'ultima_vez'> | undefined, tocado: Tocado) =>
  juego?.ultima_vez != null && juego.ultima_vez * 1000 > tocado.cuando;

// The box's pool: the library as the page lists it, without the console stores while those are hidden, nor the
// uninstalled Game Pass games while those are.
export function poolCaja<T extends Juego>(
  juegos: readonly T[],
  ajustes: { ocultarConsolas?: boolean; ocultarGamePass?: boolean },
  gamePass: ReadonlySet<string>,
): T[] {
  return juegos.filter(
    (j) => !(ajustes.ocultarConsolas !== false && esConsola(j)) && !(ajustes.ocultarGamePass === true && j.instalado === false && gamePass.has(j.id)),
  );
}

// Seeded [0, 1) numbers (mulberry32): the same seed gives the same rolls.
export function azarSembrado(semilla: number): Azar {
  let a = semilla >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let x = Math.imul(a ^ (a >>> 15), 1 | a);
    x = (x + Math.imul(x ^ (x >>> 7), 61 | x)) ^ x;
    return ((x ^ (x >>> 14)) >>> 0) / 4_294_967_296;
  };
}
