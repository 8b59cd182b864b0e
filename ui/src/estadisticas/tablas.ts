// The view's fixed layout: its tabs, the groups and items of each, the items each tab filters by, and the
// relations between items. Item and group names are the statistics' own keys and the texts shown.

import { aTraducir } from '../i18n';

export type Pestana = 'top' | 'hardware' | 'perifericos' | 'sistema' | 'rendimiento' | 'juegos';

export interface Grupo {
  nombre: string;
  items: readonly string[];
}

export interface DefPestana {
  id: Pestana;
  nombre: string;
  color: string;
  propio: string;
  lema: string | null;
  grupos: readonly Grupo[];
  filtros: readonly string[];
}

const g = (nombre: string, items: string[]): Grupo => ({ nombre, items });

export const PESTANAS: readonly DefPestana[] = [
  { id: 'top', nombre: aTraducir('Lo más usado'), color: '#b06bff', propio: '#ffd23f', lema: aTraducir('Lo que más tiene la gente en cada cosa'), grupos: [], filtros: [] },
  {
    id: 'hardware',
    nombre: aTraducir('Hardware'),
    color: '#ffd23f',
    propio: '#c86bff',
    lema: null,
    grupos: [
      g(aTraducir('Procesador'), [aTraducir('Procesador (marca)'), aTraducir('Procesador (modelo)'), aTraducir('Núcleos'), aTraducir('Hilos')]),
      g(aTraducir('Gráfica'), [aTraducir('Gráfica (marca)'), aTraducir('Gráfica (modelo)'), aTraducir('Gráfica (ensamblador)'), aTraducir('Memoria de la gráfica'), aTraducir('Vatios de gráficas NVIDIA de portátil')]),
      g(aTraducir('Memoria'), [aTraducir('RAM'), aTraducir('Tipo de RAM'), aTraducir('Velocidad de RAM'), aTraducir('Latencia CL de la RAM'), aTraducir('Velocidad y latencia de la RAM'), aTraducir('Perfil de la RAM')]),
      g(aTraducir('Placa base'), [aTraducir('Placa base (marca)'), aTraducir('Placa base (modelo)')]),
      g(aTraducir('Discos'), [aTraducir('Espacio total en discos'), aTraducir('Discos (modelo)'), aTraducir('Discos NVMe (M.2)'), aTraducir('Espacio NVMe total'), aTraducir('Discos SSD SATA'), aTraducir('Espacio SSD SATA total'), aTraducir('Discos duros (HDD)'), aTraducir('Espacio HDD total')]),
    ],
    filtros: ['Procesador (marca)', 'Procesador (modelo)', 'Gráfica (marca)', 'Gráfica (modelo)', 'Memoria de la gráfica', 'RAM', 'Tipo de RAM', 'Tipo de equipo', 'ZidiVur descargado de'],
  },
  {
    id: 'perifericos',
    nombre: aTraducir('Periféricos'),
    color: '#ff5fb8',
    propio: '#ffd23f',
    lema: null,
    grupos: [
      g(aTraducir('Pantalla principal'), [aTraducir('Pulgadas (monitor principal)'), aTraducir('Resolución (pantalla principal)'), aTraducir('Frecuencia (pantalla principal)'), aTraducir('Tipo de panel (monitor principal)'), aTraducir('Monitor principal (modelo)')]),
      g(aTraducir('Todas las pantallas'), [aTraducir('Número de pantallas'), aTraducir('Modelo (todos los monitores)'), aTraducir('Pulgadas (todos los monitores)'), aTraducir('Resolución (todos los monitores)'), aTraducir('Frecuencia (todos los monitores)'), aTraducir('Tipo de panel (todos los monitores)')]),
      g(aTraducir('Teclado y ratón'), [aTraducir('Teclado (marca)'), aTraducir('Teclado (modelo)'), aTraducir('Ratón (marca)'), aTraducir('Ratón (modelo)')]),
      g(aTraducir('Mandos'), [aTraducir('Mandos (marca)'), aTraducir('Mandos (modelo)')]),
    ],
    filtros: ['Pulgadas (monitor principal)', 'Resolución (pantalla principal)', 'Frecuencia (pantalla principal)', 'Tipo de panel (monitor principal)', 'Monitor principal (modelo)', 'Número de pantallas', 'Teclado (marca)', 'Ratón (marca)', 'Tipo de equipo', 'ZidiVur descargado de'],
  },
  {
    id: 'sistema',
    nombre: aTraducir('Sistema e Internet'),
    color: '#1de9d0',
    propio: '#ffd23f',
    lema: null,
    grupos: [
      g(aTraducir('Sistema'), [aTraducir('Sistema operativo'), aTraducir('Tipo de equipo'), aTraducir('Consolas portátiles'), aTraducir('ZidiVur descargado de')]),
      g(aTraducir('Internet'), [aTraducir('Conexión a internet'), aTraducir('Velocidad de bajada'), aTraducir('Velocidad de subida'), aTraducir('Ping'), aTraducir('País')]),
    ],
    filtros: ['Sistema operativo', 'Tipo de equipo', 'ZidiVur descargado de', 'Conexión a internet', 'Velocidad de bajada', 'Velocidad de subida', 'Ping'],
  },
  {
    id: 'rendimiento',
    nombre: aTraducir('Rendimiento'),
    color: '#3d9bff',
    propio: '#ffd23f',
    lema: aTraducir('BenchQor: puntos por modelo y overclock'),
    grupos: [
      g(aTraducir('Overclock'), [aTraducir('Overclock del procesador'), aTraducir('Overclock de la RAM'), aTraducir('Overclock de la gráfica')]),
      g(aTraducir('Errores de hardware (WHEA)'), [aTraducir('WHEA en BenchQor'), aTraducir('WHEA jugando')]),
    ],
    filtros: [],
  },
  {
    id: 'juegos',
    nombre: aTraducir('Juegos'),
    color: '#2ee6a0',
    propio: '#ffd23f',
    lema: aTraducir('A qué juega la gente'),
    grupos: [g(aTraducir('Lo más jugado'), [aTraducir('Juegos (último mes)'), aTraducir('Juegos (últimos 2 meses)')])],
    filtros: [],
  },
];

