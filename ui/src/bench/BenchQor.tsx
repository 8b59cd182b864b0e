import { Gauge, Loader2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { escuchar, invocar, textoDeFallo } from '../api/puente';
import { numero } from '../api/formato';
import { t, useT } from '../i18n';
import { TarjetaSensores, usePreguntaSensores } from '../sensores/SensoresAvanzados';
import type { PropsVista } from '../shell/vistas';
import Anillo from '../widgets/Anillo';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { Avisos } from './Avisos';
import { Comunidad } from './Comunidad';
import { comparableDeLab, type Comparable } from './comparables';
import { CompararPruebas } from './hall/Comparar';
import { Evolucion, Historial } from './Historial';
import { Detalle, Resultados } from './Resultados';
import { avisosDeEntorno, entornoConAvisos, entornoDe, faseDe, minutosEstimados, runComparada, type Entorno, type OpcionesLab } from './panel';
import { historialDe, labDe, type Lab } from './tipos';

type EstadoPanel = 'listo' | 'mirando' | 'avisos' | 'pasando';

const TARJETA = 'cristal rounded-2xl border border-white/10 p-4';

function useAncho(): number {
  const [ancho, setAncho] = useState(() => window.innerWidth);
  useEffect(() => {
    const cambiar = () => setAncho(window.innerWidth);
    window.addEventListener('resize', cambiar);
    return () => window.removeEventListener('resize', cambiar);
  }, []);
  return ancho;
}

export default function BenchQor({ errorAlVolver }: Pick<PropsVista, 'errorAlVolver'>) {
  useT();
  const ancho = useAncho();
  const [historial, setHistorial] = useState<Lab[] | null>(null);
  const [elegida, setElegida] = useState<number | null>(null);
  const [explicita, setExplicita] = useState<number | null>(null);
  const [opciones, setOpciones] = useState<OpcionesLab>({ cpu: true, ram: true, gpu: true, repeticiones: 3, etiqueta: '' });
  const [estado, setEstado] = useState<EstadoPanel>('listo');
  const [progreso, setProgreso] = useState<{ fase: string; avance: number }>({ fase: 'preparar', avance: 0 });
  const [error, setError] = useState<string | null>(errorAlVolver || null);
  const [entorno, setEntorno] = useState<Entorno | null>(null);
  const [varias, setVarias] = useState<Comparable[] | null>(null);
  const { dialogo: preguntaSensores, preguntarYSeguir } = usePreguntaSensores();
  const opcionesRef = useRef(opciones);
  opcionesRef.current = opciones;

  useEffect(() => {
    let vivo = true;
    invocar('benchlab_historial')
      .then((r) => {
        if (!vivo) return;
        const h = historialDe(r);
        setHistorial(h);
        setElegida(h[0]?.fecha ?? null);
      })
      .catch(() => vivo && setHistorial([]));
    const baja = escuchar('bench_progreso', (d) => {
      const o = (d ?? {}) as { fase?: unknown; avance?: unknown };
      setProgreso({ fase: typeof o.fase === 'string' ? o.fase : 'preparar', avance: typeof o.avance === 'number' ? o.avance : 0 });
    });
    const ver = (e: Event) => {
      const d = (e as CustomEvent<{ lab?: boolean; fecha?: number }>).detail;
      if (!d?.lab || typeof d.fecha !== 'number') return;
      const fecha = d.fecha;
      setHistorial((h) => {
        if (h?.some((l) => l.fecha === fecha)) {
          setElegida(fecha);
          setExplicita(null);
          setTimeout(() => document.getElementById(`prueba-${fecha}`)?.scrollIntoView({ behavior: 'smooth' }), 50);
        }
        return h;
      });
    };
    window.addEventListener('corvalen-ver-prueba', ver);
    return () => {
      vivo = false;
      baja();
      window.removeEventListener('corvalen-ver-prueba', ver);
    };
  }, []);

  // Escape cancels only while a run is going on.
  useEffect(() => {
    if (estado !== 'pasando') return;
    const tecla = (e: KeyboardEvent) => {
      if (e.key === 'Escape') void invocar('bench_cancelar').catch(() => undefined);
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, [estado]);

  const pasar = useCallback(async () => {
    setEstado('pasando');
    setError(null);
    setProgreso({ fase: 'preparar', avance: 0 });
    try {
      const nueva = labDe(await invocar('benchlab_pasar', { opciones: opcionesRef.current }));
      if (nueva) {
        setHistorial((h) => [nueva, ...(h ?? []).filter((l) => l.fecha !== nueva.fecha)]);
        setElegida(nueva.fecha);
        setExplicita(null);
        setOpciones((o) => ({ ...o, etiqueta: '' }));
      }
    } catch (e) {
      setError(textoDeFallo(e));
    } finally {
      setEstado('listo');
    }
  }, []);

  const mirar = useCallback(async () => {
    setEstado('mirando');
    setError(null);
    try {
      const e = entornoDe(await invocar('bench_entorno'));
      setEntorno(e);
      if (e.juego_abierto) {
        setError(t('Cierra el juego antes de pasar la prueba'));
        setEstado('listo');
      } else if (entornoConAvisos(e)) setEstado('avisos');
      else await pasar();
    } catch (e) {
      setError(textoDeFallo(e));
      setEstado('listo');
    }
  }, [pasar]);

  const h = historial ?? [];
  const lab = h.find((l) => l.fecha === elegida) ?? null;
  const explicitaLab = h.find((l) => l.fecha === explicita) ?? null;
  const otro = runComparada(h, lab, explicitaLab);
  const ninguna = !opciones.cpu && !opciones.ram && !opciones.gpu;
  const fase = faseDe(progreso.fase);
  const ancha = ancho >= 1500;

  const reemplazar = (r: unknown, tras: (nuevo: Lab[]) => void) => {
    const nuevo = historialDe(r);
    setHistorial(nuevo);
    tras(nuevo);
  };
  const borrar = (l: Lab) =>
    void invocar('benchlab_borrar', { fecha: l.fecha })
      .then((r) =>
        reemplazar(r, (nuevo) => {
          setElegida((e) => (e === l.fecha ? (nuevo[0]?.fecha ?? null) : e));
          setExplicita((e) => (e === l.fecha ? null : e));
        }),
      )
      .catch(() => undefined);
  const etiquetar = (l: Lab, etiqueta: string) =>
    void invocar('benchlab_etiqueta', { fecha: l.fecha, etiqueta }).then((r) => reemplazar(r, () => undefined)).catch(() => undefined);

  const lista = historial && h.length > 0 && (
    <Historial
      historial={h}
      elegida={lab}
      comparada={otro}
      explicita={explicitaLab}
      elegir={(l) => setElegida(l.fecha)}
      comparar={(l) => setExplicita(l?.fecha ?? null)}
      etiquetar={etiquetar}
      borrar={borrar}
    />
  );
  const lateral = (
    <>
      {lista}
      {lab && <Detalle lab={lab} otro={otro} />}
    </>
  );

  const comunidad = <Comunidad historial={h} verPrueba={(fecha) => window.dispatchEvent(new CustomEvent('corvalen-ver-prueba', { detail: { lab: true, fecha } }))} />;

  const casilla = (clave: 'cpu' | 'ram' | 'gpu', texto: string, color: string) => (
    <label className="inline-flex items-center gap-1.5 text-sm" style={{ color }}>
      <input type="checkbox" checked={opciones[clave]} onChange={(e) => setOpciones({ ...opciones, [clave]: e.target.checked })} />
      {texto}
    </label>
  );

  const panel = (
    <section className={TARJETA} data-prueba="panel" data-estado={estado}>
      {estado === 'pasando' ? (
        <div className="flex items-center gap-4">
          <Anillo valor={progreso.avance} color={fase.color} color2="#b06bff" tam={104}>
            <span className="text-xl font-black">{numero(Math.round(progreso.avance * 100))} %</span>
          </Anillo>
          <div className="flex-1">
            <p className="font-bold" style={{ color: fase.color }}>{t(fase.etiqueta)}</p>
            <p className="text-sm text-[#aab2cc]">{t('No uses el PC mientras tanto: cualquier cosa abierta cambia el resultado.')}</p>
            <p className="text-sm text-[#8a93b2]">{t('Pon el ratón quieto y espera. Esc para cancelar.')}</p>
          </div>
          <BotonNeon color="#ff3b3b" onClick={() => void invocar('bench_cancelar').catch(() => undefined)}>
            {t('Cancelar')}
          </BotonNeon>
        </div>
      ) : estado === 'avisos' && entorno ? (
        <div className="flex flex-col gap-2">
          <h2 className="font-bold">{t('Antes de empezar')}</h2>
          <Avisos avisos={avisosDeEntorno(entorno)} />
          <p className="text-sm text-[#aab2cc]">{t('Puedes pasarla igualmente, pero no contará para comparar.')}</p>
          <div className="flex gap-2">
            <BotonNeon color="#b06bff" onClick={() => void pasar()}>{t('Empezar igualmente')}</BotonNeon>
            <BotonFantasma onClick={() => void mirar()}>{t('Volver a mirar')}</BotonFantasma>
            <BotonFantasma onClick={() => setEstado('listo')}>{t('Cancelar')}</BotonFantasma>
          </div>
        </div>
      ) : (
        <div className="flex flex-col gap-3">
          <div className="flex items-center gap-3">
            <span className="grid h-14 w-14 place-items-center rounded-2xl" style={{ background: '#b06bff22', color: '#b06bff' }}>
              <Gauge size={28} aria-hidden />
            </span>
            <div>
              <h2 className="text-lg font-bold">{t('BenchQor: cuánto rinde tu PC')}</h2>
              <p className="text-sm text-[#aab2cc]">
                {t('Mide tu procesador, tu RAM y tu gráfica y compárate con la comunidad. Si haces OC, ponle una etiqueta a cada prueba y usa «Precisa (3 pasadas)» para saber si un cambio mejora de verdad. Mide rendimiento, no estabilidad.')}
              </p>
            </div>
          </div>
          <div className="flex flex-wrap items-center gap-4">
            {casilla('cpu', t('Procesador'), '#ff9000')}
            {casilla('ram', t('RAM'), '#3d9bff')}
            {casilla('gpu', t('Gráfica'), '#2ee6a0')}
            <span className="inline-flex rounded-lg bg-white/5 p-0.5 text-sm" role="radiogroup">
              {([1, 3] as const).map((r) => (
                <button key={r} type="button" role="radio" aria-checked={opciones.repeticiones === r} className="rounded-md px-2 py-0.5" style={{ background: opciones.repeticiones === r ? '#b06bff33' : undefined }} onClick={() => setOpciones({ ...opciones, repeticiones: r })}>
                  {r === 1 ? t('Rápida') : t('Precisa (3 pasadas)')}
                </button>
              ))}
            </span>
          </div>
          <input
            value={opciones.etiqueta}
            maxLength={40}
            placeholder={t('Etiqueta de esta prueba (p. ej. «PBO −20» o «CL28»)')}
            aria-label={t('Etiqueta de esta prueba (p. ej. «PBO −20» o «CL28»)')}
            className="rounded bg-[#0c0f1c] px-2 py-1 text-sm"
            onChange={(e) => setOpciones({ ...opciones, etiqueta: e.target.value.slice(0, 40) })}
          />
          <BotonNeon color="#b06bff" disabled={ninguna || estado === 'mirando'} onClick={() => void preguntarYSeguir(() => void mirar())}>
            {estado === 'mirando' ? (
              <span className="inline-flex items-center gap-2">
                <Loader2 size={15} className="animate-spin" aria-hidden /> {t('Comprobando tu PC…')}
              </span>
            ) : (
              t('Pasar BenchQor ~{n} min', { n: minutosEstimados(opciones) })
            )}
          </BotonNeon>
        </div>
      )}
    </section>
  );

  return (
    <section aria-label="BenchQor" data-vista="bench" className={`mx-auto flex gap-4 p-4 ${ancha ? 'flex-row' : 'max-w-[1100px] flex-col'}`}>
      {preguntaSensores}
      <div className={`flex min-w-0 flex-1 flex-col gap-3 ${ancha ? 'max-w-[1300px]' : ''}`}>
        {panel}
        {error && (
          <p className="text-sm" style={{ color: '#ff3b3b' }} role="alert">
            {error}
          </p>
        )}
        {estado !== 'pasando' && (
          <>
            <p className="text-xs text-[#8a93b2]">{t('El total (procesador, RAM y gráfica juntos) solo sale si se pasan las tres. Para el Hall of Fame de BenchQor solo contará tu mejor total.')}</p>
            <TarjetaSensores />
          </>
        )}
        {historial === null ? (
          <Loader2 className="animate-spin" aria-label={t('Cargando…')} />
        ) : h.length === 0 && estado !== 'pasando' ? (
          <p className="text-sm text-[#aab2cc]">{t('Aún no has pasado BenchQor en este PC. Pásalo una vez como lo tienes, cambia un ajuste y vuelve a pasarlo.')}</p>
        ) : null}
        {lab && (
          <Resultados
            lab={lab}
            otro={otro}
            historial={h}
            elegir={(l) => setElegida(l.fecha)}
            abrirVarias={() => setVarias([lab, ...(otro ? [otro] : [])].map(comparableDeLab))}
          />
        )}
        {varias && <CompararPruebas iniciales={varias} alCerrar={() => setVarias(null)} />}
        {h.length > 0 && <Evolucion historial={h} elegida={lab} elegir={(l) => setElegida(l.fecha)} />}
        {!ancha && comunidad}
        {!ancha && lateral}
      </div>
      {ancha && (
        <aside className={`flex shrink-0 flex-col gap-3 ${ancho >= 1750 ? 'w-[540px]' : 'w-[440px]'}`}>
          {comunidad}
          {lateral}
        </aside>
      )}
    </section>
  );
}
