// The names the page may call and listen to. Commands, their argument keys with their types and their
// answers come from the command table (comandos.generado.ts, written from src/comandos/comandos.tabla before
// every build, test and development server); a typo in a name or a key, a missing key or a value of the wrong
// type is a compile error here instead of a failure at run time.

import type { Comandos } from './comandos.generado';
import type { InfoActualizacion } from './tipos';

export type { Comandos } from './comandos.generado';
export { modos } from './comandos.generado';

export type NombreComando = keyof Comandos;
export type ArgsDe<K extends NombreComando> = Comandos[K]['args'];
export type RespuestaDe<K extends NombreComando> = Comandos[K]['respuesta'];

// The edge or corner of the frameless window that the user drags to resize it.
export type Borde = 'norte' | 'sur' | 'este' | 'oeste' | 'noreste' | 'noroeste' | 'sureste' | 'suroeste';

type SinArgs = Record<string, never>;

// The desktop shell's own operations on the calling window, allowed per window by the permission tables.
// They are not commands of the application: they travel on the same channel under the "plataforma:" prefix.
export interface OperacionesVentana {
  ventana_alternar_maximizar: { args: SinArgs; respuesta: null };
  ventana_arrastrar: { args: SinArgs; respuesta: null };
  ventana_cerrar: { args: SinArgs; respuesta: null };
  ventana_desminimizar: { args: SinArgs; respuesta: null };
  ventana_enfocar: { args: SinArgs; respuesta: null };
  ventana_esta_maximizada: { args: SinArgs; respuesta: boolean };
  ventana_esta_pantalla_completa: { args: SinArgs; respuesta: boolean };
  ventana_minimizar: { args: SinArgs; respuesta: null };
  ventana_mostrar: { args: SinArgs; respuesta: null };
  ventana_pantalla_completa: { args: { activa: boolean }; respuesta: null };
  ventana_redimensionar_arrastrando: { args: { borde: Borde }; respuesta: null };
}

export type NombreOperacion = keyof OperacionesVentana;

// Event name -> payload. Payload fields are read by the views that listen.
export interface Eventos {
  // null: no update on offer (after a check that succeeded).
  actualizacion: InfoActualizacion | null;
  // [bytes downloaded so far, announced size or null when the response gave none].
  actualizacion_progreso: [number, number | null];
  bench_progreso: unknown;
  chat_acoplado: unknown;
  chat_activo: unknown;
  chat_ajustes: unknown;
  chat_cargados: unknown;
  chat_panel: unknown;
  conector: unknown;
  diskqor: unknown;
  diskqor_dentro: unknown;
  fps: unknown;
  generos_guardados: unknown;
  hw: unknown;
  juego_descubierto: unknown;
  jugando: { en_marcha: string[]; terminada: [string, number] | null };
  lootqor: unknown;
  lootqor_nuevos: unknown;
  novedades_envio: unknown;
  nube: unknown;
  personajes: unknown;
  protonqor_descarga: unknown;
  red_progreso: unknown;
  requisitos: unknown;
  rozovaz: unknown;
  rozovaz_grande: unknown;
  rozovaz_mover: unknown;
  rozovaz_resumen: unknown;
  teamspeak: unknown;
  // Emitted only by the engine tests of the native side, which read it back from the page.
  prueba_evento: unknown;
}

export type NombreEvento = keyof Eventos;
