// A game's store card, shared by every screen that shows one: asked once per game and page language, kept
// while the page lives. Only complete cards are kept; a card without its store part is asked again later.
import { useEffect, useState } from 'react';

import { invocar } from '../api/puente';
import type { Ficha } from '../api/tipos';
import { callarFallo } from '../shell/avisos';

const cache = new Map<string, Ficha>();

// The shell empties it when the language changes: cards carry texts in the language they were asked in.
export function vaciarFichas(): void {
  cache.clear();
}

export function useFichaJuego(id: string | null | undefined, retrasoMs = 0): Ficha | null {
  const [respuesta, setRespuesta] = useState<{ id: string; ficha: Ficha } | null>(null);

  useEffect(() => {
    if (!id || cache.has(id)) return;
    let vigente = true;
    const plazo = setTimeout(() => {
      invocar('ficha_juego', { id }).then(
        (ficha) => {
          if (typeof ficha !== 'object' || ficha === null) return;
          if (ficha.tienda != null) cache.set(id, ficha);
          // A caller that moved on to another game (or left) does not get this one.
          if (vigente) setRespuesta({ id, ficha });
        },
        // No card is a normal state (an unknown game, no connection): the screen draws without it, unannounced.
        callarFallo('ficha_juego'),
      );
    }, retrasoMs);
    return () => {
      vigente = false;
      clearTimeout(plazo);
    };
  }, [id, retrasoMs]);

  if (!id) return null;
  return cache.get(id) ?? (respuesta?.id === id ? respuesta.ficha : null);
}
