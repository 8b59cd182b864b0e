// The drills as data: the room's geometry, the hit test, the plan of a run and one pure state machine per
// mode that takes shots and elapsed time and keeps the figures its part record carries. Time is always an
// argument (milliseconds on the caller's clock) and randomness comes from the caller, so a drill can be
// replayed exactly.
import { aTraducir } from '../i18n';

export const MODOS = ['rejilla', 'flick', 'seguimiento', 'micro', 'reaccion', 'orden', 'calentamiento'] as const;
export type Modo = (typeof MODOS)[number];
export type ModoParte = Exclude<Modo, 'calentamiento'>;

export const esModo = (v: unknown): v is Modo => (MODOS as readonly unknown[]).includes(v);

export const INFO_MODO: Record<Modo, { nombre: string; descripcion: string; color: string }> = {
  rejilla: { nombre: aTraducir('Rejilla'), descripcion: aTraducir('Dianas en una cuadrícula: velocidad.'), color: '#ff9000' },
  flick: { nombre: 'Flick', descripcion: aTraducir('Una diana lejos cada vez: movimientos rápidos.'), color: '#ff3b3b' },
  seguimiento: { nombre: aTraducir('Seguimiento'), descripcion: aTraducir('Sigue una diana que se mueve.'), color: '#1de9d0' },
  micro: { nombre: aTraducir('Microajustes'), descripcion: aTraducir('Dianas pequeñas y cerca: precisión.'), color: '#3d9bff' },
  reaccion: { nombre: aTraducir('Reacción'), descripcion: aTraducir('Clica en cuanto cambie el color.'), color: '#ffd23f' },
  orden: {
    nombre: aTraducir('Orden'),
    descripcion: aTraducir('Bolas con números: dales en orden lo más rápido que puedas.'),
    color: '#2ee6a0',
  },
  calentamiento: { nombre: aTraducir('Calentamiento'), descripcion: aTraducir('Unos minutos con todos los modos.'), color: '#ff5fb8' },
};

export const COLORES_DIANA = ['#ff3b3b', '#ff9000', '#ffd23f', '#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8'];

export type Azar = () => number;
export type Vec3 = readonly [number, number, number];

export const OJO: Vec3 = [0, 3, 0];
const RAD = Math.PI / 180;

// Angles in radians; the player looks towards -z.
export function direccion(yaw: number, pitch: number): Vec3 {
  return [Math.sin(yaw) * Math.cos(pitch), Math.sin(pitch), -Math.cos(yaw) * Math.cos(pitch)];
}

// A point at angles in degrees and a distance from the eye.
export function puntoEn(a: number, b: number, d: number): Vec3 {
  const v = direccion(a * RAD, b * RAD);
  return [OJO[0] + d * v[0], OJO[1] + d * v[1], OJO[2] + d * v[2]];
}

export interface Diana {
  centro: Vec3;
  radio: number;
  color: string;
  // When it appeared (it grows in over 80 ms).
  desde: number;
  numero?: number;
}

// The index of the target the view ray hits nearest, or -1.
export function impacto(dianas: readonly Diana[], yaw: number, pitch: number): number {
  const d = direccion(yaw, pitch);
  let mejor = -1;
  let tMejor = Infinity;
  dianas.forEach((o, i) => {
    const c = [o.centro[0] - OJO[0], o.centro[1] - OJO[1], o.centro[2] - OJO[2]];
    const t = c[0] * d[0] + c[1] * d[1] + c[2] * d[2];
    if (t <= 0) return;
    if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] - t * t <= o.radio * o.radio && t < tMejor) {
      tMejor = t;
      mejor = i;
    }
  });
  return mejor;
}

export interface Parte {
  modo: ModoParte;
  // null: the part ends when its drill is finished.
  segundos: number | null;
}

export function planDe(modo: Modo, duracion: number): Parte[] {
  if (modo === 'calentamiento')
    return [
      { modo: 'rejilla', segundos: 45 },
      { modo: 'flick', segundos: 45 },
      { modo: 'seguimiento', segundos: 45 },
      { modo: 'micro', segundos: 45 },
      { modo: 'reaccion', segundos: null },
    ];
  return [{ modo, segundos: modo === 'reaccion' || modo === 'orden' ? null : duracion }];
}

