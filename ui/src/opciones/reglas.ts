// The rules behind the Options dialog, kept apart from its drawing: what the native answers must look like,
// which rows a state shows, and how the ordered lists (stores, Play Qor rows and sections) move and hide.
import { ordenTiendas } from '../api/tiendas';
import type { EstadoGeneral } from '../api/tipos';
import { IDIOMAS, resolverIdioma } from '../i18n/idiomas';
import type { EstadoAlAbrir, EstadoContribuir, EstadoCopias, Oculto } from './contrato';

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esSiNo = (v: unknown): v is boolean => typeof v === 'boolean';
const esTexto = (v: unknown): v is string => typeof v === 'string';
const opcional = (v: unknown, prueba: (v: unknown) => boolean) => v === undefined || prueba(v);

// --- What the native side answered at opening. Anything of another shape is null: its part stays hidden. ---

export function leerSoloEstables(v: unknown): boolean | null {
  return esSiNo(v) ? v : null;
}

export function leerVersion(v: unknown): string | null {
  return esTexto(v) && v !== '' ? v : null;
}

export function leerOcultos(v: unknown): Oculto[] | null {
  if (!Array.isArray(v)) return null;
  const bien = v.every((o) => esObjeto(o) && esTexto(o.id) && esTexto(o.nombre) && esSiNo(o.es_juego));
  return bien ? v.map((o: Oculto) => ({ id: o.id, nombre: o.nombre, es_juego: o.es_juego })) : null;
}

const CLAVES_GENERAL = [
  'bandeja',
  'con_windows',
  'bienvenida',
  'potato_al_iniciar',
  'potato_plus',
  'discord',
  'potato_al_jugar',
  'cerrar_ventana_al_jugar',
  'cerrar_chat_al_jugar',
] as const;

// The two start switches are required; the rest default as an older native side that lacks them behaves:
// Discord and closing on play (window and chat) on, everything else off.
export function leerGeneral(v: unknown): EstadoGeneral | null {
  if (!esObjeto(v) || !esSiNo(v.bandeja) || !esSiNo(v.con_windows)) return null;
  if (!CLAVES_GENERAL.every((k) => opcional(v[k], esSiNo))) return null;
  const si = (k: (typeof CLAVES_GENERAL)[number], defecto: boolean) => (v[k] as boolean | undefined) ?? defecto;
  return {
    bandeja: si('bandeja', false),
    con_windows: si('con_windows', false),
    bienvenida: si('bienvenida', true),
    potato_al_iniciar: si('potato_al_iniciar', false),
    potato_plus: si('potato_plus', false),
    discord: si('discord', true),
    potato_al_jugar: si('potato_al_jugar', false),
    cerrar_ventana_al_jugar: si('cerrar_ventana_al_jugar', true),
    cerrar_chat_al_jugar: si('cerrar_chat_al_jugar', true),
  };
}

export function leerCarpetasSueltos(v: unknown): string[] | null {
  return esObjeto(v) && Array.isArray(v.carpetas) && v.carpetas.every(esTexto) ? [...v.carpetas] : null;
}

const esNumero = (v: unknown) => typeof v === 'number' && Number.isFinite(v);

export function leerContribuir(v: unknown): EstadoContribuir | null {
  if (!esObjeto(v) || !esSiNo(v.activado)) return null;
  const textos = ['ultimo_envio', 'error', 'error_fecha', 'error_detalle'] as const;
  if (!textos.every((k) => opcional(v[k], esTexto)) || !opcional(v.total_enviados, esNumero)) return null;
  return v as unknown as EstadoContribuir;
}

export function leerCopias(v: unknown): EstadoCopias | null {
  if (!esObjeto(v) || !esTexto(v.carpeta) || !esSiNo(v.al_cerrar) || !esSiNo(v.config)) return null;
  const bien =
    opcional(v.anti_corrupcion, esSiNo) &&
    opcional(v.copias_por_juego, esNumero) &&
    opcional(v.periodica_min, esNumero) &&
    opcional(v.compresion, (c) => c === 'rapida' || c === 'normal' || c === 'maxima') &&
    opcional(v.exclusiones, esTexto);
  return bien ? (v as unknown as EstadoCopias) : null;
}

// --- Which parts of a section a state shows. ---

export interface PartesVisibles {
  inicio: boolean; // "Inicio y cierre"
  actualizaciones: boolean;
  soloEstables: boolean;
  sueltos: boolean; // "Juegos sin launcher"
  chatAlJugar: boolean; // "Desconectar el chat", only while the window closes on play
}

export function partesVisibles(estado: EstadoAlAbrir): PartesVisibles {
  const g = estado.general ? derivadosGeneral(estado.general) : null;
  return {
    inicio: Boolean(estado.general),
    actualizaciones: typeof estado.version === 'string',
    soloEstables: typeof estado.soloEstables === 'boolean',
    sueltos: Array.isArray(estado.carpetasSueltos),
    chatAlJugar: g?.cerrarVentana ?? true,
  };
}

// --- The general switches as the dialog shows them. ---

