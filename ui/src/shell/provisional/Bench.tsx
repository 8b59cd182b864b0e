import { TarjetaSensores } from '../../sensores/SensoresAvanzados';
import VistaProvisional from './VistaProvisional';

// Until the view is built, the one piece of it that is: the sensor card, which the view shows while no test runs.
export default function Bench() {
  return (
    <VistaProvisional vista="bench">
      <div className="max-w-xl">
        <TarjetaSensores />
      </div>
    </VistaProvisional>
  );
}
