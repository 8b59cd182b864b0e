// Records the native side sends to several views, as the page reads them.

// One game of the library. Absent values come as null, except `paquete` and `cliente_gog`, which are
// left out.
export interface Juego {
  id: string;
  tienda: string;
  id_tienda: string;
  nombre: string;
  carpeta: string | null;
  tamano: number | null; // bytes
  ultima_vez: number | null; // Unix seconds
  minutos_tienda: number | null;
  portada: string | null;
  fondo: string | null;
  instalado: boolean;
  paquete?: string;
  cliente_gog?: string;
}

// Play time of one game.
export interface RegistroHoras {
  segundos: number;
  ultima_vez: number | null; // Unix seconds
  sesiones: number;
  meses: Record<string, number>; // "2025-03" -> seconds played that month
}

export type NivelRequisitos = 'recomendado' | 'minimo' | 'no' | 'sin_datos';
