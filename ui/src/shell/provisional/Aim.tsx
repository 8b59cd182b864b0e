import VistaProvisional from './VistaProvisional';

export default function Aim() {
  return <VistaProvisional vista="aim" />;
}
