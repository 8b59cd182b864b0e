// The current view and store filter, changed through one function. Leaving the overlay editor with unsaved
// changes is held back until the user says whether to save them.
import { useCallback, useRef, useState } from 'react';

import type { Vista } from './vistas';

// The editor's save functions; each answers whether it saved.
export interface CambiosSinGuardar {
  mirilla?: () => boolean | Promise<boolean>;
  hud?: () => boolean | Promise<boolean>;
}

export interface Destino {
  vista: Vista;
  filtroTienda: string | null;
}

export interface Pregunta extends Destino {
  mirilla: boolean;
  hud: boolean;
}

// A save function that throws did not save.
async function guardo(guardar: (() => boolean | Promise<boolean>) | undefined): Promise<boolean> {
  if (!guardar) return true;
  try {
    return (await guardar()) !== false;
  } catch {
    return false;
  }
}

export function useNavegacion(inicial: Destino = { vista: 'biblioteca', filtroTienda: null }) {
  const [destino, setDestino] = useState<Destino>(inicial);
  const [pregunta, setPregunta] = useState<Pregunta | null>(null);
  const actual = useRef(destino);
  actual.current = destino;
  const preguntaActual = useRef(pregunta);
  preguntaActual.current = pregunta;
  const cambios = useRef<CambiosSinGuardar | null>(null);

  const irA = useCallback((vista: Vista, filtroTienda: string | null = null) => {
    const c = cambios.current;
    if (actual.current.vista === 'hud' && c && (c.mirilla || c.hud)) {
      setPregunta({ vista, filtroTienda, mirilla: Boolean(c.mirilla), hud: Boolean(c.hud) });
      return;
    }
    setDestino({ vista, filtroTienda });
  }, []);

  const registrarCambios = useCallback((c: CambiosSinGuardar | null) => {
    cambios.current = c;
  }, []);

  const salirSinGuardar = useCallback(() => {
    const p = preguntaActual.current;
    if (!p) return;
    cambios.current = null;
    setPregunta(null);
    setDestino({ vista: p.vista, filtroTienda: p.filtroTienda });
  }, []);

  const guardarYSalir = useCallback(async () => {
    const c = cambios.current;
    // One after the other: both write the same overlay settings on the native side.
    const mirilla = await guardo(c?.mirilla);
    const hud = mirilla && (await guardo(c?.hud));
    if (mirilla && hud) salirSinGuardar();
    else setPregunta(null);
  }, [salirSinGuardar]);

  const seguirAqui = useCallback(() => setPregunta(null), []);

  return { ...destino, irA, registrarCambios, pregunta, guardarYSalir, salirSinGuardar, seguirAqui };
}
