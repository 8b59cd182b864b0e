// A run of drills: pointer lock and the mouse turning the camera, the countdowns, pauses and parts of the
// plan, the frame loop that advances the drill and draws the room, and the run record at the end.
import { crearEjercicio, fpsAhora, hzDe, planDe, registroParte, type Ejercicio, type MediaVista, type Modo, type Parte } from './modos';
import type { Escena, Estallido } from './sala';

export type EstadoMotor = 'quieto' | 'cuenta' | 'jugando' | 'pausa';

export interface Corrida {
  modo: Modo;
  completa: boolean;
  fecha: number;
  partes: Record<string, unknown>[];
  duracion: number | null;
  crudo: boolean | null;
  hz: number | null;
}

export interface OpcionesCorrida {
  modo: Modo;
  duracion: number;
  bolas: number;
  // Radians per mouse count, and the vertical ratio.
  k: number;
  vertical: number;
  vista: MediaVista;
}

export interface Sonidos {
  acierto(): void;
  fallo(): void;
  enDiana(si: boolean): void;
  parar(): void;
}

// Generated tones at a volume of 0 to 100; nothing at 0 or without audio.
export function crearSonidos(volumen: number): Sonidos {
  const v = Math.min(100, Math.max(0, volumen)) / 100;
  const Ctx = typeof window !== 'undefined' ? window.AudioContext : undefined;
  if (!v || !Ctx) return { acierto() {}, fallo() {}, enDiana() {}, parar() {} };
  let ctx: AudioContext | null = null;
  let tono: { o: OscillatorNode; g: GainNode } | null = null;
  const contexto = () => (ctx ??= new Ctx());
  const barrido = (tipo: OscillatorType, de: number, a: number, ganancia: number) => {
    const c = contexto();
    const o = c.createOscillator();
    const g = c.createGain();
    o.type = tipo;
    o.frequency.setValueAtTime(de, c.currentTime);
    o.frequency.exponentialRampToValueAtTime(a, c.currentTime + 0.06);
    g.gain.setValueAtTime(ganancia, c.currentTime);
    g.gain.exponentialRampToValueAtTime(0.0001, c.currentTime + 0.09);
    o.connect(g).connect(c.destination);
    o.start();
    o.stop(c.currentTime + 0.1);
  };
  return {
    acierto: () => barrido('triangle', 880, 1320, 0.12 * v),
    fallo: () => barrido('sine', 180, 120, 0.06 * v),
    enDiana(si) {
      const c = contexto();
      if (!tono) {
        const o = c.createOscillator();
        const g = c.createGain();
        o.type = 'triangle';
        o.frequency.value = 660;
        g.gain.value = 0;
        o.connect(g).connect(c.destination);
        o.start();
        tono = { o, g };
      }
      tono.g.gain.setTargetAtTime(si ? 0.045 * v : 0, c.currentTime, 0.01);
    },
    parar() {
      tono?.o.stop();
      tono = null;
      void ctx?.close().catch(() => {});
      ctx = null;
    },
  };
}

// Pointer lock with unadjusted movement; plain lock when the browser cannot give it. Null when refused. A
// browser whose request answers with a promise is taken at its word: the error event of a refused first
// request may still be on its way while the second is asked for.
export async function pedirBloqueo(lienzo: HTMLCanvasElement): Promise<boolean | null> {
  const pedir = async (opciones?: { unadjustedMovement: boolean }) => {
    let fin: (ok: boolean) => void = () => {};
    const cambio = new Promise<boolean>((resolver) => (fin = resolver));
    const si = () => fin(document.pointerLockElement === lienzo);
    const no = () => fin(false);
    document.addEventListener('pointerlockchange', si);
    document.addEventListener('pointerlockerror', no);
    try {
      const r = (lienzo.requestPointerLock as (o?: unknown) => Promise<void> | undefined).call(lienzo, opciones);
      if (r && typeof r.then === 'function') {
        await r;
        return true;
      }
      return await cambio;
    } finally {
      document.removeEventListener('pointerlockchange', si);
      document.removeEventListener('pointerlockerror', no);
    }
  };
  try {
    return (await pedir({ unadjustedMovement: true })) ? true : null;
  } catch (e) {
    if (!(e instanceof DOMException) || e.name !== 'NotSupportedError') return null;
  }
  try {
    return (await pedir()) ? false : null;
  } catch {
    return null;
  }
}