// The half fields of view of the camera, in degrees.
export interface MediaVista {
  h: number;
  v: number;
}
export const MEDIA_VISTA_POR_DEFECTO: MediaVista = { h: 35, v: 20 };

export type Tiro = 'acierto' | 'fallo' | 'nada';

export interface Ejercicio {
  readonly modo: ModoParte;
  dianas(): readonly Diana[];
  disparar(ms: number, yaw: number, pitch: number): Tiro;
  // Every frame while playing: `dt` seconds of play since the last call.
  avanzar(ms: number, dt: number, yaw: number, pitch: number): void;
  // The part starts or resumes: intervals count from here.
  reanudar(ms: number): void;
  terminado(): boolean;
  // The mode's own fields of the part record.
  registro(): Record<string, unknown>;
}

const redondear = (v: number, decimales: number) => {
  const k = 10 ** decimales;
  return Math.round(v * k) / k;
};
const media = (v: readonly number[]) => (v.length ? v.reduce((a, b) => a + b, 0) / v.length : null);
const elegir = <T>(azar: Azar, lista: readonly T[]): T => lista[Math.min(lista.length - 1, Math.floor(azar() * lista.length))];
const acotar = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// Hits, shots and the intervals between hits, shared by the target drills.
class Cuenta {
  aciertos = 0;
  disparos = 0;
  tiempos: number[] = [];
  private ultimo = 0;
  reanudar(ms: number) {
    this.ultimo = ms;
  }
  acierto(ms: number) {
    this.aciertos++;
    this.disparos++;
    this.tiempos.push(ms - this.ultimo);
    this.ultimo = ms;
  }
  fallo() {
    this.disparos++;
  }
  registro() {
    const m = media(this.tiempos);
    return {
      aciertos: this.aciertos,
      disparos: this.disparos,
      precision: this.disparos ? redondear((this.aciertos / this.disparos) * 100, 1) : 0,
      ms_diana: m === null ? null : Math.round(m),
      tiempos: this.tiempos.map(Math.round),
    };
  }
}

// Precision as the live figure shows it: 100 before any shot.
export const precisionEnVivo = (aciertos: number, disparos: number) => (disparos ? (aciertos / disparos) * 100 : 100);

abstract class DeDianas implements Ejercicio {
  abstract readonly modo: ModoParte;
  puntos = 0;
  protected lista: Diana[] = [];
  protected cuenta = new Cuenta();
  constructor(protected azar: Azar) {}
  dianas() {
    return this.lista;
  }
  get aciertos() {
    return this.cuenta.aciertos;
  }
  get disparos() {
    return this.cuenta.disparos;
  }
  protected abstract reponer(ms: number, indice: number): void;
  disparar(ms: number, yaw: number, pitch: number): Tiro {
    const i = impacto(this.lista, yaw, pitch);
    if (i < 0) {
      this.cuenta.fallo();
      this.puntos = Math.max(0, this.puntos - 50);
      return 'fallo';
    }
    this.lista.splice(i, 1);
    this.cuenta.acierto(ms);
    this.puntos += 100;
    this.reponer(ms, i);
    return 'acierto';
  }
  avanzar() {}
  reanudar(ms: number) {
    this.cuenta.reanudar(ms);
  }
  terminado() {
    return false;
  }
  registro(): Record<string, unknown> {
    return { puntos: this.puntos, ...this.cuenta.registro() };
  }
  protected color() {
    return elegir(this.azar, COLORES_DIANA);
  }
}

export const celdaRejilla = (n: number): Vec3 => [((n % 3) - 1) * 1.5, 3 + (1 - Math.floor(n / 3)) * 1.5, -10];

