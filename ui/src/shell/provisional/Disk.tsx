import VistaProvisional from './VistaProvisional';

export default function Disk() {
  return <VistaProvisional vista="disk" />;
}
