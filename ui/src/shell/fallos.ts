// The page's own failures, sent to the native side so that a fault seen by users reaches the maker. Each page
// load sends at most a few, each message and place once: a failure inside a render loop must not flood anyone.
import { invocar, enPrograma } from '../api/puente';
import { callarFallo } from './avisos';

const MAXIMO_POR_CARGA = 5;
const LARGO_MENSAJE = 2000;
const LARGO_DONDE = 300;
const LARGO_PILA = 8000;

export interface Fallo {
  mensaje: string;
  donde: string;
  pila: string;
}

export type Enviar = (fallo: Fallo) => Promise<unknown>;

const enviarAlPrograma: Enviar = (f) => invocar('fallo_interfaz', { ...f });

export function crearInformador(enviar: Enviar = enviarAlPrograma, dentro: () => boolean = enPrograma) {
  const vistos = new Set<string>();
  return (fallo: Fallo): void => {
    // A browser preview has nobody to tell.
    if (!dentro() || vistos.size >= MAXIMO_POR_CARGA) return;
    const mensaje = fallo.mensaje.slice(0, LARGO_MENSAJE);
    const donde = fallo.donde.slice(0, LARGO_DONDE);
    const clave = JSON.stringify([mensaje, donde]);
    if (vistos.has(clave)) return;
    vistos.add(clave);
    // Reporting is best effort: a failure to report must not raise another failure, nor a toast about a fault
    // the user did not cause.
    enviar({ mensaje, donde, pila: fallo.pila.slice(0, LARGO_PILA) }).catch(callarFallo('fallo_interfaz'));
  };
}

// Only the file's name: the full address is the same zidivur://localhost/assets/ prefix every time.
function nombreArchivo(direccion: string): string {
  const sinConsulta = direccion.split(/[?#]/)[0];
  return sinConsulta.slice(sinConsulta.lastIndexOf('/') + 1);
}

// Installed first of all, so that a failure while the page starts is reported too. Returns the removal.
export function escucharFallos(tipoVentana: string, informar = crearInformador()): () => void {
  const alError = (e: ErrorEvent) => {
    const error: unknown = e.error;
    informar({
      mensaje: e.message || (error instanceof Error ? error.message : String(error)),
      donde: `${tipoVentana} ${nombreArchivo(e.filename ?? '')}:${e.lineno ?? 0}`,
      pila: error instanceof Error ? (error.stack ?? '') : '',
    });
  };
  // Commands reject with the user's sentence (a string), which their caller handles: only real errors count.
  const alRechazo = (e: PromiseRejectionEvent) => {
    const motivo: unknown = e.reason;
    if (!(motivo instanceof Error)) return;
    informar({ mensaje: motivo.message, donde: `${tipoVentana} promesa`, pila: motivo.stack ?? '' });
  };
  window.addEventListener('error', alError);
  window.addEventListener('unhandledrejection', alRechazo);
  return () => {
    window.removeEventListener('error', alError);
    window.removeEventListener('unhandledrejection', alRechazo);
  };
}
