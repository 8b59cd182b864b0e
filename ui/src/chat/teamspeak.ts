// TeamSpeak's state as the native client publishes it: asked once at mount, then followed through the
// "teamspeak" event. What arrives is checked member by member; anything else reads as no state.
import { useEffect, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { callarFallo } from '../shell/avisos';

export interface UsuarioTs {
  nombre: string;
  hablando: boolean;
  yo: boolean;
}
export interface MensajeTs {
  autor: string;
  texto: string;
  propio: boolean;
}
export interface EstadoTs {
  estado: 'conectado' | 'sin_servidor' | 'sin_clave' | 'desactivado' | 'sin_teamspeak';
  micro_silenciado: boolean;
  cascos_silenciados: boolean;
  servidor: string;
  canal: string;
  usuarios: UsuarioTs[];
  mensajes: MensajeTs[];
}

const ESTADOS = ['conectado', 'sin_servidor', 'sin_clave', 'desactivado', 'sin_teamspeak'] as const;
const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const texto = (v: unknown) => (typeof v === 'string' ? v : '');
const lista = <T,>(v: unknown, leer: (o: Record<string, unknown>) => T): T[] =>
  Array.isArray(v) ? v.map(objeto).filter((o): o is Record<string, unknown> => o !== null).map(leer) : [];

export function leerEstadoTs(v: unknown): EstadoTs | null {
  const o = objeto(v);
  if (!o || !(ESTADOS as readonly unknown[]).includes(o.estado)) return null;
  return {
    estado: o.estado as EstadoTs['estado'],
    micro_silenciado: o.micro_silenciado === true,
    cascos_silenciados: o.cascos_silenciados === true,
    servidor: texto(o.servidor),
    canal: texto(o.canal),
    usuarios: lista(o.usuarios, (u) => ({ nombre: texto(u.nombre), hablando: u.hablando === true, yo: u.yo === true })),
    mensajes: lista(o.mensajes, (m) => ({ autor: texto(m.autor), texto: texto(m.texto), propio: m.propio === true })),
  };
}

export function useTeamSpeak(): EstadoTs | null {
  const [estado, setEstado] = useState<EstadoTs | null>(null);
  useEffect(() => {
    let vivo = true;
    invocar('ts_estado').then((r) => {
      const e = leerEstadoTs(r);
      if (vivo && e) setEstado((antes) => antes ?? e);
    }, callarFallo('ts_estado'));
    const baja = escuchar('teamspeak', (d) => {
      const e = leerEstadoTs(d);
      if (e) setEstado(e);
    });
    return () => {
      vivo = false;
      baja();
    };
  }, []);
  return estado;
}

// The active service: asked once at mount, then followed through "chat_activo".
export function useServicioActivo(): string {
  const [activo, setActivo] = useState('');
  useEffect(() => {
    let vivo = true;
    invocar('chat_activo').then((r) => {
      if (vivo && typeof r === 'string') setActivo(r);
    }, callarFallo('chat_activo'));
    const baja = escuchar('chat_activo', (d) => {
      if (typeof d === 'string') setActivo(d);
    });
    return () => {
      vivo = false;
      baja();
    };
  }, []);
  return activo;
}
