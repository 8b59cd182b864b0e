import { useEffect, useRef } from 'react';

import { invocar } from '../api/puente';
import { callarFallo } from './avisos';

// The library and the full-screen mode hold hundreds of cover images. When the user leaves them for a tool
// view (or closes the full-screen mode), the native side is asked to let go of what they held.
export function useSoltarMemoria(enBibliotecaOPlayQor: boolean, enPlayQor: boolean): void {
  const antes = useRef({ enBibliotecaOPlayQor, enPlayQor });
  useEffect(() => {
    const previo = antes.current;
    antes.current = { enBibliotecaOPlayQor, enPlayQor };
    if ((previo.enBibliotecaOPlayQor && !enBibliotecaOPlayQor) || (previo.enPlayQor && !enPlayQor))
      // Only a hint to the native side: nothing the user did fails when it is not taken.
      invocar('memoria_soltar').catch(callarFallo('memoria_soltar'));
  }, [enBibliotecaOPlayQor, enPlayQor]);
}
