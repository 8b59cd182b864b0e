// The page's themes. The style sheet carries each theme's colours under [data-tema]; this table is what the
// options list, in this order, and what decides whether a stored key still names a theme.
import { t } from '../i18n';

export interface Tema {
  clave: string;
  nombre: () => string;
  descripcion: () => string;
  colores: readonly [string, string, string, string];
  fondo: string;
}

export const TEMAS: readonly Tema[] = [
  {
    clave: 'corvalen',
    nombre: () => 'Corvalen',
    descripcion: () => t('Oscuro con auroras cálidas'),
    colores: ['#ff9000', '#b06bff', '#ff4d5e', '#1de9d0'],
    fondo: '#07080f',
  },
  {
    clave: 'medianoche',
    nombre: () => t('Medianoche'),
    descripcion: () => t('Azul profundo con auroras frías'),
    colores: ['#1de9d0', '#3d9bff', '#b06bff', '#2ee6a0'],
    fondo: '#040a14',
  },
  {
    clave: 'oscuro',
    nombre: () => t('Oscuro'),
    descripcion: () => t('Negro puro, con los colores más suaves'),
    colores: ['#ff9000', '#b06bff', '#ff4d5e', '#1de9d0'],
    fondo: '#000000',
  },
  {
    clave: 'claro',
    nombre: () => t('Claro'),
    descripcion: () => t('Fondo blanco con toques de color'),
    colores: ['#ff9000', '#b06bff', '#1de9d0', '#ff4d5e'],
    fondo: '#eef0f7',
  },
  {
    clave: 'atardecer',
    nombre: () => t('Atardecer'),
    descripcion: () => t('Rojos, naranjas y rosas de fin de tarde'),
    colores: ['#ff5a36', '#ff9000', '#ff3d8b', '#ffd23f'],
    fondo: '#110608',
  },
  {
    clave: 'neon',
    nombre: () => t('Neón'),
    descripcion: () => t('Fucsia y cian de sala recreativa'),
    colores: ['#ff2fd6', '#00f0ff', '#8b3dff', '#b8ff3d'],
    fondo: '#08040f',
  },
  {
    clave: 'arcoiris',
    nombre: () => t('Arcoíris'),
    descripcion: () => t('Auroras que van pasando por todos los colores'),
    colores: ['#ff3b3b', '#ffd23f', '#3d9bff', '#2ee6a0'],
    fondo: '#0a0710',
  },
  {
    clave: 'bosque',
    nombre: () => t('Bosque'),
    descripcion: () => t('Verdes de bosque con luz ámbar'),
    colores: ['#2ee6a0', '#b8e04a', '#ffb13d', '#1de9d0'],
    fondo: '#050d09',
  },
];

export const TEMA_POR_DEFECTO = 'corvalen';

// A key from an older version, or typed by hand into the settings, must not leave the page without colours.
export function temaValido(clave: unknown): string {
  return TEMAS.some((tema) => tema.clave === clave) ? (clave as string) : TEMA_POR_DEFECTO;
}
