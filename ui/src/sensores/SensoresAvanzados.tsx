// The advanced sensors (the root sensor service and the ryzen_smu driver) in the page's three places: the question
// before a benchmark test, the update prompt of the top bar and the sensor card. All three ask the same status and
// share their texts, colour and icon.
import { Cpu, ShieldAlert } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';

import { escuchar, invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Dialogo from '../widgets/Dialogo';
import {
  chipDe,
  CLAVE_AVISO_VERSION,
  CLAVE_NO_PREGUNTAR,
  guardar,
  leerEstado,
  leerGuardado,
  lineaEnVivo,
  mostrarAviso,
  preguntaAntesDeLaPrueba,
  type EstadoSensores,
} from './reglas';

export const TURQUESA = '#1de9d0';
const AMARILLO = '#ffd23f';
const VERDE = '#2ee6a0';
const GRIS = '#8a93b2';
const ROJO = '#ff4d5e';
// The card asks again this often while it is shown and the page is visible.
export const SONDEO_MS = 3000;

const lineaPermiso = () => t('Te pedirá tu contraseña una vez.');
const lineaEspera = () => t('Escribe tu contraseña y espera un momento (la primera vez, 1-2 minutos)…');

// The main button: while a command runs every button is disabled and this one turns.
function BotonPrincipal({ trabajando, onClick, children }: { trabajando: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <BotonNeon color={TURQUESA} disabled={trabajando} onClick={onClick} className="inline-flex items-center gap-2">
      {trabajando && <Cargando tam={14} color="#04130d" />}
      {children}
    </BotonNeon>
  );
}

function LineaError({ texto }: { texto: string | null }) {
  if (texto === null) return null;
  return (
    <p role="alert" className="text-[12px]" style={{ color: ROJO }}>
      {texto}
    </p>
  );
}

function LineaEspera({ trabajando }: { trabajando: boolean }) {
  if (!trabajando) return null;
  return <p className="text-xs text-tenue">{lineaEspera()}</p>;
}

// Runs one install command: the answer (its status, null when empty) or the native side's message.
function useOrden() {
  const [trabajando, setTrabajando] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ejecutar = useCallback(
    (orden: 'sensores_avanzados_activar' | 'sensores_avanzados_quitar', alTerminar: (e: EstadoSensores | null) => void) => {
      setTrabajando(true);
      setError(null);
      invocar(orden).then(
        (r) => {
          setTrabajando(false);
          alTerminar(leerEstado(r));
        },
        (e: unknown) => {
          setTrabajando(false);
          setError(textoDeFallo(e));
        },
      );
    },
    [],
  );
  return { trabajando, error, setError, ejecutar };
}

// --- The question before a test ------------------------------------------------------------------------

type Forma = 'activar' | 'actualizar';

// For the BenchQor view: `dialogo` goes into its tree, `preguntarYSeguir` wraps the start of a test. The test
// starts at once unless the question is due; then it starts when the dialog is left, whichever way.
export function usePreguntaSensores(): { dialogo: ReactNode; preguntarYSeguir: (seguir: () => void) => Promise<void> } {
  useT();
  const [forma, setForma] = useState<Forma | null>(null);
  const seguir = useRef<(() => void) | null>(null);
  const { trabajando, error, setError, ejecutar } = useOrden();

  const cerrarYSeguir = useCallback(() => {
    const continuar = seguir.current;
    seguir.current = null;
    setForma(null);
    setError(null);
    continuar?.();
  }, [setError]);

  const preguntarYSeguir = useCallback(async (continuar: () => void) => {
    // One question at a time: a second start while it is open is the same start.
    if (seguir.current) return;
    const noPreguntar = leerGuardado(CLAVE_NO_PREGUNTAR) === '1';
    let estado: EstadoSensores | null;
    try {
      estado = leerEstado(await invocar('sensores_avanzados'));
    } catch {
      continuar();
      return;
    }
    const pregunta = preguntaAntesDeLaPrueba(estado, noPreguntar);
    if (pregunta === 'seguir') {
      continuar();
      return;
    }
    seguir.current = continuar;
    setForma(pregunta);
  }, []);

  if (!forma) return { dialogo: null, preguntarYSeguir };
  const actualizar = forma === 'actualizar';
  const dialogo = (
    <Dialogo
      ancho={560}
      icono={Cpu}
      color={TURQUESA}
      titulo={actualizar ? t('¿Actualizar el servicio de sensores?') : t('¿Activar los sensores avanzados?')}
      subtitulo={actualizar ? t('Hay una versión nueva') : t('Recomendado antes de la prueba')}
      alCerrar={trabajando ? undefined : cerrarYSeguir}
      cerrarConFondo={!trabajando}
      prueba="sensores-pregunta"
      pie={
        <>
          <BotonPrincipal trabajando={trabajando} onClick={() => ejecutar('sensores_avanzados_activar', cerrarYSeguir)}>
            {actualizar ? t('Actualizar y empezar') : t('Activar y empezar')}
          </BotonPrincipal>
          <BotonFantasma disabled={trabajando} onClick={cerrarYSeguir}>
            {actualizar ? t('Empezar sin actualizar') : t('Ahora no')}
          </BotonFantasma>
          {!actualizar && (
            <button
              type="button"
              disabled={trabajando}
              className="px-2 text-xs text-tenue underline-offset-2 hover:underline disabled:opacity-50"
              onClick={() => {
                guardar(CLAVE_NO_PREGUNTAR, '1');
                cerrarYSeguir();
              }}
            >
              {t('No volver a preguntar')}
            </button>
          )}
        </>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        {actualizar ? (
          <>
            <p>
              {t(
                'Tienes los sensores avanzados (PawnIO), pero esta versión de ZidiVur trae un servicio de sensores más nuevo: actualízalo antes de la prueba para que lea bien la temperatura y el consumo. Con el de antes la prueba funciona, pero pueden faltar datos.',
              )}
            </p>
            <p className="text-xs text-tenue">{lineaPermiso()}</p>
          </>
        ) : (
          <>
            <p>
              {t(
                'Con ellos la prueba apunta sola los límites de consumo, los voltajes, las temperaturas y todos los tiempos de la RAM, y te dice mejor qué frena tu PC. Sin ellos también funciona, pero con menos datos.',
              )}
            </p>
            <p className="text-xs text-tenue">
              {t(
                'Usa ryzen_smu, un driver libre que no es de Corvalen (del repositorio de tu distribución), y un pequeño servicio de ZidiVur que solo lee los sensores. Te pedirá tu contraseña una vez. Se pueden quitar cuando quieras desde BenchQor o el HUD.',
              )}
            </p>
          </>
        )}
        <LineaError texto={error} />
        <LineaEspera trabajando={trabajando} />
      </div>
    </Dialogo>
  );
  return { dialogo, preguntarYSeguir };
}

// --- The update prompt of the top bar ------------------------------------------------------------------

export function AvisoSensores({ alAvisar }: { alAvisar: (texto: string, color: string) => void }) {
  useT();
  const [estado, setEstado] = useState<EstadoSensores | null>(null);
  const [jugando, setJugando] = useState(false);
  const [aplazada, setAplazada] = useState(() => leerGuardado(CLAVE_AVISO_VERSION));
  // Updated in this page load: it stays away until the next start.
  const [hecho, setHecho] = useState(false);
  const { trabajando, error, ejecutar } = useOrden();

  useEffect(() => {
    let vivo = true;
    const baja = escuchar<unknown>('jugando', (d) => {
      const enMarcha = typeof d === 'object' && d !== null ? (d as { en_marcha?: unknown }).en_marcha : null;
      setJugando(Array.isArray(enMarcha) && enMarcha.length > 0);
    });
    // A background query: without an answer there is nothing to offer.
    invocar('sensores_avanzados').then(
      (r) => vivo && setEstado(leerEstado(r)),
      callarFallo('sensores_avanzados'),
    );
    return () => {
      vivo = false;
      baja();
    };
  }, []);

  if (hecho || !estado || !mostrarAviso(estado, aplazada, jugando)) return null;
  const actualizar = () =>
    ejecutar('sensores_avanzados_activar', () => {
      setHecho(true);
      alAvisar(t('Servicio de sensores actualizado'), TURQUESA);
    });
  const ahoraNo = () => {
    const version = String(estado.incluida);
    guardar(CLAVE_AVISO_VERSION, version);
    setAplazada(version);
  };
  return (
    <Dialogo
      ancho={560}
      icono={Cpu}
      color={TURQUESA}
      titulo={t('¿Actualizar el servicio de sensores?')}
      subtitulo={t('Hay una versión nueva')}
      cerrarConFondo={false}
      prueba="sensores-aviso"
      pie={
        <>
          <BotonPrincipal trabajando={trabajando} onClick={actualizar}>
            {t('Actualizar el servicio')}
          </BotonPrincipal>
          <BotonFantasma disabled={trabajando} onClick={ahoraNo}>
            {t('Ahora no')}
          </BotonFantasma>
        </>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p>
          {t(
            'Tienes los sensores avanzados (PawnIO) y esta versión de ZidiVur trae un servicio de sensores más nuevo. Actualízalo para que todo lo que usa el servicio (HUD, BenchQor, velocidad de las descargas) vaya bien.',
          )}
        </p>
        <p className="text-xs text-tenue">{lineaPermiso()}</p>
        <LineaError texto={error} />
        <LineaEspera trabajando={trabajando} />
      </div>
    </Dialogo>
  );
}

// --- The sensor card ---------------------------------------------------------------------------------

function ChipEstado({ estado }: { estado: EstadoSensores | null }) {
  const chip = chipDe(estado);
  const [color, texto, titulo] =
    chip === 'pausa'
      ? [AMARILLO, t('En pausa por el anti-trampas'), t('Hay un juego con anti-trampas abierto: mientras tanto se usa lo que da Linux')]
      : chip === 'activados'
        ? [VERDE, t('Activados'), undefined]
        : [GRIS, t('Apagados'), undefined];
  return (
    <span
      className="ml-auto inline-flex shrink-0 items-center gap-1 rounded-full px-2 py-0.5 text-[11px] font-bold"
      style={{ color, background: `color-mix(in srgb, ${color} 14%, transparent)` }}
      title={titulo}
      data-prueba="chip-sensores"
    >
      {chip === 'pausa' && <ShieldAlert aria-hidden className="size-3" />}
      {texto}
    </span>
  );
}

function Nota({ children }: { children: ReactNode }) {
  return (
    <p className="text-xs" style={{ color: AMARILLO }}>
      {children}
    </p>
  );
}

// Where a test or the overlay editor shows it; `alCambiar` after every install, update or removal that worked.
export function TarjetaSensores({ alCambiar }: { alCambiar?: () => void }) {
  useT();
  // undefined: no answer yet; null: an empty answer or a failure, shown as switched off.
  const [estado, setEstado] = useState<EstadoSensores | null | undefined>(undefined);
  const [abierta, setAbierta] = useState(false);
  const { trabajando, error, ejecutar } = useOrden();

  useEffect(() => {
    let vivo = true;
    const consultar = () =>
      invocar('sensores_avanzados').then(
        (r) => vivo && setEstado(leerEstado(r)),
        () => vivo && setEstado(null),
      );
    void consultar();
    const reloj = setInterval(() => {
      if (!document.hidden) void consultar();
    }, SONDEO_MS);
    return () => {
      vivo = false;
      clearInterval(reloj);
    };
  }, []);

  if (estado === undefined || (estado !== null && !estado.compatible)) return null;
  const activo = estado?.activo === true;
  const linea = lineaEnVivo(estado);
  const orden = (o: 'sensores_avanzados_activar' | 'sensores_avanzados_quitar') =>
    ejecutar(o, (nuevo) => {
      setEstado(nuevo);
      alCambiar?.();
    });

  return (
    <div className="flex flex-col gap-2">
      <section
        aria-label={t('Sensores avanzados (ryzen_smu)')}
        data-prueba="tarjeta-sensores"
        className="flex flex-col gap-3 rounded-xl p-4"
        style={{ background: `${TURQUESA}0d`, boxShadow: `inset 0 0 0 1px ${TURQUESA}40` } as CSSProperties}
      >
        <header className="flex items-center gap-2">
          <Cpu aria-hidden style={{ color: TURQUESA, width: 15, height: 15 }} />
          <h3 className="text-[13px] font-bold text-white">{t('Sensores avanzados (ryzen_smu)')}</h3>
          <ChipEstado estado={estado} />
        </header>
        <p className="text-xs text-tenue">
          {t(
            'Para ver más de tu procesador y tu RAM: límites de consumo (PPT, TDC, EDC), FCLK, voltaje del SoC y tiempos y MT/s reales de la RAM.',
          )}{' '}
          <button type="button" className="font-semibold text-[#3d9bff] hover:underline" onClick={() => setAbierta((a) => !a)}>
            {abierta ? t('Menos') : t('Cómo funciona')}
          </button>
        </p>
        {abierta && (
          <ul className="list-disc pl-5 text-xs text-tenue">
            <li>{t('Usa ryzen_smu, un driver libre que no es de Corvalen, y un pequeño servicio de ZidiVur que solo lee los sensores.')}</li>
            <li>{t('Te pedirá tu contraseña una vez para instalarlos. Se pueden quitar aquí mismo cuando quieras.')}</li>
          </ul>
        )}
        {linea && (
          <p className="font-mono text-[12px]" data-prueba="lectura-sensores">
            {linea.length > 0 ? linea.join(' · ') : t('Leyendo…')}
          </p>
        )}
        {activo && estado?.actualizar && (
          <Nota>{t('Hay un servicio de sensores más nuevo: actualízalo para que se lean bien los sensores.')}</Nota>
        )}
        {activo && !estado?.pawnio && (
          <Nota>{t('El servicio está, pero el driver ryzen_smu no está cargado: reinicia el PC o vuelve a activarlos.')}</Nota>
        )}
        <div className="flex flex-wrap items-center gap-2">
          {!activo && (
            <BotonPrincipal trabajando={trabajando} onClick={() => orden('sensores_avanzados_activar')}>
              {t('Activar')}
            </BotonPrincipal>
          )}
          {activo && estado?.actualizar && (
            <BotonPrincipal trabajando={trabajando} onClick={() => orden('sensores_avanzados_activar')}>
              {t('Actualizar el servicio')}
            </BotonPrincipal>
          )}
          {activo && (
            <BotonFantasma disabled={trabajando} onClick={() => orden('sensores_avanzados_quitar')}>
              {t('Quitar')}
            </BotonFantasma>
          )}
        </div>
        <LineaEspera trabajando={trabajando} />
      </section>
      <LineaError texto={error} />
    </div>
  );
}