export const pestana = (id: Pestana): DefPestana => PESTANAS.find((p) => p.id === id) as DefPestana;
export const FILTRAN: ReadonlySet<Pestana> = new Set(['hardware', 'perifericos', 'sistema']);

export const FUERA_DEL_TOP: ReadonlySet<string> = new Set([
  'Número de pantallas',
  'Tipo de panel (todos los monitores)',
  'Modelo (todos los monitores)',
  'Pulgadas (todos los monitores)',
  'Resolución (todos los monitores)',
  'Frecuencia (todos los monitores)',
  'Vatios de gráficas NVIDIA de portátil',
  'Perfil de la RAM',
  'Espacio NVMe total',
  'Espacio SSD SATA total',
  'Espacio HDD total',
]);

// A disk count and the size item shown beside it.
export const TAMANO_DE: Readonly<Record<string, string>> = {
  'Discos NVMe (M.2)': 'Espacio NVMe total',
  'Discos SSD SATA': 'Espacio SSD SATA total',
  'Discos duros (HDD)': 'Espacio HDD total',
};

// A brand item and the item of its models.
export const MODELOS_DE: Readonly<Record<string, string>> = {
  'Procesador (marca)': 'Procesador (modelo)',
  'Gráfica (marca)': 'Gráfica (modelo)',
  'Teclado (marca)': 'Teclado (modelo)',
  'Ratón (marca)': 'Ratón (modelo)',
  'Mandos (marca)': 'Mandos (modelo)',
};

export const NOTAS: Readonly<Record<string, string>> = {
  País: aTraducir('Sale del «País o región» que tiene puesto cada uno en Windows, nunca de su IP: si alguien lo tiene mal, su país sale mal.'),
};

export const MINIMO_EQUIPOS = 3;
export const FILAS_TARJETA = 5;

// The games tab lists the month keys the statistics hold, most recent first, in place of its fixed items.
export function gruposDe(p: DefPestana, claves: Iterable<string>): readonly Grupo[] {
  if (p.id !== 'juegos') return p.grupos;
  const meses = [...claves].filter((k) => /^Juegos \(\d{4}-\d{2}\)$/.test(k)).sort().reverse();
  return meses.length ? [{ nombre: p.grupos[0].nombre, items: meses }] : p.grupos;
}
