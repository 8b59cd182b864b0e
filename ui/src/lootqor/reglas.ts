// The offers view's rules: reading the native answers, days left and the end's text, the filters, the store
// row and the store chooser, how a claim opens, and the line beside the marks. Pure: the view draws what
// these give.
import type { NivelRequisitos } from '../api/tipos';
import { tienda } from '../api/tiendas';
import { localeActual, t } from '../i18n';
import { esNivel, pasaFiltro, type FiltroNivel } from '../enmipc/estimacion';

export const COLOR_OBTENIDO = '#2ee6a0';
export const COLOR_TODAS = '#ff9000';
export const COLOR_ACABA = '#ff4d5e';
export const COLOR_QUEDA = '#2ee6a0';
// Claim watching: how often the library is asked, and for how long after the claim.
export const VIGILAR_CADA_MS = 8000;
export const VIGILAR_DURANTE_MS = 1_200_000;
const DIA_MS = 86_400_000;

export interface Oferta {
  carpeta: string;
  nombre: string;
  tienda: string;
  tienda_nombre: string;
  portada: string | null;
  fondo: string | null;
  fin: number | null;
  nivel: NivelRequisitos;
  obtenido: boolean;
  detectado: boolean;
  en_app: boolean;
  vigilable: boolean;
  generos: string[];
  descripcion: string;
  desarrolladores: string[];
  fuente: string;
}

export type AbrirEn = '' | 'app' | 'web';

export interface AjustesLoot {
  avisos: boolean;
  abrir_en: AbrirEn;
  ocultas: string[];
}

export const AJUSTES_POR_DEFECTO: AjustesLoot = { avisos: false, abrir_en: '', ocultas: [] };

const texto = (x: unknown) => (typeof x === 'string' ? x : '');
const textos = (x: unknown) => (Array.isArray(x) ? x.filter((e): e is string => typeof e === 'string') : []);

function leerOferta(x: unknown): Oferta | null {
  if (typeof x !== 'object' || x === null) return null;
  const o = x as Record<string, unknown>;
  if (typeof o.carpeta !== 'string' || o.carpeta === '') return null;
  return {
    carpeta: o.carpeta,
    nombre: texto(o.nombre),
    tienda: texto(o.tienda),
    tienda_nombre: texto(o.tienda_nombre),
    portada: typeof o.portada === 'string' && o.portada ? o.portada : null,
    fondo: typeof o.fondo === 'string' && o.fondo ? o.fondo : null,
    fin: typeof o.fin === 'number' && Number.isFinite(o.fin) ? o.fin : null,
    nivel: esNivel(o.nivel) ? o.nivel : 'sin_datos',
    obtenido: o.obtenido === true,
    detectado: o.detectado === true,
    en_app: o.en_app === true,
    vigilable: o.vigilable === true,
    generos: textos(o.generos),
    descripcion: texto(o.descripcion),
    desarrolladores: textos(o.desarrolladores),
    fuente: texto(o.fuente),
  };
}

// Anything that is not a list reads as no offers; an entry without its key is left out.
export function leerOfertas(x: unknown): Oferta[] {
  if (!Array.isArray(x)) return [];
  return x.map(leerOferta).filter((o): o is Oferta => o !== null);
}

export function leerAjustes(x: unknown): AjustesLoot {
  if (typeof x !== 'object' || x === null) return AJUSTES_POR_DEFECTO;
  const o = x as Record<string, unknown>;
  const abrir = o.abrir_en === 'app' || o.abrir_en === 'web' ? o.abrir_en : '';
  return { avisos: o.avisos === true, abrir_en: abrir, ocultas: textos(o.ocultas) };
}

// --- The end -----------------------------------------------------------------------------------------

// Whole days left, rounded up; none without an end.
export function diasRestantes(fin: number | null, ahoraMs: number): number | null {
  if (fin === null) return null;
  return Math.max(0, Math.ceil((fin * 1000 - ahoraMs) / DIA_MS));
}

export function colorFin(fin: number | null, ahoraMs: number): string {
  const d = diasRestantes(fin, ahoraMs);
  return d !== null && d <= 1 ? COLOR_ACABA : COLOR_QUEDA;
}

// The card's short form ("Gratis hasta el 9 ene") or the sheet's long one, with weekday and time.
export function textoFin(fin: number | null, largo: boolean): string {
  if (fin === null) return t('Sin fecha de fin');
  const opciones: Intl.DateTimeFormatOptions = largo
    ? { weekday: 'long', day: 'numeric', month: 'long', hour: '2-digit', minute: '2-digit' }
    : { day: 'numeric', month: 'short' };
  const dia = new Date(fin * 1000).toLocaleString(localeActual(), opciones);
  return t('Gratis hasta el {dia}', { dia });
}

