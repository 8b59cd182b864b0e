import VistaProvisional from './VistaProvisional';

export default function Loot() {
  return <VistaProvisional vista="loot" />;
}
