// The box's two sounds, made on the spot with Web Audio (no sound files in the page): a short square tick for each
// tile that passes the centre line, and a chord of triangle tones for the prize.

export interface Reproductor {
  tic(): void;
  premio(legendario: boolean): void;
  cerrar(): void;
}

export const TIC = { frecuencia: 1_100, duracion: 0.04, volumen: 0.04 } as const;
export const PREMIO = { separacion: 0.09, duracion: 0.35, volumen: 0.08 } as const;
export const NOTAS_PREMIO: readonly number[] = [587, 740, 880];
export const NOTAS_LEGENDARIO: readonly number[] = [523, 659, 784, 1_047, 1_319];
// An exponential fade cannot reach 0: this is inaudible.
const SILENCIO = 0.0001;

type ClaseAudio = new () => AudioContext;

function claseAudio(): ClaseAudio | null {
  const w = globalThis as { AudioContext?: ClaseAudio; webkitAudioContext?: ClaseAudio };
  return w.AudioContext ?? w.webkitAudioContext ?? null;
}

interface Tono {
  frecuencia: number;
  forma: OscillatorType;
  inicio: number;
  duracion: number;
  volumen: number;
  apagar: boolean;
}

function tono(ctx: AudioContext, t: Tono): void {
  const oscilador = ctx.createOscillator();
  oscilador.type = t.forma;
  oscilador.frequency.value = t.frecuencia;
  const ganancia = ctx.createGain();
  ganancia.gain.setValueAtTime(t.volumen, t.inicio);
  if (t.apagar) ganancia.gain.exponentialRampToValueAtTime(SILENCIO, t.inicio + t.duracion);
  oscilador.connect(ganancia);
  ganancia.connect(ctx.destination);
  oscilador.start(t.inicio);
  oscilador.stop(t.inicio + t.duracion);
}

// Null where the engine has no Web Audio (or refuses a context): the box then spins in silence.
export function crearReproductor(): Reproductor | null {
  const Clase = claseAudio();
  if (!Clase) return null;
  let ctx: AudioContext;
  try {
    ctx = new Clase();
  } catch {
    return null;
  }
  // A context made outside a user's gesture may start suspended. Resuming and closing it are no commands of
  // the native side and nothing the user can act on: a refusal only means no sound, so they stay quiet.
  const ahora = () => {
    if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
    return ctx.currentTime;
  };
  return {
    tic() {
      tono(ctx, { ...TIC, forma: 'square', inicio: ahora(), apagar: false });
    },
    premio(legendario) {
      const inicio = ahora();
      (legendario ? NOTAS_LEGENDARIO : NOTAS_PREMIO).forEach((frecuencia, i) =>
        tono(ctx, {
          frecuencia,
          forma: 'triangle',
          inicio: inicio + i * PREMIO.separacion,
          duracion: PREMIO.duracion,
          volumen: PREMIO.volumen,
          apagar: true,
        }),
      );
    },
    cerrar() {
      void ctx.close().catch(() => undefined);
    },
  };
}
