// The rules of a game's saves panel, apart from its drawing: reading the native answers, grouping the save
// locations, which copies count against the limit, which slot is offered next, day labels of the timeline and
// what a restore must warn about.

import { numero } from '../api/formato';
import { aTraducir, localeActual, plural, t } from '../i18n';

export interface Ubicacion {
  tipo: string;
  ruta: string;
  tamano: number;
  archivos: number;
  compartida: boolean;
  copiar: boolean;
  origen: string | null;
}

export interface Copia {
  archivo: string;
  fecha: number;
  motivo: string;
  tamano: number;
  fijada: boolean;
  hueco: number | null;
}

export interface Partidas {
  ubicaciones: Ubicacion[];
  copias: Copia[];
}

export interface Hueco {
  n: number;
  nombre: string;
  // 0: the slot holds no stored state yet.
  fecha: number;
  tamano: number;
}

export interface EstadoHuecos {
  lista: Hueco[];
  activo: number;
  maximo: number;
  aviso: string | null;
}

const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const cifra = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const entero = (v: unknown): number | null => (typeof v === 'number' && Number.isInteger(v) ? v : null);

// Entries that lack their key (a path, a file name) are left out; the rest take what they carry.
export function leerPartidas(r: unknown): Partidas {
  const o = objeto(r);
  const ubicaciones: Ubicacion[] = [];
  for (const u of Array.isArray(o?.ubicaciones) ? o.ubicaciones : []) {
    const e = objeto(u);
    if (!e || typeof e.tipo !== 'string' || typeof e.ruta !== 'string') continue;
    ubicaciones.push({
      tipo: e.tipo,
      ruta: e.ruta,
      tamano: cifra(e.tamano),
      archivos: cifra(e.archivos),
      compartida: e.compartida === true,
      // Only an explicit false is a location the user left out.
      copiar: e.copiar !== false,
      origen: typeof e.origen === 'string' ? e.origen : null,
    });
  }
  const copias: Copia[] = [];
  for (const c of Array.isArray(o?.copias) ? o.copias : []) {
    const e = objeto(c);
    if (!e || typeof e.archivo !== 'string' || !e.archivo) continue;
    copias.push({
      archivo: e.archivo,
      fecha: cifra(e.fecha),
      motivo: typeof e.motivo === 'string' ? e.motivo : 'manual',
      tamano: cifra(e.tamano),
      fijada: e.fijada === true,
      hueco: entero(e.hueco),
    });
  }
  return { ubicaciones, copias };
}

// null when the answer is not a slots state: the panel then hides its slots.
export function leerHuecos(r: unknown): EstadoHuecos | null {
  const o = objeto(r);
  const activo = entero(o?.activo);
  if (!o || activo === null || !Array.isArray(o.lista)) return null;
  const lista: Hueco[] = [];
  for (const h of o.lista) {
    const e = objeto(h);
    const n = entero(e?.n);
    if (!e || n === null) continue;
    lista.push({ n, nombre: typeof e.nombre === 'string' ? e.nombre : '', fecha: cifra(e.fecha), tamano: cifra(e.tamano) });
  }
  return { lista, activo, maximo: entero(o.maximo) ?? 10, aviso: typeof o.aviso === 'string' && o.aviso ? o.aviso : null };
}

// A copy made before slots existed belongs to the first one.
export const huecoDe = (c: Copia): number => c.hueco ?? 1;

export const usaHuecos = (h: EstadoHuecos | null): h is EstadoHuecos => h !== null && (h.lista.length > 1 || h.activo !== 1);

export function nombreHueco(h: EstadoHuecos | null, n: number): string {
  return h?.lista.find((x) => x.n === n)?.nombre || t('Hueco {n}', { n });
}

// The lowest free slot number from 1 to `maximo`, or null when every one is taken.
export function huecoLibre(h: EstadoHuecos): number | null {
  const usados = new Set(h.lista.map((x) => x.n));
  usados.add(h.activo);
  for (let n = 1; n <= h.maximo; n++) if (!usados.has(n)) return n;
  return null;
}

// Only the reasons the pruning replaces count against the limit: pinned copies, the safety copy taken before a
// restore, periodic copies and other slots' copies are kept apart.
const CUENTAN = new Set(['manual', 'al_cerrar', 'cierre_inesperado']);

export function copiasQueCuentan(copias: readonly Copia[], huecos: EstadoHuecos | null): number {
  const conHuecos = usaHuecos(huecos);
  return copias.filter((c) => CUENTAN.has(c.motivo) && !c.fijada && (!conHuecos || huecoDe(c) === huecos.activo)).length;
}

// Copies kept for the game; 0 means no limit. The game's own number, else the general one (3 when the settings
// do not say). The native pruning takes 0 and anything over 1000 as its ceiling of 1000, which is no limit here.
export function limiteCopias(estado: unknown, id: string): number {
  const e = objeto(estado);
  const propio = objeto(e?.copias_juego)?.[id];
  const general = e?.copias_por_juego;
  const n = entero(propio) ?? entero(general) ?? 3;
  return n >= 1 && n <= 1000 ? n : 0;
}

