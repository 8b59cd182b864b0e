// The window operations of the desktop shell, called on the page's own window. Outside the shell (a browser on
// `npm run dev`) there is no window to move, so each helper does nothing there. A failed operation is told with
// the shared failure toast: the user asked for it, or is waiting for the window it moves.
import { enPrograma, invocar, operar, type Borde } from '../api/puente';
import { avisarFallo, callarFallo } from '../shell/avisos';

export type { Borde } from '../api/puente';

export const dentroDeZidivur = enPrograma;

const avisando = (p: Promise<unknown>): Promise<void> => p.then(() => undefined, avisarFallo);

export function minimizarVentana(): Promise<void> {
  if (!dentroDeZidivur()) return Promise.resolve();
  return avisando(operar('ventana_minimizar'));
}

// Unminimised first: a minimised window that is only "shown" stays in the task bar. One failure stops the rest:
// a window that could not be unminimised is not focused either.
export async function mostrarVentana(): Promise<void> {
  if (!dentroDeZidivur()) return;
  await avisando(
    (async () => {
      await operar('ventana_desminimizar');
      await operar('ventana_mostrar');
      await operar('ventana_enfocar');
    })(),
  );
}

// The application's command also remembers the state for the next start; when it fails, the window's own switch
// at least gives the user the full screen now. Only when both fail is the user told (the command's reason).
export async function pantallaCompleta(activa: boolean): Promise<void> {
  if (!dentroDeZidivur()) return;
  try {
    await invocar('ventana_pantalla_completa', { activa });
  } catch (e) {
    await operar('ventana_pantalla_completa', { activa }).then(
      () => undefined,
      () => avisarFallo(e),
    );
  }
}

export const alternarMaximizar = () => avisando(operar('ventana_alternar_maximizar'));
export const cerrarVentana = () => avisando(operar('ventana_cerrar'));
export const arrastrarVentana = () => avisando(operar('ventana_arrastrar'));
export const redimensionarDesde = (borde: Borde) => avisando(operar('ventana_redimensionar_arrastrando', { borde }));

// Asked again after every resize to draw the controls: an answer that cannot be had draws them as not maximised
// (or not full screen), and the next resize asks again, so no toast follows every resize.
export const estaMaximizada = () =>
  operar('ventana_esta_maximizada').catch((e: unknown) => {
    callarFallo('ventana_esta_maximizada')(e);
    return false;
  });
export const estaPantallaCompleta = () =>
  operar('ventana_esta_pantalla_completa').catch((e: unknown) => {
    callarFallo('ventana_esta_pantalla_completa')(e);
    return false;
  });
