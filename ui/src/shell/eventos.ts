// What the events that concern every view show as a toast. Pure: the main screen subscribes and shows.
import { t } from '../i18n';
import type { Novedades } from '../api/tipos';
import { COLOR } from './avisos';

export interface AvisoEvento {
  texto: string;
  color: string;
}

const numero = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// A save copy that was made, with the first thing worth telling about it; a crash (cierre) is told elsewhere.
export function avisoRozovaz(datos: unknown): AvisoEvento | null {
  if (typeof datos !== 'object' || datos === null) return null;
  const d = datos as Record<string, unknown>;
  if (d.cierre != null) return null;
  const nombre = String(d.nombre ?? '');
  if (numero(d.omitidos) > 0)
    return {
      texto: t('La copia de {nombre} no lleva {n} archivo(s) que el juego tenía abiertos; al restaurarla, esos se quedan como estén', { nombre, n: numero(d.omitidos) }),
      color: COLOR.aviso,
    };
  if (numero(d.enlaces) > 0)
    return {
      texto: t('La copia de {nombre} no lleva {n} carpeta(s) que son enlaces a otro sitio; si ahí hay partidas, añade esa carpeta a mano en el juego', { nombre, n: numero(d.enlaces) }),
      color: COLOR.aviso,
    };
  if (d.sospechosa === true)
    return {
      texto: t('La copia de {nombre} pesa mucho menos que la anterior: la anterior se ha fijado para que no se borre. Suéltala cuando veas que tu partida está bien.', { nombre }),
      color: COLOR.aviso,
    };
  if (d.motivo === 'al_cerrar') return { texto: t('Partida de {nombre} guardada al cerrar el juego', { nombre }), color: COLOR.exito };
  return null;
}

export function avisoNube(datos: unknown): AvisoEvento | null {
  const error = typeof datos === 'object' && datos !== null ? (datos as { error?: unknown }).error : undefined;
  if (error == null || error === '') return null;
  return { texto: t('Nube: {error}', { error: String(error) }), color: COLOR.error };
}

export function avisoConector(datos: unknown): AvisoEvento | null {
  if (typeof datos !== 'object' || datos === null) return null;
  const { texto, nivel } = datos as { texto?: unknown; nivel?: unknown };
  if (typeof texto !== 'string' || texto === '') return null;
  return { texto, color: nivel === 'peligro' ? '#ff3b3b' : COLOR.aviso };
}

export function avisoNovedades(datos: unknown): AvisoEvento | null {
  return datos === 'enviado' ? { texto: t('Datos de tus juegos enviados. ¡Gracias!'), color: '#ff5fb8' } : null;
}

// The answer of a manual check for news, as one toast of two sentences.
export function avisoNovedadesManual(r: Novedades | null, visible: (v: string) => string): AvisoEvento & { nueva: boolean } {
  const nueva = typeof r?.version?.version === 'string' && r.version.version !== '';
  const primera = nueva
    ? t('Hay una versión nueva: {version}', { version: visible(r!.version!.version as string) })
    : r?.version_error
      ? t('No se ha podido comprobar si hay versión nueva.')
      : t('Tienes la última versión.');
  const n = String(r?.bd_nombre ?? '');
  const segunda =
    r?.bd === true
      ? t('Base de datos actualizada ({n}).', { n })
      : r?.bd === false
        ? t('La base de datos ya estaba al día ({n}).', { n })
        : t('No se ha podido comprobar la base de datos.');
  return { texto: `${primera} ${segunda}`, color: nueva || r?.bd === true ? COLOR.exito : COLOR.info, nueva };
}
