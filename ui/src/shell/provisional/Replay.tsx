import VistaProvisional from './VistaProvisional';

export default function Replay() {
  return <VistaProvisional vista="replay" />;
}
