// Characters of online games as the page reads and orders them: keys, classes, the known servers, the lists
// and tabs of the server picker, the user's order and which typed servers are new to every list.
import type { LucideIcon } from 'lucide-react';
import {
  Anchor,
  Beer,
  Bomb,
  Bone,
  Coins,
  Dices,
  Droplet,
  Hammer,
  HeartPulse,
  Hourglass,
  Leaf,
  Orbit,
  PawPrint,
  Shield,
  Skull,
  Sparkles,
  Sword,
  Target,
  VenetianMask,
} from 'lucide-react';

import type { Personaje, ServidoresPublicos } from '../api/tipos';
import { iniciales } from '../api/formato';
import { colorNombre } from '../widgets/colores';

export type { MapaPersonajes, Personaje, PersonajeSesion, ServidoresPublicos, SesionAbierta } from '../api/tipos';

// Name, class and (when known) server: two characters differ as soon as one of the three does.
export function clavePersonaje(p: { nombre: string; clase: string; servidor?: string | null }): string {
  return p.servidor ? `${p.nombre}#${p.clase}#${p.servidor}` : `${p.nombre}#${p.clase}`;
}

// The key of a session's character in `personajes_asignar`: the server is what is being chosen.
export const claveSinServidor = (p: { nombre: string; clase: string }) => `${p.nombre}#${p.clase}`;

// Window titles and translations spell classes with and without accents ("Crâ", "Cra"): compare bare letters.
export function normalizarClase(clase: string): string {
  return clase.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().trim();
}

export interface ClaseConocida {
  icono: LucideIcon;
  color: string;
}

const CLASES: readonly [readonly string[], LucideIcon, string][] = [
  [['sacrogrito', 'sacrieur', 'sacrier'], Droplet, '#ff3b3b'],
  [['yopuka', 'iop'], Sword, '#ff9000'],
  [['ocra', 'cra'], Target, '#2ee6a0'],
  [['xelor'], Hourglass, '#3d9bff'],
  [['sram'], Skull, '#b06bff'],
  [['zurcarak', 'ecaflip'], Dices, '#ffd23f'],
  [['aniripsa', 'eniripsa'], HeartPulse, '#ff5fb8'],
  [['feca'], Shield, '#1de9d0'],
  [['osamodas'], PawPrint, '#c08a4a'],
  [['anutrof', 'enutrof'], Coins, '#f5b82e'],
  [['sadida'], Leaf, '#7cdb3a'],
  [['pandawa'], Beer, '#e8ecf6'],
  [['tymador', 'roublard', 'rogue'], Bomb, '#ff6a3d'],
  [['zobal', 'masqueraider'], VenetianMask, '#d27bff'],
  [['steamer', 'foggernaut'], Anchor, '#3fc1c9'],
  [['selotrop', 'eliotrope'], Orbit, '#4fc3ff'],
  [['hipermago', 'huppermage'], Sparkles, '#8b7bff'],
  [['uginak', 'ouginak'], Bone, '#c9a27a'],
  [['forjalanza', 'forgelance'], Hammer, '#ff8f6b'],
];

const POR_NOMBRE = new Map<string, ClaseConocida>(
  CLASES.flatMap(([nombres, icono, color]) => nombres.map((n) => [n, { icono, color }] as const)),
);

export interface AspectoClase {
  icono: LucideIcon | null; // null: the initials stand in
  iniciales: string;
  color: string;
}

export function aspectoClase(clase: string): AspectoClase {
  const conocida = POR_NOMBRE.get(normalizarClase(clase));
  if (conocida) return { icono: conocida.icono, iniciales: iniciales(clase), color: conocida.color };
  return { icono: null, iniciales: iniciales(clase), color: colorNombre(clase) };
}

export interface ServidoresPropios {
  multi: readonly string[];
  mono: readonly string[];
}

