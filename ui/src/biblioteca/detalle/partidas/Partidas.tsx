// The "Partidas guardadas" tab of a game: where the game keeps its saves, its copies and their timeline, its save
// slots and its own copy settings. The copying, restoring and slots are native; this panel calls them and shows
// their state.
import { Archive, FolderOpen, FolderPlus } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { escuchar, invocar } from '../../../api/puente';
import { plural, t, useT } from '../../../i18n';
import FilaNube from '../../../nube/FilaNube';
import {
  copiasPropias,
  copiasQueCuentan,
  leerHuecos,
  leerPartidas,
  limiteCopias,
  OPCIONES_COPIAS,
  sinPartidas,
  type EstadoHuecos,
  type Partidas as DatosPartidas,
} from '../../../rozovaz/reglas_partidas';
import { avisar, avisarFallo, callarFallo, COLOR } from '../../../shell/avisos';
import { BotonFantasma, BotonNeon } from '../../../widgets/Botones';
import Cargando from '../../../widgets/Cargando';
import type { JuegoDecorado } from '../../listado';
import { ContextoPanel, IconoOcupado, Interruptor, type Panel, type Resultado } from './comun';
import Copias from './Copias';
import Huecos from './Huecos';
import Linea from './Linea';
import Ubicaciones from './Ubicaciones';

const ROSA = '#ff5fb8';

function Cabecera({
  juego,
  datos,
  huecos,
  estado,
  setEstado,
}: {
  juego: JuegoDecorado;
  datos: DatosPartidas;
  huecos: EstadoHuecos | null;
  estado: Record<string, unknown> | null;
  setEstado(cambiar: (e: Record<string, unknown> | null) => Record<string, unknown> | null): void;
}) {
  const [auto, setAuto] = useState<boolean | null>(null);
  useEffect(() => {
    let vigente = true;
    invocar('rozovaz_auto', { id: juego.id }).then(
      (r) => vigente && setAuto(r !== false),
      // Not known: the switch stays hidden rather than claim a state.
      callarFallo('rozovaz_auto'),
    );
    return () => {
      vigente = false;
    };
  }, [juego.id]);

  // A failed settings call puts the switch back as it was: it must never show copies on while they are off.
  const cambiarAuto = (nuevo: boolean) => {
    setAuto(nuevo);
    invocar('rozovaz_extra', { cambio: { id: juego.id, auto: nuevo } }).catch((e: unknown) => {
      setAuto(!nuevo);
      avisarFallo(e);
    });
  };

  const cambiarCopias = (valor: string) => {
    const antes = estado;
    const conValor = (e: Record<string, unknown> | null) => {
      const propias = { ...((e?.copias_juego as Record<string, unknown> | undefined) ?? {}) };
      if (valor === '') delete propias[juego.id];
      else propias[juego.id] = Number(valor);
      return { ...(e ?? {}), copias_juego: propias };
    };
    setEstado(conValor);
    invocar('rozovaz_extra', { cambio: { id: juego.id, copias: valor === '' ? null : Number(valor) } }).catch((e: unknown) => {
      setEstado(() => antes);
      avisarFallo(e);
    });
  };

  const n = copiasQueCuentan(datos.copias, huecos);
  const limite = limiteCopias(estado, juego.id);
  const propias = copiasPropias(estado, juego.id);
  const opciones = OPCIONES_COPIAS.includes(propias as (typeof OPCIONES_COPIAS)[number]) ? OPCIONES_COPIAS : [...OPCIONES_COPIAS, propias];
  const etiquetaOpcion = (v: string) => (v === '' ? t('Como en Opciones') : v === '0' ? t('Sin límite') : v);

  return (
    <div className="flex flex-wrap items-center gap-3">
      <h3 className="text-base font-bold text-rojo">{t('Partidas guardadas')}</h3>
      <div className="ml-auto flex flex-wrap items-center gap-3">
        {auto !== null && (
          <Interruptor
            activo={auto}
            alCambiar={cambiarAuto}
            texto={t('Automáticas')}
            title={t('Copias automáticas de este juego (al cerrarlo y durante la partida)')}
          />
        )}
        <span data-prueba="cuenta-copias" className="font-mono text-xs text-tenue" title={t('Se guardan las últimas copias; la más vieja se sustituye')}>
          {limite === 0 ? plural(n, t('{n} copia', { n }), t('{n} copias', { n })) : t('{n} / {limite} copias', { n, limite })}
        </span>
        <select
          aria-label={t('Copias que se guardan de este juego')}
          title={t('Copias que se guardan de este juego')}
          value={propias}
          onChange={(e) => cambiarCopias(e.target.value)}
          className="rounded-md border border-white/10 bg-panel px-2 py-1 text-xs"
        >
          {opciones.map((v) => (
            <option key={v} value={v}>
              {etiquetaOpcion(v)}
            </option>
          ))}
        </select>
      </div>
    </div>
  );
}

