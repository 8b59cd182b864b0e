import { TarjetaSensores } from '../../sensores/SensoresAvanzados';
import VistaProvisional from './VistaProvisional';

// Until the overlay editor is built, the one piece of it that is: the sensor card.
export default function Hud() {
  return (
    <VistaProvisional vista="hud">
      <div className="max-w-xl">
        <TarjetaSensores />
      </div>
    </VistaProvisional>
  );
}
