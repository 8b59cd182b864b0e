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

// The general switches of the application (`general_estado`), under the names the native side gives them.
// The addresses the page may open with abrir_web, as the native side has them (each can be pointed
// elsewhere by its environment variable, which moves the allow-list too).
export interface EnlacesWeb {
  web: string;
  donar: string;
  patrocinio: string;
  comunidad: string;
}

export interface EstadoGeneral {
  bandeja: boolean;
  con_windows: boolean;
  // False until the welcome wizard has been finished once.
  bienvenida: boolean;
  potato_al_iniciar: boolean;
  potato_plus: boolean;
  discord: boolean;
  potato_al_jugar: boolean;
  cerrar_ventana_al_jugar: boolean;
  cerrar_chat_al_jugar: boolean;
}

// The cloud's settings waiting for the user's choice: from which computer and system, of when (Unix
// seconds), and whether they carry settings for this operating system.
export interface ConfiguracionPendiente {
  equipo: string;
  sistema: string;
  fecha: number;
  mismo_sistema: boolean;
}

// Settings brought here from the cloud: the page's display settings they carried (null: none) and where
// they came from.
export interface ConfiguracionAplicada {
  interfaz: unknown;
  equipo: string;
  fecha: number; // Unix seconds, 0 when unknown
  omitidos?: string[]; // settings files this computer refused, left as they were here; absent when none
}

// Steam achievements of one game, as its store card carries them.
export interface LogrosSteam {
  conseguidos: number;
  total: number;
  ultimo: string | null;
  ultimo_fecha: number | null; // Unix seconds
}

// A game's store card (`ficha_juego`). `tienda` is the store's sheet (description, developers, genres, date…);
// its fields are read by the screens that show them.
export interface Ficha {
  minutos_steam?: number | null;
  logros?: LogrosSteam | null;
  tienda?: Record<string, unknown> | null;
}

// An update of the application on offer (`actualizacion_pendiente`, the event "actualizacion", the checks).
// `descarga` is the address the user downloads it from with the browser, present only when it cannot be
// installed in place; `simulada` marks the pretend update of the test tools, which installs nothing.
export interface InfoActualizacion {
  version: string;
  actual: string;
  notas: string;
  descarga?: string;
  simulada?: boolean;
}

// The answer of a manual check for news (`buscar_novedades`): the update on offer, whether the check for it
// failed, and whether the public game database was brought up to date (absent or null: it could not be checked).
export interface Novedades {
  version?: InfoActualizacion | null;
  version_error?: unknown;
  envio?: unknown;
  bd?: boolean | null;
  bd_nombre?: unknown;
}

// The overlay editor's records travel whole between the page and the native side, with the keys and order of
// "hud.json" and "mirilla.json".

// One line of the HUD: its group (`fps`, `cpu`, …), whether it shows, the label before its values, the label's
// colour and which of the group's data it shows.
export interface ElementoHud {
  id: string;
  activo: boolean;
  etiqueta: string;
  color: string;
  datos: string[];
}

// A battery device the user named or switched off for the battery line.
export interface PilaHud {
  id: string;
  nombre: string;
  activo: boolean;
}

export interface AspectoHud {
  elementos: ElementoHud[];
  posicion: string;
  margen_x: number;
  margen_y: number;
  horizontal: boolean;
  tam: number;
  fuente: string;
  negrita: boolean;
  color_valor: string;
  color_fondo: string;
  fondo: number;
  sombra: boolean;
  intervalo_ms: number;
  ocultar_sin_datos: boolean;
  baterias: PilaHud[];
  radio: number;
  opacidad_texto: number;
}

export interface GuardadoHud {
  nombre: string;
  hud: AspectoHud;
  fecha: number;
}

// "hud.json": the look in use, where it shows, and the named and earlier looks (newest first).
export interface EstadoHud {
  activo: boolean;
  hud: AspectoHud;
  juegos: string[] | null;
  siempre: boolean;
  pantalla: string;
  guardados: GuardadoHud[];
  anteriores: GuardadoHud[];
}

// The crosshair's style; sizes in screen pixels, the offset in tenths of a pixel.
export interface Mirilla {
  forma: string;
  color: string;
  opacidad: number;
  grosor: number;
  largo: number;
  separacion: number;
  radio: number;
  punto: boolean;
  punto_tam: number;
  contorno: number;
  color_contorno: string;
  dx: number;
  dy: number;
}

export interface GuardadaMirilla {
  nombre: string;
  mirilla: Mirilla;
  fecha: number;
}

// "mirilla.json": the style in use, where it shows, and the named and earlier styles (newest first).
export interface EstadoMirilla {
  activa: boolean;
  mirilla: Mirilla;
  juegos: string[] | null;
  guardadas: GuardadaMirilla[];
  anteriores: GuardadaMirilla[];
}

// The cloud drive's account as the native side stores it: its name and its space, in bytes.
export interface Cuenta {
  nombre: string;
  usado: number;
  total: number;
}

