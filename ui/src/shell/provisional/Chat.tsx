import VistaProvisional from './VistaProvisional';

export default function Chat() {
  return <VistaProvisional vista="chat" />;
}
