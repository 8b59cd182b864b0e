// What the native side adds to the page's window.

interface ManejadorZidivur {
  // WebKit's script message handler with reply: resolves with the native reply (a JSON text envelope).
  postMessage(texto: string): Promise<unknown>;
}

interface Window {
  webkit?: { messageHandlers?: { zidivur?: ManejadorZidivur } };
  // Installed by puente.ts when it loads; the native side evaluates `window.__zidivur.evento(...)`.
  __zidivur?: { evento(nombre: string, datos: unknown): void };
}
