// The library as the page holds it, one store for every view: the list (the saved library first, then each
// scan merged in), the art found for it, the side sets the grid filters with, and the user's search, filters
// and sort. The side bar's counts and the grid read the same list, so they always agree.
import { useSyncExternalStore } from 'react';

import { escuchar, invocar } from '../api/puente';
import type { Juego, NivelRequisitos } from '../api/tipos';
import { avisarFallo, callarFallo } from '../shell/avisos';
import { conPropia, fusionar, instalado, type FiltroRequisitos, type JuegoBiblioteca, type Orden } from './listado';

export interface EstadoBiblioteca {
  // null until the first list arrives: only then does the page show the spinner.
  juegos: JuegoBiblioteca[] | null;
  escaneos: number;
  busqueda: string;
  filtroRequisitos: FiltroRequisitos;
  orden: Orden;
  dudosos: ReadonlySet<string>;
  gamePass: ReadonlySet<string>;
  fechas: Readonly<Record<string, number>>;
  niveles: Readonly<Record<string, NivelRequisitos>>;
}

const INICIAL: EstadoBiblioteca = {
  juegos: null,
  escaneos: 0,
  busqueda: '',
  filtroRequisitos: '',
  orden: 'nombre',
  dudosos: new Set(),
  gamePass: new Set(),
  fechas: {},
  niveles: {},
};

// A window that comes back after this long since the last scan began looks again: games may have been
// installed meanwhile.
export const REESCANEO_MS = 120_000;

let estado: EstadoBiblioteca = INICIAL;
let inicioEscaneo: number | null = null;
let firmaIds: string | null = null;
const oyentes = new Set<() => void>();

function cambiar(parte: Partial<EstadoBiblioteca>): void {
  estado = { ...estado, ...parte };
  if (parte.juegos !== undefined) alCambiarJuegos();
  for (const cb of [...oyentes]) cb();
}

export const bibliotecaActual = () => estado;

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const comoLista = (v: unknown): Juego[] => (Array.isArray(v) ? (v as Juego[]) : []);
const propiasDe = (v: unknown): Record<string, string> =>
  esObjeto(v) ? Object.fromEntries(Object.entries(v).filter((e): e is [string, string] => typeof e[1] === 'string')) : {};

let carga: Promise<void> | null = null;

// The first paint comes from the saved library; a scan that keeps it follows. Once per page: a screen drawn
// again does not scan again.
export function cargarBiblioteca(): Promise<void> {
  carga ??= cargar();
  return carga;
}

// A failure left in the console; the call goes on with nothing.
const anotar = (donde: string) => (e: unknown) => {
  callarFallo(donde)(e);
  return null;
};

async function cargar(): Promise<void> {
  // The saved library and the own covers only speed up the first paint: the scan after them tells its own
  // failure, so theirs are logged.
  const [guardados, propias] = await Promise.all([
    invocar('listar_juegos_guardados').catch(anotar('listar_juegos_guardados')),
    invocar('portadas_propias').catch(anotar('portadas_propias')),
  ]);
  const lista = comoLista(guardados);
  if (lista.length > 0 && estado.juegos === null) {
    const p = propiasDe(propias);
    cambiar({ juegos: lista.map((j) => conPropia(j, p)) });
  }
  await escanear(false);
}

// Scans may overlap (the user, the window's focus, an added game): the answer that arrives last wins.
export async function escanear(vaciar: boolean): Promise<void> {
  inicioEscaneo = Date.now();
  cambiar({ escaneos: estado.escaneos + 1, ...(vaciar ? { juegos: null } : {}) });
  try {
    const [respuesta, propiasCrudas] = await Promise.all([
      invocar('listar_juegos'),
      // Own covers are an extra: without them the scan still lists every game.
      invocar('portadas_propias').catch(anotar('portadas_propias')),
    ]);
    const escaneados = comoLista(respuesta);
    const propias = propiasDe(propiasCrudas);
    cambiar({ juegos: fusionar(escaneados, estado.juegos, propias) });
    void completarArte(escaneados, propias);
  } catch (e) {
    // The list shown stays; with none, an empty library says what happened instead of spinning for ever.
    cambiar({ juegos: estado.juegos ?? [] });
    avisarFallo(e);
  } finally {
    cambiar({ escaneos: estado.escaneos - 1 });
  }
}

export function alEnfocarVentana(ahora: number = Date.now()): void {
  if (inicioEscaneo !== null && ahora - inicioEscaneo > REESCANEO_MS) void escanear(false);
}

