// The page's command and event layer with its shared helpers. Test helpers live in ./pruebas.

export { enPrograma, enVistaPrevia, escuchar, invocar, operar, textoDeFallo } from './puente';
export type { ArgsDe, Comandos, Eventos, NombreComando, NombreEvento, NombreOperacion, RespuestaDe } from './comandos';
export type { EstadoGeneral, Ficha, Juego, NivelRequisitos, Novedades, RegistroHoras } from './tipos';
export { duracion, fechaRelativa, iniciales, numero, tamano, versionVisible } from './formato';
export { COLOR_TIENDA_DESCONOCIDA, TAGS_TIENDAS, ordenTiendas, tienda, type Tienda } from './tiendas';
export { imagen, rutaImagen } from './imagenes';
