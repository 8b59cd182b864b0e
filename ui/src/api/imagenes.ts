// Image addresses. Inside the program remote images go through the "imagenes" scheme, which keeps a
// copy on disk (covers show offline and load once) and serves reduced copies for the grid.

import { enPrograma } from './puente';

const RAIZ = 'imagenes://localhost/';
const SEGURA = /^https:\/\//i;

// `reducida` asks for the small copy, which only pays off on screens that do not scale images up.
export function imagen(direccion: string, reducida = false): string {
  if (!enPrograma() || !SEGURA.test(direccion)) return direccion;
  const mini = reducida && (window.devicePixelRatio || 1) <= 1.25 ? '_mini/' : '';
  return RAIZ + mini + direccion.replace(SEGURA, '');
}

// A path of the program's own image store (own covers, icons). Each segment is escaped, since a
// name with "#", "?" or "%" would otherwise end the path early or be decoded twice.
export function rutaImagen(ruta: string | null | undefined): string {
  if (!ruta || SEGURA.test(ruta)) return ruta ?? '';
  return RAIZ + ruta.split('/').map(encodeURIComponent).join('/');
}