const DOFUS: ServidoresPropios = {
  multi: ['Imagiro', 'Tal Kasha', 'Salar', 'Rafal', 'Brial', 'Hell Mina', 'Tylezia', 'Orukam', 'Ombre'],
  mono: ['Draconiros', 'Dakal', 'Kourial', 'Mikhal'],
};
const RETRO: ServidoresPropios = { multi: ['Fallanster', 'Allisteria'], mono: ['Boune'] };
export const ESPECIALES: readonly string[] = ['Temporis', 'Beta'];
export const EPICO = 'Ombre';

export const esRetro = (juego: string) => juego.toLowerCase().includes('retro');
export const servidoresPropios = (juego: string): ServidoresPropios => (esRetro(juego) ? RETRO : DOFUS);

export const SIN_PUBLICOS: ServidoresPublicos = { multi: [], mono: [], otros: [] };

const minusculas = (s: string) => s.toLowerCase();
function sinRepetir(listas: readonly (readonly string[])[]): string[] {
  const visto = new Set<string>();
  const fuera: string[] = [];
  for (const lista of listas)
    for (const s of lista)
      if (!visto.has(s)) {
        visto.add(s);
        fuera.push(s);
      }
  return fuera;
}

export interface ListasSelector {
  tuyos: string[];
  multi: string[];
  mono: string[];
  otros: string[];
}

// `sugeridos` first (a session's options), then the servers already in use.
export function listasSelector(
  juego: string,
  publicos: ServidoresPublicos,
  sugeridos: readonly string[],
  usados: readonly string[],
): ListasSelector {
  const propios = servidoresPropios(juego);
  const multi = sinRepetir([propios.multi, publicos.multi]);
  const mono = sinRepetir([propios.mono, publicos.mono]);
  const fuera = new Set<string>([...multi, ...mono, ...ESPECIALES]);
  return {
    tuyos: sinRepetir([sugeridos.filter(Boolean), usados.filter(Boolean)]),
    multi,
    mono,
    otros: sinRepetir([publicos.otros.filter((s) => !fuera.has(s))]),
  };
}

export type Pestana = 'tuyos' | 'multi' | 'mono' | 'Temporis' | 'Beta' | 'otro';

export function pestanas(l: ListasSelector): Pestana[] {
  return [...(l.tuyos.length > 0 ? (['tuyos'] as const) : []), 'multi', 'mono', 'Temporis', 'Beta', 'otro'];
}

export function enAlgunaLista(l: ListasSelector, valor: string): boolean {
  return [l.tuyos, l.multi, l.mono, l.otros, ESPECIALES].some((lista) => lista.includes(valor));
}

export function primeraPestana(l: ListasSelector, valor: string): Pestana {
  if (l.tuyos.length > 0) return 'tuyos';
  if (valor !== '' && !enAlgunaLista(l, valor)) return 'otro';
  if (l.mono.includes(valor)) return 'mono';
  return 'multi';
}

// Characters by `segundos`, most first; with a stored order, by its position, the rest after in hours order.
export function ordenar<P extends Personaje>(lista: readonly P[], orden?: readonly string[] | null): P[] {
  const porHoras = [...lista].sort((a, b) => b.segundos - a.segundos);
  if (!orden || orden.length === 0) return porHoras;
  const posicion = new Map(orden.map((k, i) => [k, i] as const));
  const fuera = orden.length;
  return porHoras
    .map((p, i) => ({ p, i, pos: posicion.get(clavePersonaje(p)) ?? fuera }))
    .sort((a, b) => a.pos - b.pos || a.i - b.i)
    .map((e) => e.p);
}

// The list after moving the character at `indice` one place up (-1) or down (+1); the same list at the ends.
export function moverEnLista<T>(lista: readonly T[], indice: number, paso: -1 | 1): T[] {
  const otro = indice + paso;
  const nueva = [...lista];
  if (indice < 0 || indice >= lista.length || otro < 0 || otro >= lista.length) return nueva;
  [nueva[indice], nueva[otro]] = [nueva[otro], nueva[indice]];
  return nueva;
}

