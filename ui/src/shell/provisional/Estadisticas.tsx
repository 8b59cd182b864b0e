import VistaProvisional from './VistaProvisional';

export default function Estadisticas() {
  return <VistaProvisional vista="estadisticas" />;
}
