// The tables of the full-screen mode's menus. Labels are functions so they are looked up when drawn, in the
// language of that moment; feature names are never translated.
import { t } from '../i18n';

export interface Seccion {
  clave: string;
  etiqueta: () => string;
  color: string;
}

export const SECCIONES_IR_A: readonly Seccion[] = [
  { clave: 'biblioteca', etiqueta: () => t('Biblioteca'), color: '#ff9000' },
  { clave: 'recientes', etiqueta: () => t('Jugados hace poco'), color: '#1de9d0' },
  { clave: 'mias', etiqueta: () => t('Mi resumen'), color: '#ff5fb8' },
  { clave: 'saveqor', etiqueta: () => 'RozoVaz', color: '#ff4d5e' },
  { clave: 'bench', etiqueta: () => 'BenchQor', color: '#2ee6a0' },
  { clave: 'aim', etiqueta: () => 'AimQor', color: '#b06bff' },
  { clave: 'replay', etiqueta: () => 'VividiRov', color: '#ff6a3d' },
  { clave: 'loot', etiqueta: () => 'LootQor', color: '#1de9d0' },
  { clave: 'hud', etiqueta: () => t('HUD y mirilla'), color: '#ff3b3b' },
  { clave: 'estadisticas', etiqueta: () => t('Estadísticas'), color: '#3d9bff' },
  { clave: 'chat', etiqueta: () => 'Chat', color: '#ff5fb8' },
  { clave: 'caja', etiqueta: () => t('Caja de la suerte'), color: '#ffd23f' },
];

// A saved order keeps the entries it names that still exist, in its order; newer entries follow in their place.
export function ordenarSecciones(guardado: readonly string[] | undefined, secciones = SECCIONES_IR_A): Seccion[] {
  const porClave = new Map(secciones.map((s) => [s.clave, s]));
  const primero: Seccion[] = [];
  for (const clave of guardado ?? []) {
    const s = porClave.get(clave);
    if (s && !primero.includes(s)) primero.push(s);
  }
  return [...primero, ...secciones.filter((s) => !primero.includes(s))];
}

export const SECCIONES_PLAY_QOR: readonly Seccion[] = [
  { clave: 'continuar', etiqueta: () => t('Continuar'), color: '#1de9d0' },
  { clave: 'jugados', etiqueta: () => t('Más jugados'), color: '#ff9000' },
  { clave: 'biblioteca', etiqueta: () => t('Toda la biblioteca'), color: '#b06bff' },
];

export const ORDENES_PLAY_QOR: readonly { clave: string; etiqueta: () => string }[] = [
  { clave: 'nombre', etiqueta: () => t('Nombre') },
  { clave: 'reciente', etiqueta: () => t('Jugados hace poco') },
  { clave: 'horas', etiqueta: () => t('Más horas') },
  { clave: 'tamano', etiqueta: () => t('Tamaño') },
];
