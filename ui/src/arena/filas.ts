// The couch view's grid without drawing: which games it lists, the tabs and rows they fall into, where the
// focus goes on each move and where it stays when the lists change under it.
import { tienda } from '../api/tiendas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t } from '../i18n';
import type { AjustesPlayQor } from '../shell/ajustes';

export type JuegoArena = JuegoDecorado;
export type IdFila = 'continuar' | 'jugados' | 'biblioteca';

export const FILAS: readonly IdFila[] = ['continuar', 'jugados', 'biblioteca'];

export interface Fila {
  id: IdFila | 'resultados';
  titulo: string;
  color: string;
  lista: JuegoArena[];
  // Only the chunks of one sorted list: they never scroll and a move past their edge goes on to the next chunk.
  fija?: true;
  clave?: string;
  desde?: number;
  total?: number;
  rango?: string;
}

export interface Pestana {
  id: string;
  titulo: string;
  color: string;
  cuenta: number;
  filas: Fila[];
}

export interface Foco {
  pestana: string;
  fila: number;
  col: number;
}

export type Comparar = (a: string, b: string) => number;

export const ANCHO_PASO = 190;
export const MARGEN_COLUMNAS = 112;

// However narrow the window, a chunk row keeps four cards.
export const columnasPara = (anchoVentana: number) => Math.max(4, Math.floor((anchoVentana - MARGEN_COLUMNAS) / ANCHO_PASO));

// Searching ignores accents and case: "pokemon" finds "Pokémon".
export const normalizar = (texto: string) => texto.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

// Genres are kept by Steam app id; a game of another store has one only when its cover is Steam's.
export function appidSteam(j: Pick<JuegoArena, 'tienda' | 'id_tienda' | 'portada'>): string | null {
  if (j.tienda === 'steam') return j.id_tienda || null;
  const m = /\/apps\/(\d+)(?:\/|$)/.exec(j.portada ?? '');
  return m ? m[1] : null;
}

export function listaBase(juegos: readonly JuegoArena[], todos: readonly JuegoArena[] | null | undefined, pq: AjustesPlayQor) {
  return pq.todos === true && todos ? todos : juegos;
}

export type Generos = Readonly<Record<string, readonly string[]>>;

export function listaGeneros(generos: Generos, comparar: Comparar): string[] {
  const todos = new Set<string>();
  for (const lista of Object.values(generos)) for (const g of lista) if (typeof g === 'string' && g) todos.add(g);
  return [...todos].sort(comparar);
}

// A genre no longer known (another language, cards not loaded yet) filters nothing.
export function filtrarGenero(lista: readonly JuegoArena[], generos: Generos, genero: string | undefined, comparar: Comparar) {
  if (!genero || !listaGeneros(generos, comparar).includes(genero)) return lista;
  return lista.filter((j) => {
    const id = appidSteam(j);
    return id !== null && (generos[id] ?? []).includes(genero);
  });
}

// The ids of a saved list that exist, in its order, then the rest in the default order.
export function ordenarIds<T extends string>(guardado: readonly string[] | null | undefined, defecto: readonly T[]): T[] {
  const primero: T[] = [];
  for (const id of guardado ?? []) if ((defecto as readonly string[]).includes(id) && !primero.includes(id as T)) primero.push(id as T);
  return [...primero, ...defecto.filter((id) => !primero.includes(id))];
}

const porNombre = (comparar: Comparar) => (a: JuegoArena, b: JuegoArena) => comparar(a.nombre, b.nombre);
const reciente = (a: JuegoArena, b: JuegoArena) =>
  Number(b.jugando) - Number(a.jugando) || (b.ultima_vez ?? 0) - (a.ultima_vez ?? 0);

export function ordenarBiblioteca(lista: readonly JuegoArena[], orden: string | undefined, comparar: Comparar): JuegoArena[] {
  const nombre = porNombre(comparar);
  const r = [...lista];
  switch (orden) {
    case 'reciente':
      return r.sort((a, b) => reciente(a, b) || nombre(a, b));
    case 'horas':
      return r.sort((a, b) => b.segundos - a.segundos || nombre(a, b));
    case 'tamano':
      return r.sort((a, b) => (b.tamano ?? 0) - (a.tamano ?? 0) || nombre(a, b));
    default:
      return r.sort(nombre);
  }
}

const primeraLetra = (nombre: string) => ([...nombre.trim()][0] ?? '').toUpperCase();

