// "Entrenar": the 3D room with the crosshair over it, the run's countdown, live figures, pause and result
// panels, the mode list, the last result and progress, and the settings column beside the room.
import { Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { invocar, operar } from '../api';
import type { Mirilla } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import { LienzoMirilla } from '../hud/EditorMirilla';
import { leerMirilla } from '../hud/mirilla_juegos';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import type { Ajustes } from './ajustes';
import { BloqueHall, type EstadoHall } from './BloqueHall';
import { BloqueMirilla } from './BloqueMirilla';
import { BloqueSensibilidad } from './BloqueSensibilidad';
import { crearSonidos, Motor, type Corrida as CorridaMotor, type Sonidos } from './motor';
import { INFO_MODO, MODOS, precisionEnVivo, radianesPorCuenta, type Modo, type Orden, type Reaccion, type Seguimiento } from './modos';
import { leerHistorial, type Corrida } from './progreso';
import { avisoCrudo, disposicion, etiquetaModo, Evolucion, TarjetaResultado } from './Resultado';
import { Sala } from './sala';
import { cmUsados, fovActual, fovVertical } from './sensibilidad';

const RAD = Math.PI / 180;

// The half fields of view of the camera for a vertical field of view and an aspect.
function mediaVista(fovy: number, aspecto: number) {
  const v = fovy / 2;
  return { h: Math.atan(Math.tan(v * RAD) * aspecto) / RAD, v };
}

// What changes by itself during a run (the countdown, the seconds left) is redrawn ten times a second on its
// own, not with the whole tab.
function CadaDecima({ children }: { children: () => ReactNode }) {
  const [, setVuelta] = useState(0);
  useEffect(() => {
    const id = setInterval(() => setVuelta((v) => v + 1), 100);
    return () => clearInterval(id);
  }, []);
  return <>{children()}</>;
}

export default function Entrenar({
  ajustes,
  cambiar,
  historial,
  setHistorial,
  hall,
  setHall,
  mirillaPuesta,
  juegos,
  abrirEditor,
}: {
  ajustes: Ajustes;
  cambiar(a: Partial<Ajustes>, tarde?: boolean): void;
  historial: Corrida[];
  setHistorial(h: Corrida[]): void;
  hall: EstadoHall | null;
  setHall(h: EstadoHall): void;
  mirillaPuesta: Mirilla | null;
  juegos: readonly JuegoDecorado[];
  abrirEditor(m?: Mirilla): void;
}) {
  useT();
  const lienzo = useRef<HTMLCanvasElement>(null);
  const motor = useRef<Motor | null>(null);
  const sala = useRef<Sala | null>(null);
  const [sinWebgl, setSinWebgl] = useState(false);
  const [, setVuelta] = useState(0);
  const [resultado, setResultado] = useState<CorridaMotor | null>(null);
  const [ultima, setUltima] = useState<CorridaMotor | null>(null);
  const [rechazado, setRechazado] = useState(false);
  const [preguntaApodo, setPreguntaApodo] = useState(false);
  const [apodo, setApodo] = useState('');
  const [enMarcha, setEnMarcha] = useState(false);
  const ajustesRef = useRef(ajustes);
  ajustesRef.current = ajustes;
  const ticket = useRef<Promise<unknown> | null>(null);
  const configuracion = useRef<Record<string, unknown> | null>(null);
  const hudPuesto = useRef(false);
  const sonidos = useRef<Sonidos | null>(null);

  const mirilla = useMemo(() => leerMirilla(ajustes.mirillaImportada?.mirilla ?? mirillaPuesta ?? undefined), [ajustes.mirillaImportada, mirillaPuesta]);
  const fov = fovActual(ajustes);
  const fovy = fovVertical(fov.valor, fov.tipo);

  const salirDePantalla = useCallback(() => {
    setEnMarcha(false);
    void operar('ventana_pantalla_completa', { activa: false }).catch(callarFallo('ventana_pantalla_completa'));
    if (hudPuesto.current) {
      hudPuesto.current = false;
      invocar('hud_probar', { hud: null }).catch(callarFallo('hud_probar'));
    }
  }, []);

  const alTerminar = useCallback(
    (c: CorridaMotor) => {
      if (!c.partes.length) {
        salirDePantalla();
        return;
      }
      setResultado(c);
      setUltima(c);
      if (!c.completa) return;
      const pedido = ticket.current;
      const config = { ...configuracion.current, hz: c.hz };
      void (async () => {
        const tk = pedido ? await pedido.catch(() => null) : null;
        const registro: Record<string, unknown> = { ...c, config };
        if (typeof tk === 'string') registro.ticket = tk;
        try {
          setHistorial(leerHistorial(await invocar('aimqor_guardar', { resultado: registro })));
        } catch (e) {
          callarFallo('aimqor_guardar')(e);
        }
      })();
    },
    [salirDePantalla, setHistorial],
  );

  useEffect(() => {
    const l = lienzo.current;
    if (!l) return;
    try {
      sala.current = new Sala(l);
    } catch {
      setSinWebgl(true);
      return;
    }
    const s = sala.current;
    motor.current = new Motor(
      l,
      (e) => s.dibujar(e),
      () => {
        const a = ajustesRef.current;
        const f = fovActual(a);
        return { fovy: fovVertical(f.valor, f.tipo), pantalla: a.pantalla };
      },
      () => setVuelta((v) => v + 1),
      alTerminar,
      () => (sonidos.current ??= crearSonidos(ajustesRef.current.volumen)),
    );
    // The empty room before a run.
    s.dibujar({ yaw: 0, pitch: 0, fovy, pantalla: ajustes.pantalla, dianas: [], estallidos: [], ahora: 0 });
    return () => {
      motor.current?.destruir();
      motor.current = null;
      s.destruir();
      sala.current = null;
    };
    // The engine lives as long as the view; it reads the settings through a ref.
  }, [alTerminar]);



  // Leaving the view leaves full screen and hides the HUD a run had set.
  useEffect(() => () => salirDePantalla(), [salirDePantalla]);

  // The settings' effect on the empty room.
  useEffect(() => {
    if (motor.current?.estado === 'quieto' || !motor.current)
      sala.current?.dibujar({ yaw: 0, pitch: 0, fovy, pantalla: ajustes.pantalla, dianas: [], estallidos: [], ahora: 0 });
  }, [fovy, ajustes.pantalla]);

  const modoActual = (): Modo => (ajustes.varios && ajustes.cola.length ? ajustes.cola[0] : ajustes.modo);

  const empezar = useCallback(
    async (modo: Modo) => {
      const m = motor.current;
      const l = lienzo.current;
      if (!m || !l) return;
      const a = ajustesRef.current;
      setRechazado(false);
      setResultado(null);
      sonidos.current?.parar();
      sonidos.current = null;
      const duracionTicket = modo === 'reaccion' ? null : modo === 'orden' ? a.bolas : a.duracion;
      ticket.current = hall?.activo && modo !== 'calentamiento' ? invocar('aimqor_ticket', { modo, duracion: duracionTicket }) : null;
      ticket.current?.catch(() => null);
      const cm = cmUsados(a);
      const f = fovActual(a);
      const vy = fovVertical(f.valor, f.tipo);
      configuracion.current = {
        juego: a.juego,
        sens: a.sens,
        cm: Math.round(cm * 100) / 100,
        dpi: a.dpi,
        vertical: a.vertical,
        fov: Math.round((2 * Math.atan(Math.tan((vy / 2) * RAD) / (9 / 16))) / RAD * 10) / 10,
        mirilla,
      };
      const aspecto = a.pantalla === '169' ? l.clientWidth / Math.max(1, l.clientHeight) || 16 / 9 : 4 / 3;
      const ok = await m.empezar({ modo, duracion: a.duracion, bolas: a.bolas, k: radianesPorCuenta(a.dpi, cm), vertical: a.vertical, vista: mediaVista(vy, aspecto) });
      if (!ok) {
        setRechazado(true);
        salirDePantalla();
        return;
      }
      setEnMarcha(true);
      void operar('ventana_pantalla_completa', { activa: true }).catch(callarFallo('ventana_pantalla_completa'));
      if (a.hud && !hudPuesto.current)
        invocar('hud_estado')
          .then((e) => {
            hudPuesto.current = true;
            return invocar('hud_probar', { hud: e.hud });
          })
          .catch(callarFallo('hud_probar'));
    },
    [hall?.activo, mirilla, salirDePantalla],
  );

  // The frame rate to the HUD every 500 ms while playing.
  useEffect(() => {
    if (!enMarcha || !ajustes.hud) return;
    const id = setInterval(() => {
      const f = motor.current?.estado === 'jugando' ? motor.current.fps() : null;
      if (f && hudPuesto.current) invocar('hud_fps_propios', { fps: f.fps, ms: f.ms }).catch(callarFallo('hud_fps_propios'));
    }, 500);
    return () => clearInterval(id);
  }, [enMarcha, ajustes.hud]);

  const pulsarEmpezar = () => {
    if (hall?.activo && !hall.elegido) {
      setApodo(hall.apodo);
      setPreguntaApodo(true);
      return;
    }
    void empezar(modoActual());
  };

  const guardarApodoYEmpezar = (texto: string) => {
    setPreguntaApodo(false);
    const limpio = texto.trim().slice(0, 20);
    if (hall) setHall({ ...hall, apodo: limpio, elegido: true });
    invocar('bench_apodo_cambiar', { apodo: limpio })
      .then((a) => hall && setHall({ ...hall, apodo: a, elegido: true }))
      .catch(callarFallo('bench_apodo_cambiar'));
    void empezar(modoActual());
  };

  const quedan = ajustes.varios ? ajustes.cola.slice(1) : [];
  const salirDelResultado = useCallback(() => {
    setResultado(null);
    if (ajustesRef.current.varios) cambiar({ cola: [] });
    salirDePantalla();
  }, [cambiar, salirDePantalla]);
  const siguiente = () => {
    const cola = ajustes.cola.slice(1);
    cambiar({ cola });
    void empezar(cola[0]);
  };

  // R repeats or restarts; Escape leaves the result.
  useEffect(() => {
    const tecla = (e: KeyboardEvent) => {
      const objetivo = e.target as HTMLElement | null;
      if (objetivo && (objetivo.tagName === 'INPUT' || objetivo.tagName === 'TEXTAREA' || objetivo.isContentEditable)) return;
      const m = motor.current;
      if (e.key === 'Escape' && resultado) {
        salirDelResultado();
        return;
      }
      if ((e.key !== 'r' && e.key !== 'R') || e.ctrlKey || e.altKey || e.metaKey || e.repeat || !m) return;
      if (resultado) void empezar(resultado.modo);
      else if (m.estado !== 'quieto') {
        const modo = ajustesRef.current.varios && ajustesRef.current.cola.length ? ajustesRef.current.cola[0] : ajustesRef.current.modo;
        m.abandonar();
        void empezar(modo);
      }
    };
    window.addEventListener('keydown', tecla);
    return () => window.removeEventListener('keydown', tecla);
  }, [resultado, empezar, salirDelResultado]);

  const m = motor.current;
  const estado = m?.estado ?? 'quieto';
  const e = m?.ejercicio ?? null;
  const parte = m?.plan[m.indiceParte];
  const info = INFO_MODO[parte?.modo ?? ajustes.modo];
  const colaTexto = ajustes.varios && ajustes.cola.length ? ajustes.cola.map(etiquetaModo).join(' → ') : etiquetaModo(ajustes.modo);
  const longitud =
    ajustes.varios && ajustes.cola.length
      ? t('{n} modos seguidos', { n: ajustes.cola.length })
      : ajustes.modo === 'reaccion'
        ? t('{n} rondas', { n: 5 })
        : ajustes.modo === 'calentamiento'
          ? t('Unos 4 minutos')
          : ajustes.modo === 'orden'
            ? disposicion(ajustes.bolas)
            : `${ajustes.duracion} s`;

  const vivas = (): [string, string, string?][] => {
    if (!e) return [];
    const r = m!.restante();
    const quedanS = r === null ? '' : String(Math.ceil(r));
    if (e.modo === 'reaccion') {
      const x = e as Reaccion;
      return [
        [t('Ronda'), `${Math.min(5, x.tiempos.length + 1)}/5`],
        [t('Último'), x.tiempos.length ? `${Math.round(x.tiempos[x.tiempos.length - 1])} ms` : '—'],
      ];
    }
    if (e.modo === 'seguimiento') {
      const x = e as Seguimiento;
      return [
        [t('Puntos'), String(x.puntos)],
        ['s', quedanS],
        [t('En la diana'), `${Math.round(x.total ? (x.en / x.total) * 100 : 0)} %`, x.enDiana ? '#2ee6a0' : undefined],
      ];
    }
    if (e.modo === 'orden') {
      const x = e as Orden;
      return [
        [t('Tiempo'), (m!.transcurrido + x.fallos).toFixed(1)],
        [t('Siguiente'), `${Math.min(x.siguiente, x.bolas)}/${x.bolas}`],
        [t('Fallos'), String(x.fallos)],
      ];
    }
    const x = e as unknown as { puntos: number; aciertos: number; disparos: number };
    return [
      [t('Puntos'), String(x.puntos)],
      ['s', quedanS],
      [t('Precisión'), `${Math.round(precisionEnVivo(x.aciertos, x.disparos))} %`],
    ];
  };

  const pantallaCompleta = enMarcha || resultado !== null;
  const fase = e?.modo === 'reaccion' ? (e as Reaccion).fase : null;

  return (
    <div className="flex flex-col gap-4 lg:flex-row">
      <div className="flex min-w-0 flex-1 flex-col gap-4">
        <div
          data-prueba="sala"
          className={pantallaCompleta ? 'fixed inset-0 z-50 bg-black' : 'relative aspect-video w-full overflow-hidden rounded-xl border border-white/10'}
          style={pantallaCompleta && estado !== 'quieto' && estado !== 'pausa' ? { cursor: 'none' } : undefined}
        >
          <canvas ref={lienzo} aria-label={t('Sala de entrenamiento')} className="absolute inset-0 h-full w-full" />
          {!sinWebgl && (
            <div className="pointer-events-none absolute inset-0 flex items-center justify-center">
              <LienzoMirilla mirilla={mirilla} ancho={96} alto={96} escala={1} />
            </div>
          )}
          {sinWebgl && (
            <div className="absolute inset-0 flex items-center justify-center p-6 text-center text-sm text-[#ff9000]">
              {t('Tu gráfica o Windows no dejan abrir la sala 3D (WebGL2).')}
            </div>
          )}
          {!sinWebgl && estado === 'quieto' && !resultado && (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-black/40">
              <BotonNeon color={info.color} onClick={pulsarEmpezar}>
                {t('Empezar')}
              </BotonNeon>
              <p className="text-sm text-[#c9cfe4]">{[colaTexto, longitud, t('Esc para pausar'), t('R para reiniciar')].join(' · ')}</p>
              {rechazado && <p className="text-sm text-[#ff9000]">{t('Espera un segundo y vuelve a pulsar')}</p>}
            </div>
          )}
          {(estado === 'cuenta' || estado === 'jugando') && (
            <CadaDecima>
              {() => (
                <div className="pointer-events-none absolute inset-x-0 top-0 flex justify-center gap-6 p-4 text-center">
                  {vivas().map(([et, v, color]) => (
                    <div key={et}>
                      <div className="text-xs text-[#8a93b2]">{et}</div>
                      <div className="text-2xl font-bold" style={{ color: color ?? '#ffffff' }} data-prueba={`vivo-${et}`}>
                        {v}
                      </div>
                    </div>
                  ))}
                </div>
              )}
            </CadaDecima>
          )}
          {estado === 'jugando' && fase && (
            <div className="pointer-events-none absolute inset-x-0 bottom-16 text-center text-3xl font-bold" style={{ color: fase === 'verde' ? '#2ee6a0' : fase === 'pronto' ? '#ffd23f' : '#ff3b3b' }}>
              {fase === 'verde' ? t('¡Ya!') : fase === 'pronto' ? t('Demasiado pronto') : t('Espera al verde')}
            </div>
          )}
          {estado === 'cuenta' && m && (
            <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-2 text-center">
              <div className="text-7xl font-black" style={{ color: info.color }}>
                <CadaDecima>{() => Math.max(1, Math.ceil((m.cuentaHasta - performance.now()) / 1000))}</CadaDecima>
              </div>
              <div className="text-xl font-semibold">{t(info.nombre)}</div>
              {m.plan.length > 1 && <div className="text-sm">{t('Parte {n} de {m}', { n: m.indiceParte + 1, m: m.plan.length })}</div>}
              <div className="text-sm text-[#c9cfe4]">{t(info.descripcion)}</div>
            </div>
          )}
          {estado === 'pausa' && m && (
            <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 bg-black/70">
              <h3 className="text-2xl font-bold">{t('En pausa')}</h3>
              <div className="flex gap-2">
                <BotonNeon
                  color="#2ee6a0"
                  onClick={() =>
                    void m.seguir().then((ok) => setRechazado(!ok))
                  }
                >
                  {t('Seguir')}
                </BotonNeon>
                <BotonFantasma onClick={() => m.terminar(false)}>{t('Terminar')}</BotonFantasma>
              </div>
              <p className="text-xs text-[#8a93b2]">{t('R para reiniciar')}</p>
              {rechazado && <p className="text-sm text-[#ff9000]">{t('Espera un segundo y vuelve a pulsar')}</p>}
            </div>
          )}
          {resultado && estado === 'quieto' && (
            <div className="absolute inset-0 flex items-center justify-center overflow-auto bg-black/80 p-6">
              <div className="flex w-full max-w-3xl flex-col gap-3">
                <TarjetaResultado corrida={resultado} historial={historial} titulo="resultado" />
                {quedan.length > 0 && <p className="text-sm">{t('Quedan: {modos}', { modos: quedan.map(etiquetaModo).join(' → ') })}</p>}
                <div className="flex gap-2">
                  <BotonFantasma onClick={salirDelResultado}>{t('Salir')}</BotonFantasma>
                  <BotonNeon color={INFO_MODO[resultado.modo].color} onClick={() => void empezar(resultado.modo)}>
                    {t('Repetir')} <kbd className="ml-1 text-xs opacity-70">R</kbd>
                  </BotonNeon>
                  {quedan.length > 0 && (
                    <BotonNeon color={INFO_MODO[quedan[0]].color} onClick={siguiente}>
                      {t('Siguiente: {modo}', { modo: etiquetaModo(quedan[0]) })}
                    </BotonNeon>
                  )}
                </div>
                {rechazado && <p className="text-sm text-[#ff9000]">{t('Espera un segundo y vuelve a pulsar')}</p>}
              </div>
            </div>
          )}
          {preguntaApodo && (
            <div className="absolute inset-0 flex items-center justify-center bg-black/80 p-6" role="dialog" aria-label={t('¿Con qué apodo sales en el Hall of Fame?')}>
              <div className="flex max-w-md flex-col gap-3 rounded-xl bg-[#0c0f1c] p-5">
                <h3 className="font-semibold">{t('¿Con qué apodo sales en el Hall of Fame?')}</h3>
                <p className="text-sm text-[#8a93b2]">{t('Es el mismo que en BenchQor y lo puedes cambiar cuando quieras. Déjalo vacío para salir como «Anónimo».')}</p>
                <input
                  autoFocus
                  maxLength={20}
                  placeholder={t('Anónimo')}
                  value={apodo}
                  onChange={(x) => setApodo(x.target.value)}
                  onKeyDown={(x) => x.key === 'Enter' && guardarApodoYEmpezar(apodo)}
                  className="rounded bg-white/5 px-2 py-1"
                />
                <div className="flex justify-end gap-2">
                  <BotonFantasma onClick={() => setPreguntaApodo(false)}>{t('Cancelar')}</BotonFantasma>
                  <BotonFantasma onClick={() => guardarApodoYEmpezar('')}>{t('Anónimo')}</BotonFantasma>
                  <BotonNeon onClick={() => guardarApodoYEmpezar(apodo)}>{t('Empezar')}</BotonNeon>
                </div>
              </div>
            </div>
          )}
        </div>

        <section aria-label={t('Modos')} className="flex flex-col gap-2">
          <div className="flex items-center gap-3">
            <h3 className="font-semibold">{t('Modos')}</h3>
            <label className="ml-auto flex items-center gap-2 text-sm">
              <input
                type="checkbox"
                checked={ajustes.varios}
                onChange={(x) => cambiar({ varios: x.target.checked, cola: x.target.checked && !ajustes.cola.length ? [ajustes.modo] : ajustes.cola })}
              />
              {t('Varios seguidos')}
            </label>
          </div>
          {ajustes.varios && <p className="text-xs text-[#8a93b2]">{t('Pulsa los modos en el orden en que quieres jugarlos. Al acabar cada uno ves el resultado y pasas al siguiente.')}</p>}
          <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
            {MODOS.map((modo) => {
              const pos = ajustes.cola.indexOf(modo);
              const elegido = ajustes.varios ? pos >= 0 : ajustes.modo === modo;
              return (
                <button
                  key={modo}
                  type="button"
                  aria-pressed={elegido}
                  onClick={() =>
                    ajustes.varios
                      ? cambiar({ cola: pos >= 0 ? ajustes.cola.filter((x) => x !== modo) : [...ajustes.cola, modo] })
                      : cambiar({ modo })
                  }
                  className="rounded-lg border p-3 text-left"
                  style={{ borderColor: elegido ? INFO_MODO[modo].color : '#ffffff14', background: elegido ? `${INFO_MODO[modo].color}18` : undefined }}
                >
                  <div className="flex items-center gap-2 font-semibold" style={{ color: INFO_MODO[modo].color }}>
                    {ajustes.varios && pos >= 0 && <span className="rounded-full bg-white/10 px-1.5 text-xs">{pos + 1}</span>}
                    {t(INFO_MODO[modo].nombre)}
                  </div>
                  <div className="text-xs text-[#8a93b2]">{t(INFO_MODO[modo].descripcion)}</div>
                </button>
              );
            })}
          </div>
        </section>
        {ultima && !resultado && <TarjetaResultado corrida={ultima} historial={historial} titulo="ultimo" />}
        <Evolucion
          historial={historial}
          alBorrar={(fecha) =>
            invocar('aimqor_borrar', { fecha })
              .then((h) => setHistorial(leerHistorial(h)))
              .catch(callarFallo('aimqor_borrar'))
          }
        />
      </div>

      <aside className="flex w-full flex-col gap-4 lg:w-[300px] min-[1700px]:w-[380px]">
        {(ajustes.modo === 'orden' || ajustes.cola.includes('orden')) && (
          <section className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">{t('Bolas en Orden')}</h4>
            <div className="flex gap-2">
              {([9, 16, 25] as const).map((b) => (
                <BotonFantasma key={b} title={t('En rejilla: {n} bolas', { n: b })} aria-pressed={ajustes.bolas === b} color={ajustes.bolas === b ? '#2ee6a0' : undefined} onClick={() => cambiar({ bolas: b })}>
                  {disposicion(b)}
                </BotonFantasma>
              ))}
            </div>
          </section>
        )}
        {ajustes.modo !== 'orden' && (
          <section className="flex flex-col gap-2">
            <h4 className="text-sm font-semibold">{t('Duración')}</h4>
            {ajustes.modo === 'reaccion' ? (
              <p className="text-sm text-[#8a93b2]">{t('{n} rondas', { n: 5 })}</p>
            ) : ajustes.modo === 'calentamiento' ? (
              <p className="text-sm text-[#8a93b2]">{t('Unos 4 minutos')}</p>
            ) : (
              <div className="flex gap-2">
                {([30, 60, 90] as const).map((d) => (
                  <BotonFantasma key={d} aria-pressed={ajustes.duracion === d} color={ajustes.duracion === d ? '#ff9000' : undefined} onClick={() => cambiar({ duracion: d })}>
                    {`${d} s`}
                  </BotonFantasma>
                ))}
              </div>
            )}
          </section>
        )}
        <section className="flex flex-col gap-2">
          <h4 className="text-sm font-semibold">{t('Volumen de las pruebas')}</h4>
          <div className="flex items-center gap-2">
            <button
              type="button"
              title={ajustes.volumen ? t('Quitar el sonido') : t('Poner el sonido')}
              aria-label={ajustes.volumen ? t('Quitar el sonido') : t('Poner el sonido')}
              onClick={() => cambiar({ volumen: ajustes.volumen ? 0 : 100 })}
            >
              {ajustes.volumen ? <Volume2 size={16} /> : <VolumeX size={16} />}
            </button>
            <input type="range" min={0} max={100} step={5} value={ajustes.volumen} onChange={(x) => cambiar({ volumen: Number(x.target.value) }, true)} className="flex-1" />
            <span className="w-12 text-right text-sm">{`${ajustes.volumen} %`}</span>
          </div>
        </section>
        <label className="flex items-start gap-2 text-sm">
          <input type="checkbox" checked={ajustes.hud} onChange={(x) => cambiar({ hud: x.target.checked })} />
          <span>
            {t('Enseñar el HUD al entrenar')}
            <span className="block text-xs text-[#8a93b2]">{t('El de «HUD y mirilla», con los FPS de la sala.')}</span>
          </span>
        </label>
        <BloqueSensibilidad ajustes={ajustes} cambiar={cambiar} juegos={juegos} />
        <BloqueMirilla ajustes={ajustes} cambiar={cambiar} mirilla={mirilla} abrirEditor={abrirEditor} />
        {hall && <BloqueHall hall={hall} setHall={setHall} />}
        {ultima?.crudo === false && <p className="text-xs text-[#ff9000]">{avisoCrudo()}</p>}
      </aside>
    </div>
  );
}