export default function Partidas({ juego }: { juego: JuegoDecorado }) {
  useT();
  const [datos, setDatos] = useState<DatosPartidas | null>(null);
  const [huecos, setHuecos] = useState<EstadoHuecos | null>(null);
  const [estado, setEstado] = useState<Record<string, unknown> | null>(null);
  const [ocupado, setOcupado] = useState<string | null>(null);
  const [confirmando, setConfirmando] = useState<string | null>(null);
  const vivo = useRef(true);
  // Each reload numbers its answers, so an older answer that arrives late never replaces a newer one.
  const pedido = useRef({ partidas: 0, huecos: 0 });

  const recargar = useCallback(() => {
    const np = ++pedido.current.partidas;
    invocar('rozovaz_partidas', { id: juego.id }).then(
      (r) => vivo.current && np === pedido.current.partidas && setDatos(leerPartidas(r)),
      // The first answer failing shows empty lists; a later one keeps what is shown.
      () => vivo.current && np === pedido.current.partidas && setDatos((d) => d ?? { ubicaciones: [], copias: [] }),
    );
    const nh = ++pedido.current.huecos;
    invocar('huecos_estado', { id: juego.id }).then(
      (r) => vivo.current && nh === pedido.current.huecos && setHuecos(leerHuecos(r)),
      callarFallo('huecos_estado'),
    );
  }, [juego.id]);

  useEffect(() => {
    vivo.current = true;
    recargar();
    invocar('rozovaz_estado').then(
      (r) => vivo.current && setEstado(typeof r === 'object' && r !== null ? (r as Record<string, unknown>) : null),
      callarFallo('rozovaz_estado'),
    );
    const baja = escuchar<{ id?: unknown } | null>('rozovaz', (d) => {
      if (d?.id === juego.id) recargar();
    });
    return () => {
      vivo.current = false;
      baja();
    };
  }, [juego.id, recargar]);

  const ejecutar = useCallback(
    async (clave: string, llamada: () => Promise<Resultado>) => {
      setOcupado(clave);
      setConfirmando(null);
      try {
        const r = await llamada();
        if (r) avisar(r[0], r[1]);
        if (vivo.current) recargar();
      } catch (e) {
        avisarFallo(e);
      } finally {
        if (vivo.current) setOcupado(null);
      }
    },
    [recargar],
  );

  const jugando = Boolean(juego.jugando);
  const panel = useMemo<Panel>(
    () => ({
      juego,
      jugando,
      ubicaciones: datos?.ubicaciones ?? [],
      huecos,
      ocupado,
      confirmando,
      confirmar: setConfirmando,
      ejecutar,
      recargar,
    }),
    [juego, jugando, datos, huecos, ocupado, confirmando, ejecutar, recargar],
  );

  if (datos === null)
    return (
      <div className="grid min-h-40 place-items-center" aria-busy="true">
        <Cargando tam={28} />
      </div>
    );

  const vacio = sinPartidas(datos.ubicaciones);
  return (
    <ContextoPanel.Provider value={panel}>
      <section aria-label={t('Partidas guardadas')} data-partidas={juego.id} className="space-y-4">
        <Cabecera juego={juego} datos={datos} huecos={huecos} estado={estado} setEstado={setEstado} />
        <Ubicaciones />
        {huecos && !vacio && <Huecos />}
        <div className="flex flex-wrap gap-2">
          <BotonNeon
            color="#2ee6a0"
            disabled={vacio || ocupado !== null || jugando}
            title={jugando ? t('Cierra el juego para hacer una copia fiable') : undefined}
            onClick={() =>
              void ejecutar('respaldar', async () => {
                await invocar('rozovaz_respaldar', { id: juego.id });
                return [t('Copia de {nombre} guardada', { nombre: juego.nombre }), COLOR.exito];
              })
            }
          >
            <IconoOcupado clave="respaldar" color="#07080f">
              <Archive aria-hidden className="size-4" />
            </IconoOcupado>
            {t('Respaldar ahora')}
          </BotonNeon>
          <BotonFantasma
            color={ROSA}
            disabled={ocupado !== null}
            title={t('Añadir una carpeta de partidas que ZidiVur no ha encontrado')}
            onClick={() =>
              void ejecutar('anadir', async () => {
                const r = await invocar('rozovaz_anadir_carpeta', { id: juego.id });
                return r ? [t('Carpeta añadida: se incluirá en las copias de este juego'), ROSA] : null;
              })
            }
          >
            <IconoOcupado clave="anadir" color={ROSA}>
              <FolderPlus aria-hidden className="size-4" />
            </IconoOcupado>
            {t('Añadir carpeta')}
          </BotonFantasma>
          <BotonFantasma color="#ffd23f" onClick={() => void invocar('rozovaz_abrir_copias', { id: juego.id }).catch(avisarFallo)}>
            <FolderOpen aria-hidden className="size-4" />
            {t('Carpeta de copias')}
          </BotonFantasma>
        </div>
        <FilaNube />
        {datos.copias.length > 0 && <Linea copias={datos.copias} />}
        {datos.copias.length > 0 && <Copias copias={datos.copias} />}
      </section>
    </ContextoPanel.Provider>
  );
}