// The game's own number for the selector: '' when the game follows the general one.
export function copiasPropias(estado: unknown, id: string): string {
  const n = entero(objeto(objeto(estado)?.copias_juego)?.[id]);
  return n === null || n < 0 ? '' : String(n);
}

export const OPCIONES_COPIAS = ['', '1', '2', '3', '5', '10', '0'] as const;

// ---- Kinds of location, reasons of copies, origins ----

const GRIS = '#8a93b2';

export const TIPOS: readonly { tipo: string; etiqueta: string; color: string }[] = [
  { tipo: 'partida', etiqueta: aTraducir('Partidas'), color: '#2ee6a0' },
  { tipo: 'config', etiqueta: aTraducir('Configuración'), color: '#3d9bff' },
  { tipo: 'probable', etiqueta: aTraducir('Probable'), color: '#ffd23f' },
  { tipo: 'manual', etiqueta: aTraducir('A mano'), color: '#ff5fb8' },
  { tipo: 'aprendida', etiqueta: aTraducir('Aprendida jugando'), color: '#b36bff' },
  { tipo: 'registro', etiqueta: aTraducir('Registro'), color: '#ff9000' },
];

const MOTIVOS: Record<string, { etiqueta: string; color: string }> = {
  manual: { etiqueta: aTraducir('Manual'), color: '#ff9000' },
  al_cerrar: { etiqueta: aTraducir('Al cerrar el juego'), color: '#1de9d0' },
  antes_de_restaurar: { etiqueta: aTraducir('Antes de restaurar'), color: '#b06bff' },
  durante_la_partida: { etiqueta: aTraducir('Durante la partida'), color: '#3d9bff' },
  cierre_inesperado: { etiqueta: aTraducir('Tras un cierre inesperado'), color: '#ff4d5e' },
};

export function motivo(m: string): { etiqueta: string; color: string } {
  const e = MOTIVOS[m] ?? MOTIVOS.manual;
  return { etiqueta: t(e.etiqueta), color: e.color };
}

const ORIGENES: Record<string, string> = {
  steam: 'Steam Cloud',
  steam_nube: aTraducir('Nube de Steam'),
  comunidad: aTraducir('Comunidad'),
  epic: aTraducir('Nube de Epic'),
  gog: aTraducir('Nube de GOG'),
  xbox: 'Xbox',
  ubisoft: 'Ubisoft Connect',
  unity: aTraducir('Motor Unity'),
  unreal: aTraducir('Motor Unreal'),
  renpy: aTraducir("Motor Ren'Py"),
  rpgmaker: aTraducir('Motor RPG Maker'),
  gamemaker: aTraducir('Motor GameMaker'),
  godot: aTraducir('Motor Godot'),
};

// The badge of an origin, or null for one that has none.
export function origen(o: string | null): string | null {
  return o !== null && Object.hasOwn(ORIGENES, o) ? t(ORIGENES[o]) : null;
}

export interface Grupo {
  tipo: string;
  etiqueta: string;
  color: string;
  ubicaciones: Ubicacion[];
  copiadas: Ubicacion[];
  // A copied location of the group is used by other games too.
  compartida: boolean;
  // The one origin every location shares, when it has a badge.
  origen: string | null;
  tamano: number;
  archivos: number;
}

// One group per kind with locations: known kinds in their order, then unknown ones as they first appear.
export function agruparUbicaciones(ubicaciones: readonly Ubicacion[]): Grupo[] {
  const orden = [...TIPOS.map((x) => x.tipo)];
  for (const u of ubicaciones) if (!orden.includes(u.tipo)) orden.push(u.tipo);
  const grupos: Grupo[] = [];
  for (const tipo of orden) {
    const de = ubicaciones.filter((u) => u.tipo === tipo);
    if (de.length === 0) continue;
    const conocido = TIPOS.find((x) => x.tipo === tipo);
    const copiadas = de.filter((u) => u.copiar);
    const origenes = new Set(de.map((u) => u.origen));
    grupos.push({
      tipo,
      etiqueta: conocido ? t(conocido.etiqueta) : tipo,
      color: conocido?.color ?? GRIS,
      ubicaciones: de,
      copiadas,
      compartida: copiadas.some((u) => u.compartida),
      origen: origenes.size === 1 ? origen(de[0].origen) : null,
      tamano: copiadas.reduce((s, u) => s + u.tamano, 0),
      archivos: copiadas.reduce((s, u) => s + u.archivos, 0),
    });
  }
  return grupos;
}

// Only settings files were found: for the user, no saves.
export const sinPartidas = (ubicaciones: readonly Ubicacion[]): boolean => !ubicaciones.some((u) => u.tipo !== 'config');

// ---- Dates ----


