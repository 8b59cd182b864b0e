import { AlertTriangle } from 'lucide-react';

import { useT } from '../i18n';
import { colorAviso, textoAviso } from './avisos';
import type { AvisoLab } from './tipos';

// A run's warnings, one line each, red for those that make the result unfair.
export function Avisos({ avisos }: { avisos: readonly AvisoLab[] }) {
  useT();
  const lineas = avisos.map((a) => [a, textoAviso(a)] as const).filter(([, texto]) => texto !== null);
  if (lineas.length === 0) return null;
  return (
    <ul className="flex flex-col gap-1.5" data-prueba="avisos">
      {lineas.map(([a, texto], i) => (
        <li key={`${a.id}-${i}`} className="flex items-start gap-2 text-sm" style={{ color: colorAviso(a.id) }}>
          <AlertTriangle size={15} className="mt-0.5 shrink-0" aria-hidden />
          <span>{texto}</span>
        </li>
      ))}
    </ul>
  );
}