export class Rejilla extends DeDianas {
  readonly modo = 'rejilla';
  private celdas: number[] = [];
  constructor(azar: Azar, ms = 0) {
    super(azar);
    for (let i = 0; i < 3; i++) this.nueva(ms, -1);
  }
  private nueva(ms: number, excepto: number) {
    const libres = [...Array(9).keys()].filter((n) => n !== excepto && !this.celdas.includes(n));
    const n = elegir(this.azar, libres);
    this.celdas.push(n);
    this.lista.push({ centro: celdaRejilla(n), radio: 0.42, color: this.color(), desde: ms });
  }
  // The cells are kept in the targets' order.
  protected reponer(ms: number, indice: number) {
    const [celda] = this.celdas.splice(indice, 1);
    this.nueva(ms, celda);
  }
}

// Where a target at angles (a, b) sits: kept so that the next one is placed from it.
class DeAngulos extends DeDianas {
  readonly modo: 'flick' | 'micro';
  protected a = 0;
  protected b = 0;
  constructor(
    modo: 'flick' | 'micro',
    azar: Azar,
    protected vista: MediaVista,
    ms = 0,
  ) {
    super(azar);
    this.modo = modo;
    this.nueva(ms);
  }
  private nueva(ms: number) {
    [this.a, this.b] = this.modo === 'flick' ? siguienteFlick(this.azar, this.vista, this.a, this.b) : siguienteMicro(this.azar, this.a, this.b);
    this.lista.push({ centro: puntoEn(this.a, this.b, 10), radio: this.modo === 'flick' ? 0.36 : 0.16, color: this.color(), desde: ms });
  }
  protected reponer(ms: number) {
    this.nueva(ms);
  }
}

export function siguienteFlick(azar: Azar, { h, v }: MediaVista, a: number, b: number): [number, number] {
  const rh = Math.max(2, h - 4);
  const rv = Math.max(2, v - 4);
  const y0 = Math.max(-35, a - rh);
  const y1 = Math.min(35, a + rh);
  const p0 = Math.max(-12, b - rv);
  const p1 = Math.min(15, b + rv);
  const c = Math.min(12, 0.8 * Math.max(y1 - y0, p1 - p0));
  let r: [number, number] = [a, b];
  for (let i = 0; i < 200; i++) {
    r = [y0 + azar() * (y1 - y0), p0 + azar() * (p1 - p0)];
    if (Math.hypot(r[0] - a, r[1] - b) >= c) break;
  }
  return r;
}

export function siguienteMicro(azar: Azar, a: number, b: number): [number, number] {
  const paso = 1.5 + azar() * 3.5;
  const angulo = azar() * 2 * Math.PI;
  return [acotar(a + Math.cos(angulo) * paso, -20, 20), acotar(b + Math.sin(angulo) * paso, -10, 12)];
}

export const crearFlick = (azar: Azar, vista: MediaVista, ms = 0) => new DeAngulos('flick', azar, vista, ms);
export const crearMicro = (azar: Azar, ms = 0) => new DeAngulos('micro', azar, MEDIA_VISTA_POR_DEFECTO, ms);

export function colocacionOrden(bolas: number, { h, v }: MediaVista): { angulos: [number, number][]; radio: number } {
  const k = Math.round(Math.sqrt(bolas));
  const H = Math.min(30, Math.max(4, h - 4));
  const V = Math.min(16, Math.max(3, v - 4));
  const s = Math.min(7, (2 * H) / (k - 1), (2 * V) / (k - 1));
  const angulos: [number, number][] = [];
  for (let i = 0; i < k; i++) for (let j = 0; j < k; j++) angulos.push([(j - (k - 1) / 2) * s, ((k - 1) / 2 - i) * s]);
  return { angulos, radio: Math.min(0.45, 10 * s * RAD * 0.32) };
}

