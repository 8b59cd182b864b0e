// What stands where a service's web content goes while that service is switched off.
import { t, useT } from '../i18n';
import { invocar } from '../api/puente';
import { avisarFallo } from '../shell/avisos';
import { servicioDe } from './servicios';

export default function Apagado({ servicio, cargados }: { servicio: string; cargados: readonly string[] }) {
  useT();
  const s = servicioDe(servicio);
  if (cargados.includes(s.id)) return null;
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 text-center text-sm">
      <span
        aria-hidden
        className="grid size-14 place-items-center rounded-2xl text-lg font-extrabold text-white"
        style={{ background: s.color }}
      >
        {s.letra}
      </span>
      <p className="font-semibold">{t('{servicio} está apagado', { servicio: s.nombre })}</p>
      <p className="text-tenue">{t('No se conecta nada hasta que pulses ON.')}</p>
      <button
        type="button"
        onClick={() => invocar('abrir_chats', { servicio: s.id, conectar: true }).catch(avisarFallo)}
        className="rounded-lg px-4 py-1.5 font-extrabold text-black"
        style={{ background: '#2ee6a0' }}
      >
        ON
      </button>
    </div>
  );
}
