// The page's only door to the native side: commands out through WebKit's "zidivur" message handler,
// events in through window.__zidivur.evento, which the native side evaluates in the page.

import { t } from '../i18n/traducir';
import type {
  ArgsDe,
  Eventos,
  NombreComando,
  NombreEvento,
  NombreOperacion,
  OperacionesVentana,
  RespuestaDe,
} from './comandos';

export type {
  ArgsDe,
  Borde,
  Comandos,
  Eventos,
  NombreComando,
  NombreEvento,
  NombreOperacion,
  OperacionesVentana,
  RespuestaDe,
} from './comandos';

// Inside the program WebKit gives the page the "zidivur" handler before any script runs.
export function enPrograma(): boolean {
  return Boolean(window.webkit?.messageHandlers?.zidivur);
}

// Outside the program, only while developing (`npm run dev` in a browser), the page answers itself
// with sample data so that every screen can be drawn. A built page never does: the import below is
// dropped from production bundles, and tests see the program's behaviour unless they ask otherwise.
export function enVistaPrevia(): boolean {
  return import.meta.env.DEV && import.meta.env.MODE !== 'test' && !enPrograma();
}

// A command whose keys are all optional (or that takes none) may be called without an argument object.
type Argumentos<A> = Record<string, never> extends A ? [args?: A] : [args: A];

// Resolves with the command's value (null when it has none). Rejects with a plain string, not an Error,
// so that `catch (e)` gets the Spanish sentence for the user as it is.
export async function invocar<K extends NombreComando>(nombre: K, ...[args]: Argumentos<ArgsDe<K>>): Promise<RespuestaDe<K>> {
  if (!window.webkit?.messageHandlers?.zidivur) {
    // DEV spelled out here so that the bundler drops the samples from the built page.
    if (import.meta.env.DEV && enVistaPrevia())
      return (await (await import('./vistaPrevia')).responder(nombre, args ?? {})) as RespuestaDe<K>;
    throw t('Sin conexión con ZidiVur');
  }
  return (await enviar(nombre, args ?? {})) as RespuestaDe<K>;
}

// One of the shell's own operations on the page's window (minimise, drag, full screen…), on the same channel.
export async function operar<K extends NombreOperacion>(
  operacion: K,
  ...[args]: Argumentos<OperacionesVentana[K]['args']>
): Promise<OperacionesVentana[K]['respuesta']> {
  if (!window.webkit?.messageHandlers?.zidivur) throw t('Sin conexión con ZidiVur');
  return (await enviar(`plataforma:${operacion}`, args ?? {})) as OperacionesVentana[K]['respuesta'];
}

// The answer is taken as the table declares it; a view that cannot afford a surprise checks what it reads.
async function enviar(nombre: string, args: object): Promise<unknown> {
  const manejador = window.webkit?.messageHandlers?.zidivur;
  if (!manejador) throw t('Sin conexión con ZidiVur');
  let respuesta: unknown;
  try {
    respuesta = await traerGrande(await manejador.postMessage(JSON.stringify({ c: nombre, a: args })));
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  return abrirSobre(nombre, respuesta);
}

// A large answer does not travel in the reply: the reply names it, {"ok":true,"r":"…"}, and the page's own
// scheme hands it out once.
async function traerGrande(respuesta: unknown): Promise<unknown> {
  if (typeof respuesta !== 'string' || !respuesta.startsWith('{"ok":true,"r":"')) return respuesta;
  const { r } = JSON.parse(respuesta) as { r?: unknown };
  if (typeof r !== 'string' || !/^[0-9a-f]{32}$/.test(r)) return respuesta;
  const cuerpo = await fetch(`/__respuestas/${r}`, { cache: 'no-store' });
  if (!cuerpo.ok) return respuesta;
  return cuerpo.text();
}

// The reply is a JSON text: {"ok":true,"v":…} or {"ok":false,"e":"…"}.
function abrirSobre(nombre: string, respuesta: unknown): unknown {
  let sobre: unknown;
  try {
    sobre = typeof respuesta === 'string' ? JSON.parse(respuesta) : undefined;
  } catch {
    sobre = undefined;
  }
  if (typeof sobre === 'object' && sobre !== null) {
    const { ok, v, e } = sobre as { ok?: unknown; v?: unknown; e?: unknown };
    if (ok === true) return v ?? null;
    if (ok === false && typeof e === 'string') throw e;
  }
  // Only a fault of the native side gets here: a diagnostic, not a sentence for the user.
  throw `[puente] respuesta no válida a ${nombre}: ${String(respuesta)}`;
}

// A rejected call's reason as the text to show: the native side rejects with the sentence itself.
export function textoDeFallo(e: unknown): string {
  const texto = typeof e === 'string' ? e : e instanceof Error ? e.message : String(e);
  // The native table's answer for a command this build has no body for: the user hears what it means.
  if (/^Command \S+ not found$/.test(texto)) return t('No disponible en esta versión');
  return texto;
}

type Oyente = { cb: (datos: unknown) => void };

// Per event name, in registration order. Each registration is its own entry, so registering the same
// function twice gives two deliveries and two independent unsubscribes.
const oyentes = new Map<string, Oyente[]>();

// Returns the unsubscribe at once (the transport needs no set-up), so an effect can return it as its
// clean-up, and a listener gone before an event never sees it.
export function escuchar<K extends NombreEvento>(nombre: K, cb: (datos: Eventos[K]) => void): () => void;
// The same, with the payload's shape as this listener reads it.
export function escuchar<T>(nombre: NombreEvento, cb: (datos: T) => void): () => void;
export function escuchar(nombre: NombreEvento, cb: (datos: unknown) => void): () => void {
  const oyente: Oyente = { cb };
  oyentes.set(nombre, [...(oyentes.get(nombre) ?? []), oyente]);
  const bajaEjemplo = import.meta.env.DEV && enVistaPrevia() ? escucharEjemplo(nombre, oyente) : undefined;
  return () => {
    bajaEjemplo?.();
    const restantes = (oyentes.get(nombre) ?? []).filter((o) => o !== oyente);
    if (restantes.length > 0) oyentes.set(nombre, restantes);
    else oyentes.delete(nombre);
  };
}

// In the preview, events are simulated from the console or a sample with
// window.dispatchEvent(new CustomEvent('ejemplo:jugando', { detail: { en_marcha: [], terminada: null } })).
function escucharEjemplo(nombre: string, oyente: Oyente): () => void {
  const manejar = (e: Event) => entregar(nombre, oyente, (e as CustomEvent<unknown>).detail ?? null);
  window.addEventListener(`ejemplo:${nombre}`, manejar);
  return () => window.removeEventListener(`ejemplo:${nombre}`, manejar);
}

function entregar(nombre: string, { cb }: Oyente, datos: unknown): void {
  try {
    cb(datos);
  } catch (e) {
    console.error(`[puente] un oyente de «${nombre}» falló:`, e);
  }
}

function evento(nombre: string, datos: unknown): void {
  // The list is replaced, never changed in place, so a listener that subscribes or unsubscribes
  // during delivery does not disturb this round.
  for (const oyente of oyentes.get(nombre) ?? []) entregar(nombre, oyente, datos);
}

window.__zidivur = { evento };