export class Motor {
  estado: EstadoMotor = 'quieto';
  yaw = 0;
  pitch = 0;
  ejercicio: Ejercicio | null = null;
  indiceParte = 0;
  plan: Parte[] = [];
  // Played seconds of the current part (pauses and countdowns left out).
  transcurrido = 0;
  cuentaHasta = 0;
  estallidos: Estallido[] = [];
  private opciones: OpcionesCorrida | null = null;
  private partes: Record<string, unknown>[] = [];
  private crudo: boolean | null = null;
  private intervalos: number[] = [];
  private ultimoPaso = 0;
  private ultimoCuadro = 0;
  private cuadro = 0;
  private reloj: ReturnType<typeof setInterval> | null = null;
  private pasoJugado = false;

  constructor(
    private lienzo: HTMLCanvasElement,
    private dibujar: (e: Escena) => void,
    private escena: () => Pick<Escena, 'fovy' | 'pantalla'>,
    private avisar: () => void,
    private alTerminar: (c: Corrida) => void,
    private sonidos: () => Sonidos,
    private azar: () => number = Math.random,
    private ahora: () => number = () => performance.now(),
  ) {
    document.addEventListener('pointerlockchange', this.alCambiarBloqueo);
    lienzo.addEventListener('mousemove', this.alMover);
    lienzo.addEventListener('mousedown', this.alPulsar);
  }

  get bloqueado() {
    return document.pointerLockElement === this.lienzo;
  }

  // False when the pointer lock was refused: nothing starts.
  async empezar(o: OpcionesCorrida): Promise<boolean> {
    const crudo = await pedirBloqueo(this.lienzo);
    if (crudo === null) return false;
    this.crudo = crudo;
    this.opciones = o;
    this.plan = planDe(o.modo, o.duracion);
    this.partes = [];
    this.intervalos = [];
    this.indiceParte = 0;
    document.documentElement.classList.add('entrenando');
    this.empezarParte(3000);
    this.reloj = setInterval(() => this.paso(false), 100);
    this.cuadro = requestAnimationFrame(this.alCuadro);
    return true;
  }

  private empezarParte(cuenta: number) {
    const o = this.opciones!;
    const p = this.plan[this.indiceParte];
    const ahora = this.ahora();
    this.ejercicio = crearEjercicio(p.modo, this.azar, o.vista, o.bolas, ahora + cuenta);
    this.yaw = 0;
    this.pitch = 0;
    this.transcurrido = 0;
    this.pasoJugado = false;
    this.estallidos = [];
    this.estado = 'cuenta';
    this.cuentaHasta = ahora + cuenta;
    this.avisar();
  }

  restante(): number | null {
    const s = this.plan[this.indiceParte]?.segundos;
    return s == null ? null : Math.max(0, s - this.transcurrido);
  }

  fps() {
    return fpsAhora(this.intervalos);
  }

  private alCuadro = (t: number) => {
    if (this.estado === 'quieto') return;
    if (this.estado === 'jugando' && this.ultimoCuadro && this.intervalos.length < 20_000) this.intervalos.push(t - this.ultimoCuadro);
    this.ultimoCuadro = this.estado === 'jugando' ? t : 0;
    this.paso(true);
    this.cuadro = requestAnimationFrame(this.alCuadro);
  };

  paso(dibujar: boolean) {
    if (this.estado === 'quieto') return;
    const ahora = this.ahora();
    if (this.estado === 'cuenta' && ahora >= this.cuentaHasta) {
      this.estado = 'jugando';
      this.pasoJugado = true;
      this.ultimoPaso = ahora;
      this.ejercicio!.reanudar(ahora);
      this.avisar();
    }
    if (this.estado === 'jugando') {
      const dt = (ahora - this.ultimoPaso) / 1000;
      this.ultimoPaso = ahora;
      this.transcurrido += dt;
      const e = this.ejercicio!;
      e.avanzar(ahora, dt, this.yaw, this.pitch);
      if (e.modo === 'seguimiento') this.sonidos().enDiana((e as unknown as { enDiana: boolean }).enDiana);
      const r = this.restante();
      if ((r !== null && r <= 0) || e.terminado()) this.terminarParte();
    }
    if (dibujar && this.ejercicio) {
      const { fovy, pantalla } = this.escena();
      this.dibujar({ yaw: this.yaw, pitch: this.pitch, fovy, pantalla, dianas: this.ejercicio.dianas(), estallidos: this.estallidos, ahora });
    }
  }

