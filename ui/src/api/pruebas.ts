// For page tests: a fake native side that answers commands from a table and sends events, through the
// same message handler and global that WebKit and the program give the real page.

import type { Eventos, NombreComando, NombreEvento, NombreOperacion } from './comandos';

export type Manejador = (args: Record<string, unknown>) => unknown;

// The commands of the table and the shell's own window operations, as they travel.
export type NombreEnCanal = NombreComando | `plataforma:${NombreOperacion}`;

export interface Llamada {
  c: string;
  a: Record<string, unknown>;
}

// Each command answers with its handler's value; a handler that throws or rejects with a text fails the
// call with that text, as a native failure does. Commands missing from the table fail as the native
// table does for an unknown name. Returns the calls received, in order.
export function instalarComandos(tabla: Partial<Record<NombreEnCanal, Manejador>>): Llamada[] {
  const llamadas: Llamada[] = [];
  const postMessage = async (texto: string) => {
    const llamada = JSON.parse(texto) as Llamada;
    llamadas.push(llamada);
    const manejador = tabla[llamada.c as NombreEnCanal];
    if (!manejador) return JSON.stringify({ ok: false, e: `Command ${llamada.c} not found` });
    try {
      return JSON.stringify({ ok: true, v: (await manejador(llamada.a)) ?? null });
    } catch (e) {
      return JSON.stringify({ ok: false, e: e instanceof Error ? e.message : String(e) });
    }
  };
  window.webkit = { messageHandlers: { zidivur: { postMessage } } };
  return llamadas;
}

export function quitarPuente(): void {
  delete window.webkit;
}

// As the program delivers an event: through the global the bridge module installs.
export function emitir<K extends NombreEvento>(nombre: K, datos: Eventos[K]): void {
  window.__zidivur?.evento(nombre, datos);
}
