// Sample answers for the browser preview, in the shapes the native side uses. Words in the page's query
// string switch some of them (…/?bienvenida&descubierto), so rare screens can be drawn on purpose.

import type { NombreComando } from './comandos';
import type { Juego, RegistroHoras } from './tipos';

export type Palabras = ReadonlySet<string>;

// A sample is a value, or a function of the arguments and the query words.
export type Generador = (args: Record<string, unknown>, palabras: Palabras) => unknown;

const DIA = 86_400;
const ahora = () => Math.floor(Date.now() / 1000);
const haceDias = (d: number) => ahora() - d * DIA;

const steam = (appid: number, nombre: string, extra: Partial<Juego> = {}): Juego => ({
  id: `steam:${appid}`,
  tienda: 'steam',
  id_tienda: String(appid),
  nombre,
  carpeta: `/home/jugador/.local/share/Steam/steamapps/common/${nombre}`,
  tamano: null,
  ultima_vez: null,
  minutos_tienda: null,
  portada: `https://cdn.cloudflare.steamstatic.com/steam/apps/${appid}/library_600x900.jpg`,
  fondo: `https://cdn.cloudflare.steamstatic.com/steam/apps/${appid}/library_hero.jpg`,
  instalado: true,
  ...extra,
});

const otro = (tienda: string, id: string, nombre: string, extra: Partial<Juego> = {}): Juego => ({
  id: `${tienda}:${id}`,
  tienda,
  id_tienda: id,
  nombre,
  carpeta: `/home/jugador/Games/${nombre}`,
  tamano: null,
  ultima_vez: null,
  minutos_tienda: null,
  portada: null,
  fondo: null,
  instalado: true,
  ...extra,
});

// The newest copy of a game in the drive, made on the other computer some days ago.
const remota = (dias: number) => ({
  archivo: 'Copia 2025-12-14.zip',
  carpeta: 'steam_1245620',
  fecha: haceDias(dias),
  equipo: 'equipo-2',
  equipo_nombre: 'Steam Deck',
  tamano: 27 * 1024 ** 2,
});

const GB = 1024 ** 3;
const MB = 1024 ** 2;

function biblioteca(): Juego[] {
  return [
    steam(1091500, 'Cyberpunk 2077', { tamano: 71 * GB, ultima_vez: haceDias(2), minutos_tienda: 5_430 }),
    steam(1245620, 'ELDEN RING', { tamano: 49.3 * GB, ultima_vez: haceDias(0), minutos_tienda: 9_120 }),
    steam(504230, 'Celeste', { tamano: 1.2 * GB, ultima_vez: haceDias(40), minutos_tienda: 610 }),
    steam(1145360, 'Hades', { tamano: 15.2 * GB, ultima_vez: haceDias(400), minutos_tienda: 3_300 }),
    steam(730, 'Counter-Strike 2', { tamano: 33 * GB, ultima_vez: haceDias(1), minutos_tienda: 48_000 }),
    steam(1086940, "Baldur's Gate 3", { instalado: false, carpeta: null }),
    steam(413150, 'Stardew Valley', { tamano: 650 * 1024 ** 2, ultima_vez: haceDias(12), minutos_tienda: 2_100 }),
    otro('epic', 'Fortnite', 'Fortnite', { tamano: 28.4 * GB, ultima_vez: haceDias(5) }),
    otro('epic', 'Kinglet', 'Alan Wake 2', { instalado: false, carpeta: null }),
    otro('gog', '1207658924', 'The Witcher 3: Wild Hunt', { tamano: 48.7 * GB, ultima_vez: haceDias(90) }),
    otro('ubisoft', '5595', "Assassin's Creed Valhalla", { tamano: 92 * GB }),
    otro('ankama', 'dofus', 'DOFUS', { tamano: 4.1 * GB, ultima_vez: haceDias(3) }),
    otro('riot', 'valorant', 'VALORANT', { tamano: 39.5 * GB, ultima_vez: haceDias(6) }),
    otro('sinlauncher', '3f2a9b0c1d4e', 'Doom (1993)', { tamano: 14 * 1024 ** 2 }),
  ];
}