export class Orden implements Ejercicio {
  readonly modo = 'orden';
  siguiente = 1;
  fallos = 0;
  private lista: Diana[] = [];
  private cuenta = new Cuenta();
  constructor(
    azar: Azar,
    readonly bolas: number,
    vista: MediaVista,
    ms = 0,
  ) {
    const numeros = Array.from({ length: bolas }, (_, i) => i + 1);
    for (let i = numeros.length - 1; i > 0; i--) {
      const j = Math.floor(azar() * (i + 1));
      [numeros[i], numeros[j]] = [numeros[j], numeros[i]];
    }
    const { angulos, radio } = colocacionOrden(bolas, vista);
    this.lista = angulos.map(([a, b], i) => ({ centro: puntoEn(a, b, 10), radio, color: elegir(azar, COLORES_DIANA), desde: ms, numero: numeros[i] }));
  }
  dianas() {
    return this.lista;
  }
  disparar(ms: number, yaw: number, pitch: number): Tiro {
    const i = impacto(this.lista, yaw, pitch);
    if (i < 0 || this.lista[i].numero !== this.siguiente) {
      this.cuenta.fallo();
      this.fallos++;
      return 'fallo';
    }
    this.lista.splice(i, 1);
    this.cuenta.acierto(ms);
    this.siguiente++;
    return 'acierto';
  }
  avanzar() {}
  reanudar(ms: number) {
    this.cuenta.reanudar(ms);
  }
  terminado() {
    return this.lista.length === 0;
  }
  registro() {
    return { bolas: this.bolas, fallos: this.fallos, ...this.cuenta.registro() };
  }
}

// Every miss costs one second.
export const tiempoOrden = (segundos: number, fallos: number) => redondear(segundos + fallos, 2);

export class Seguimiento implements Ejercicio {
  readonly modo = 'seguimiento';
  total = 0;
  en = 0;
  enDiana = false;
  private porSegundo: [number, number][] = [];
  private a = 0;
  private b = 0;
  private vh: number;
  private vv: number;
  private cambio: number;
  private diana: Diana;
  constructor(
    private azar: Azar,
    ms = 0,
  ) {
    this.vh = (azar() < 0.5 ? -1 : 1) * (15 + azar() * 20);
    this.vv = -6 + azar() * 12;
    this.cambio = 400 + azar() * 800;
    this.diana = { centro: puntoEn(0, 0, 10), radio: 0.45, color: '#ff9000', desde: ms };
  }
  dianas() {
    return [this.diana];
  }
  disparar(): Tiro {
    return 'nada';
  }
  avanzar(_ms: number, dtBruto: number, yaw: number, pitch: number) {
    const dt = Math.min(0.1, Math.max(0, dtBruto));
    this.enDiana = impacto([this.diana], yaw, pitch) === 0;
    const cubo = Math.floor(this.total);
    if (cubo < 200) {
      while (this.porSegundo.length <= cubo) this.porSegundo.push([0, 0]);
      this.porSegundo[cubo][1] += dt;
      if (this.enDiana) this.porSegundo[cubo][0] += dt;
    }
    this.total += dt;
    if (this.enDiana) this.en += dt;
    this.cambio -= dt * 1000;
    if (this.cambio <= 0) {
      this.vh = -Math.sign(this.vh || 1) * (15 + this.azar() * 20);
      this.vv = -6 + this.azar() * 12;
      this.cambio = 400 + this.azar() * 800;
    }
    this.a += this.vh * dt;
    this.b += this.vv * dt;
    if (this.a > 30 || this.a < -30) {
      this.a = acotar(this.a, -30, 30);
      this.vh = -this.vh;
    }
    if (this.b > 12 || this.b < -8) {
      this.b = acotar(this.b, -8, 12);
      this.vv = -this.vv;
    }
    this.diana = { ...this.diana, centro: puntoEn(this.a, this.b, 10), color: this.enDiana ? '#2ee6a0' : '#ff9000' };
  }
  reanudar() {}
  terminado() {
    return false;
  }
  get puntos() {
    return Math.round(this.en * 100);
  }
  registro() {
    return {
      puntos: this.puntos,
      en_diana: this.total ? redondear((this.en / this.total) * 100, 1) : 0,
      segundos_en: redondear(this.en, 2),
      por_segundo: this.porSegundo.map(([en, total]) => (total ? Math.round((en / total) * 100) : 0)),
    };
  }
}

export type FaseReaccion = 'espera' | 'verde' | 'pronto';

