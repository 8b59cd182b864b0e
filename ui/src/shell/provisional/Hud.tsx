import VistaProvisional from './VistaProvisional';

export default function Hud() {
  return <VistaProvisional vista="hud" />;
}