// Chunks of one sorted list, one row each; by name they carry the letters they span.
export function trocear(lista: readonly JuegoArena[], columnas: number, titulo: string, color: string, id: Fila['id'], conRango: boolean): Fila[] {
  const filas: Fila[] = [];
  const varios = lista.length > columnas;
  for (let desde = 0, n = 0; desde < lista.length; desde += columnas, n++) {
    const trozo = lista.slice(desde, desde + columnas);
    const fila: Fila = { id, titulo, color, lista: trozo, fija: true, clave: `${titulo}-${n}`, desde, total: lista.length };
    if (varios && conRango) fila.rango = `${primeraLetra(trozo[0].nombre)}–${primeraLetra(trozo[trozo.length - 1].nombre)}`;
    filas.push(fila);
  }
  return filas;
}

export interface OpcionesFilas {
  orden?: string;
  filasOrden?: readonly string[] | null;
  filasOcultas?: readonly string[] | null;
  columnas: number;
  comparar: Comparar;
  enTienda: boolean;
}

export function filasDe(lista: readonly JuegoArena[], o: OpcionesFilas): Fila[] {
  const ocultas = new Set((o.filasOcultas ?? []).filter((id) => id !== 'biblioteca'));
  const filas: Fila[] = [];
  for (const id of ordenarIds(o.filasOrden, FILAS)) {
    if (ocultas.has(id)) continue;
    if (id === 'continuar') {
      const l = lista.filter((j) => j.ultima_vez || j.jugando).sort(reciente).slice(0, 10);
      if (l.length) filas.push({ id, titulo: t('Continuar'), color: '#1de9d0', lista: l });
    } else if (id === 'jugados') {
      const l = lista.filter((j) => j.segundos > 0).sort((a, b) => b.segundos - a.segundos).slice(0, 12);
      if (l.length) filas.push({ id, titulo: t('Más jugados'), color: '#ff9000', lista: l });
    } else {
      const orden = ['nombre', 'reciente', 'horas', 'tamano'].includes(o.orden ?? '') ? o.orden! : 'nombre';
      const titulo = o.enTienda ? t('Todos sus juegos') : t('Toda la biblioteca');
      filas.push(...trocear(ordenarBiblioteca(lista, orden, o.comparar), o.columnas, titulo, '#b06bff', 'biblioteca', orden === 'nombre'));
    }
  }
  return filas;
}

export interface Entradas {
  juegos: readonly JuegoArena[];
  todos?: readonly JuegoArena[] | null;
  pq: AjustesPlayQor;
  generos: Generos;
  busqueda: string;
  columnas: number;
  comparar: Comparar;
}

export function construirPestanas(e: Entradas): Pestana[] {
  const base = filtrarGenero(listaBase(e.juegos, e.todos, e.pq), e.generos, e.pq.genero, e.comparar);
  const opciones = { orden: e.pq.orden, filasOrden: e.pq.filasOrden, filasOcultas: e.pq.filasOcultas, columnas: e.columnas, comparar: e.comparar };
  const pestanas: Pestana[] = [];
  const texto = normalizar(e.busqueda.trim());
  if (texto) {
    const hallados = ordenarBiblioteca(
      base.filter((j) => normalizar(j.nombre).includes(texto)),
      'nombre',
      e.comparar,
    );
    pestanas.push({
      id: 'busqueda',
      titulo: `«${e.busqueda.trim()}»`,
      color: '#ffd23f',
      cuenta: hallados.length,
      filas: trocear(hallados, e.columnas, t('Resultados'), '#ffd23f', 'resultados', true),
    });
  }
  pestanas.push({ id: 'todos', titulo: t('Todos'), color: '#ff9000', cuenta: base.length, filas: filasDe(base, { ...opciones, enTienda: false }) });
  if (e.pq.porTiendas !== false) {
    const porTienda = new Map<string, JuegoArena[]>();
    for (const j of base) {
      const l = porTienda.get(j.tienda);
      if (l) l.push(j);
      else porTienda.set(j.tienda, [j]);
    }
    if (porTienda.size >= 2) {
      const tags = [...porTienda.keys()].sort(
        (a, b) => Number(a === 'sinlauncher') - Number(b === 'sinlauncher') || porTienda.get(b)!.length - porTienda.get(a)!.length,
      );
      for (const tag of tags) {
        const lista = porTienda.get(tag)!;
        const { nombre, color } = tienda(tag);
        pestanas.push({ id: tag, titulo: nombre, color, cuenta: lista.length, filas: filasDe(lista, { ...opciones, enTienda: true }) });
      }
    }
  }
  return pestanas;
}

export const juegoEn = (pestanas: readonly Pestana[], f: Foco): JuegoArena | null =>
  pestanas.find((p) => p.id === f.pestana)?.filas[f.fila]?.lista[f.col] ?? null;

