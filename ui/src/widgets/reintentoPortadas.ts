// Covers that failed to load (offline, a slow server) are tried again in page-wide rounds: when the connection
// returns, when the window gets the focus, and every two minutes; never while nobody can see the page, and never
// more often than every 20 s, so a flapping connection does not hammer the image servers.
import { useSyncExternalStore } from 'react';

const CADA_MS = 120_000;
const MINIMO_ENTRE_RONDAS_MS = 20_000;

let ronda = 0;
let ultima = 0;
let quitar: (() => void) | null = null;
const oyentes = new Set<() => void>();
// Each address that failed, with the round it failed in: a cover drawn again in that round (a card scrolled back
// into view, the daily box's strip showing the library's games sixty times over) starts from its fallback instead
// of asking once more for what just failed.
const fallidas = new Map<string, number>();

export function marcarFallida(direccion: string, enRonda: number): void {
  fallidas.set(direccion, enRonda);
}

export const fallidaEnRonda = (direccion: string, enRonda: number): boolean => fallidas.get(direccion) === enRonda;

export function empezarRonda(ahora = Date.now()): void {
  if (document.visibilityState !== 'visible' || ahora - ultima < MINIMO_ENTRE_RONDAS_MS) return;
  ultima = ahora;
  ronda++;
  for (const cb of [...oyentes]) cb();
}

// Page-wide, and only while some cover is on screen: a tool view without covers keeps no timer running.
function instalar() {
  // Covers that just appeared are loading for the first time: that is a round of its own, in which what failed
  // before is asked for again.
  ultima = Date.now();
  ronda++;
  const intentar = () => empezarRonda();
  window.addEventListener('online', intentar);
  window.addEventListener('focus', intentar);
  const reloj = setInterval(intentar, CADA_MS);
  quitar = () => {
    window.removeEventListener('online', intentar);
    window.removeEventListener('focus', intentar);
    clearInterval(reloj);
  };
}

function suscribir(cb: () => void): () => void {
  if (oyentes.size === 0) instalar();
  oyentes.add(cb);
  return () => {
    oyentes.delete(cb);
    if (oyentes.size === 0) {
      quitar?.();
      quitar = null;
    }
  };
}

export const useRondaPortadas = () => useSyncExternalStore(suscribir, () => ronda);
