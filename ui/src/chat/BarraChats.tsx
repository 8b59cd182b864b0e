// The chat bar: one tab per service with its ON/OFF switch (and TeamSpeak's mute buttons), the dock and
// options buttons, and, in the free window, the window controls. The whole bar moves the window.
import { Headphones, HeadphoneOff, Mic, MicOff, PanelTopOpen, Settings } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties, type MouseEvent } from 'react';

import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import BordesVentana from '../widgets/BordesVentana';
import ControlesVentana from '../widgets/ControlesVentana';
import { arrastrarVentana } from '../widgets/ventana';
import { espacioBarra, SERVICIOS, type Servicio } from './servicios';
import type { EstadoTs } from './teamspeak';

export const LINEA_ARCOIRIS = 'linear-gradient(90deg, #ff3b3b, #ff9000, #ffd23f, #2ee6a0, #1de9d0, #3d9bff, #b06bff, #ff5fb8)';
const ROJO = '#ff4d5e';
const nada = () => {};

function arrastrar(e: MouseEvent) {
  if (e.button !== 0 || (e.target as Element).closest('button, input, a, [role=button]')) return;
  void arrastrarVentana();
}

function Insignia({ s, activa, tam = 28 }: { s: Servicio; activa: boolean; tam?: number }) {
  return (
    <span
      aria-hidden
      className="grid shrink-0 place-items-center rounded-lg text-[11px] font-extrabold"
      style={{
        width: tam,
        height: tam,
        background: activa ? s.color : `color-mix(in srgb, ${s.color} 22%, transparent)`,
        color: activa ? '#fff' : s.color,
        boxShadow: activa ? `0 0 10px ${s.color}` : undefined,
      }}
    >
      {s.letra}
    </span>
  );
}

function Silencio({ color, mudo, etiqueta, onClick, Icono, IconoMudo }: {
  color: string;
  mudo: boolean;
  etiqueta: string;
  onClick(): void;
  Icono: typeof Mic;
  IconoMudo: typeof Mic;
}) {
  const I = mudo ? IconoMudo : Icono;
  return (
    <button type="button" title={etiqueta} aria-label={etiqueta} onClick={onClick} className="rounded p-1" style={{ color: mudo ? ROJO : color }}>
      <I aria-hidden className="size-3.5" />
    </button>
  );
}

export interface PropsBarra {
  activo: string;
  cargados: readonly string[];
  acoplado: boolean;
  ts: EstadoTs | null;
  // The measured width; the bar measures itself when it is not given (800 px until the first measure).
  ancho?: number;
}

export default function BarraChats({ activo, cargados, acoplado, ts, ancho: dado }: PropsBarra) {
  useT();
  const raiz = useRef<HTMLElement>(null);
  const [medido, setMedido] = useState(800);
  useEffect(() => {
    const el = raiz.current;
    if (dado !== undefined || !el || typeof ResizeObserver === 'undefined') return;
    const o = new ResizeObserver(() => setMedido(el.getBoundingClientRect().width));
    o.observe(el);
    return () => o.disconnect();
  }, [dado]);
  const { nombres, textoAnclar } = espacioBarra(dado ?? medido, acoplado);
  const conectadoTs = ts?.estado === 'conectado';

  return (
    <header ref={raiz} onMouseDown={arrastrar} className="relative flex h-[46px] items-center gap-2 px-2 select-none">
      {!acoplado && (
        <span className="mr-1 flex items-center gap-1.5 font-extrabold">
          <span className="brillo-texto" style={{ color: '#ff3b3b' }}>
            Corvalen
          </span>
          <span className="rounded px-1.5 text-xs text-white" style={{ background: '#ff5fb8' }}>
            {t('Chat')}
          </span>
        </span>
      )}
      {SERVICIOS.map((s) => {
        const es = s.id === activo;
        const cargado = cargados.includes(s.id);
        return (
          <div key={s.id} className="relative flex h-full items-center gap-1" style={{ '--c': s.color } as CSSProperties}>
            <button
              type="button"
              aria-pressed={es}
              aria-label={s.nombre}
              onClick={() => invocar('abrir_chats', { servicio: s.id }).catch(nada)}
              className="flex items-center gap-1.5"
            >
              <Insignia s={s} activa={es} />
              {nombres && <span className="text-sm font-semibold">{s.nombre}</span>}
            </button>
            {s.id === 'teamspeak' && conectadoTs && (
              <>
                <Silencio
                  color="#2ee6a0"
                  mudo={ts.micro_silenciado}
                  etiqueta={ts.micro_silenciado ? t('Activar micro') : t('Silenciar micro')}
                  onClick={() => invocar('ts_micro', { silenciado: !ts.micro_silenciado }).catch(nada)}
                  Icono={Mic}
                  IconoMudo={MicOff}
                />
                <Silencio
                  color="#1de9d0"
                  mudo={ts.cascos_silenciados}
                  etiqueta={ts.cascos_silenciados ? t('Activar cascos') : t('Silenciar cascos')}
                  onClick={() => invocar('ts_cascos', { silenciados: !ts.cascos_silenciados }).catch(nada)}
                  Icono={Headphones}
                  IconoMudo={HeadphoneOff}
                />
              </>
            )}
            <button
              type="button"
              title={cargado ? t('Desconectar {servicio}', { servicio: s.nombre }) : t('Conectar {servicio}', { servicio: s.nombre })}
              onClick={() =>
                (cargado ? invocar('chat_cerrar', { servicio: s.id }) : invocar('abrir_chats', { servicio: s.id, conectar: true })).catch(nada)
              }
              className="rounded px-1 text-[10px] font-extrabold"
              style={{ color: cargado ? ROJO : '#2ee6a0' }}
            >
              {cargado ? 'OFF' : 'ON'}
            </button>
            {es && <span aria-hidden className="absolute inset-x-0 bottom-0 h-0.5" style={{ background: s.color }} />}
          </div>
        );
      })}
      <span className="flex-1" />
      <button
        type="button"
        title={acoplado ? t('Sacar el chat a una ventana aparte') : t('Volver a meter el chat en ZidiVur')}
        aria-label={acoplado ? t('Sacar el chat a una ventana aparte') : t('Volver a meter el chat en ZidiVur')}
        onClick={() => invocar('chat_acoplar', { acoplado: !acoplado }).catch(nada)}
        className="flex items-center gap-1 rounded-lg px-2 py-1 text-xs font-semibold"
        style={{ color: '#ff9000' }}
      >
        <PanelTopOpen aria-hidden className="size-4" />
        {textoAnclar && (acoplado ? t('Desanclar chat') : t('Anclar chat'))}
      </button>
      <button
        type="button"
        title={t('Opciones del chat')}
        aria-label={t('Opciones del chat')}
        onClick={() => invocar('abrir_opciones_chat').catch(nada)}
        className="rounded-lg p-1"
        style={{ color: '#b06bff' }}
      >
        <Settings aria-hidden className="size-4" />
      </button>
      {!acoplado && (
        <>
          <ControlesVentana />
          <BordesVentana bordes={['norte', 'noroeste', 'noreste', 'oeste', 'este']} />
        </>
      )}
      <span aria-hidden className="absolute inset-x-0 bottom-0 h-0.5 opacity-60" style={{ background: LINEA_ARCOIRIS }} />
    </header>
  );
}