function horas(): Record<string, RegistroHoras> {
  const registro = (segundos: number, dias: number | null, sesiones: number): RegistroHoras => ({
    segundos,
    ultima_vez: dias === null ? null : haceDias(dias),
    sesiones,
    meses: {},
  });
  return {
    'steam:1245620': registro(560_000, 0, 140),
    'steam:1091500': registro(330_000, 2, 61),
    'steam:730': registro(2_900_000, 1, 900),
    'epic:Fortnite': registro(41_000, 5, 30),
    'ankama:dofus': registro(1_250_000, 3, 410),
    'riot:valorant': registro(95_000, 6, 70),
    'sinlauncher:3f2a9b0c1d4e': registro(5_400, 200, 3),
  };
}

const personaje = (nombre: string, clase: string, servidor: string | undefined, segundos: number, dias: number) => ({
  nombre,
  clase,
  ...(servidor ? { servidor } : {}),
  segundos,
  ultima_vez: haceDias(dias),
  sesiones: Math.ceil(segundos / 7_200),
  dias: diasJugados(dias, segundos),
});

// A few recent days with time, the last one `desde` days ago, so the panel's chart has bars to draw.
function diasJugados(desde: number, segundos: number): Record<string, number> {
  const fuera: Record<string, number> = {};
  for (let i = desde; i < desde + 12; i += 2) {
    const d = new Date((ahora() - i * DIA) * 1000);
    const clave = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    fuera[clave] = Math.round(segundos / 40) * (1 + (i % 3));
  }
  return fuera;
}

const personajesMuestra = () => ({
  'ankama:dofus': [
    personaje('Zorrilla', 'Zurcarák', 'Draconiros', 420_000, 3),
    personaje('Pim', 'Aniripsa', 'Draconiros', 260_000, 20),
    personaje('Tuerca', 'Steamer', undefined, 36_000, 60),
  ],
});

