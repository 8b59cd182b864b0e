// Starting a game from the page: an uninstalled game opens its store to install it; an installed one may first
// meet the cloud question, then starts. The one failure the page reads is "sin_proton".
import { invocar, textoDeFallo } from '../api/puente';
import { tienda } from '../api/tiendas';
import type { Juego, Remota } from '../api/tipos';
import { t } from '../i18n';
import { leerRemota } from '../nube/reglas';
import { avisar, COLOR } from '../shell/avisos';

export const ESPERA_NUBE_MS = 4000;

// What the user chose when the cloud held a newer save: download it first, play with the save on this
// computer, or nothing (the question was closed: nothing starts).
export type EleccionNube = 'descargar' | 'jugar' | null;

// Before an installed game starts, the cloud may hold a newer save. The question itself is a dialog of the
// main screen, which sets it here; without one (a window that cannot ask) every game starts at once.
export type PreguntaNube = (juego: Juego, remota: Remota) => Promise<EleccionNube>;
let preguntaNube: PreguntaNube | null = null;

export function fijarPreguntaNube(pregunta: PreguntaNube | null): void {
  preguntaNube = pregunta;
}

// The newer remote copy, or null when there is none, the question fails or takes longer than 4 s: a slow
// cloud never holds a game back, and an answer after that is dropped (the game has started).
export function copiaMasNueva(id: string, esperaMs = ESPERA_NUBE_MS): Promise<Remota | null> {
  return new Promise((resolver) => {
    const plazo = setTimeout(() => resolver(null), esperaMs);
    invocar('nube_antes_de_jugar', { id }).then(
      (r) => {
        clearTimeout(plazo);
        resolver(leerRemota(r));
      },
      () => {
        clearTimeout(plazo);
        resolver(null);
      },
    );
  });
}

export interface AccionesLanzar {
  // After a successful start (the window may step aside).
  trasLanzar(): void;
  // "Descargar GE-Proton": the detail closes and the Proton view opens.
  irAProton(): void;
}

export async function lanzar(juego: Juego, acciones: AccionesLanzar): Promise<void> {
  if (juego.instalado === false) return instalar(juego);
  if (preguntaNube) {
    const remota = await copiaMasNueva(juego.id);
    if (remota !== null) {
      const eleccion = await preguntaNube(juego, remota);
      if (eleccion === null) return;
      if (eleccion === 'descargar' && !(await descargar(juego, remota))) return;
    }
  }
  return empezar(juego, acciones);
}

// The cloud's copy replaces the save here (which is kept first as "Antes de restaurar"). A download that fails
// keeps the game closed: starting it would play the older save the user just chose not to.
async function descargar(juego: Juego, remota: Remota): Promise<boolean> {
  avisar(t('Descargando la partida de {equipo}…', { equipo: remota.equipo_nombre }), COLOR.azul);
  try {
    await invocar('nube_restaurar', { id: juego.id });
    return true;
  } catch (e) {
    avisar(t('No se pudo descargar: {error}', { error: textoDeFallo(e) }), COLOR.error);
    return false;
  }
}

async function instalar(juego: Juego): Promise<void> {
  const { nombre: nombreTienda, color, consola } = tienda(juego.tienda);
  try {
    await invocar('lanzar_juego', { id: juego.id });
  } catch (e) {
    avisar(textoDeFallo(e), COLOR.error);
    return;
  }
  const nombre = juego.nombre;
  if (['epic', 'gog', 'amazon'].includes(juego.tienda)) avisar(t('Se instala desde Heroic: busca {nombre} allí', { nombre }), color);
  else if (consola) avisar(t('Abriendo {nombre} en GOG Galaxy', { nombre }), color);
  else avisar(t('Abriendo {tienda} para instalar {nombre}', { tienda: nombreTienda, nombre }), color);
}

export async function empezar(juego: Juego, acciones: AccionesLanzar): Promise<void> {
  avisar(t('Abriendo {nombre}…', { nombre: juego.nombre }), COLOR.exito);
  try {
    await invocar('lanzar_juego', { id: juego.id });
  } catch (e) {
    const texto = textoDeFallo(e);
    if (texto === 'sin_proton')
      avisar(t('No hay ningún Proton instalado para abrir este juego'), COLOR.aviso, {
        texto: t('Descargar GE-Proton'),
        alPulsar: acciones.irAProton,
      });
    else avisar(t('No se pudo abrir: {error}', { error: texto }), COLOR.error);
    return;
  }
  acciones.trasLanzar();
}
