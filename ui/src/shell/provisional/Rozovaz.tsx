import VistaProvisional from './VistaProvisional';

export default function Rozovaz() {
  return <VistaProvisional vista="rozovaz" />;
}
