// The chat options panel: per web service its sound, closing and signing out; the TeamSpeak integration;
// and whether the chat lives inside ZidiVur, stays connected when closed and opens at start. Shared by the
// chat options window and the "Chat" section of Options; drawn only once the settings are known.
import { useState } from 'react';

import type { NombreComando } from '../api/comandos';
import { invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { Encabezado, Fila, Interruptor } from '../opciones/filas';
import { avisarFallo } from '../shell/avisos';
import { useEstadoChat, type AjustesChat } from './estado';

const SERVICIOS_WEB = [
  { id: 'discord', nombre: 'Discord', letra: 'D', color: '#5865f2' },
  { id: 'steam', nombre: 'Steam Chat', letra: 'S', color: '#66c0f4' },
] as const;

type Resultado = { servicio: string; ok: boolean; texto: string };

function Boton({
  children,
  color,
  onClick,
  desactivado,
  titulo,
}: {
  children: string;
  color: string;
  onClick(): void;
  desactivado?: boolean;
  titulo?: string;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={desactivado}
      title={titulo}
      className="rounded-lg border px-2.5 py-1 text-xs font-semibold disabled:cursor-not-allowed disabled:opacity-45"
      style={{ color, borderColor: `color-mix(in srgb, ${color} 45%, transparent)` }}
    >
      {children}
    </button>
  );
}

export default function OpcionesChat({ disponible }: { disponible(comando: NombreComando): boolean }) {
  useT();
  const consultable = disponible('chat_estado');
  const { ajustes, cargados } = useEstadoChat(consultable);
  // The user's changes shown before the native side confirms them: the next settings it sends replace them.
  const [propios, setPropios] = useState<{ base: AjustesChat | null; cambios: Partial<AjustesChat> }>({ base: null, cambios: {} });
  const [confirmar, setConfirmar] = useState<string | null>(null);
  const [cerrando, setCerrando] = useState<string | null>(null);
  const [resultado, setResultado] = useState<Resultado | null>(null);

  if (!consultable) return <p className="text-sm text-tenue">{t('El chat no está disponible en esta versión.')}</p>;
  if (!ajustes) return null;

  const vistos: AjustesChat = { ...ajustes, ...(propios.base === ajustes ? propios.cambios : {}) };
  const razon = (c: NombreComando) => (disponible(c) ? undefined : t('No disponible en esta versión'));

  // Shown at once; a refused change goes back and is told.
  const cambiar = (cambio: Partial<AjustesChat>, peticion: () => Promise<unknown>) => {
    const base = ajustes;
    setPropios((p) => ({ base, cambios: { ...(p.base === base ? p.cambios : {}), ...cambio } }));
    peticion().then(
      () => undefined,
      (e: unknown) => {
        setPropios((p) => {
          const resto = { ...p.cambios };
          for (const k of Object.keys(cambio)) delete resto[k as keyof AjustesChat];
          return { base: p.base, cambios: resto };
        });
        avisarFallo(e);
      },
    );
  };
  const cambiarGeneral = (cambio: Partial<Pick<AjustesChat, 'mantener_al_cerrar' | 'abrir_al_iniciar' | 'teamspeak'>>) => {
    const nuevos = { ...vistos, ...cambio };
    cambiar(cambio, () =>
      invocar('chat_cambiar', {
        mantenerAlCerrar: nuevos.mantener_al_cerrar,
        abrirAlIniciar: nuevos.abrir_al_iniciar,
        teamspeak: nuevos.teamspeak,
      }),
    );
  };

  const cerrarSesion = (servicio: string, nombre: string) => {
    setConfirmar(null);
    setCerrando(servicio);
    setResultado(null);
    invocar('chat_cerrar_sesion', { servicio })
      .then(
        () => setResultado({ servicio, ok: true, texto: t('Sesión de {nombre} cerrada.', { nombre }) }),
        (e: unknown) => setResultado({ servicio, ok: false, texto: t('No se pudo cerrar la sesión: {error}', { error: textoDeFallo(e) }) }),
      )
      .finally(() => setCerrando(null));
  };

  return (
    <div className="grid gap-4 md:grid-cols-2" data-panel="opciones-chat">
      <div className="space-y-2">
        <Encabezado color="#ff5fb8">{t('Servicios')}</Encabezado>
        {SERVICIOS_WEB.map((s) => {
          const cargado = cargados.includes(s.id);
          const silenciado = vistos.silenciados.includes(s.id);
          return (
            <div key={s.id} data-servicio={s.id} className="rounded-xl border border-white/8 bg-white/[.03] px-4 py-3">
              <div className="flex items-center gap-3">
                <span
                  className="grid size-8 shrink-0 place-items-center rounded-lg text-sm font-bold"
                  style={{ background: `color-mix(in srgb, ${s.color} 22%, transparent)`, color: s.color }}
                >
                  {s.letra}
                </span>
                <div className="min-w-0 flex-1">
                  <div className="text-sm font-semibold">{s.nombre}</div>
                  <div className="text-xs text-tenue">{cargado ? t('Abierto en el chat') : t('No está abierto')}</div>
                </div>
                <Boton
                  color={silenciado ? '#ff4d5e' : '#2ee6a0'}
                  titulo={razon('chat_silenciar') ?? (silenciado ? t('Activar sus sonidos') : t('Silenciar sus sonidos'))}
                  desactivado={!disponible('chat_silenciar')}
                  onClick={() =>
                    cambiar(
                      { silenciados: silenciado ? vistos.silenciados.filter((x) => x !== s.id) : [...vistos.silenciados, s.id] },
                      () => invocar('chat_silenciar', { servicio: s.id, silencio: !silenciado }),
                    )
                  }
                >
                  {silenciado ? t('Silenciado') : t('Con sonido')}
                </Boton>
              </div>
              <div className="mt-2 flex flex-wrap items-center gap-2">
                <Boton
                  color="#ffd23f"
                  desactivado={!cargado || !disponible('chat_cerrar')}
                  titulo={razon('chat_cerrar') ?? t('Lo descarga para liberar memoria; al volver a entrar se carga otra vez sin pedir nada')}
                  onClick={() => invocar('chat_cerrar', { servicio: s.id }).catch(avisarFallo)}
                >
                  {t('Cerrar')}
                </Boton>
                {confirmar === s.id ? (
                  <>
                    <Boton color="#ff4d5e" onClick={() => cerrarSesion(s.id, s.nombre)}>
                      {t('Sí, cerrar sesión')}
                    </Boton>
                    <Boton color="#8a93b2" onClick={() => setConfirmar(null)}>
                      {t('Cancelar')}
                    </Boton>
                  </>
                ) : (
                  <Boton
                    color="#ff4d5e"
                    desactivado={cerrando === s.id || !disponible('chat_cerrar_sesion')}
                    titulo={razon('chat_cerrar_sesion') ?? t('Borra su sesión de este PC; tendrás que volver a entrar (con el QR de su app del móvil)')}
                    onClick={() => {
                      setResultado(null);
                      setConfirmar(s.id);
                    }}
                  >
                    {cerrando === s.id ? t('Cerrando sesión…') : t('Cerrar sesión')}
                  </Boton>
                )}
                {resultado?.servicio === s.id && (
                  <span className="text-xs" style={{ color: resultado.ok ? '#2ee6a0' : '#ff4d5e' }}>
                    {resultado.texto}
                  </span>
                )}
              </div>
            </div>
          );
        })}
      </div>
      <div className="space-y-2">
        <Encabezado color="#2580c3">TeamSpeak</Encabezado>
        <Fila
          titulo={t('Integración con TeamSpeak 3')}
          explicacion={t('Tu canal, quién habla y el chat del canal, con el TeamSpeak que tengas abierto.')}
          control={
            <Interruptor
              activo={vistos.teamspeak}
              etiqueta={t('Integración con TeamSpeak 3')}
              desactivado={!disponible('chat_cambiar')}
              titulo={razon('chat_cambiar')}
              alCambiar={(v) => cambiarGeneral({ teamspeak: v })}
            />
          }
        />
        <Encabezado color="#1de9d0">{t('General')}</Encabezado>
        <Fila
          titulo={t('Integrado en ZidiVur')}
          explicacion={t('El chat tiene su propio apartado en ZidiVur, como AimQor o VividiRov. Si lo quitas, se abre en su propia ventana.')}
          control={
            <Interruptor
              activo={vistos.acoplado}
              color="#ff9000"
              etiqueta={t('Integrado en ZidiVur')}
              desactivado={!disponible('chat_acoplar')}
              titulo={razon('chat_acoplar')}
              alCambiar={(v) => cambiar({ acoplado: v }, () => invocar('chat_acoplar', { acoplado: v }))}
            />
          }
        />
        <Fila
          titulo={t('Seguir conectado al cerrar el chat')}
          explicacion={t('La ventana del chat se oculta en vez de cerrarse: sigues en línea y te llegan los mensajes.')}
          control={
            <Interruptor
              activo={vistos.mantener_al_cerrar}
              etiqueta={t('Seguir conectado al cerrar el chat')}
              desactivado={!disponible('chat_cambiar')}
              titulo={razon('chat_cambiar')}
              alCambiar={(v) => cambiarGeneral({ mantener_al_cerrar: v })}
            />
          }
        />
        <Fila
          titulo={t('Abrir el chat al iniciar ZidiVur')}
          control={
            <Interruptor
              activo={vistos.abrir_al_iniciar}
              etiqueta={t('Abrir el chat al iniciar ZidiVur')}
              desactivado={!disponible('chat_cambiar')}
              titulo={razon('chat_cambiar')}
              alCambiar={(v) => cambiarGeneral({ abrir_al_iniciar: v })}
            />
          }
        />
      </div>
    </div>
  );
}
