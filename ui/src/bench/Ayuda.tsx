import { Info } from 'lucide-react';
import { useState } from 'react';

import { useT } from '../i18n';
import { ayudaDato, tituloAyuda } from './ayudas';

// A figure's label with its subtitle under it and, when it has one, the help button that opens its explanation.
export function EtiquetaConAyuda({ id, etiqueta, unidad }: { id: string; etiqueta: string; unidad?: string }) {
  useT();
  const [abierta, setAbierta] = useState(false);
  const a = ayudaDato(id);
  return (
    <>
      <span className="inline-flex items-center gap-1">
        {etiqueta}
        {unidad && <span className="text-[#5a627c]"> ({unidad})</span>}
        {a?.explicacion && (
          <button
            type="button"
            aria-label={tituloAyuda(a)}
            title={tituloAyuda(a)}
            aria-expanded={abierta}
            className="rounded-full"
            style={{ color: '#ffd23f', background: abierta ? '#ffd23f22' : undefined }}
            onClick={() => setAbierta((x) => !x)}
          >
            <Info size={12} aria-hidden />
          </button>
        )}
      </span>
      {a?.sub && <span className="block text-[11px] text-[#8a93b2]">{a.sub}</span>}
      {abierta && a?.explicacion && <span className="block text-[11px] text-[#e8ecf6]" data-prueba="explicacion">{a.explicacion}</span>}
    </>
  );
}
