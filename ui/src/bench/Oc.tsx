import { Zap } from 'lucide-react';

import { t, useT } from '../i18n';
import { cuentaWhea, detectarOc, textoOc, tiposOc, type RegistroOc } from './avisos';

export { textoOc };

// The pink card of what was found above the parts' factory figures; nothing when nothing was.
export function Oc({ registro }: { registro: RegistroOc }) {
  useT();
  const h = detectarOc(registro);
  if (h.length === 0) return null;
  return (
    <div className="rounded-2xl border p-4" style={{ borderColor: '#ff5fb855', background: '#ff5fb80f' }} data-prueba="oc">
      <div className="flex items-center gap-2 font-bold" style={{ color: '#ff5fb8' }}>
        <Zap size={16} aria-hidden />
        {t('Overclock detectado')}
      </div>
      <ul className="mt-1.5 text-sm text-[#e8ecf6]">
        {h.map((x) => (
          <li key={x.texto}>· {x.texto}</li>
        ))}
      </ul>
      <p className="mt-2 text-xs text-[#8a93b2]">
        {t('Comparado con los datos de fábrica de tus piezas. El Curve Optimizer y el undervolt no se pueden leer.')}
      </p>
    </div>
  );
}

// The compact tag of a list row: "OC · CPU RAM".
export function EtiquetaOc({ registro }: { registro: RegistroOc }) {
  const h = detectarOc(registro);
  if (h.length === 0) return null;
  return (
    <span className="rounded px-1.5 text-[11px] font-bold" style={{ color: '#ff5fb8', background: '#ff5fb81a' }} title={textoOc(h)}>
      OC · {tiposOc(h)}
    </span>
  );
}

export function EtiquetaWhea({ registro }: { registro: Pick<RegistroOc, 'ajustes' | 'avisos'> }) {
  useT();
  const n = cuentaWhea(registro);
  if (!n || n <= 0) return null;
  return (
    <span
      className="rounded px-1.5 text-[11px] font-bold"
      style={{ color: '#ff3b3b', background: '#ff3b3b1a' }}
      title={t('Windows corrigió {n} errores de hardware durante la prueba (WHEA): el overclock no es del todo estable', { n })}
    >
      WHEA {n}
    </span>
  );
}
