import { useT } from '../../i18n';
import { tituloVista, type PropsVista } from '../vistas';

// Stands in for a view whose screen is not built yet: an empty, named region, so that switching to the view,
// its header and its module loading already behave as they will.
export default function VistaProvisional({ vista }: Pick<PropsVista, 'vista'>) {
  useT();
  return <section aria-label={tituloVista(vista)} data-vista={vista} className="min-h-full" />;
}
