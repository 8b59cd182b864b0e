// The page's only door to the native side: commands out through WebKit's "zidivur" message handler,
// events in through window.__zidivur.evento, which the native side evaluates in the page.

const SIN_CONEXION = 'Sin conexión con ZidiVur';

// Resolves with the command's value (null when it has none). Rejects with a plain string, not an Error,
// so that `catch (e)` gets the Spanish sentence for the user as it is.
export async function invocar<T>(nombre: string, args: Record<string, unknown> = {}): Promise<T> {
  const manejador = window.webkit?.messageHandlers?.zidivur;
  // Outside the program (a browser on `npm run dev`) there is nobody to answer.
  if (!manejador) throw SIN_CONEXION;
  let respuesta: unknown;
  try {
    respuesta = await manejador.postMessage(JSON.stringify({ c: nombre, a: args }));
  } catch (e) {
    throw e instanceof Error ? e.message : String(e);
  }
  return abrirSobre(nombre, respuesta) as T;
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

type Oyente = { cb: (datos: unknown) => void };

// Per event name, in registration order. Each registration is its own entry, so registering the same
// function twice gives two deliveries and two independent unsubscribes.
const oyentes = new Map<string, Oyente[]>();

export function escuchar<T>(nombre: string, cb: (datos: T) => void): () => void {
  const oyente: Oyente = { cb: cb as (datos: unknown) => void };
  oyentes.set(nombre, [...(oyentes.get(nombre) ?? []), oyente]);
  return () => {
    const restantes = (oyentes.get(nombre) ?? []).filter((o) => o !== oyente);
    if (restantes.length > 0) oyentes.set(nombre, restantes);
    else oyentes.delete(nombre);
  };
}

function evento(nombre: string, datos: unknown): void {
  // The list is replaced, never changed in place, so a listener that subscribes or unsubscribes
  // during delivery does not disturb this round.
  for (const { cb } of oyentes.get(nombre) ?? []) {
    try {
      cb(datos);
    } catch (e) {
      console.error(`[puente] un oyente de «${nombre}» falló:`, e);
    }
  }
}

window.__zidivur = { evento };
