// One set of actions for the couch view, whatever the user holds: keys, the mouse wheel and gamepads all become
// the same few actions, with the timing that makes a held stick or a spinning wheel usable.
import { botonesMando, familiaMando, type Familia, type PreferenciaMando } from '../widgets/mandos';

export type Accion = 'arriba' | 'abajo' | 'izquierda' | 'derecha' | 'l1' | 'r1' | 'a' | 'b' | 'x' | 'y' | 'menu';

export const DIRECCIONES: readonly Accion[] = ['arriba', 'abajo', 'izquierda', 'derecha'];
export const esDireccion = (a: Accion) => DIRECCIONES.includes(a);

const TECLAS: Record<string, Accion> = {
  arrowup: 'arriba',
  w: 'arriba',
  arrowdown: 'abajo',
  s: 'abajo',
  arrowleft: 'izquierda',
  a: 'izquierda',
  arrowright: 'derecha',
  d: 'derecha',
  q: 'l1',
  pageup: 'l1',
  e: 'r1',
  pagedown: 'r1',
  tab: 'r1',
  enter: 'a',
  ' ': 'a',
  escape: 'b',
  backspace: 'b',
  f11: 'b',
  m: 'menu',
  contextmenu: 'menu',
  i: 'x',
  f: 'y',
  '/': 'y',
};

export function accionDeTecla(e: Pick<KeyboardEvent, 'key' | 'shiftKey'>): Accion | null {
  const clave = e.key.toLowerCase();
  if (clave === 'tab' && e.shiftKey) return 'l1';
  return TECLAS[clave] ?? null;
}

export const PAUSA_RUEDA_MS = 160;
export const DELTA_MINIMO = 4;

// A wheel (or a touchpad) sends dozens of events per flick: one step per 160 ms, and small jitters none.
export class Rueda {
  private ultimo = -Infinity;

  paso(e: Pick<WheelEvent, 'deltaX' | 'deltaY' | 'shiftKey'>, ahora: number): Accion | null {
    const horizontal = e.shiftKey || Math.abs(e.deltaX) > Math.abs(e.deltaY);
    const delta = horizontal ? (e.shiftKey && Math.abs(e.deltaX) <= Math.abs(e.deltaY) ? e.deltaY : e.deltaX) : e.deltaY;
    if (Math.abs(delta) < DELTA_MINIMO || ahora - this.ultimo < PAUSA_RUEDA_MS) return null;
    this.ultimo = ahora;
    if (horizontal) return delta > 0 ? 'derecha' : 'izquierda';
    return delta > 0 ? 'abajo' : 'arriba';
  }
}

export const UMBRAL_PALANCA = 0.55;
export const PRIMERA_REPETICION_MS = 380;
export const SIGUIENTES_REPETICIONES_MS = 130;
export const PAUSA_ENFOCAR_MS = 2000;

interface BotonLeido {
  pressed: boolean;
}
export interface MandoLeido {
  index: number;
  id: string;
  connected: boolean;
  buttons: readonly BotonLeido[];
  axes: readonly number[];
}

// The confirm and back buttons of a pad under the user's preference: automatic (and keyboard) follow the pad's
// own family.
export function botonesPara(mando: Pick<MandoLeido, 'id'>, preferencia: PreferenciaMando) {
  const familia: Familia | 'personalizado' =
    preferencia === 'auto' || preferencia === 'teclado' ? familiaMando(mando.id) : preferencia;
  return botonesMando(familia);
}

export function accionesPulsadas(m: MandoLeido, preferencia: PreferenciaMando): Set<Accion> {
  const b = (i: number) => m.buttons[i]?.pressed === true;
  const eje = (i: number) => m.axes[i] ?? 0;
  const { confirmar, atras } = botonesPara(m, preferencia);
  const r = new Set<Accion>();
  if (b(confirmar)) r.add('a');
  if (b(atras)) r.add('b');
  if (b(2)) r.add('x');
  if (b(3)) r.add('y');
  if (b(8) || b(9)) r.add('menu');
  if (b(4)) r.add('l1');
  if (b(5)) r.add('r1');
  if (b(12) || eje(1) < -UMBRAL_PALANCA) r.add('arriba');
  if (b(13) || eje(1) > UMBRAL_PALANCA) r.add('abajo');
  if (b(14) || eje(0) < -UMBRAL_PALANCA) r.add('izquierda');
  if (b(15) || eje(0) > UMBRAL_PALANCA) r.add('derecha');
  return r;
}

export interface Lectura {
  mandos: readonly (MandoLeido | null)[];
  ahora: number;
  conFoco: boolean;
  jugando: boolean;
  preferencia: PreferenciaMando;
}

// What the pads did since the last poll: each press fires once, a held direction repeats, and while the window
// has no focus a press may only call the window back (never act on a page the user cannot see).
export class LectorMandos {
  // Per pad and action: when it fires next (Infinity: held, never again until released).
  private sostenidas = new Map<string, number>();
  private armado = false;
  private ultimaLlamada = -Infinity;
  private jugabaAntes = false;

  constructor(private readonly enfocar: () => void) {}

  // Opened without focus: a pad press should bring the window forward.
  armar(): void {
    this.armado = true;
  }

  leer(l: Lectura): Accion[] {
    if (l.jugando) this.armado = false;
    else if (this.jugabaAntes && !l.conFoco) this.armado = true;
    this.jugabaAntes = l.jugando;
    if (l.conFoco) this.armado = false;

    const disparadas: Accion[] = [];
    const vistas = new Set<string>();
    for (const m of l.mandos) {
      if (!m || !m.connected) continue;
      for (const accion of accionesPulsadas(m, l.preferencia)) {
        const clave = `${m.index}:${accion}`;
        vistas.add(clave);
        const siguiente = this.sostenidas.get(clave);
        if (siguiente === undefined) {
          if (!l.conFoco) {
            this.sostenidas.set(clave, Infinity);
            if (this.armado && !l.jugando && l.ahora - this.ultimaLlamada >= PAUSA_ENFOCAR_MS) {
              this.ultimaLlamada = l.ahora;
              this.enfocar();
            }
            continue;
          }
          disparadas.push(accion);
          this.sostenidas.set(clave, esDireccion(accion) ? l.ahora + PRIMERA_REPETICION_MS : Infinity);
        } else if (l.conFoco && l.ahora >= siguiente) {
          disparadas.push(accion);
          this.sostenidas.set(clave, l.ahora + SIGUIENTES_REPETICIONES_MS);
        }
      }
    }
    // A released button (or a pad that went away while held) is forgotten.
    for (const clave of [...this.sostenidas.keys()]) if (!vistas.has(clave)) this.sostenidas.delete(clave);
    return disparadas;
  }
}
