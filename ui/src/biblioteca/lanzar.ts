// Starting a game from the page: an uninstalled game opens its store to install it; an installed one may first
// meet the cloud question, then starts. The one failure the page reads is "sin_proton".
import { invocar, textoDeFallo } from '../api/puente';
import { tienda } from '../api/tiendas';
import type { Juego } from '../api/tipos';
import { t } from '../i18n';
import { avisar, COLOR } from '../shell/avisos';

export const ESPERA_NUBE_MS = 4000;

// Before an installed game starts, the cloud may hold a newer save. The question itself (its dialog and its
// download) belongs to the cloud's screen, which sets it here; until then every game starts at once. It
// answers whether the game starts.
export type PreguntaNube = (juego: Juego, remota: unknown) => Promise<boolean>;
let preguntaNube: PreguntaNube | null = null;

export function fijarPreguntaNube(pregunta: PreguntaNube | null): void {
  preguntaNube = pregunta;
}

// The newer remote copy, or null when there is none, the question fails or takes longer than 4 s: a slow
// cloud never holds a game back.
export function copiaMasNueva(id: string, esperaMs = ESPERA_NUBE_MS): Promise<unknown> {
  return new Promise((resolver) => {
    const plazo = setTimeout(() => resolver(null), esperaMs);
    invocar('nube_antes_de_jugar', { id }).then(
      (r) => {
        clearTimeout(plazo);
        resolver(r ?? null);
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
    if (remota !== null && !(await preguntaNube(juego, remota))) return;
  }
  return empezar(juego, acciones);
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
