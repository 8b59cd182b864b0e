import { X } from 'lucide-react';
import { useEffect } from 'react';

import { t, useT } from '../../i18n';
import { pantallaCompleta } from '../../widgets/ventana';
import { borrarVuelta } from '../../widgets/volverPlayQor';

// The keys that take the user back out (Play Qor's "b").
const SALIR = new Set(['Escape', 'Backspace', 'F11']);

// Stands in for the full-screen mode while its screen is not built: it already does what opening and closing it do
// for the rest of the page (full screen while open, the return marker used up, the keys that leave), over an empty
// named region with a button out.
export default function PlayQor({ alSalir }: { alSalir: () => void }) {
  useT();
  useEffect(() => {
    borrarVuelta();
    void pantallaCompleta(true);
    const alTeclear = (e: KeyboardEvent) => {
      if (!SALIR.has(e.key)) return;
      e.preventDefault();
      alSalir();
    };
    // Capture phase: Play Qor hears its keys before anything of the page behind it.
    window.addEventListener('keydown', alTeclear, true);
    return () => {
      window.removeEventListener('keydown', alTeclear, true);
      void pantallaCompleta(false);
    };
  }, [alSalir]);

  return (
    <section aria-label="Play Qor" data-vista="playqor" className="fixed inset-0 z-50 bg-fondo">
      <button
        type="button"
        onClick={alSalir}
        aria-label={t('Cerrar')}
        title={t('Cerrar')}
        className="absolute top-4 right-4 grid size-10 place-items-center rounded-xl text-tenue hover:text-texto"
      >
        <X aria-hidden className="size-5" />
      </button>
    </section>
  );
}
