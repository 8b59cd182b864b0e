// Where the full-screen mode wants to come back to after the application restarts into another screen.

const CLAVE = 'volverPlayQor';
const VALIDEZ_MS = 24 * 60 * 60 * 1000;

export function guardarVuelta(estado: Record<string, unknown>, ahora = Date.now()): void {
  try {
    localStorage.setItem(CLAVE, JSON.stringify({ ...estado, hora: ahora }));
  } catch {
    // A storage that refuses writes only loses the way back.
  }
}

// An older marker belongs to a session the user has long left: it is ignored, not honoured.
export function leerVuelta(ahora = Date.now()): Record<string, unknown> | null {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(CLAVE) ?? 'null');
    if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
    const hora = (v as { hora?: unknown }).hora;
    if (typeof hora !== 'number' || ahora - hora >= VALIDEZ_MS) return null;
    return v as Record<string, unknown>;
  } catch {
    return null;
  }
}

export function borrarVuelta(): void {
  try {
    localStorage.removeItem(CLAVE);
  } catch {
    // Nothing to undo when storage is unavailable.
  }
}
