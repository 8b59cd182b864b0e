// The graphics settings panel's rules, apart from drawing: the answer as the page reads it, the pending
// changes, the chips of the summary, the groups of the tab's grid, how much of it fits, and the dialog's search.
import { t } from '../../../i18n';
import { colorPreset, esPreset, nombrePreset } from '../../presets';

export interface Ajuste {
  clave: string;
  nombre: string;
  grupo: string;
  tipo: string;
  valor: string;
  opciones: [string, string][];
  min: number | null;
  max: number | null;
  paso: number | null;
  principal: boolean;
  pantalla: boolean;
  interno: boolean;
}

export interface ResumenGraficos {
  motor: string;
  origen: string;
  calidad?: string | null;
  resolucion?: string | null;
  escala_render?: number | null;
  pantalla?: string | null;
  escalado?: string | null;
  generacion_frames?: string | null;
  trazado_rayos?: boolean | null;
  limite_fps?: number | null;
  vsync?: boolean | null;
}

export interface RespuestaGraficos {
  graficos: ResumenGraficos;
  ajustes: Ajuste[];
  copia: boolean;
}

const esObjeto = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);

// An answer of graficos_ajustes or graficos_guardar, or null when it is empty or of another shape.
export function leerRespuesta(x: unknown): RespuestaGraficos | null {
  if (!esObjeto(x) || !esObjeto(x.graficos) || !Array.isArray(x.ajustes)) return null;
  const g = x.graficos;
  if (typeof g.motor !== 'string' || typeof g.origen !== 'string') return null;
  const ajustes = x.ajustes.filter(
    (a): a is Ajuste =>
      esObjeto(a) && typeof a.clave === 'string' && typeof a.nombre === 'string' && typeof a.valor === 'string' &&
      typeof a.tipo === 'string' && Array.isArray(a.opciones),
  );
  return { graficos: g as unknown as ResumenGraficos, ajustes, copia: x.copia === true };
}

export type Pendientes = Readonly<Record<string, string>>;

