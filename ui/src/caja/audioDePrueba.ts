// For tests: a Web Audio stand-in that records every tone the box plays, installed as the window's AudioContext.
import { vi } from 'vitest';

export interface TonoGrabado {
  forma: string;
  frecuencia: number;
  inicio: number;
  fin: number;
  volumen: number;
  // The time the volume fades to, or null when it holds until the end.
  apagadoEn: number | null;
  aDestino: boolean;
}

export interface AudioGrabado {
  contextos: number;
  cerrados: number;
  tonos: TonoGrabado[];
  // The context's clock, in seconds.
  ahora: number;
}

export function instalarAudio(): AudioGrabado {
  const grabado: AudioGrabado = { contextos: 0, cerrados: 0, tonos: [], ahora: 0 };
  class ContextoFalso {
    destination = { destino: true };
    state = 'running';
    constructor() {
      grabado.contextos++;
    }
    get currentTime() {
      return grabado.ahora;
    }
    createGain() {
      const nodo = {
        volumen: 0,
        apagadoEn: null as number | null,
        salida: null as unknown,
        gain: {
          setValueAtTime: (v: number) => void (nodo.volumen = v),
          exponentialRampToValueAtTime: (_: number, t: number) => void (nodo.apagadoEn = t),
        },
        connect: (destino: unknown) => void (nodo.salida = destino),
      };
      return nodo;
    }
    createOscillator() {
      const tono: TonoGrabado = { forma: 'sine', frecuencia: 440, inicio: NaN, fin: NaN, volumen: 0, apagadoEn: null, aDestino: false };
      let ganancia: ReturnType<ContextoFalso['createGain']> | null = null;
      const destino = this.destination;
      return {
        set type(v: string) {
          tono.forma = v;
        },
        frequency: {
          set value(v: number) {
            tono.frecuencia = v;
          },
        },
        connect: (g: ReturnType<ContextoFalso['createGain']>) => void (ganancia = g),
        start: (t: number) => void (tono.inicio = t),
        stop: (t: number) => {
          tono.fin = t;
          tono.volumen = ganancia?.volumen ?? 0;
          tono.apagadoEn = ganancia?.apagadoEn ?? null;
          tono.aDestino = ganancia?.salida === destino;
          grabado.tonos.push(tono);
        },
      };
    }
    resume() {
      return Promise.resolve();
    }
    close() {
      grabado.cerrados++;
      return Promise.resolve();
    }
  }
  vi.stubGlobal('AudioContext', ContextoFalso);
  return grabado;
}

export const tics = (a: AudioGrabado) => a.tonos.filter((t) => t.forma === 'square');
export const notasPremio = (a: AudioGrabado) => a.tonos.filter((t) => t.forma === 'triangle');