// The local cloud state (`nube_estado`). `proveedor` is null (and `proveedor_nombre` empty) while no drive is
// connected; `equipo_id` is this computer's id in the drive's shared index.
export interface EstadoNube {
  proveedor: string | null;
  proveedor_nombre: string;
  cuenta: Cuenta | null;
  sincronizar: boolean;
  equipo_id: string;
  equipo_nombre: string;
  max_equipos: number;
}

// One computer that shares the drive: its name and the last time it synchronised (Unix seconds).
export interface Equipo {
  nombre: string;
  visto: number;
}

// What the drive itself says (`nube_detalles`): the account, fresh, and every computer as [id, computer],
// in the drive's order.
export interface DetallesNube {
  cuenta: Cuenta;
  equipos: [string, Equipo][];
}

// A game's newest copy in the drive (`nube_remota`, `nube_antes_de_jugar`).
export interface Remota {
  archivo: string;
  carpeta: string;
  fecha: number; // Unix seconds
  equipo: string;
  equipo_nombre: string;
  tamano: number; // bytes
}

// One character of an online game (`personajes_juegos`), counted by name, class and server. `servidor` is
// left out while unknown; `dias` maps a local date "YYYY-MM-DD" to the seconds played that day.
export interface Personaje {
  nombre: string;
  clase: string;
  servidor?: string;
  segundos: number;
  ultima_vez: number | null; // Unix seconds
  sesiones: number;
  dias?: Record<string, number>;
}

// Game id -> its characters.
export type MapaPersonajes = Record<string, Personaje[]>;

export interface PersonajeSesion {
  nombre: string;
  clase: string;
  segundos: number;
  sesiones: number;
}

// A finished session whose server the user has not said yet (`personajes_preguntas`).
export interface SesionAbierta {
  id: number;
  juego: string;
  personajes: PersonajeSesion[];
  cerrada: boolean;
  opciones: string[];
  propuesto: string | null;
}

// The public game database's servers of a game (`personajes_servidores_publicos`).
export interface ServidoresPublicos {
  multi: string[];
  mono: string[];
  otros: string[];
}

// --- VividiRov, the clip recorder (`replay_*`).

// A hot key: modifier bits (Alt 1, Ctrl 2, Shift 4, Win 8), the Windows key code and the shown text.
export interface Tecla {
  mods: number;
  vk: number;
  texto: string;
}

export interface AjustesReplay {
  activo: boolean;
  juegos: string[] | null;
  segundos: number;
  por_juego: Record<string, number>;
  calidad: string;
  mbps: number;
  qp_constante: boolean;
  pistas_separadas: boolean;
  hud_en_grabacion: boolean;
  resolucion: string;
  formato: string;
  codificador: string;
  contenedor: string;
  fps: number;
  audio_juego: boolean;
  audio_discord: boolean;
  audio_micro: boolean;
  audio_resto: boolean;
  micro_limpio: boolean;
  en_disco: boolean;
  carpeta: string | null;
  tecla: Tecla;
  tecla_grabar: Tecla;
  tecla_pausa: Tecla;
  grabar_siempre: boolean;
  grabar_siempre_juegos: string[];
}

// What one clip of some settings costs (`replay_calcular`, and `calculo` of the view).
export interface CalculoReplay {
  ancho: number;
  alto: number;
  fps: number;
  formato: string;
  mbps: number;
  qp: number | null;
  max_mbps: number;
  mbps_normal: number;
  pistas: number;
  segundos: number;
  mb_clip: number;
  mb_memoria: number;
  ram_libre: number;
}

export interface FormatoReplay {
  id: string;
  codificador: string;
}

export interface SitioReplay {
  id: string;
  nombre: string;
  formatos: string[];
}

export interface BufferReplay {
  juego: string;
  nombre: string;
  desde: number;
  segundos: number;
  pistas: string[];
  codificador: string;
  formato: string;
  mb: number;
}

export interface GrabacionReplay {
  nombre: string;
  ruta: string;
  segundos: number;
  mb: number;
  pausada: boolean;
}

// The replay page's view (`replay_estado`, `replay_guardar`).
export interface VistaReplay {
  ajustes: AjustesReplay;
  carpeta: string;
  calculo: CalculoReplay;
  formatos: FormatoReplay[];
  sitios: SitioReplay[];
  hud: string[];
  grabando: BufferReplay | null;
  grabacion: GrabacionReplay | null;
  error: string | null;
  tecla_ocupada: boolean;
  tecla_grabar_ocupada: boolean;
  tecla_pausa_ocupada: boolean;
  ultimo_clip: string | null;
  probando: boolean;
}

// One clip of the clips folder (`replay_clips`).
export interface ClipReplay {
  ruta: string;
  nombre: string;
  juego: string;
  fecha: number;
  bytes: number;
  editado: boolean;
  grabacion: boolean;
}

// What a clip holds (`replay_abrir_clip`).
export interface InfoClip {
  ruta: string;
  duracion: number;
  claves: number[];
  ancho: number;
  alto: number;
  codec: string;
  pistas: { nombre: string }[];
}

export interface PistaElegida {
  activa: boolean;
  volumen: number;
}

// The argument of `replay_exportar`.
export interface Exportar {
  ruta: string;
  desde: number;
  hasta: number;
  pistas: PistaElegida[];
  juntar: boolean;
}
