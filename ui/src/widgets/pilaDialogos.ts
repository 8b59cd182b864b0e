// Page-wide stack of open dialogs. Escape belongs to the dialog on top, never to the page behind it, so one
// listener decides for every dialog instead of each dialog listening on its own.

export interface EntradaPila {
  // Read at the moment of the key press, so a dialog whose close function changes keeps the newest one.
  cerrar(): (() => void) | undefined;
}

const pila: EntradaPila[] = [];
const oyentes = new Set<() => void>();
let escuchando = false;

function alPulsar(e: KeyboardEvent) {
  if (e.key !== 'Escape' || pila.length === 0) return;
  // Stopped even when the top dialog cannot be closed: the key is the dialog's, not the page's.
  e.preventDefault();
  e.stopImmediatePropagation();
  pila[pila.length - 1].cerrar()?.();
}

function avisar() {
  for (const cb of [...oyentes]) cb();
}

export function apilar(entrada: EntradaPila): () => void {
  if (!escuchando) {
    // Capture phase on the window: nothing of the page hears Escape before the stack does.
    window.addEventListener('keydown', alPulsar, true);
    escuchando = true;
  }
  pila.push(entrada);
  avisar();
  return () => {
    const i = pila.indexOf(entrada);
    if (i < 0) return;
    pila.splice(i, 1);
    avisar();
  };
}

export const dialogosAbiertos = () => pila.length;

// For the docked chat, which must be covered while any dialog is open over it.
export function alCambiarPila(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}
