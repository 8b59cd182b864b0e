import type { PropsVista } from '../vistas';
import VistaProvisional from './VistaProvisional';

export default function Biblioteca({ vista }: PropsVista) {
  return <VistaProvisional vista={vista} />;
}
