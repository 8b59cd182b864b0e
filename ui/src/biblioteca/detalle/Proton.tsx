// Which Proton build an installed game starts with: a drop-down over the installed builds, or, with none
// installed, the way to the Proton view to download one. Nothing is drawn for games that start without Proton.
import { useEffect, useState } from 'react';

import { invocar } from '../../api/puente';
import { Desplegable } from '../../enmipc';
import { t } from '../../i18n';
import { callarFallo } from '../../shell/avisos';
import { BotonFantasma } from '../../widgets/Botones';

interface EstadoProton {
  instalados: string[];
  automatico: string | null;
  elegido: string | null;
  prefijo: string | null;
}

function leerEstado(v: unknown): EstadoProton | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const texto = (x: unknown) => (typeof x === 'string' && x ? x : null);
  const instalados = Array.isArray(o.instalados) ? o.instalados.filter((x): x is string => typeof x === 'string' && x !== '') : [];
  return { instalados, automatico: texto(o.automatico), elegido: texto(o.elegido), prefijo: texto(o.prefijo) };
}

export function opcionesProton(e: EstadoProton): [string, string][] {
  const automatico = e.automatico ?? e.instalados[0] ?? '';
  const opciones: [string, string][] = [['', t('Automático ({p})', { p: automatico })]];
  for (const n of e.instalados) opciones.push([n, n]);
  if (e.elegido && !e.instalados.includes(e.elegido)) opciones.push([e.elegido, t('{p} (no instalado)', { p: e.elegido })]);
  return opciones;
}

export default function SelectorProton({ id, alIrAProton }: { id: string; alIrAProton(): void }) {
  const [estado, setEstado] = useState<EstadoProton | null>(null);
  useEffect(() => {
    let vigente = true;
    invocar('proton_juego', { id }).then(
      (r) => {
        if (vigente) setEstado(leerEstado(r));
      },
      // Without an answer the selector stays hidden: the game still starts with the automatic build.
      callarFallo('proton_juego'),
    );
    return () => {
      vigente = false;
    };
  }, [id]);

  if (!estado) return null;
  if (estado.instalados.length === 0)
    return (
      <BotonFantasma color="#ff5fc8" title={t('No hay ningún Proton instalado para abrir este juego')} onClick={alIrAProton}>
        {t('Descargar GE-Proton')}
      </BotonFantasma>
    );
  const titulo = t('Con qué Proton se abre este juego') + (estado.prefijo ? '\n' + t('Prefijo: {ruta}', { ruta: estado.prefijo }) : '');
  return (
    <Desplegable
      valor={estado.elegido ?? ''}
      opciones={opcionesProton(estado)}
      titulo={titulo}
      alCambiar={(v) => {
        setEstado({ ...estado, elegido: v || null });
        // The choice shows at once; a choice that could not be stored is seen the next time the detail opens.
        invocar('proton_elegir', { id, nombre: v || null }).catch(callarFallo('proton_elegir'));
      }}
    />
  );
}
