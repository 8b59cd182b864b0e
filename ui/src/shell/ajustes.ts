// The page's own display settings: one object in local storage, merged over the defaults when read, changed
// only by merging a part into it. Every change is stored, applied to the root element and sent whole to the
// native side, which keeps it for the lightweight window and the settings bundle.
import { useSyncExternalStore } from 'react';

import { invocar } from '../api/puente';
import { callarFallo } from './avisos';
import type { Familia, PreferenciaMando } from '../widgets/mandos';
import { temaValido } from './temas';

// How Play Qor lists the library, and which of its rows and menu sections show, in which order. Lists left
// out (or null) mean the table's order with nothing hidden.
export type OrdenPlayQor = 'nombre' | 'reciente' | 'horas' | 'tamano';
export const ORDENES_PLAYQOR: readonly OrdenPlayQor[] = ['nombre', 'reciente', 'horas', 'tamano'];

export interface AjustesPlayQor {
  todos?: boolean;
  orden?: OrdenPlayQor;
  genero?: string; // empty: every genre
  porTiendas?: boolean; // absent means on
  filasOrden?: string[] | null;
  filasOcultas?: string[] | null;
  apartadosOrden?: string[] | null;
  apartadosOcultos?: string[] | null;
}

export interface Ajustes {
  tema: string;
  ligero: boolean;
  minimizarAlJugar: boolean;
  mostrarAlTerminar: boolean;
  mando: PreferenciaMando;
  noInstalados: boolean;
  ocultarDudosos: boolean;
  ocultarConsolas: boolean;
  idioma: string;
  ocultarGamePass?: boolean;
  tiendasOcultas?: string[];
  ordenTiendas?: string[];
  menuOculto?: string[];
  qorsArriba?: boolean;
  ordenPersonajes?: Record<string, string[]>;
  mandoPersonal?: { estilo?: Familia; intercambiar?: boolean };
  velocidadMb?: boolean;
  sonidos?: boolean;
  cajaSinLimite?: boolean;
  playQor?: AjustesPlayQor;
  // Keys of other screens (and of newer versions) travel untouched.
  [otra: string]: unknown;
}

export const CLAVE_AJUSTES = 'zidivur_ajustes';

export const AJUSTES_POR_DEFECTO: Readonly<Ajustes> = {
  tema: 'corvalen',
  ligero: false,
  minimizarAlJugar: false,
  mostrarAlTerminar: true,
  mando: 'auto',
  noInstalados: false,
  ocultarDudosos: false,
  ocultarConsolas: true,
  idioma: 'auto',
};

const esTexto = (v: unknown): v is string => typeof v === 'string';
const esSiNo = (v: unknown): v is boolean => typeof v === 'boolean';
const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esListaDeTextos = (v: unknown): v is string[] => Array.isArray(v) && v.every(esTexto);
const esListaONada = (v: unknown) => v === undefined || v === null || esListaDeTextos(v);
const MANDOS: readonly unknown[] = ['auto', 'teclado', 'xbox', 'playstation', 'switch', 'personalizado'];
const FAMILIAS: readonly unknown[] = ['xbox', 'playstation', 'switch'];

// What each known key must hold. Local storage outlives versions and can be edited by hand: one value of the
// wrong type would break the screen that reads it at every start, so such a value falls back to its default.
const FORMA: Record<string, (v: unknown) => boolean> = {
  tema: esTexto,
  ligero: esSiNo,
  minimizarAlJugar: esSiNo,
  mostrarAlTerminar: esSiNo,
  mando: (v) => MANDOS.includes(v),
  noInstalados: esSiNo,
  ocultarDudosos: esSiNo,
  ocultarConsolas: esSiNo,
  idioma: esTexto,
  ocultarGamePass: esSiNo,
  tiendasOcultas: esListaDeTextos,
  ordenTiendas: esListaDeTextos,
  menuOculto: esListaDeTextos,
  qorsArriba: esSiNo,
  ordenPersonajes: (v) => esObjeto(v) && Object.values(v).every(esListaDeTextos),
  mandoPersonal: (v) =>
    esObjeto(v) && (v.estilo === undefined || FAMILIAS.includes(v.estilo)) && (v.intercambiar === undefined || esSiNo(v.intercambiar)),
  velocidadMb: esSiNo,
  sonidos: esSiNo,
  cajaSinLimite: esSiNo,
  playQor: (v) =>
    esObjeto(v) &&
    (v.todos === undefined || esSiNo(v.todos)) &&
    (v.orden === undefined || (ORDENES_PLAYQOR as readonly unknown[]).includes(v.orden)) &&
    (v.genero === undefined || esTexto(v.genero)) &&
    (v.porTiendas === undefined || esSiNo(v.porTiendas)) &&
    esListaONada(v.filasOrden) &&
    esListaONada(v.filasOcultas) &&
    esListaONada(v.apartadosOrden) &&
    esListaONada(v.apartadosOcultos),
};

export function leerAjustes(): Ajustes {
  let guardado: unknown;
  try {
    guardado = JSON.parse(localStorage.getItem(CLAVE_AJUSTES) ?? 'null');
  } catch {
    guardado = null;
  }
  if (!esObjeto(guardado)) return { ...AJUSTES_POR_DEFECTO };
  return { ...AJUSTES_POR_DEFECTO, ...ajustesValidos(guardado) };
}

// The keys of a settings object from outside (local storage, a configuration brought back from the cloud) whose
// values have the shape their screens read; unknown keys travel untouched.
export function ajustesValidos(ajustes: Record<string, unknown>): Partial<Ajustes> {
  return Object.fromEntries(Object.entries(ajustes).filter(([clave, valor]) => !FORMA[clave] || FORMA[clave](valor)));
}

export function aplicarAjustes(ajustes: Ajustes, raiz: HTMLElement = document.documentElement): void {
  raiz.dataset.tema = temaValido(ajustes.tema);
  raiz.classList.toggle('sin-efectos', ajustes.ligero === true);
}

export function enviarAjustes(ajustes: Ajustes): void {
  // The native side only keeps a copy (for the light window and the settings bundle); the page goes on with its
  // own, so a failure is not the user's to see.
  invocar('configuracion_interfaz', { ajustes }).catch(callarFallo('configuracion_interfaz'));
}

let actuales: Ajustes | null = null;
const oyentes = new Set<() => void>();

export function ajustesActuales(): Ajustes {
  actuales ??= leerAjustes();
  return actuales;
}

export function cambiarAjustes(parte: Partial<Ajustes>): void {
  actuales = { ...ajustesActuales(), ...parte };
  try {
    localStorage.setItem(CLAVE_AJUSTES, JSON.stringify(actuales));
  } catch {
    // A storage that refuses writes keeps the settings in memory for this session.
  }
  aplicarAjustes(actuales);
  enviarAjustes(actuales);
  for (const cb of [...oyentes]) cb();
}

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

export function useAjustes(): Ajustes {
  return useSyncExternalStore(suscribir, ajustesActuales);
}

// Only for tests: forget what was read, as a new page load would.
export function olvidarAjustes(): void {
  actuales = null;
}
