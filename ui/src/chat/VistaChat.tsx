// The main window's chat view while docked: the chat's web views lie over it; below them, the placeholder
// of the active service while that service is switched off.
import { useT } from '../i18n';
import { tituloVista, type PropsVista } from '../shell/vistas';
import Apagado from './Apagado';
import { useEstadoChat } from './estado';
import { useServicioActivo } from './teamspeak';

export default function VistaChat({ vista }: Pick<PropsVista, 'vista'>) {
  useT();
  const { cargados } = useEstadoChat(true);
  const activo = useServicioActivo();
  return (
    <section aria-label={tituloVista(vista)} data-vista={vista} className="flex h-full min-h-full flex-col pt-[46px]">
      <Apagado servicio={activo} cargados={cargados} />
    </section>
  );
}
