// An offer as the native list gives it, for the tests: the fields a case does not name hold defaults.
import type { Oferta } from './reglas';

export function oferta(x: Partial<Oferta> = {}): Oferta {
  return {
    carpeta: 'epic-juego',
    nombre: 'Juego',
    tienda: 'epic',
    tienda_nombre: 'Epic Games',
    portada: null,
    fondo: null,
    fin: null,
    nivel: 'sin_datos',
    obtenido: false,
    detectado: false,
    en_app: false,
    vigilable: false,
    generos: [],
    descripcion: '',
    desarrolladores: [],
    fuente: '',
    ...x,
  };
}
