// The library's pure rules: what the page adds to each game, which games a view lists and in which order,
// and how a new scan is merged with the list already shown.
import { tienda } from '../api/tiendas';
import type { Juego, NivelRequisitos, RegistroHoras } from '../api/tipos';
import { ordenarPorSerie } from './serie';

// A game as the library holds it: the native record plus the art the page found for it.
export interface JuegoBiblioteca extends Juego {
  portadaPropia?: boolean;
  icono?: string | null;
}

// …and as the views draw it: with its play time and whether it runs now.
export interface JuegoDecorado extends JuegoBiblioteca {
  segundos: number;
  jugando: boolean;
}

export const ORDENES = ['nombre', 'reciente', 'tamano', 'horas'] as const;
export type Orden = (typeof ORDENES)[number];

export const FILTROS_REQUISITOS = ['', 'recomendado', 'funciona', 'no'] as const;
export type FiltroRequisitos = (typeof FILTROS_REQUISITOS)[number];

export const instalado = (j: Juego) => j.instalado !== false;
export const esConsola = (j: Juego) => tienda(j.tienda).consola;

export function decorar(
  juegos: readonly JuegoBiblioteca[],
  horas: Readonly<Record<string, RegistroHoras>>,
  enMarcha: readonly string[],
): JuegoDecorado[] {
  const marcha = new Set(enMarcha);
  return juegos.map((j) => {
    const h = horas[j.id];
    const propios = typeof h?.segundos === 'number' ? h.segundos : 0;
    const tiendaSeg = (j.minutos_tienda ?? 0) * 60;
    const fechas = [j.ultima_vez, h?.ultima_vez].filter((x): x is number => typeof x === 'number');
    return {
      ...j,
      segundos: Math.max(propios, tiendaSeg),
      ultima_vez: fechas.length > 0 ? Math.max(...fechas) : null,
      jugando: marcha.has(j.id),
    };
  });
}

// Games of stores the user hid are left out of every list and count of the page.
export function sinOcultas<T extends Juego>(juegos: readonly T[], tiendasOcultas: readonly string[] | undefined): T[] {
  if (!tiendasOcultas || tiendasOcultas.length === 0) return [...juegos];
  return juegos.filter((j) => !tiendasOcultas.includes(j.tienda));
}

export interface Criterios {
  vista: 'biblioteca' | 'recientes';
  noInstalados: boolean;
  ocultarConsolas: boolean;
  ocultarDudosos: boolean;
  ocultarGamePass: boolean;
  busqueda: string;
  filtroTienda: string | null;
  filtroRequisitos: FiltroRequisitos;
  orden: Orden;
  dudosos: ReadonlySet<string>;
  gamePass: ReadonlySet<string>;
  niveles: Readonly<Record<string, NivelRequisitos>>;
  fechas: Readonly<Record<string, number>>;
  comparar: (a: string, b: string) => number;
}

function cumpleNivel(filtro: FiltroRequisitos, nivel: NivelRequisitos | undefined): boolean {
  if (filtro === '') return true;
  if (filtro === 'funciona') return nivel === 'recomendado' || nivel === 'minimo';
  return nivel === filtro;
}

export function listar(todos: readonly JuegoDecorado[], c: Criterios): JuegoDecorado[] {
  const texto = c.busqueda.trim().toLowerCase();
  const filtroConsola = c.filtroTienda !== null && tienda(c.filtroTienda).consola;
  const todosLosJuegos = c.vista === 'biblioteca' && (c.noInstalados || texto !== '' || filtroConsola);
  let lista = todosLosJuegos ? [...todos] : todos.filter(instalado);
  if (c.ocultarConsolas && !filtroConsola) lista = lista.filter((j) => !esConsola(j));
  if (c.ocultarDudosos) lista = lista.filter((j) => !c.dudosos.has(j.id));
  if (c.ocultarGamePass) lista = lista.filter((j) => instalado(j) || !c.gamePass.has(j.id));
  if (c.vista === 'recientes') lista = lista.filter((j) => j.ultima_vez !== null);
  if (c.filtroTienda !== null) lista = lista.filter((j) => j.tienda === c.filtroTienda);
  if (texto !== '') lista = lista.filter((j) => j.nombre.toLowerCase().includes(texto));
  // With no requirement data at all the filter has nothing to compare: it is off, not a filter that hides every game.
  if (c.vista === 'biblioteca' && c.filtroRequisitos !== '' && Object.keys(c.niveles).length > 0)
    lista = lista.filter((j) => cumpleNivel(c.filtroRequisitos, c.niveles[j.id]));
  return ordenar(lista, c.vista === 'recientes' ? 'reciente' : c.orden, c.fechas, c.comparar);
}

export function ordenar<T extends JuegoDecorado>(
  lista: readonly T[],
  orden: Orden,
  fechas: Readonly<Record<string, number>>,
  comparar: (a: string, b: string) => number,
): T[] {
  switch (orden) {
    case 'nombre':
      return ordenarPorSerie(lista, fechas, comparar);
    case 'reciente':
      return [...lista].sort((a, b) => (b.ultima_vez ?? 0) - (a.ultima_vez ?? 0));
    case 'tamano':
      return [...lista].sort((a, b) => (b.tamano ?? 0) - (a.tamano ?? 0));
    case 'horas':
      return [...lista].sort((a, b) => b.segundos - a.segundos);
  }
}

// The count the "show uninstalled" toggle names: uninstalled games, without the consoles' while they are hidden.
export function contarSinInstalar(todos: readonly Juego[], ocultarConsolas: boolean): number {
  return todos.filter((j) => !instalado(j) && !(ocultarConsolas && esConsola(j))).length;
}

// A new scan keeps, game by game, the art the page found before: a store cover that the scan did not find
// again, and an icon. Then a game still without a cover takes the user's own.
export function fusionar(
  nuevos: readonly Juego[],
  antes: readonly JuegoBiblioteca[] | null,
  propias: Readonly<Record<string, string>>,
): JuegoBiblioteca[] {
  const previos = new Map((antes ?? []).map((j) => [j.id, j]));
  return nuevos.map((n) => {
    const viejo = previos.get(n.id);
    let j: JuegoBiblioteca = { ...n };
    if (viejo && !n.portada && viejo.portada && !viejo.portadaPropia)
      j = { ...j, portada: viejo.portada, fondo: viejo.fondo, icono: viejo.icono };
    else if (viejo?.icono) j = { ...j, icono: viejo.icono };
    return conPropia(j, propias);
  });
}

export function conPropia(j: JuegoBiblioteca, propias: Readonly<Record<string, string>>): JuegoBiblioteca {
  const propia = propias[j.id];
  return !j.portada && propia ? { ...j, portada: propia, portadaPropia: true } : j;
}
