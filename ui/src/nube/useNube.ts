// What the cloud card keeps while it is shown: the local state and the drive's details, the provider whose
// sign-in runs, and the one error line. Every action reloads after it succeeds; a failed one leaves the card as
// the last reload drew it (a flipped switch goes back) and says why on the error line.
import { useCallback, useEffect, useRef, useState } from 'react';

import { escuchar, invocar, textoDeFallo } from '../api/puente';
import type { DetallesNube, EstadoNube } from '../api/tipos';
import { t } from '../i18n';
import { avisar, callarFallo } from '../shell/avisos';
import { cambiaLaTarjeta, leerDetalles, leerEstadoNube, proveedor, type Proveedor } from './reglas';

export function useNube() {
  const [estado, setEstado] = useState<EstadoNube | null>(null);
  const [detalles, setDetalles] = useState<DetallesNube | null>(null);
  const [conectando, setConectando] = useState<string | null>(null);
  const [quitando, setQuitando] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const vivo = useRef(true);
  // Each reload numbers its answers, so a slow answer to an older reload never replaces a newer one.
  const pedido = useRef(0);

  const recargar = useCallback(() => {
    const n = ++pedido.current;
    const vigente = () => vivo.current && n === pedido.current;
    invocar('nube_estado').then(
      (v) => {
        const e = leerEstadoNube(v);
        if (!vigente() || !e) return;
        setEstado(e);
        if (!proveedor(e.proveedor)) {
          setDetalles(null);
          return;
        }
        setError(null);
        invocar('nube_detalles').then(
          (d) => vigente() && setDetalles(leerDetalles(d)),
          (f: unknown) => vigente() && setError(textoDeFallo(f)),
        );
      },
      // The local state cannot be read: the card stays as it was (or undrawn until a state arrives).
      callarFallo('nube_estado'),
    );
  }, []);

  useEffect(() => {
    vivo.current = true;
    recargar();
    const baja = escuchar('nube', (d) => {
      if (cambiaLaTarjeta(d)) recargar();
    });
    return () => {
      vivo.current = false;
      baja();
    };
  }, [recargar]);

  const fallar = useCallback((f: unknown) => {
    if (vivo.current) setError(textoDeFallo(f));
  }, []);

  const conectar = useCallback(
    async (p: Proveedor) => {
      setConectando(p.id);
      setError(null);
      try {
        await invocar('nube_conectar', { proveedor: p.id });
        avisar(t('{nube} conectado', { nube: p.nombre }), p.color);
        if (vivo.current) recargar();
      } catch (f) {
        fallar(f);
      } finally {
        if (vivo.current) setConectando(null);
      }
    },
    [recargar, fallar],
  );

  // The waiting sign-in then fails with its own sentence, which the card shows.
  const cancelar = useCallback(() => {
    invocar('nube_cancelar_conectar').catch(fallar);
  }, [fallar]);

  const desconectar = useCallback(async () => {
    try {
      await invocar('nube_desconectar');
    } catch (f) {
      fallar(f);
      return;
    }
    if (vivo.current) recargar();
  }, [recargar, fallar]);

  // The switch moves at once and goes back when the setting could not be stored.
  const sincronizar = useCallback(
    async (si: boolean) => {
      setEstado((e) => (e ? { ...e, sincronizar: si } : e));
      try {
        await invocar('nube_sincronizar', { si });
      } catch (f) {
        if (vivo.current) setEstado((e) => (e ? { ...e, sincronizar: !si } : e));
        fallar(f);
        return;
      }
      if (vivo.current) recargar();
    },
    [recargar, fallar],
  );

  const quitarEquipo = useCallback(
    async (id: string) => {
      setQuitando(id);
      try {
        await invocar('nube_quitar_equipo', { id });
        if (vivo.current) recargar();
      } catch (f) {
        fallar(f);
      } finally {
        if (vivo.current) setQuitando(null);
      }
    },
    [recargar, fallar],
  );

  return { estado, detalles, conectando, quitando, error, recargar, conectar, cancelar, desconectar, sincronizar, quitarEquipo };
}