// The game's whole order after swapping two neighbours of the shown (perhaps server-limited) list: the shown
// characters keep their slots among all of them, so the hidden ones do not move.
export function nuevoOrden(todos: readonly Personaje[], mostrados: readonly Personaje[], indice: number, paso: -1 | 1): string[] {
  const claves = todos.map(clavePersonaje);
  const vistos = mostrados.map(clavePersonaje);
  const cambiados = moverEnLista(vistos, indice, paso);
  const huecos = new Set(vistos);
  let i = 0;
  return claves.map((k) => (huecos.has(k) ? cambiados[i++] : k));
}

// Every non-empty server, the one with most seconds first.
export function servidoresUsados(lista: readonly Personaje[]): string[] {
  const total = new Map<string, number>();
  for (const p of lista) if (p.servidor) total.set(p.servidor, (total.get(p.servidor) ?? 0) + p.segundos);
  return [...total.entries()].sort((a, b) => b[1] - a[1]).map(([s]) => s);
}

export function segundosDe(lista: readonly { segundos: number }[]): number {
  return lista.reduce((s, p) => s + p.segundos, 0);
}

export interface Grupo {
  servidor: string | null;
  personajes: Personaje[];
}

export function agruparPorServidor(ordenados: readonly Personaje[]): Grupo[] {
  const grupos: Grupo[] = servidoresUsados(ordenados).map((s) => ({
    servidor: s,
    personajes: ordenados.filter((p) => p.servidor === s),
  }));
  const sin = ordenados.filter((p) => !p.servidor);
  if (sin.length > 0) grupos.push({ servidor: null, personajes: sin });
  return grupos;
}

// The distinct trimmed names that none of the lists knows (case ignored), to be proposed.
export function servidoresNuevos(juego: string, usados: readonly string[], publicos: ServidoresPublicos): string[] {
  const propios = servidoresPropios(juego);
  const conocidos = new Set(
    [...propios.multi, ...propios.mono, ...ESPECIALES, ...publicos.multi, ...publicos.mono, ...publicos.otros].map(minusculas),
  );
  const fuera: string[] = [];
  const vistos = new Set<string>();
  for (const bruto of usados) {
    const s = bruto.trim();
    const k = minusculas(s);
    if (s === '' || conocidos.has(k) || vistos.has(k)) continue;
    vistos.add(k);
    fuera.push(s);
  }
  return fuera;
}

// Local date "YYYY-MM-DD", as the native side writes the keys of `dias`.
export function fechaLocal(d: Date): string {
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}`;
}

export interface DiaGrafica {
  dia: string;
  segundos: number;
  alto: number; // per cent of the chart's height; 0 is drawn as a stub
}

// The last `n` days ending today, oldest first; the tallest bar fills the chart, a day with time gets 6 % at least.
export function ultimosDias(dias: Readonly<Record<string, number>> | undefined, hoy: Date, n = 30): DiaGrafica[] {
  const fechas: string[] = [];
  for (let i = n - 1; i >= 0; i--) fechas.push(fechaLocal(new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() - i)));
  const valores = fechas.map((f) => Math.max(0, dias?.[f] ?? 0));
  const maximo = Math.max(0, ...valores);
  return fechas.map((dia, i) => ({
    dia,
    segundos: valores[i],
    alto: valores[i] > 0 && maximo > 0 ? Math.max(6, (valores[i] / maximo) * 100) : 0,
  }));
}

// The recorded days with time, newest first.
export function diasConHoras(dias: Readonly<Record<string, number>> | undefined): [string, number][] {
  return Object.entries(dias ?? {})
    .filter(([, s]) => s > 0)
    .sort((a, b) => (a[0] < b[0] ? 1 : a[0] > b[0] ? -1 : 0));
}