// Merges art into the list shown now, which another scan may have replaced meanwhile.
function mezclarArte(arte: Record<string, Partial<JuegoBiblioteca>>): void {
  if (!estado.juegos) return;
  cambiar({ juegos: estado.juegos.map((j) => (arte[j.id] ? { ...j, ...arte[j.id] } : j)) });
}

const precargar = () => invocar('imagenes_precargar').catch(callarFallo('imagenes_precargar'));

// Covers for games the stores gave none, then icons for installed games that still have nothing. Every step is
// an extra: a failure leaves the placeholder cards as they are.
async function completarArte(escaneados: readonly Juego[], propias: Readonly<Record<string, string>>): Promise<void> {
  const sinPortada = escaneados.filter((j) => !j.portada);
  if (sinPortada.length === 0) return void precargar();
  let completadas: Record<string, unknown>;
  try {
    const r = await invocar('completar_portadas');
    completadas = esObjeto(r) ? r : {};
  } catch {
    return void precargar();
  }
  const arte: Record<string, Partial<JuegoBiblioteca>> = {};
  for (const [id, parte] of Object.entries(completadas))
    if (esObjeto(parte) && typeof parte.portada === 'string')
      arte[id] = { portada: parte.portada, fondo: typeof parte.fondo === 'string' ? parte.fondo : null, portadaPropia: false };
  mezclarArte(arte);
  void precargar();
  const ids = sinPortada.filter((j) => instalado(j) && !propias[j.id] && !arte[j.id]).map((j) => j.id);
  if (ids.length === 0) return;
  try {
    const iconos = propiasDe(await invocar('iconos_juegos', { ids }));
    mezclarArte(Object.fromEntries(Object.entries(iconos).map(([id, icono]) => [id, { icono }])));
  } catch {
    // No icons: the cards keep their initials.
  }
}

// The doubtful Steam games, Game Pass games, release dates and requirement levels belong to the set of games:
// asked again only when that set changes.
function alCambiarJuegos(): void {
  if (!estado.juegos) return;
  const firma = estado.juegos
    .map((j) => j.id)
    .sort()
    .join('\n');
  if (firma === firmaIds) return;
  firmaIds = firma;
  invocar('steam_dudosos').then((r) => {
    const ids = esObjeto(r) && Array.isArray(r.ids) ? r.ids : [];
    cambiar({ dudosos: new Set(ids.filter((x): x is string => typeof x === 'string')) });
  }, callarFallo('steam_dudosos'));
  invocar('xbox_game_pass').then((r) => {
    if (Array.isArray(r)) cambiar({ gamePass: new Set(r.filter((x): x is string => typeof x === 'string')) });
  }, callarFallo('xbox_game_pass'));
  pedirFechasYNiveles();
}

function pedirFechasYNiveles(): void {
  invocar('fechas_salida').then((r) => {
    if (esObjeto(r))
      cambiar({ fechas: Object.fromEntries(Object.entries(r).filter((e): e is [string, number] => typeof e[1] === 'number')) });
  }, callarFallo('fechas_salida'));
  invocar('requisitos_niveles').then((r) => {
    if (esObjeto(r)) cambiar({ niveles: r });
  }, callarFallo('requisitos_niveles'));
}

// The native side tells when its requirement data changed, or the hardware they are compared with.
export function escucharRequisitos(): () => void {
  const bajaRequisitos = escuchar('requisitos', () => pedirFechasYNiveles());
  const bajaHw = escuchar('hw', () => pedirFechasYNiveles());
  return () => {
    bajaRequisitos();
    bajaHw();
  };
}

export const fijarBusqueda = (busqueda: string) => cambiar({ busqueda });
export const fijarOrden = (orden: Orden) => cambiar({ orden });
export const fijarFiltroRequisitos = (filtroRequisitos: FiltroRequisitos) => cambiar({ filtroRequisitos });

// A game the user took out leaves the list at once, before any scan.
export function quitarJuego(id: string): void {
  if (estado.juegos) cambiar({ juegos: estado.juegos.filter((j) => j.id !== id) });
}

// The user's own cover (or none: the game waits for a scan to find one).
export function ponerPortadaPropia(id: string, direccion: string | null): void {
  mezclarArte({ [id]: direccion ? { portada: direccion, portadaPropia: true } : { portada: null, portadaPropia: false } });
}

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

export function useBiblioteca(): EstadoBiblioteca {
  return useSyncExternalStore(suscribir, bibliotecaActual);
}

// Only for tests: a fresh page.
export function olvidarBiblioteca(): void {
  estado = INICIAL;
  carga = null;
  inicioEscaneo = null;
  firmaIds = null;
}
