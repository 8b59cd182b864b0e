import VistaProvisional from './VistaProvisional';

export default function Resumen() {
  return <VistaProvisional vista="mias" />;
}
