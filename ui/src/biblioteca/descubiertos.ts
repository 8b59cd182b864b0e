// Games the native side saw running outside the library, waiting for the user to say what they are. The queue
// lives as long as the page: questions left unanswered come back from the native side at the next start.
import { useSyncExternalStore } from 'react';

import { escuchar, invocar } from '../api/puente';
import { t } from '../i18n';
import { avisar, callarFallo, COLOR } from '../shell/avisos';
import { escanear } from './almacen';

export interface Descubierto {
  exe: string;
  nombre: string;
  tienda: string;
  carpeta: string;
  seguro: boolean;
  fuente?: string;
}

// The stores the user can pick for a discovered game, in the dialog's order.
export const TIENDAS_DESCUBIERTO = [
  'steam', 'epic', 'gog', 'ubisoft', 'ea', 'battlenet', 'rockstar', 'xbox', 'amazon', 'itch', 'riot', 'hoyoplay',
  'wargaming', 'ankama', 'gameforge', 'sinlauncher',
] as const;

export const MAX_NOMBRE = 120;

let cola: readonly Descubierto[] = [];
const oyentes = new Set<() => void>();

function fijar(nueva: readonly Descubierto[]): void {
  cola = nueva;
  for (const cb of [...oyentes]) cb();
}

const texto = (v: unknown) => (typeof v === 'string' ? v : '');
function comoDescubierto(v: unknown): Descubierto | null {
  if (typeof v !== 'object' || v === null) return null;
  const o = v as Record<string, unknown>;
  if (typeof o.exe !== 'string' || o.exe === '') return null;
  return { exe: o.exe, nombre: texto(o.nombre), tienda: texto(o.tienda), carpeta: texto(o.carpeta), seguro: o.seguro === true, fuente: texto(o.fuente) };
}

// A game joins the queue at its end, taking the place of an older question about the same executable.
function encolar(d: Descubierto): void {
  fijar([...cola.filter((x) => x.exe !== d.exe), d]);
}

export const quitarDescubierto = (exe: string) => fijar(cola.filter((x) => x.exe !== exe));

// At start, the questions still open; then every game found while the page lives. A game the native side is
// sure about was already added: the user is told and the library looks again.
export function escucharDescubiertos(): () => void {
  invocar('descubiertos_pendientes').then((r) => {
    if (!Array.isArray(r)) return;
    for (const d of r.map(comoDescubierto)) if (d) encolar(d);
  }, callarFallo('descubiertos_pendientes'));
  return escuchar<unknown>('juego_descubierto', (datos) => {
    const d = comoDescubierto(datos);
    if (!d) return;
    if (d.seguro) {
      avisar(t('Has jugado a {nombre} y lo hemos añadido a tu biblioteca', { nombre: d.nombre }), COLOR.exito);
      void escanear(false);
    } else encolar(d);
  });
}

// The user's answer; a failure is thrown to the dialog, which keeps the question open and shows it.
export async function responder(d: Descubierto, esJuego: boolean, nombreEscrito: string, tienda: string): Promise<void> {
  const nombre = nombreEscrito.trim() || d.nombre;
  await invocar('descubierto_responder', { exe: d.exe, esJuego, nombre, tienda: tienda === 'sinlauncher' ? '' : tienda });
  quitarDescubierto(d.exe);
  if (esJuego) {
    avisar(t('{nombre} añadido a tu biblioteca', { nombre }), COLOR.exito);
    void escanear(false);
  }
}

export const colaDescubiertos = () => cola;

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

export const useDescubiertos = () => useSyncExternalStore(suscribir, colaDescubiertos);

// Only for tests: a fresh page.
export function olvidarDescubiertos(): void {
  cola = [];
}
