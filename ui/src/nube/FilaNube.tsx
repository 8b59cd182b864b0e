// The saves panel's cloud row: this game's newest copy in the connected drive, its upload while it runs, and
// restoring it. Without a connected drive (or when the drive cannot be asked) the row is not drawn.
import { Cloud, CloudDownload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { fechaRelativa, tamano } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import type { Remota } from '../api/tipos';
import { IconoOcupado, Pregunta, Respuesta, usePanel } from '../biblioteca/detalle/partidas/comun';
import { t, useT } from '../i18n';
import { avisar, COLOR } from '../shell/avisos';
import { cambioDeFila, leerEstadoNube, leerRemota, proveedor } from './reglas';

const AZUL = '#3d9bff';

interface Nube {
  // The drive's display name.
  nombre: string;
  remota: Remota | null;
}

function useFilaNube(id: string) {
  const [nube, setNube] = useState<Nube | null>(null);
  const [subiendo, setSubiendo] = useState(false);
  const vivo = useRef(true);
  const pedido = useRef(0);

  // The state first: without a drive there is no copy to ask about.
  const cargar = useCallback(async () => {
    const n = ++pedido.current;
    const vigente = () => vivo.current && n === pedido.current;
    try {
      const estado = leerEstadoNube(await invocar('nube_estado'));
      if (!vigente()) return;
      if (!estado?.proveedor) {
        setNube(null);
        return;
      }
      const nombre = estado.proveedor_nombre || (proveedor(estado.proveedor)?.nombre ?? estado.proveedor);
      const remota = leerRemota(await invocar('nube_remota', { id }));
      if (vigente()) setNube({ nombre, remota });
    } catch {
      // An optional part of the panel: it stays as it was (hidden until a first answer).
    }
  }, [id]);

  useEffect(() => {
    vivo.current = true;
    void cargar();
    const baja = escuchar('nube', (d) => {
      const cambio = cambioDeFila(d, id);
      if (!cambio) return;
      if (cambio.tipo === 'subiendo') setSubiendo(true);
      else {
        setSubiendo(false);
        if (cambio.tipo === 'subida') void cargar();
        else avisar(cambio.texto, COLOR.error);
      }
    });
    return () => {
      vivo.current = false;
      baja();
    };
  }, [id, cargar]);

  return { nube, subiendo };
}

export default function FilaNube() {
  useT();
  const { juego, jugando, ocupado, confirmando, confirmar, ejecutar } = usePanel();
  const { nube, subiendo } = useFilaNube(juego.id);
  if (!nube) return null;
  const { remota } = nube;
  return (
    <div data-fila-nube={juego.id} className="cristal rounded-xl px-3 py-2.5">
      <div className="flex flex-wrap items-center gap-2">
        <Cloud aria-hidden className="size-4 shrink-0" style={{ color: AZUL }} />
        <span className="text-sm font-semibold">{t('En {proveedor}', { proveedor: nube.nombre })}</span>
        <span className="min-w-0 flex-1 text-xs text-tenue" data-prueba="nube-ultima">
          {subiendo
            ? t('Subiendo la última copia…')
            : remota
              ? t('Última: {cuando} desde {equipo} · {tamano}', {
                  cuando: fechaRelativa(remota.fecha),
                  equipo: remota.equipo_nombre,
                  tamano: tamano(remota.tamano),
                })
              : t('Todavía no hay ninguna copia de este juego en la nube')}
        </span>
        {remota && !subiendo && (
          <button
            type="button"
            disabled={ocupado !== null || jugando}
            onClick={() => confirmar('nube')}
            className="flex items-center gap-1 rounded-md border px-2 py-1 text-xs font-semibold disabled:opacity-40"
            style={{ color: AZUL, borderColor: `color-mix(in srgb, ${AZUL} 45%, transparent)` }}
          >
            <IconoOcupado clave="nube" color={AZUL}>
              <CloudDownload aria-hidden className="size-3.5" />
            </IconoOcupado>
            {t('Restaurar de la nube')}
          </button>
        )}
      </div>
      {confirmando === 'nube' && remota && !subiendo && (
        <Pregunta texto={t('¿Restaurar la de la nube?')}>
          <Respuesta
            color={AZUL}
            onClick={() =>
              void ejecutar('nube', async () => {
                await invocar('nube_restaurar', { id: juego.id });
                return [t('Partida de la nube restaurada (lo anterior se guardó como "Antes de restaurar")'), COLOR.exito];
              })
            }
          >
            {t('Sí')}
          </Respuesta>
          <Respuesta onClick={() => confirmar(null)}>{t('No')}</Respuesta>
        </Pregunta>
      )}
    </div>
  );
}
