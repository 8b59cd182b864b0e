// The browser preview: outside the program, while developing, commands answer with samples. Loaded
// only then, and left out of the built page.

import type { NombreComando } from './comandos';
import { ESPERAS, MUESTRAS, type Generador, type Palabras } from './muestras';

// "?bienvenida&proton" or "?bienvenida,proton": every word counts.
export function palabrasDe(busqueda: string): Palabras {
  return new Set(busqueda.toLowerCase().split(/[^a-z0-9]+/).filter(Boolean));
}

// Each answer is a fresh copy: the page may change what it gets, and the next call must not see it.
export async function responder(
  nombre: NombreComando,
  args: Record<string, unknown>,
  busqueda: string = window.location.search,
  muestras: Partial<Record<string, unknown>> = MUESTRAS,
): Promise<unknown> {
  const espera = ESPERAS[nombre];
  if (espera) await new Promise((r) => setTimeout(r, espera));
  const muestra = muestras[nombre];
  const valor = typeof muestra === 'function' ? (muestra as Generador)(args, palabrasDe(busqueda)) : muestra;
  return valor === undefined ? null : structuredClone(valor);
}
