// The rules of the sections "RozoVaz", "Privacidad y datos" and "Test interno": which choice a stored value
// selects, what the exclusions field may send, and the texts drawn from the native answers. Pure.
import { aTraducir, t } from '../i18n';
import type { EstadoContribuir, EstadoCopias } from './contrato';

// --- RozoVaz ---

export const COPIAS_POR_JUEGO = [1, 2, 3, 5, 10, 0] as const; // 0: no limit
export const PERIODICA_MIN = [0, 15, 30, 60] as const; // 0: off
export const COMPRESIONES = ['rapida', 'normal', 'maxima'] as const;

// The chips' values as the stored settings select them: absent means no limit, no periodic copy, normal
// compression and protection on.
export function elegidas(c: EstadoCopias) {
  return {
    copiasPorJuego: c.copias_por_juego ?? 0,
    periodicaMin: c.periodica_min ?? 0,
    compresion: c.compresion ?? 'normal',
    antiCorrupcion: c.anti_corrupcion ?? true,
  };
}

// The patterns as the copies read them: split at commas (and at ";" or line breaks, as the native side
// also does), each trimmed, the empty ones dropped.
export function partesExclusiones(texto: string): string[] {
  return texto
    .split(/[,;\n]/)
    .map((p) => p.trim())
    .filter((p) => p !== '');
}

export type CambioExclusiones =
  | { tipo: 'nada' } // same patterns as stored: nothing to send
  | { tipo: 'enviar'; texto: string }
  | { tipo: 'invalido'; mensaje: string };

// What leaving the field does. Each pattern is matched against one file or folder name, never a path, so a
// pattern holding a separator could never exclude anything: it is refused and said why.
export function cambioExclusiones(escrito: string, guardado: string | undefined): CambioExclusiones {
  const partes = partesExclusiones(escrito);
  const conRuta = partes.find((p) => /[/\\]/.test(p));
  if (conRuta !== undefined)
    return { tipo: 'invalido', mensaje: t('«{patron}» no vale: cada patrón es el nombre de un archivo o una carpeta, sin barras', { patron: conRuta }) };
  const texto = partes.join(', ');
  return texto === partesExclusiones(guardado ?? '').join(', ') ? { tipo: 'nada' } : { tipo: 'enviar', texto };
}

// --- Privacidad y datos ---

const TEXTOS_ERROR: Readonly<Record<string, string>> = {
  limite: aTraducir('Ya se han enviado muchos datos en esta hora: se enviará solo a partir de la próxima hora en punto.'),
  red: aTraducir('Sin conexión con el servidor: se enviará solo más tarde.'),
  grande: aTraducir('El envío era demasiado grande y el servidor no lo ha aceptado.'),
  rechazado: aTraducir('El servidor no ha aceptado el envío.'),
  servidor: aTraducir('El servidor no ha contestado bien: se volverá a intentar más tarde.'),
};

// Empty without an error; otherwise its code's text (an unknown code reads as a server fault), and, when
// asked for, the detail in brackets.
export function lineaError(e: Pick<EstadoContribuir, 'error' | 'error_detalle'>, conDetalle: boolean): string {
  if (!e.error) return '';
  const texto = t(Object.hasOwn(TEXTOS_ERROR, e.error) ? TEXTOS_ERROR[e.error] : TEXTOS_ERROR.servidor);
  return conDetalle && e.error_detalle ? `${texto} (${e.error_detalle})` : texto;
}

// The error code and detail of a contribution state as answered, anything else left out.
export function leerContribuirParaLinea(v: unknown): Pick<EstadoContribuir, 'error' | 'error_detalle'> {
  const o = typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {};
  return {
    error: typeof o.error === 'string' ? o.error : undefined,
    error_detalle: typeof o.error_detalle === 'string' ? o.error_detalle : undefined,
  };
}

// The contribution row's explanation: what is sent, and when the last send was.
export function explicacionContribuir(e: EstadoContribuir): string {
  const partes = [
    t('Anónimo: el nombre del juego, rutas tipo Documentos/My Games/Juego, los componentes del PC y, si mides FPS, el resumen de cada partida (FPS y ajustes gráficos). Nunca tus partidas, tu usuario ni números de serie.'),
    t('Si ZidiVur falla, también el error (sin tu usuario ni tus carpetas).'),
  ];
  if (e.ultimo_envio) partes.push(t('Último envío: {fecha}.', { fecha: e.ultimo_envio }));
  return partes.join(' ');
}

