// VividiRov, the clip recorder's page: the manual recording card above two tabs, the settings and the clips.
// The first view fills the edited settings; later polls refresh the recorder's state but never the edits.
import { useCallback, useEffect, useRef, useState } from 'react';

import { invocar } from '../api/puente';
import type { AjustesReplay, CalculoReplay, VistaReplay } from '../api/tipos';
import { t, useT } from '../i18n';
import { avisarFallo, callarFallo } from '../shell/avisos';
import { tituloVista, type PropsVista } from '../shell/vistas';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Pestanas from '../widgets/Pestanas';
import Ajustes from './Ajustes';
import Clips from './Clips';
import { COLOR, ROJO, textoMb, textoReloj } from './reglas';

type Pestana = 'ajustes' | 'clips';

function TarjetaGrabacion({ estado, ajustes, ordenar }: {
  estado: VistaReplay;
  ajustes: AjustesReplay;
  ordenar(c: 'replay_grabar' | 'replay_pausar'): void;
}) {
  const g = estado.grabacion;
  const parar = ajustes.tecla_grabar?.texto || 'Alt + F9';
  const pausa = ajustes.tecla_pausa?.texto || 'Alt + F8';
  return (
    <section
      aria-label={t('Grabar a mano')}
      className="flex items-center gap-4 rounded-xl border bg-[#0c0f1c]/70 p-4"
      style={{ borderColor: g ? ROJO : 'rgb(255 255 255 / 5%)' }}
    >
      <div className="min-w-0 flex-1">
        <h3 className="text-sm font-semibold">
          {g ? (g.pausada ? t('Grabación en pausa') : t('Grabando {juego}', { juego: g.nombre })) : t('Grabar a mano')}
        </h3>
        <p className="text-xs text-[#8a93b2]">
          {g
            ? t('{parar} para parar y {pausa} para pausar. No sale en «Tus clips» hasta que la pares.', { parar, pausa })
            : t('Desde ahora hasta que la pares, con pausa: el juego abierto o, si no hay, el escritorio. Tecla: {tecla}.', { tecla: parar })}
        </p>
      </div>
      {g ? (
        <>
          <span className="font-mono text-sm" style={{ color: g.pausada ? '#ffd23f' : undefined }}>
            {textoReloj(g.segundos)} · {textoMb(g.mb)}
          </span>
          <BotonFantasma onClick={() => ordenar('replay_pausar')}>{g.pausada ? t('Seguir') : t('Pausar')}</BotonFantasma>
          <BotonNeon color={ROJO} onClick={() => ordenar('replay_grabar')}>{t('Parar')}</BotonNeon>
        </>
      ) : (
        <BotonNeon color={ROJO} onClick={() => ordenar('replay_grabar')}>{t('Grabar')}</BotonNeon>
      )}
    </section>
  );
}

// How long after each order the state is read again.
const RELECTURA = { replay_grabar: 1200, replay_pausar: 1200, replay_clip_ya: 800, replay_probar: 1800 } as const;

export default function VividiRov({ vista, juegos }: PropsVista) {
  useT();
  const [pestana, setPestana] = useState<Pestana>('ajustes');
  const [estado, setEstado] = useState<VistaReplay | null>(null);
  const [ajustes, setAjustes] = useState<AjustesReplay | null>(null);
  const [calculo, setCalculo] = useState<CalculoReplay | null>(null);
  const [pedido, setPedido] = useState<string | null>(null);
  const guardado = useRef<number | undefined>(undefined);
  const vivo = useRef(true);
  const estadoActual = useRef<VistaReplay | null>(null);
  estadoActual.current = estado;

  const leer = useCallback(() => {
    invocar('replay_estado').then(
      (v) => {
        if (!vivo.current) return;
        setEstado(v);
        setAjustes((a) => a ?? v.ajustes);
      },
      callarFallo('replay_estado'),
    );
  }, []);

  useEffect(() => {
    vivo.current = true;
    leer();
    return () => {
      vivo.current = false;
      window.clearTimeout(guardado.current);
    };
  }, [leer]);

  const grabando = estado?.grabacion != null;
  useEffect(() => {
    const id = window.setInterval(leer, grabando ? 1000 : 2000);
    return () => window.clearInterval(id);
  }, [leer, grabando]);

  const editados = useRef<AjustesReplay | null>(null);
  editados.current = ajustes;
  const cambiar = useCallback((parcial: Partial<AjustesReplay>) => {
    const actual = editados.current;
    if (!actual) return;
    const nuevos = { ...actual, ...parcial };
    editados.current = nuevos;
    setAjustes(nuevos);
    invocar('replay_calcular', { ajustes: nuevos, segundos: nuevos.segundos }).then(
      (c) => vivo.current && setCalculo(c),
      callarFallo('replay_calcular'),
    );
    window.clearTimeout(guardado.current);
    // A failed save keeps the edits, which go again with the next change; the user is told it did not hold.
    guardado.current = window.setTimeout(() => {
      invocar('replay_guardar', { ajustes: nuevos }).then((v) => vivo.current && setEstado(v), avisarFallo);
    }, 500);
  }, []);

  const ordenar = useCallback(
    (c: keyof typeof RELECTURA) => {
      const hecho =
        c === 'replay_probar' ? invocar('replay_probar', { activo: !estadoActual.current?.probando }) : invocar(c);
      hecho.catch(avisarFallo);
      window.setTimeout(leer, RELECTURA[c]);
    },
    [leer],
  );

  const cambiarHud = useCallback((datos: string[]) => {
    setEstado((e) => (e ? { ...e, hud: datos } : e));
    invocar('replay_hud', { datos }).catch(avisarFallo);
  }, []);

  const elegirCarpeta = useCallback(() => {
    invocar('replay_elegir_carpeta').then((ruta) => ruta && cambiar({ carpeta: ruta }), avisarFallo);
  }, [cambiar]);

  const atendido = useCallback(() => setPedido(null), []);

  return (
    <section aria-label={tituloVista(vista)} data-vista={vista} className="flex min-h-full flex-col gap-4 p-4">
      {!estado || !ajustes ? (
        <Cargando color={COLOR} />
      ) : (
        <>
          <TarjetaGrabacion estado={estado} ajustes={ajustes} ordenar={ordenar} />
          <Pestanas
            pestanas={[
              { id: 'ajustes', texto: t('Ajustes de grabación y clips'), color: COLOR },
              { id: 'clips', texto: t('Tus clips'), color: COLOR },
            ]}
            activa={pestana}
            alElegir={setPestana}
          />
          {pestana === 'ajustes' ? (
            <Ajustes
              estado={estado}
              ajustes={ajustes}
              calculo={calculo ?? estado.calculo}
              biblioteca={juegos}
              cambiar={cambiar}
              ordenar={ordenar}
              cambiarHud={cambiarHud}
              elegirCarpeta={elegirCarpeta}
              abrirCarpeta={() => invocar('replay_abrir_carpeta').catch(avisarFallo)}
              verClip={(ruta) => {
                setPedido(ruta);
                setPestana('clips');
              }}
            />
          ) : (
            <Clips tecla={ajustes.tecla} teclaGrabar={ajustes.tecla_grabar ?? null} pedido={pedido} alAtender={atendido} />
          )}
        </>
      )}
    </section>
  );
}