export class Reaccion implements Ejercicio {
  readonly modo = 'reaccion';
  fase: FaseReaccion = 'espera';
  pronto = 0;
  tiempos: number[] = [];
  private cambio = 0;
  private verdeDesde = 0;
  private amarilloHasta = 0;
  constructor(
    private azar: Azar,
    ms = 0,
  ) {
    this.esperar(ms);
  }
  private esperar(ms: number) {
    this.fase = 'espera';
    this.cambio = ms + 1500 + this.azar() * 2500;
  }
  dianas(): Diana[] {
    const color = this.fase === 'verde' ? '#2ee6a0' : this.fase === 'pronto' ? '#ffd23f' : '#ff3b3b';
    return [{ centro: puntoEn(0, 0, 10), radio: 1.2, color, desde: -Infinity }];
  }
  disparar(ms: number): Tiro {
    if (this.terminado()) return 'nada';
    if (this.fase === 'verde') {
      this.tiempos.push(ms - this.verdeDesde);
      this.esperar(ms);
      return 'acierto';
    }
    this.pronto++;
    this.fase = 'pronto';
    this.amarilloHasta = ms + 800;
    this.cambio = ms + 1500 + this.azar() * 2500;
    return 'fallo';
  }
  // Called with the time of a frame about to be drawn: the first one drawn green starts the clock.
  avanzar(ms: number) {
    if (this.fase === 'pronto' && ms >= this.amarilloHasta) this.fase = 'espera';
    if (this.fase === 'espera' && ms >= this.cambio) {
      this.fase = 'verde';
      this.verdeDesde = ms;
    }
  }
  // After a pause the wait starts again.
  reanudar(ms: number) {
    if (!this.terminado()) this.esperar(ms);
  }
  terminado() {
    return this.tiempos.length >= 5;
  }
  registro() {
    const m = media(this.tiempos);
    return {
      rondas: this.tiempos.length,
      pronto: this.pronto,
      media_ms: m === null ? null : Math.round(m),
      mejor_ms: this.tiempos.length ? Math.round(Math.min(...this.tiempos)) : null,
      tiempos: this.tiempos.map(Math.round),
    };
  }
}

export function crearEjercicio(modo: ModoParte, azar: Azar, vista: MediaVista, bolas: number, ms = 0): Ejercicio {
  switch (modo) {
    case 'rejilla':
      return new Rejilla(azar, ms);
    case 'flick':
      return crearFlick(azar, vista, ms);
    case 'micro':
      return crearMicro(azar, ms);
    case 'orden':
      return new Orden(azar, bolas, vista, ms);
    case 'seguimiento':
      return new Seguimiento(azar, ms);
    case 'reaccion':
      return new Reaccion(azar, ms);
  }
}

// The part record: what every part has, then the mode's own figures.
export function registroParte(e: Ejercicio, completa: boolean, segundos: number): Record<string, unknown> {
  const r: Record<string, unknown> = { modo: e.modo, completa, segundos: redondear(segundos, 2), ...e.registro() };
  if (e instanceof Orden) r.tiempo = tiempoOrden(segundos, e.fallos);
  return r;
}

// Mouse counts to radians, so that `cm` centimetres of travel make one full turn.
export const radianesPorCuenta = (dpi: number, cm: number) => (2 * Math.PI) / ((dpi / 2.54) * cm);

// Refresh rate from the frame intervals: 1000 / median, when at least 30 were recorded.
export function hzDe(intervalos: readonly number[]): number | null {
  if (intervalos.length < 30) return null;
  const o = [...intervalos].sort((a, b) => a - b);
  const n = o.length;
  const mediana = n % 2 ? o[(n - 1) / 2] : (o[n / 2 - 1] + o[n / 2]) / 2;
  return mediana > 0 ? Math.round(1000 / mediana) : null;
}

// Frame rate now from the last 60 intervals (at least 10).
export function fpsAhora(intervalos: readonly number[]): { fps: number; ms: number } | null {
  const ultimos = intervalos.slice(-60);
  if (ultimos.length < 10) return null;
  const ms = media(ultimos)!;
  return { fps: 1000 / ms, ms };
}
