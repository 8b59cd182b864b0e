import VistaProvisional from './VistaProvisional';

export default function Proton() {
  return <VistaProvisional vista="proton" />;
}