// Calendar days between the copy's local date and today's (a copy dated ahead of the clock is today's).
export function diasAtras(segundos: number, ahora: number = Date.now()): number {
  const a = new Date(segundos * 1000);
  const b = new Date(ahora);
  const dias = Math.round(
    (new Date(b.getFullYear(), b.getMonth(), b.getDate()).getTime() - new Date(a.getFullYear(), a.getMonth(), a.getDate()).getTime()) /
      86_400_000,
  );
  return Math.max(0, dias);
}

const formatos = new Map<string, Intl.DateTimeFormat>();
function formato(opciones: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const clave = `${localeActual()}|${JSON.stringify(opciones)}`;
  let f = formatos.get(clave);
  if (!f) formatos.set(clave, (f = new Intl.DateTimeFormat(localeActual(), opciones)));
  return f;
}

// "Hoy · 16/12", "Ayer · 15/12", "Hace 3 días · 13/12" (day and month in the page's locale).
export function etiquetaDia(segundos: number, ahora: number = Date.now()): string {
  const n = diasAtras(segundos, ahora);
  const palabra = n === 0 ? t('Hoy') : n === 1 ? t('Ayer') : t('Hace {n} días', { n: numero(n) });
  // Some locales' patterns drop the month's leading zero even when asked for two digits ("28/3" in es-ES):
  // the locale gives the order and separators, and every number is padded here.
  const diaMes = formato({ day: '2-digit', month: '2-digit' })
    .formatToParts(new Date(segundos * 1000))
    .map((p) => (p.type === 'day' || p.type === 'month' ? p.value.padStart(2, '0') : p.value))
    .join('');
  return `${palabra} · ${diaMes}`;
}

// Local time, hours and minutes as two digits each, in the page's locale: the same clock (24 hours, or 12 with
// AM/PM) as the full dates beside it.
export function horaDe(segundos: number): string {
  return formato({ hour: '2-digit', minute: '2-digit' })
    .formatToParts(new Date(segundos * 1000))
    .map((p) => (p.type === 'hour' || p.type === 'minute' ? p.value.padStart(2, '0') : p.value))
    .join('');
}

// Day, month, four-digit year, hours and minutes, in the page's locale.
export function fechaCompleta(segundos: number): string {
  return formato({ day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit' }).format(new Date(segundos * 1000));
}

export interface Dia {
  etiqueta: string;
  copias: Copia[];
}

// The timeline: newest first, grouped by calendar day in that order.
export function lineaDeTiempo(copias: readonly Copia[], ahora: number = Date.now()): Dia[] {
  const dias: Dia[] = [];
  for (const c of [...copias].sort((a, b) => b.fecha - a.fecha)) {
    const etiqueta = etiquetaDia(c.fecha, ahora);
    const ultimo = dias.at(-1);
    if (ultimo?.etiqueta === etiqueta) ultimo.copias.push(c);
    else dias.push({ etiqueta, copias: [c] });
  }
  return dias;
}

export const LINEA_PLEGADA = 12;

// ---- Restoring ----

// What the confirmation of a restore adds: the slot switch that comes first, and the other games whose saves
// go back too.
export function avisosRestaurar(c: Copia, huecos: EstadoHuecos | null, ubicaciones: readonly Ubicacion[]): string[] {
  const avisos: string[] = [];
  if (usaHuecos(huecos) && huecoDe(c) !== huecos.activo && huecos.lista.some((h) => h.n === huecoDe(c)))
    avisos.push(t('Es de {nombre}: antes se cambia a ese hueco (el puesto queda guardado).', { nombre: nombreHueco(huecos, huecoDe(c)) }));
  if (ubicaciones.some((u) => u.compartida))
    avisos.push(t('Ojo: incluye una carpeta que usan otros juegos; también vuelven a como estaban.'));
  return avisos;
}

// What a restore's answer adds to "restored": the files it did not put back (a program, a file behind a link…),
// each as "<path> (<reason>)", since the user may be counting on them. Null when it put back everything.
export function avisoOmitidos(respuesta: unknown): string | null {
  const omitidos = (respuesta as { omitidos?: unknown } | null)?.omitidos;
  if (!Array.isArray(omitidos)) return null;
  const lista = omitidos.filter((o): o is string => typeof o === 'string');
  if (lista.length === 0) return null;
  const n = lista.length;
  return plural(n, t('No se restauró {n} archivo: {lista}', { n, lista: lista.join(', ') }), t('No se restauraron {n} archivos: {lista}', { n, lista: lista.join(', ') }));
}

// Why slots cannot change now, or null when they can. The native side's reason is one of the Spanish texts the
// tables share; it is looked up here as well, so it reads in the page's language even when the native side
// wrote it in another one (an answer from before a change of language, or a start that told it later).
export function bloqueoHuecos(huecos: EstadoHuecos, jugando: boolean): string | null {
  if (huecos.aviso !== null) return t(huecos.aviso);
  return jugando ? t('Cierra el juego antes de cambiar de hueco') : null;
}
