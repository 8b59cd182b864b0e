// Whether Play Qor, the full-screen mode, is drawn over the page. It opens from the side bar, with F11 in a library
// view, and by itself whenever the page becomes visible while the return marker that a launch from Play Qor wrote
// is still valid: after the game ends, the user is back where they launched it.
import { useCallback, useEffect, useRef, useState } from 'react';

import { leerVuelta } from '../widgets/volverPlayQor';

export function usePlayQor(enBiblioteca: boolean) {
  const [abierto, setAbierto] = useState(false);
  const actual = useRef({ abierto, enBiblioteca });
  actual.current = { abierto, enBiblioteca };

  useEffect(() => {
    const volver = () => {
      if (!document.hidden && leerVuelta()) setAbierto(true);
    };
    volver();
    document.addEventListener('visibilitychange', volver);
    return () => document.removeEventListener('visibilitychange', volver);
  }, []);

  useEffect(() => {
    const alTeclear = (e: KeyboardEvent) => {
      if (e.key !== 'F11') return;
      // The webview's own full-screen switch would leave the page as it is: F11 is Play Qor's key here.
      e.preventDefault();
      // While it is open, F11 is Play Qor's own key to go back, which it hears first.
      if (!actual.current.abierto && actual.current.enBiblioteca) setAbierto(true);
    };
    window.addEventListener('keydown', alTeclear);
    return () => window.removeEventListener('keydown', alTeclear);
  }, []);

  const abrir = useCallback(() => setAbierto(true), []);
  const cerrar = useCallback(() => setAbierto(false), []);
  return { abierto, abrir, cerrar };
}
