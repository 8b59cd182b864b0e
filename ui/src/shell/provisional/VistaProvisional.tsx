import type { ReactNode } from 'react';

import { useT } from '../../i18n';
import { tituloVista, type PropsVista } from '../vistas';

// Stands in for a view whose screen is not built yet: a named region, empty but for the pieces of it that are
// built already, so that switching to the view, its header and its module loading already behave as they will.
export default function VistaProvisional({ vista, children }: Pick<PropsVista, 'vista'> & { children?: ReactNode }) {
  useT();
  return (
    <section aria-label={tituloVista(vista)} data-vista={vista} className="min-h-full">
      {children}
    </section>
  );
}
