// The window operations of the desktop shell, called on the page's own window. Outside the shell (a browser on
// `npm run dev`) there is no window to move, so each helper does nothing there.
import { enPrograma, invocar, type NombreComando } from '../api/puente';

export type Borde = 'norte' | 'sur' | 'este' | 'oeste' | 'noreste' | 'noroeste' | 'sureste' | 'suroeste';

export const dentroDeZidivur = enPrograma;

// The shell's own operations travel on the same channel as the commands, under a prefix the command table
// never uses, so they are not among the typed command names.
const operar = <T = null>(operacion: string, args?: Record<string, unknown>): Promise<T> =>
  invocar<T>(`plataforma:${operacion}` as NombreComando, args);

const sinFallo = (p: Promise<unknown>) => p.then(
  () => undefined,
  () => undefined,
);

export function minimizarVentana(): Promise<void> {
  if (!dentroDeZidivur()) return Promise.resolve();
  return sinFallo(operar('ventana_minimizar'));
}

// Unminimised first: a minimised window that is only "shown" stays in the task bar.
export async function mostrarVentana(): Promise<void> {
  if (!dentroDeZidivur()) return;
  await sinFallo(operar('ventana_desminimizar'));
  await sinFallo(operar('ventana_mostrar'));
  await sinFallo(operar('ventana_enfocar'));
}

// The application's command also remembers the state for the next start; when it fails, the window's own switch
// at least gives the user the full screen now.
export async function pantallaCompleta(activa: boolean): Promise<void> {
  if (!dentroDeZidivur()) return;
  try {
    await invocar('ventana_pantalla_completa', { activa });
  } catch {
    await sinFallo(operar('ventana_pantalla_completa', { activa }));
  }
}

export const alternarMaximizar = () => sinFallo(operar('ventana_alternar_maximizar'));
export const cerrarVentana = () => sinFallo(operar('ventana_cerrar'));
export const arrastrarVentana = () => sinFallo(operar('ventana_arrastrar'));
export const redimensionarDesde = (borde: Borde) =>
  sinFallo(operar('ventana_redimensionar_arrastrando', { borde }));
export const estaMaximizada = () => operar<boolean>('ventana_esta_maximizada').catch(() => false);
export const estaPantallaCompleta = () => operar<boolean>('ventana_esta_pantalla_completa').catch(() => false);