// --- Filters -----------------------------------------------------------------------------------------

export type FiltroFin = '' | 1 | 3 | 7;
export type FiltroObtenido = '' | 'no' | 'si';

export interface Filtros {
  tienda: string | null;
  genero: string | null;
  fin: FiltroFin;
  nivel: FiltroNivel;
  obtenido: FiltroObtenido;
}

export const SIN_FILTROS: Filtros = { tienda: null, genero: null, fin: '', nivel: '', obtenido: '' };

export function pasa(o: Oferta, f: Filtros, ahoraMs: number): boolean {
  if (f.tienda !== null && o.tienda !== f.tienda) return false;
  if (f.genero !== null && !o.generos.includes(f.genero)) return false;
  if (f.fin !== '') {
    const d = diasRestantes(o.fin, ahoraMs);
    if (d === null || d > f.fin) return false;
  }
  if (f.obtenido === 'si' && !o.obtenido) return false;
  if (f.obtenido === 'no' && o.obtenido) return false;
  return pasaFiltro(f.nivel, o.nivel);
}

// Offers keep the order the native side gave.
export function filtrar(ofertas: readonly Oferta[], f: Filtros, ahoraMs: number): Oferta[] {
  return ofertas.filter((o) => pasa(o, f, ahoraMs));
}

// Each store present, in order of first appearance, with the name its first offer gives and its count.
export function tiendasPresentes(ofertas: readonly Oferta[]): { tag: string; nombre: string; color: string; n: number }[] {
  const r: { tag: string; nombre: string; color: string; n: number }[] = [];
  for (const o of ofertas) {
    const e = r.find((x) => x.tag === o.tienda);
    if (e) e.n++;
    else r.push({ tag: o.tienda, nombre: o.tienda_nombre || o.tienda, color: tienda(o.tienda).color, n: 1 });
  }
  return r;
}

// The genres present, sorted in the page's language.
export function generosPresentes(ofertas: readonly Oferta[]): string[] {
  const todos = [...new Set(ofertas.flatMap((o) => o.generos))];
  const orden = new Intl.Collator(localeActual());
  return todos.sort(orden.compare);
}

// --- Stores the user can leave out -------------------------------------------------------------------

export const TIENDAS_OCULTABLES = ['epic', 'steam', 'gog', 'itch', 'ubisoft', 'ea', 'amazon'] as const;

export function nombreOcultable(tag: string): string {
  return tag === 'amazon' ? 'Prime Gaming' : tienda(tag).nombre;
}

export function etiquetaTiendas(ocultas: readonly string[]): string {
  const vistas = TIENDAS_OCULTABLES.filter((s) => !ocultas.includes(s)).length;
  if (vistas === TIENDAS_OCULTABLES.length) return t('Tiendas: todas');
  return t('Tiendas: {n} de {total}', { n: vistas, total: TIENDAS_OCULTABLES.length });
}

// The hidden list after one store is toggled, and the store filter that still makes sense with it.
export function alternarOculta(ocultas: readonly string[], tag: string, filtroTienda: string | null): { ocultas: string[]; filtroTienda: string | null } {
  const nuevas = ocultas.includes(tag) ? ocultas.filter((s) => s !== tag) : [...ocultas, tag];
  return { ocultas: nuevas, filtroTienda: filtroTienda !== null && nuevas.includes(filtroTienda) ? null : filtroTienda };
}

// --- Claiming ----------------------------------------------------------------------------------------

// "Epic Games" reads as "la app de Epic".
export function nombreApp(o: Oferta): string {
  return (o.tienda_nombre || o.tienda).replace(/ Games$/, '');
}

// How a claim opens: at once on the web when no app can open it, by the stored choice when there is one,
// otherwise the user is asked.
export function comoAbrir(o: Oferta, abrirEn: AbrirEn): 'web' | 'app' | 'preguntar' {
  if (!o.en_app) return 'web';
  return abrirEn === '' ? 'preguntar' : abrirEn;
}

export function lineaMarca(o: Oferta): string {
  if (o.obtenido && o.detectado) return t('Está en tu biblioteca de {tienda}', { tienda: o.tienda_nombre });
  if (o.obtenido) return t('Marcado a mano (se guarda en este PC)');
  if (o.detectado) return t('Marcado a mano como que no lo tienes');
  return t('Márcalo cuando lo hayas reclamado');
}
