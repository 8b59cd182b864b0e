import VistaProvisional from './VistaProvisional';

export default function Bench() {
  return <VistaProvisional vista="bench" />;
}