// The interface settings a recovered bundle carries: only an object is taken.
export function interfazDe(respuesta: unknown): Record<string, unknown> | null {
  const i = typeof respuesta === 'object' && respuesta !== null ? (respuesta as { interfaz?: unknown }).interfaz : undefined;
  return typeof i === 'object' && i !== null && !Array.isArray(i) ? (i as Record<string, unknown>) : null;
}

// The settings files of a recovered bundle that this computer refused and left as they were; none when the
// answer names none.
export function omitidosDe(respuesta: unknown): string[] {
  const o = typeof respuesta === 'object' && respuesta !== null ? (respuesta as { omitidos?: unknown }).omitidos : undefined;
  return Array.isArray(o) ? o.filter((n): n is string => typeof n === 'string' && n !== '') : [];
}

// --- Test interno ---

const ENVIAR_AHORA: Readonly<Record<string, string>> = {
  enviado: aTraducir('enviado'),
  'nada nuevo': aTraducir('nada nuevo que enviar'),
  desactivado: aTraducir('«Ayuda a mejorar Corvalen» está desactivado'),
  'en curso': aTraducir('ya se estaba enviando'),
};

// The text of a known answer of the send-now tool; null for any other (the caller asks for the state).
export function textoEnviarAhora(respuesta: unknown): string | null {
  return typeof respuesta === 'string' && Object.hasOwn(ENVIAR_AHORA, respuesta) ? t(ENVIAR_AHORA[respuesta]) : null;
}

export function textoBdPublica(respuesta: unknown): string {
  const r = typeof respuesta === 'object' && respuesta !== null ? (respuesta as { nombre?: unknown; cambiada?: unknown }) : {};
  const n = typeof r.nombre === 'string' || typeof r.nombre === 'number' ? String(r.nombre) : '?';
  return r.cambiada === true ? t('BD pública {n} (nueva, cargada)', { n }) : t('BD pública {n} (ya la tenías)', { n });
}

// What the update notice receives to show a made-up new version.
export function versionSimulada(actual: unknown) {
  return {
    version: '26.99.0-beta.1',
    actual: typeof actual === 'string' ? actual : '',
    simulada: true,
    notas: t('Simulación de Test interno: no se descarga ni se instala nada.'),
  };
}

// The progress of a move of the copies, as its event carries it; null for anything else.
export function leerMovimiento(datos: unknown): { hechos: number; total: number } | null {
  if (typeof datos !== 'object' || datos === null) return null;
  const { hechos, total } = datos as { hechos?: unknown; total?: unknown };
  const bien = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n >= 0;
  return bien(hechos) && bien(total) ? { hechos, total } : null;
}

// The answer of a change of the copies folder: the new folder as text, or, when files stayed in the old one
// because the new one held others under their names, an object that says which and where. null when the
// choice was cancelled or the answer is not one of these; `dejadas` names those files for the user.
export function leerCarpetaElegida(r: unknown): { carpeta: string; dejadas: string | null } | null {
  if (typeof r === 'string') return r ? { carpeta: r, dejadas: null } : null;
  if (typeof r !== 'object' || r === null) return null;
  const { carpeta, dejadas, en } = r as { carpeta?: unknown; dejadas?: unknown; en?: unknown };
  if (typeof carpeta !== 'string' || !carpeta) return null;
  const lista = Array.isArray(dejadas) ? dejadas.filter((d): d is string => typeof d === 'string') : [];
  if (!lista.length || typeof en !== 'string') return { carpeta, dejadas: null };
  const mostrados = lista.length > 5 ? [...lista.slice(0, 5), '…'] : lista;
  return {
    carpeta,
    dejadas: t('Las copias están en la carpeta nueva, salvo {n} archivos que se quedan en {carpeta} porque la nueva ya tenía otros con su nombre: {archivos}', {
      n: lista.length,
      carpeta: en,
      archivos: mostrados.join(', '),
    }),
  };
}
