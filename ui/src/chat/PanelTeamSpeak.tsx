// The large TeamSpeak panel: the channel, who is in it and who talks, its messages and a field to write in
// it; without a connection, what is missing, and for a missing key the field to paste it.
import { Headphones, KeyRound, Mic, Send } from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';

import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import type { EstadoTs } from './teamspeak';

const AZUL = '#2580c3';

function lineaDeEstado(e: EstadoTs | null): string {
  switch (e?.estado) {
    case 'conectado':
      return `${e.servidor} · ${e.canal}`;
    case 'sin_servidor':
      return t('Abierto, pero sin conectar a ningún servidor');
    case 'sin_clave':
      return t('Falta la clave de ClientQuery');
    case 'desactivado':
      return t('Integración desactivada (actívala en Opciones del chat)');
    default:
      return t('Abre TeamSpeak 3 y aquí aparecerá tu canal');
  }
}

function PedirClave() {
  const [clave, setClave] = useState('');
  const limpia = clave.trim();
  const guardar = (ev: FormEvent) => {
    ev.preventDefault();
    if (!limpia) return;
    // The native side keeps no copy: the key goes with this start only.
    invocar('ts_iniciar', { clave: limpia }).catch(avisarFallo);
    setClave('');
  };
  return (
    <form onSubmit={guardar} className="flex max-w-xl flex-col gap-3 text-sm">
      <p>
        {t('En TeamSpeak:')} <b>{t('Herramientas → Opciones → Addons → ClientQuery → Configuración')}</b>
      </p>
      <p className="text-tenue">{t('Copia la clave que aparece (no es tu contraseña; solo sirve dentro de tu PC) y pégala aquí.')}</p>
      <div className="flex items-center gap-2">
        <label className="flex flex-1 items-center gap-2 rounded-lg border border-white/15 px-2.5 py-1.5">
          <KeyRound aria-hidden className="size-4 shrink-0" />
          <input
            aria-label={t('Clave de ClientQuery')}
            className="w-full bg-transparent font-mono outline-none"
            placeholder="XXXX-XXXX-XXXX-XXXX-XXXX-XXXX"
            value={clave}
            onChange={(e) => setClave(e.target.value)}
          />
        </label>
        <button
          type="submit"
          disabled={!limpia}
          className="rounded-lg px-3 py-1.5 font-semibold text-white disabled:opacity-45"
          style={{ background: AZUL }}
        >
          {t('Guardar')}
        </button>
      </div>
    </form>
  );
}

function Canal({ estado }: { estado: EstadoTs }) {
  const [texto, setTexto] = useState('');
  const lista = useRef<HTMLOListElement>(null);
  const n = estado.mensajes.length;
  useEffect(() => {
    const l = lista.current;
    if (l) l.scrollTop = l.scrollHeight;
  }, [n]);
  const limpio = texto.trim();
  const enviar = (ev: FormEvent) => {
    ev.preventDefault();
    if (!limpio) return;
    invocar('ts_enviar', { texto: limpio }).catch(avisarFallo);
    setTexto('');
  };
  return (
    <div className="grid min-h-0 flex-1 grid-cols-[170px_1fr] gap-4">
      <ul aria-label={t('Usuarios del canal')} className="flex flex-col gap-1 overflow-y-auto text-sm">
        {estado.usuarios.map((u, i) => (
          <li key={i} className="flex items-center gap-1.5">
            <Mic
              aria-hidden
              className="size-3.5 shrink-0"
              style={u.hablando ? { color: '#2ee6a0', filter: 'drop-shadow(0 0 4px #2ee6a0)' } : { opacity: 0.45 }}
            />
            <span className={u.hablando ? 'font-bold text-white' : undefined}>
              {u.nombre}
              {u.yo && ` ${t('(tú)')}`}
            </span>
          </li>
        ))}
      </ul>
      <div className="flex min-h-0 flex-col gap-2">
        <ol ref={lista} aria-label={t('Mensajes del canal')} className="min-h-0 flex-1 overflow-y-auto text-sm">
          {n === 0 && <li className="text-tenue">{t('Aún no hay mensajes en el canal.')}</li>}
          {estado.mensajes.map((m, i) => (
            <li key={i}>
              <span className="font-semibold" style={{ color: m.propio ? '#ff9000' : AZUL }}>
                {m.autor}
              </span>
              {': '}
              {m.texto}
            </li>
          ))}
        </ol>
        <form onSubmit={enviar} className="flex gap-2">
          <input
            aria-label={t('Mensaje al canal…')}
            placeholder={t('Mensaje al canal…')}
            className="flex-1 rounded-lg border border-white/15 bg-transparent px-2.5 py-1.5 text-sm outline-none"
            value={texto}
            onChange={(e) => setTexto(e.target.value)}
          />
          <button type="submit" disabled={!limpio} title={t('Enviar')} aria-label={t('Enviar')} className="rounded-lg px-2.5 disabled:opacity-45" style={{ color: AZUL }}>
            <Send aria-hidden className="size-4" />
          </button>
        </form>
      </div>
    </div>
  );
}

export default function PanelTeamSpeak({ estado }: { estado: EstadoTs | null }) {
  useT();
  return (
    <section
      aria-label="TeamSpeak"
      className="m-4 flex h-[calc(100vh-2rem)] flex-col gap-4 rounded-xl border p-4"
      style={{ borderColor: AZUL }}
    >
      <header className="flex items-center gap-2">
        <Headphones aria-hidden className="size-5" style={{ color: AZUL }} />
        <div>
          <h1 className="font-bold">TeamSpeak</h1>
          <p className="text-xs text-tenue">{lineaDeEstado(estado)}</p>
        </div>
      </header>
      {estado?.estado === 'sin_clave' && <PedirClave />}
      {estado?.estado === 'conectado' && <Canal estado={estado} />}
    </section>
  );
}
