// A key binding's button: a click listens for the next key press on the whole window, before anything else
// handles it; Escape gives up, a modifier alone is waited past.
import { useEffect, useState } from 'react';

import type { Tecla } from '../api/tipos';
import { t, useT } from '../i18n';
import { BotonFantasma } from '../widgets/Botones';
import { capturar, COLOR } from './reglas';

export default function SelectorTecla({
  tecla,
  otras,
  etiqueta,
  alCambiar,
}: {
  tecla: Tecla;
  otras: readonly Tecla[];
  etiqueta: string;
  alCambiar(t: Tecla): void;
}) {
  useT();
  const [escuchando, setEscuchando] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!escuchando) return;
    const alPulsar = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      const r = capturar(e, otras);
      if (r.tipo === 'ignorar') return;
      setEscuchando(false);
      if (r.tipo === 'error') setError(r.mensaje);
      if (r.tipo === 'tecla') {
        setError(null);
        alCambiar(r.tecla);
      }
    };
    window.addEventListener('keydown', alPulsar, true);
    return () => window.removeEventListener('keydown', alPulsar, true);
  }, [escuchando, otras, alCambiar]);
  return (
    <div className="flex flex-col items-end gap-1">
      <BotonFantasma
        color={escuchando ? COLOR : undefined}
        aria-label={etiqueta}
        aria-pressed={escuchando}
        onClick={() => {
          setError(null);
          setEscuchando((x) => !x);
        }}
        className="min-w-32 font-mono"
      >
        {escuchando ? t('Pulsa la combinación…') : tecla.texto}
      </BotonFantasma>
      {error && (
        <p role="alert" className="text-xs text-[#ffd23f]">
          {error}
        </p>
      )}
    </div>
  );
}
