// The toast: one message at a time at the bottom of the window. A newer message replaces the older one, so
// a burst of events never piles up notes over the page.
import { useSyncExternalStore } from 'react';

import { textoDeFallo } from '../api/puente';

export const COLOR = {
  exito: '#2ee6a0',
  error: '#ff4d5e',
  aviso: '#ffd23f',
  info: '#1de9d0',
  azul: '#3d9bff',
} as const;

export interface Aviso {
  // A new id per toast, so the same text shown twice still restarts its time.
  id: number;
  texto: string;
  color: string;
  accion?: { texto: string; alPulsar: () => void };
}

let actual: Aviso | null = null;
let siguiente = 1;
const oyentes = new Set<() => void>();

function cambiar(aviso: Aviso | null) {
  actual = aviso;
  for (const cb of [...oyentes]) cb();
}

export function avisar(texto: string, color: string = COLOR.info, accion?: Aviso['accion']): void {
  cambiar({ id: siguiente++, texto, color, accion });
}

// The one place where a failed user action becomes a red toast with the native side's sentence as it came.
export function avisarFallo(e: unknown): void {
  avisar(textoDeFallo(e), COLOR.error);
}

// For the few calls whose failure the page must not show; every caller says why. The caller keeps what it had,
// and the failure is left in the console for whoever develops the page (not while tests run: they check it).
export function callarFallo(donde: string): (e: unknown) => void {
  return (e) => {
    if (import.meta.env.MODE !== 'test') console.debug(`[${donde}] ${textoDeFallo(e)}`);
  };
}

export function cerrarAviso(id?: number): void {
  if (id === undefined || actual?.id === id) cambiar(null);
}

export const avisoActual = () => actual;

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

export const useAviso = () => useSyncExternalStore(suscribir, avisoActual);
