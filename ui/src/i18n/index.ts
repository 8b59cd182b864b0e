// Translation of the page: the language list and choice, the lookup, and the hooks that redraw on change.

import { invocar } from '../api/puente';
import { avisarFallo } from '../shell/avisos';
import { resolverIdioma, type Idioma } from './idiomas';
import { cargarTablas, fijarIdioma, idiomaActual } from './traducir';

export {
  CODIGOS,
  CODIGOS_CON_TABLA,
  IDIOMAS,
  esIdioma,
  etiquetaDelSistema,
  idiomaDeEtiqueta,
  localeDe,
  preguntarChinoTradicional,
  resolverIdioma,
  type Idioma,
} from './idiomas';
export { aTraducir, cargarTablas, fijarIdioma, idiomaActual, localeActual, plural, rellenar, suscribirIdioma, t } from './traducir';
export { useIdioma, useT } from './useT';
export { default as PreguntaChinoTradicional } from './PreguntaChinoTradicional';

// Before the first drawing: the language of the setting, with its tables when they load. A table that
// fails to load is not an error: the page shows the English and Spanish fallbacks.
export async function iniciarIdioma(ajuste: string | null | undefined): Promise<Idioma> {
  const codigo = resolverIdioma(ajuste);
  fijarIdioma(codigo);
  await cargarTablas(codigo);
  return codigo;
}

// Tells the native side which language its own texts (tray, dialogs, messages) must use.
export function anunciarIdioma(): Promise<void> {
  return invocar('idioma_cambiar', { idioma: idiomaActual() }).then(() => undefined, avisarFallo);
}

// The setting changed: texts switch at once (subscribers of suscribirIdioma drop what they cached in the
// old language), the native side is told, and the page draws again when the new tables arrive.
export async function cambiarIdioma(ajuste: string | null | undefined): Promise<Idioma> {
  const codigo = resolverIdioma(ajuste);
  if (codigo === idiomaActual()) return codigo;
  fijarIdioma(codigo);
  const anuncio = anunciarIdioma();
  await Promise.all([cargarTablas(codigo), anuncio]);
  return codigo;
}