function buscarEn(p: Pestana, filaPrimero: number, id: string): Foco | null {
  const orden = [filaPrimero, ...p.filas.map((_, i) => i).filter((i) => i !== filaPrimero)];
  for (const i of orden) {
    const col = p.filas[i]?.lista.findIndex((j) => j.id === id) ?? -1;
    if (col >= 0) return { pestana: p.id, fila: i, col };
  }
  return null;
}

function ajustar(p: Pestana, fila: number, col: number): Foco {
  if (p.filas.length === 0) return { pestana: p.id, fila: 0, col: 0 };
  const f = Math.min(Math.max(0, fila), p.filas.length - 1);
  return { pestana: p.id, fila: f, col: Math.min(Math.max(0, col), p.filas[f].lista.length - 1) };
}

// After a rebuild the same game stays focused: in place, else where it went in this tab (its row first); when
// it is gone, the nearest place that still exists.
export function conservarFoco(pestanas: readonly Pestana[], foco: Foco, juego: string | null): Foco {
  const p = pestanas.find((x) => x.id === foco.pestana) ?? pestanas[0];
  if (!p) return foco;
  if (juego !== null) {
    if (p.id === foco.pestana && p.filas[foco.fila]?.lista[foco.col]?.id === juego) return foco;
    const hallado = buscarEn(p, foco.fila, juego);
    if (hallado) return hallado;
  }
  return ajustar(p, foco.fila, foco.col);
}

export interface Vuelta {
  pestana?: unknown;
  fila?: unknown;
  juego?: unknown;
}

// Where a launch from here left the user, or the first card.
export function focoInicial(pestanas: readonly Pestana[], vuelta: Vuelta | null): Foco {
  const p = pestanas.find((x) => x.id === vuelta?.pestana) ?? pestanas[0];
  if (!p) return { pestana: 'todos', fila: 0, col: 0 };
  const fila = typeof vuelta?.fila === 'number' && Number.isInteger(vuelta.fila) ? vuelta.fila : 0;
  if (typeof vuelta?.juego === 'string') {
    const hallado = buscarEn(p, fila, vuelta.juego);
    if (hallado) return hallado;
  }
  return { pestana: p.id, fila: 0, col: 0 };
}

export type Direccion = 'arriba' | 'abajo' | 'izquierda' | 'derecha';

const mismaSeccion = (a: Fila | undefined, b: Fila | undefined) => !!a?.fija && !!b?.fija && a.titulo === b.titulo;

export function mover(pestanas: readonly Pestana[], foco: Foco, d: Direccion): Foco {
  const p = pestanas.find((x) => x.id === foco.pestana);
  if (!p || p.filas.length === 0) return foco;
  const fila = p.filas[foco.fila];
  if (!fila) return ajustar(p, foco.fila, foco.col);
  switch (d) {
    case 'arriba':
      return foco.fila > 0 ? ajustar(p, foco.fila - 1, foco.col) : foco;
    case 'abajo':
      return foco.fila < p.filas.length - 1 ? ajustar(p, foco.fila + 1, foco.col) : foco;
    case 'izquierda':
      if (foco.col > 0) return { ...foco, col: foco.col - 1 };
      if (mismaSeccion(p.filas[foco.fila - 1], fila)) return { ...foco, fila: foco.fila - 1, col: p.filas[foco.fila - 1].lista.length - 1 };
      return foco;
    case 'derecha':
      if (foco.col < fila.lista.length - 1) return { ...foco, col: foco.col + 1 };
      if (mismaSeccion(fila, p.filas[foco.fila + 1])) return { ...foco, fila: foco.fila + 1, col: 0 };
      return foco;
  }
}

// L1/R1: the tab left keeps its focus for when the user comes back to it.
export function cambiarPestana(
  pestanas: readonly Pestana[],
  foco: Foco,
  recuerdos: Readonly<Record<string, Foco>>,
  paso: 1 | -1,
): { foco: Foco; recuerdos: Record<string, Foco> } {
  const guardados = { ...recuerdos, [foco.pestana]: foco };
  if (pestanas.length < 2) return { foco, recuerdos: { ...recuerdos } };
  const i = Math.max(0, pestanas.findIndex((p) => p.id === foco.pestana));
  const nueva = pestanas[(i + paso + pestanas.length) % pestanas.length];
  const recordado = guardados[nueva.id];
  return { foco: recordado ? ajustar(nueva, recordado.fila, recordado.col) : ajustar(nueva, 0, 0), recuerdos: guardados };
}
