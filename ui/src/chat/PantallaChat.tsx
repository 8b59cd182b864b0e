// The chat's own windows: the bar, the free window's background, the TeamSpeak panel and the chat options.
// Each keeps the chat state it draws for its own lifetime, from the commands at mount and the events.
import { Settings } from 'lucide-react';
import { useEffect, useState } from 'react';

import { t, useT } from '../i18n';
import { comandosSinCuerpo, disponibleEn } from '../api/disponibles';
import BordesVentana from '../widgets/BordesVentana';
import ControlesVentana from '../widgets/ControlesVentana';
import type { PantallaChat as Pantalla } from '../shell/ventanas';
import { arrastrarVentana } from '../widgets/ventana';
import Apagado from './Apagado';
import BarraChats, { LINEA_ARCOIRIS } from './BarraChats';
import OpcionesChat from './OpcionesChat';
import PanelTeamSpeak from './PanelTeamSpeak';
import { useEstadoChat } from './estado';
import { useServicioActivo, useTeamSpeak } from './teamspeak';

function Barra() {
  const { ajustes, cargados } = useEstadoChat(true);
  const activo = useServicioActivo();
  const ts = useTeamSpeak();
  return <BarraChats activo={activo} cargados={cargados} acoplado={ajustes?.acoplado ?? true} ts={ts} />;
}

function Fondo() {
  const { cargados } = useEstadoChat(true);
  const activo = useServicioActivo();
  return (
    <main className="h-screen w-screen pt-[46px]">
      <Apagado servicio={activo} cargados={cargados} />
      <BordesVentana bordes={['oeste', 'este', 'sur', 'suroeste', 'sureste']} />
    </main>
  );
}

function Opciones() {
  useT();
  const [sinCuerpo, setSinCuerpo] = useState<ReadonlySet<string> | null>(null);
  useEffect(() => {
    let vivo = true;
    void comandosSinCuerpo().then((s) => vivo && setSinCuerpo(s));
    return () => {
      vivo = false;
    };
  }, []);
  return (
    <main className="flex h-screen w-screen flex-col">
      <header
        onMouseDown={(e) => {
          if (e.button === 0 && !(e.target as Element).closest('button')) void arrastrarVentana();
        }}
        className="relative flex h-11 shrink-0 items-center gap-2 px-3 select-none"
      >
        <Settings aria-hidden className="size-4" />
        <h1 className="font-bold">{t('Opciones del chat')}</h1>
        <span className="flex-1" />
        <ControlesVentana />
        <span aria-hidden className="absolute inset-x-0 bottom-0 h-0.5 opacity-60" style={{ background: LINEA_ARCOIRIS }} />
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto p-4">
        <p className="mb-3 text-sm text-tenue">{t('Los cambios se guardan al momento.')}</p>
        {sinCuerpo && <OpcionesChat disponible={disponibleEn(sinCuerpo)} />}
      </div>
      <BordesVentana bordes={['oeste', 'este']} />
    </main>
  );
}

function TeamSpeak() {
  const ts = useTeamSpeak();
  return (
    <main className="h-screen w-screen">
      <PanelTeamSpeak estado={ts} />
    </main>
  );
}

export default function PantallaChat({ pantalla }: { pantalla: Pantalla }) {
  switch (pantalla) {
    case 'barra-chats':
      return <Barra />;
    case 'fondo-chats':
      return <Fondo />;
    case 'teamspeak':
      return <TeamSpeak />;
    case 'opciones-chats':
      return <Opciones />;
  }
}
