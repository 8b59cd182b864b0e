// Games for the library's tests: a record with every field, changed only where a case needs it.
import type { Juego } from '../api/tipos';
import type { JuegoDecorado } from './listado';

export function juego(parte: Partial<Juego> & { nombre: string }): Juego {
  const id_tienda = parte.id_tienda ?? parte.nombre.toLowerCase().replace(/\W+/g, '-');
  const tienda = parte.tienda ?? 'steam';
  return {
    id: `${tienda}:${id_tienda}`,
    tienda,
    id_tienda,
    carpeta: null,
    tamano: null,
    ultima_vez: null,
    minutos_tienda: null,
    portada: null,
    fondo: null,
    instalado: true,
    ...parte,
  };
}

// …and as the views draw it: not played and not running unless the case says so.
export function juegoDecorado(parte: Partial<JuegoDecorado> & { nombre: string }): JuegoDecorado {
  return { segundos: 0, jugando: false, ...juego(parte) };
}