export const MUESTRAS: Partial<Record<NombreComando, unknown>> = {
  version_app: '26.11.0-beta.6',
  vista_al_volver: null,
  general_estado: (_: unknown, p: Palabras) => ({
    bienvenida: !p.has('bienvenida'),
    con_windows: true,
    bandeja: true,
    discord: true,
    cerrar_ventana_al_jugar: false,
    cerrar_chat_al_jugar: true,
    potato_al_iniciar: false,
    potato_plus: false,
  }),
  listar_juegos_guardados: biblioteca,
  listar_juegos: biblioteca,
  horas_jugadas: horas,
  portadas_propias: {},
  completar_portadas: {},
  iconos_juegos: {},
  imagenes_precargar: null,
  estados_actualizacion: { 'epic:Fortnite': ['actualizando', 42, 12_500_000, 380] },
  steam_dudosos: { ids: ['steam:1086940'] },
  xbox_game_pass: [],
  fechas_salida: () => ({ 'steam:1245620': 1_645_747_200, 'steam:1091500': 1_607_040_000 }),
  requisitos_niveles: {
    'steam:1091500': 'minimo',
    'steam:1245620': 'recomendado',
    'steam:504230': 'recomendado',
    'steam:1086940': 'no',
    'epic:Kinglet': 'sin_datos',
  },
  descubiertos_pendientes: (_: unknown, p: Palabras) =>
    p.has('descubierto')
      ? [
          {
            exe: '/home/jugador/Games/Hollow Knight/hollow_knight.exe',
            nombre: 'Hollow Knight',
            tienda: '',
            carpeta: '/home/jugador/Games/Hollow Knight',
            seguro: false,
            fuente: 'proceso',
          },
        ]
      : [],
  // "?nubejugar": every game has a newer save from another computer, so the question before playing shows.
  nube_antes_de_jugar: (_: unknown, p: Palabras) => (p.has('nubejugar') ? remota(1) : null),
  nube_remota: (_: unknown, p: Palabras) => (p.has('sinnube') ? null : remota(0)),
  nube_restaurar: null,
  lanzar_juego: null,
  personajes_juegos: personajesMuestra,
  personajes_mover: personajesMuestra,
  personajes_servidores_publicos: { multi: ['Eratz'], mono: [], otros: ['Henual'] },
  personajes_proponer_servidor: true,
  personajes_asignar: null,
  personajes_preguntas: (_: unknown, p: Palabras) =>
    p.has('servidor')
      ? [
          {
            id: 1,
            juego: 'ankama:dofus',
            cerrada: true,
            opciones: ['Draconiros', 'Imagiro', 'Orukam'],
            propuesto: null,
            personajes: [{ nombre: 'Zorrilla', clase: 'Zurcarák', segundos: 7_200, sesiones: 1 }],
          },
        ]
      : [],
  proton_juego: (_: unknown, p: Palabras) =>
    p.has('proton')
      ? { instalados: ['GE-Proton10-25', 'Proton 9.0'], automatico: 'GE-Proton10-25', elegido: null, prefijo: '/home/jugador/Games/Prefijos/witcher3' }
      : null,
  chat_integrado: { acoplado: false, abierto: false },
  chat_estado: {
    ajustes: { silenciados: [], teamspeak: true, abrir_al_iniciar: false, mantener_al_cerrar: true, acoplado: false },
    cargados: [],
  },
  chat_activo: null,
  ts_iniciar: {
    estado: 'conectado',
    servidor: 'Clan Corvalen',
    canal: 'Partida',
    usuarios: [
      { nombre: 'Yo', hablando: false, yo: true },
      { nombre: 'Lúa', hablando: true, yo: false },
    ],
    mensajes: [],
    micro_silenciado: false,
    cascos_silenciados: false,
  },
  lootqor_nuevos: 2,
  caja_dia: {},
  caja_dia_guardar: null,
  // Shares of unlocked Steam achievements; Baldur's Gate 3 and Counter-Strike 2 have none to read.
  suerte_logros: {
    'steam:1091500': 0.42,
    'steam:1245620': 0.74,
    'steam:504230': 0.31,
    'steam:1145360': 1,
    'steam:413150': 0,
  },
  puede_suspender: true,
  // "?actualizacion" offers an update installed in place, "?descargar" one downloaded with the browser; the
  // bar moves from the console: window.dispatchEvent(new CustomEvent('ejemplo:actualizacion_progreso', { detail: [5, 10] })).
  actualizacion_pendiente: (_: unknown, p: Palabras) =>
    p.has('actualizacion') || p.has('descargar')
      ? {
          version: '26.12.0-beta.2',
          actual: '26.11.0-beta.6',
          notas: '## 26.12.0-beta.2\n- Copias de partidas más rápidas\n- Menos memoria con la biblioteca abierta\n## 26.11.0-beta.6\n- Ya instalada',
          ...(p.has('descargar') ? { descarga: 'https://example.com/ZidiVur-26.12.0-beta.2-x86_64.AppImage' } : {}),
        }
      : null,
  actualizacion_canal: false,
  buscar_novedades: { version: null, version_error: false, envio: '', bd: true, bd_nombre: '2025.12.1' },
  configuracion_pendiente: (_: unknown, p: Palabras) =>
    p.has('nubepregunta') ? { equipo: 'PC del salón', sistema: 'linux', fecha: haceDias(1), mismo_sistema: true } : null,
  configuracion_elegir: (a: Record<string, unknown>) =>
    a.opcion === 'traer' ? { interfaz: { tema: 'medianoche' }, equipo: 'PC del salón', fecha: haceDias(1) } : null,
  configuracion_recuperar: (_: unknown, p: Palabras) =>
    p.has('sinconfig') ? null : { interfaz: { tema: 'medianoche' }, equipo: 'PC del salón', fecha: haceDias(1) },
  contribuir_estado: { activado: true, ultimo_envio: '2025-12-14 21:03:11', total_enviados: 12 },
  metricas_estado: {
    rutas: true,
    hardware: true,
    pantallas: true,
    perifericos: false,
    red: true,
    pais: true,
    partidas: true,
    bench: true,
    aimqor: true,
  },
  fps_estado: { activado: true, permiso: true, falta_reiniciar_sesion: false, midiendo: false, version: '1.2.0', error_receptor: null },
  // "?sinnube": no drive connected, so the card offers the three providers.
  nube_estado: (_: unknown, p: Palabras) =>
    p.has('sinnube')
      ? { proveedor: null, proveedor_nombre: '', cuenta: null, sincronizar: true, equipo_id: 'equipo-1', equipo_nombre: 'PC de jugador', max_equipos: 99 }
      : {
          proveedor: 'google',
          proveedor_nombre: 'Google Drive',
          cuenta: { nombre: 'jugador@example.com', usado: 6.4 * GB, total: 15 * GB },
          sincronizar: true,
          equipo_id: 'equipo-1',
          equipo_nombre: 'PC de jugador',
          max_equipos: 99,
        },
  nube_detalles: {
    cuenta: { nombre: 'jugador@example.com', usado: 6.4 * GB, total: 15 * GB },
    equipos: [
      ['equipo-1', { nombre: 'PC de jugador', visto: haceDias(0) }],
      ['equipo-2', { nombre: 'Steam Deck', visto: haceDias(3) }],
    ],
  },
  nube_conectar: null,
  nube_cancelar_conectar: null,
  nube_desconectar: null,
  nube_sincronizar: null,
  nube_quitar_equipo: null,
  // One game's saves: a game folder and its settings in the Proton prefix, copies over two slots.
  rozovaz_partidas: {
    ubicaciones: [
      { tipo: 'partida', ruta: '/home/jugador/.local/share/Steam/steamapps/compatdata/1245620/pfx/drive_c/users/steamuser/AppData/Roaming/EldenRing', tamano: 28 * MB, archivos: 4, compartida: false, copiar: true, origen: 'steam' },
      { tipo: 'config', ruta: '/home/jugador/.local/share/Steam/steamapps/compatdata/1245620/pfx/drive_c/users/steamuser/AppData/Roaming/EldenRing/GraphicsConfig.xml', tamano: 4_096, archivos: 1, compartida: false, copiar: true, origen: 'comunidad' },
    ],
    copias: [
      { archivo: 'a.zip', fecha: ahora() - 1_800, motivo: 'al_cerrar', tamano: 27 * MB, hueco: 1, fijada: false },
      { archivo: 'b.zip', fecha: haceDias(1), motivo: 'durante_la_partida', tamano: 27 * MB, hueco: 1, fijada: false },
      { archivo: 'c.zip', fecha: haceDias(2), motivo: 'manual', tamano: 26 * MB, hueco: 2, fijada: true },
      { archivo: 'd.zip', fecha: haceDias(5), motivo: 'antes_de_restaurar', tamano: 25 * MB, hueco: null, fijada: false },
    ],
  },
  huecos_estado: {
    activo: 1,
    lista: [
      { n: 1, nombre: 'Partida principal', fecha: ahora() - 1_800, tamano: 27 * MB },
      { n: 2, nombre: 'NG+', fecha: haceDias(2), tamano: 26 * MB },
    ],
    aviso: null,
    maximo: 10,
  },
  rozovaz_auto: true,
  rozovaz_estado: {
    carpeta: '/home/jugador/ZidiVur/Copias',
    al_cerrar: true,
    config: true,
    anti_corrupcion: true,
    copias_por_juego: 10,
    copias_juego: {},
    periodica_min: 0,
    compresion: 'normal',
    exclusiones: '',
    sin_auto: [],
    limite: 10,
    bd_corvalen: 18_240,
  },
  ficha_juego: (args: Record<string, unknown>) =>
    args.id === 'steam:1245620'
      ? {
          tienda: {
            generos: ['Acción', 'RPG'],
            metacritic: 94,
            fecha: '24 feb 2022',
            descripcion: 'Álzate, Sinluz, y que la gracia te guíe.',
            desarrolladores: ['FromSoftware'],
            editores: ['Bandai Namco'],
          },
          logros: { conseguidos: 31, total: 42, ultimo: 'Señor del Círculo', ultimo_fecha: haceDias(9) },
        }
      : null,
  sueltos_anadir_juego: true,
  sueltos_anadir_carpeta: false,
  test_borrar_caches: 7,
};

// Commands that take time in the program, so that spinners and busy buttons can be seen. Milliseconds.
export const ESPERAS: Partial<Record<NombreComando, number>> = {
  listar_juegos: 1_500,
  buscar_novedades: 1_200,
  // The program restarts instead of answering: long enough to watch the progress.
  actualizacion_instalar: 30_000,
  ficha_juego: 600,
  suerte_logros: 700,
  completar_portadas: 900,
  sueltos_anadir_juego: 800,
  test_borrar_caches: 400,
  bench_entorno: 2_500,
  nube_conectar: 2_500,
  nube_detalles: 700,
  nube_restaurar: 1_000,
};