export interface DerivadosGeneral {
  cerrarVentana: boolean;
  cerrarChat: boolean;
  discord: boolean;
  iniciarRarovu: boolean; // start in RAROVU VAVE
  iniciarRarovuPlus: boolean; // start in RAROVU VAVE+
}

export function derivadosGeneral(g: Partial<EstadoGeneral>): DerivadosGeneral {
  const alIniciar = g.potato_al_iniciar === true;
  const plus = g.potato_plus === true;
  return {
    cerrarVentana: g.cerrar_ventana_al_jugar !== false,
    cerrarChat: g.cerrar_chat_al_jugar !== false,
    discord: g.discord !== false,
    iniciarRarovu: alIniciar && !plus,
    iniciarRarovuPlus: alIniciar && plus,
  };
}

// One of the two start switches: the plain one always clears plus, so turning either on turns the other off.
export function cambioInicioRarovu(plus: boolean, activo: boolean): { potato_al_iniciar: boolean; potato_plus: boolean } {
  return { potato_al_iniciar: activo, potato_plus: plus ? activo : false };
}

// --- Language. ---

// The "auto" chip names the language the automatic choice gives now, in that language's own name.
export function nombreIdiomaAuto(sistema?: string): string {
  const codigo = resolverIdioma('auto', sistema);
  return IDIOMAS.find((i) => i.codigo === codigo)?.nombre ?? codigo;
}

// --- Sidebar entries that can be hidden, in the sidebar's order. ---

export interface EntradaMenu {
  id: string;
  texto: string; // Spanish; feature names stay untranslated
  traducir: boolean;
}

const MENU: readonly EntradaMenu[] = [
  { id: 'recientes', texto: 'Jugados hace poco', traducir: true },
  { id: 'mias', texto: 'Mi resumen', traducir: true },
  { id: 'rozovaz', texto: 'RozoVaz', traducir: false },
  { id: 'bench', texto: 'BenchQor', traducir: false },
  { id: 'aim', texto: 'AimQor', traducir: false },
  { id: 'replay', texto: 'VividiRov', traducir: false },
  { id: 'loot', texto: 'LootQor', traducir: false },
  { id: 'disk', texto: 'DiskQor', traducir: false },
  { id: 'proton', texto: 'ProtonQor', traducir: false },
  { id: 'playqor', texto: 'Play Qor', traducir: false },
  { id: 'chat', texto: 'Chat', traducir: false },
  { id: 'hud', texto: 'HUD y mirilla', traducir: true },
  { id: 'estadisticas', texto: 'Estadísticas', traducir: true },
  { id: 'caja', texto: 'Caja de la suerte', traducir: true },
  { id: 'potato', texto: 'RAROVU VAVE', traducir: false },
];

// ProtonQor runs Windows games elsewhere: on Windows it has nothing to hide.
export function entradasMenu(enWindows: boolean): readonly EntradaMenu[] {
  return enWindows ? MENU.filter((e) => e.id !== 'proton') : MENU;
}

// On removes the id from the hidden list; off appends it once.
export function alternarOculto(ocultos: readonly string[] | null | undefined, id: string, mostrar: boolean): string[] {
  const sin = (ocultos ?? []).filter((x) => x !== id);
  return mostrar ? sin : [...sin, id];
}

// --- Stores. ---

// The stores the dialog lists: the page's store order, only those with games.
export function filasTiendas(
  guardado: readonly string[] | null | undefined,
  cuentas: Readonly<Record<string, number>>,
  totales: Readonly<Record<string, number>>,
): string[] {
  return ordenTiendas(guardado, cuentas, totales).filter((tag) => (totales[tag] ?? 0) > 0);
}

// An arrow swaps a shown row with its neighbour; the stored order is the shown rows, then every other store of
// the full order, so that a store without games keeps its place behind them.
export function moverTienda(
  guardado: readonly string[] | null | undefined,
  cuentas: Readonly<Record<string, number>>,
  totales: Readonly<Record<string, number>>,
  indice: number,
  paso: -1 | 1,
): string[] {
  const filas = mover(filasTiendas(guardado, cuentas, totales), indice, paso);
  return [...filas, ...ordenTiendas(guardado, cuentas, totales).filter((tag) => !filas.includes(tag))];
}

// --- Ordered lists (Play Qor rows and sections). ---

// The stored ids that still exist, then the remaining ones in table order.
export function ordenLista(tabla: readonly string[], guardado: readonly string[] | null | undefined): string[] {
  const primero = [...new Set(guardado ?? [])].filter((id) => tabla.includes(id));
  return [...primero, ...tabla.filter((id) => !primero.includes(id))];
}

// Swaps the entry at `indice` with its neighbour; out of range leaves the list as it was.
export function mover<T>(lista: readonly T[], indice: number, paso: -1 | 1): T[] {
  const otro = indice + paso;
  const copia = [...lista];
  if (indice < 0 || indice >= lista.length || otro < 0 || otro >= lista.length) return copia;
  [copia[indice], copia[otro]] = [copia[otro], copia[indice]];
  return copia;
}

// Two columns filled column by column: the number of rows for n entries.
export const filasEnDosColumnas = (n: number) => Math.max(1, Math.ceil(n / 2));