  private cerrarParte(completa: boolean) {
    if (this.ejercicio && this.pasoJugado) {
      this.partes.push(registroParte(this.ejercicio, completa, Math.min(this.transcurrido, this.plan[this.indiceParte].segundos ?? Infinity)));
    }
  }

  private terminarParte() {
    this.cerrarParte(true);
    this.sonidos().enDiana(false);
    if (this.indiceParte + 1 < this.plan.length) {
      this.indiceParte++;
      this.empezarParte(3000);
    } else this.terminar(true);
  }

  private alCambiarBloqueo = () => {
    if (!this.bloqueado && (this.estado === 'cuenta' || this.estado === 'jugando')) {
      this.estado = 'pausa';
      this.sonidos().enDiana(false);
      this.avisar();
    }
  };

  // "Seguir": the lock again, then a short countdown.
  async seguir(): Promise<boolean> {
    if (this.estado !== 'pausa') return false;
    if ((await pedirBloqueo(this.lienzo)) === null) return false;
    this.estado = 'cuenta';
    this.cuentaHasta = this.ahora() + 1500;
    this.avisar();
    return true;
  }

  private alMover = (e: MouseEvent) => {
    if (!this.bloqueado || !this.opciones || this.estado === 'quieto' || this.estado === 'pausa') return;
    const { k, vertical } = this.opciones;
    this.yaw += e.movementX * k;
    this.pitch = Math.min(1.55, Math.max(-1.55, this.pitch - e.movementY * k * vertical));
  };

  private alPulsar = (e: MouseEvent) => {
    if (e.button !== 0 || !this.bloqueado || this.estado !== 'jugando' || !this.ejercicio) return;
    const antes = this.ejercicio.dianas();
    const tiro = this.ejercicio.disparar(e.timeStamp || this.ahora(), this.yaw, this.pitch);
    if (tiro === 'acierto') {
      const quedan = new Set(this.ejercicio.dianas());
      for (const d of antes) if (!quedan.has(d) && this.ejercicio.modo !== 'reaccion') this.estallidos.push({ diana: d, desde: this.ahora() });
      this.sonidos().acierto();
    } else if (tiro === 'fallo') this.sonidos().fallo();
    this.avisar();
  };

  // The user's end ("Terminar"), or the natural one.
  terminar(completa: boolean) {
    if (this.estado === 'quieto') return;
    if (!completa) this.cerrarParte(false);
    const o = this.opciones!;
    this.pararBucle();
    const unaParte = this.plan.length === 1;
    const modo = o.modo;
    this.alTerminar({
      modo,
      completa,
      fecha: Date.now(),
      partes: this.partes,
      duracion: !unaParte ? null : modo === 'orden' ? o.bolas : modo === 'reaccion' ? null : o.duracion,
      crudo: this.crudo,
      hz: hzDe(this.intervalos),
    });
  }

  // Drops the run without a record.
  abandonar() {
    this.pararBucle();
  }

  private pararBucle() {
    this.estado = 'quieto';
    this.ejercicio = null;
    if (this.reloj) clearInterval(this.reloj);
    this.reloj = null;
    cancelAnimationFrame(this.cuadro);
    this.sonidos().enDiana(false);
    if (this.bloqueado) document.exitPointerLock();
    document.documentElement.classList.remove('entrenando');
    this.avisar();
  }

  destruir() {
    this.pararBucle();
    this.sonidos().parar();
    document.removeEventListener('pointerlockchange', this.alCambiarBloqueo);
    this.lienzo.removeEventListener('mousemove', this.alMover);
    this.lienzo.removeEventListener('mousedown', this.alPulsar);
  }
}
