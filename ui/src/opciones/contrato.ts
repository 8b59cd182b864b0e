// What the Options dialog reads when it opens and what it hands to each of its sections. Each section is a
// module of its own; this is all they share with the frame.
import type { NombreComando } from '../api/comandos';
import type { EstadoGeneral } from '../api/tipos';
import type { Vista } from '../shell/vistas';

export type IdSeccion = 'general' | 'biblioteca' | 'jugar' | 'rozovaz' | 'mando' | 'chat' | 'rendimiento' | 'pc' | 'datos' | 'test';

// The copy settings as rozovaz_estado answers them.
export interface EstadoCopias {
  carpeta: string;
  al_cerrar: boolean;
  config: boolean;
  anti_corrupcion?: boolean; // absent means on
  copias_por_juego?: number; // 0 = no limit
  periodica_min?: number; // 0 = off
  compresion?: 'rapida' | 'normal' | 'maxima'; // absent means "normal"
  exclusiones?: string;
}

// The contribution state as contribuir_estado answers it.
export interface EstadoContribuir {
  activado: boolean;
  ultimo_envio?: string;
  total_enviados?: number;
  error?: string;
  error_fecha?: string;
  error_detalle?: string;
}

// A game taken out of the library (clasificar_ocultos).
export interface Oculto {
  id: string;
  nombre: string;
  es_juego: boolean;
}

// Each member: undefined while its command has not answered, null when it failed or answered something of
// another shape (the part of the dialog that needs it then stays hidden or empty).
export interface EstadoAlAbrir {
  soloEstables: boolean | null | undefined; // actualizacion_canal
  version: string | null | undefined; // version_app
  ocultos: Oculto[] | null | undefined; // clasificar_ocultos
  general: EstadoGeneral | null | undefined; // general_estado
  carpetasSueltos: string[] | null | undefined; // sueltos_estado's `carpetas`
  contribuir: EstadoContribuir | null | undefined; // contribuir_estado
  copias: EstadoCopias | null | undefined; // rozovaz_estado
}

export interface PropsSeccion {
  estado: EstadoAlAbrir;
  // Replaces one member of what was read (a section that asked its command again after a change).
  fijar<K extends keyof EstadoAlAbrir>(clave: K, valor: EstadoAlAbrir[K]): void;
  // False only for a command that this build has no body for (see api/disponibles).
  disponible(comando: NombreComando): boolean;
  // Whether anonymous contributions are on, as last known.
  contribuye: boolean;
  // Closes the dialog (reloading the library first when it changed), then shows the view.
  irA(vista: Vista): void;
  // Opens the suggestions dialog of the sidebar.
  abrirSugerencias(): void;
  // Marks the library as changed: closing the dialog reloads it once.
  bibliotecaCambiada(): void;
}