// A number as a game's file writes it: decimal digits, an optional fraction and exponent, and finite.
export function numeroValido(texto: string): boolean {
  return /^[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?$/.test(texto) && Number.isFinite(Number(texto));
}

// Setting a value back to the stored one removes its change; so does a number field left empty or holding
// no finite number: saved, it would blank or reset the game's value.
export function cambiarPendiente(pendientes: Pendientes, ajuste: Ajuste, valor: string): Pendientes {
  const r = { ...pendientes };
  if (valor === ajuste.valor || (ajuste.tipo === 'numero' && !numeroValido(valor.trim()))) delete r[ajuste.clave];
  else r[ajuste.clave] = valor;
  return r;
}

export function valorMostrado(ajuste: Ajuste, pendientes: Pendientes): string {
  return pendientes[ajuste.clave] ?? ajuste.valor;
}

export const cuantosPendientes = (p: Pendientes) => Object.keys(p).length;

export interface ChipGrafico {
  clave: string;
  texto: string;
  color?: string;
  title?: string;
  // The preset's name, drawn in its own colour after the label.
  valor?: { texto: string; color: string };
}

export function textoPantalla(modo: string): string {
  return ({ completa: t('Pantalla completa'), 'sin bordes': t('Ventana sin bordes'), ventana: t('Ventana') } as Record<string, string>)[modo] ?? modo;
}

// The upscaler's text with its Spanish mode words translated where they stand.
export function textoEscalado(escalado: string): string {
  return escalado.replace(/\b(calidad|rendimiento|equilibrado|nativo)\b/g, (p) =>
    ({ calidad: t('calidad'), rendimiento: t('rendimiento'), equilibrado: t('equilibrado'), nativo: t('nativo') })[p] ?? p,
  );
}

export function chipsGraficos(g: ResumenGraficos): ChipGrafico[] {
  const r: ChipGrafico[] = [];
  if (esPreset(g.calidad))
    r.push({
      clave: 'calidad',
      texto: `${t('Calidad')}: `,
      valor: { texto: nombrePreset(g.calidad), color: colorPreset(g.calidad) },
      color: colorPreset(g.calidad),
      title: t('Media de los ajustes de calidad del juego'),
    });
  if (g.resolucion)
    r.push({
      clave: 'resolucion',
      texto: g.resolucion + (g.escala_render != null && g.escala_render !== 100 ? ` · ${g.escala_render}%` : ''),
    });
  if (g.pantalla) r.push({ clave: 'pantalla', texto: textoPantalla(g.pantalla) });
  if (g.escalado) r.push({ clave: 'escalado', texto: textoEscalado(g.escalado), color: '#2ee6a0' });
  if (g.generacion_frames)
    r.push({
      clave: 'generacion',
      texto: `${t('Generación de fotogramas')}: ${g.generacion_frames}`,
      color: '#b06bff',
      title: t('Genera fotogramas extra: los FPS que se ven son más de los que calcula la gráfica'),
    });
  if (g.trazado_rayos === true) r.push({ clave: 'rayos', texto: t('Trazado de rayos'), color: '#ff5fb8' });
  if (g.limite_fps != null && g.limite_fps > 0)
    r.push({ clave: 'limite', texto: `${t('Límite')}: ${g.limite_fps} FPS`, color: '#ff4d5e' });
  if (g.vsync != null) r.push({ clave: 'vsync', texto: `VSync ${g.vsync ? t('sí') : t('no')}` });
  return r;
}

// The main settings first, then the others that are not internal.
function ordenados(ajustes: Ajuste[]): Ajuste[] {
  return [...ajustes.filter((a) => a.principal), ...ajustes.filter((a) => !a.principal && !a.interno)];
}

export interface GrupoRejilla {
  titulo: string;
  ajustes: Ajuste[];
}

// The tab's two titled groups; a group without settings is left out.
export function gruposPestana(ajustes: Ajuste[]): GrupoRejilla[] {
  return [
    { titulo: t('Pantalla'), ajustes: ordenados(ajustes.filter((a) => a.pantalla)) },
    { titulo: t('Calidad y efectos'), ajustes: ordenados(ajustes.filter((a) => !a.pantalla)) },
  ].filter((g) => g.ajustes.length > 0);
}

export type ElementoRejilla = { tipo: 'titulo'; titulo: string } | { tipo: 'ajuste'; ajuste: Ajuste };

export function elementosRejilla(grupos: GrupoRejilla[]): ElementoRejilla[] {
  return grupos.flatMap((g) => [
    { tipo: 'titulo' as const, titulo: g.titulo },
    ...g.ajustes.map((ajuste) => ({ tipo: 'ajuste' as const, ajuste })),
  ]);
}

// How many grid items stay visible: items are hidden from the last one backwards, never the first five, while
// the scrolling ancestor overflows (`desborda(k)`: it does with the first k shown); a title left last is hidden
// too. Also how many settings (not titles) were hidden.
export function ajustarRejilla(elementos: ElementoRejilla[], desborda: (visibles: number) => boolean) {
  let visibles = elementos.length;
  while (visibles > 5 && desborda(visibles)) visibles--;
  if (visibles > 0 && visibles < elementos.length && elementos[visibles - 1].tipo === 'titulo') visibles--;
  const ocultos = elementos.slice(visibles).filter((e) => e.tipo === 'ajuste').length;
  return { visibles, ocultos };
}

// The settings the dialog keeps for a search: name or key containing the trimmed, lower-cased text.
export function filtrarAjustes(ajustes: Ajuste[], busqueda: string): Ajuste[] {
  const q = busqueda.trim().toLowerCase();
  if (!q) return ajustes;
  return ajustes.filter((a) => a.nombre.toLowerCase().includes(q) || a.clave.toLowerCase().includes(q));
}

// The dialog's groups, by `grupo`, in the order they first appear.
export function agruparPorGrupo(ajustes: Ajuste[]): GrupoRejilla[] {
  const r: GrupoRejilla[] = [];
  for (const a of ajustes) {
    const g = r.find((x) => x.titulo === a.grupo);
    if (g) g.ajustes.push(a);
    else r.push({ titulo: a.grupo, ajustes: [a] });
  }
  return r;
}
