// The update notice of the top strip: a green pill while a newer version is known, and the dialog that offers
// it. The dialog comes up by itself once per version and page load, never over a running game; the user can
// always reopen it from the pill. Installing in place ends with the application restarting, so the dialog
// stays until then; a download through the browser only opens the address.
import { CircleArrowUp } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';

import { versionVisible } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import type { InfoActualizacion } from '../api/tipos';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { avisar, avisarFallo, callarFallo, COLOR } from './avisos';
import { notasNuevas } from './versiones';

const VERDE = COLOR.exito;
const MORADO = '#b06bff';

// The pretend update of the test tools moves a tenth every quarter of a second and ends past the full bar,
// so that the "installing" text can be seen for a moment.
export const PASO_SIMULADO_MS = 250;
const PASOS_LLENO = 10;
const PASOS_FIN = 12;

// An update as the native side or the page's own events carry it; null for anything without a version.
export function leerInfo(d: unknown): InfoActualizacion | null {
  if (typeof d !== 'object' || d === null) return null;
  const { version, actual, notas, descarga, simulada } = d as Record<string, unknown>;
  if (typeof version !== 'string' || version === '') return null;
  return {
    version,
    actual: typeof actual === 'string' ? actual : '',
    notas: typeof notas === 'string' ? notas : '',
    ...(typeof descarga === 'string' && descarga !== '' ? { descarga } : {}),
    ...(simulada === true ? { simulada: true } : {}),
  };
}

export interface Progreso {
  fraccion: number; // 0 to 1, what the bar shows
  completo: boolean; // the whole package is in: what follows is the installation
}

// A progress event, [bytes received, announced size or null]. Without a size the bar is full, but the
// download only counts as complete when the size was known and reached.
export function leerProgreso(d: unknown): Progreso | null {
  if (!Array.isArray(d)) return null;
  const [n, total] = d as unknown[];
  if (typeof n !== 'number' || !Number.isFinite(n) || n < 0) return null;
  if (typeof total !== 'number' || !Number.isFinite(total) || total <= 0) return { fraccion: 1, completo: false };
  return { fraccion: Math.min(1, n / total), completo: n >= total };
}

// What runs after "Actualizar ahora": the real download and installation, or the test tools' pretence.
type Marcha = { tipo: 'real'; progreso: Progreso } | { tipo: 'simulada'; pasos: number };

const progresoDe = (m: Marcha): Progreso =>
  m.tipo === 'real' ? m.progreso : { fraccion: Math.min(1, m.pasos / PASOS_LLENO), completo: m.pasos >= PASOS_LLENO };

const porNavegador = (info: InfoActualizacion) => typeof info.descarga === 'string' && info.descarga !== '';

export default function AvisoActualizacion({ jugando }: { jugando: boolean }) {
  useT();
  const [info, setInfo] = useState<InfoActualizacion | null>(null);
  const [abierto, setAbierto] = useState(false);
  const [marcha, setMarcha] = useState<Marcha | null>(null);
  // Versions whose dialog has already come up in this page load.
  const mostradas = useRef(new Set<string>());
  // Read by the event listeners, which live as long as the page.
  const marchaActual = useRef(marcha);
  marchaActual.current = marcha;
  const infoActual = useRef(info);
  infoActual.current = info;

  useEffect(() => {
    let vivo = true;
    // A check that ended before this answer came knows better than the answer.
    let comprobado = false;
    // A background query: without an answer the notice waits for the next check's event.
    invocar('actualizacion_pendiente').then((r) => {
      const pendiente = leerInfo(r);
      if (vivo && !comprobado && pendiente) setInfo(pendiente);
    }, callarFallo('actualizacion_pendiente'));

    const bajas = [
      escuchar<unknown>('actualizacion', (d) => {
        comprobado = true;
        const nueva = leerInfo(d);
        if (nueva) {
          setInfo(nueva);
          return;
        }
        if (d !== null) return;
        // "No update" does not take away what is being downloaded, nor the test tools' pretence.
        if (marchaActual.current !== null || infoActual.current?.simulada) return;
        setInfo(null);
        setAbierto(false);
      }),
      escuchar<unknown>('actualizacion_progreso', (d) => {
        const progreso = leerProgreso(d);
        if (progreso) setMarcha((m) => (m?.tipo === 'real' ? { tipo: 'real', progreso } : m));
      }),
    ];

    // Another part of the page found an update (the options' check, the check for news): it opens at once.
    const abrirCon = (detalle: unknown, simulada: boolean) => {
      const nueva = leerInfo(detalle);
      if (!nueva) return;
      setInfo(simulada ? { ...nueva, simulada: true } : nueva);
      mostradas.current.add(nueva.version);
      setAbierto(true);
    };
    const alActualizar = (e: Event) => abrirCon((e as CustomEvent).detail, false);
    const alSimular = (e: Event) => abrirCon((e as CustomEvent).detail, true);
    window.addEventListener('corvalen-actualizar', alActualizar);
    window.addEventListener('corvalen-simular-version', alSimular);
    return () => {
      vivo = false;
      for (const baja of bajas) baja();
      window.removeEventListener('corvalen-actualizar', alActualizar);
      window.removeEventListener('corvalen-simular-version', alSimular);
    };
  }, []);

  // Once per version, and not over a game: one that was running when the update came shows when it ends.
  useEffect(() => {
    if (!info || jugando || mostradas.current.has(info.version)) return;
    mostradas.current.add(info.version);
    setAbierto(true);
  }, [info, jugando]);

  // A game starting closes the question, but not a download under way.
  useEffect(() => {
    if (jugando && marchaActual.current === null) setAbierto(false);
  }, [jugando]);

  // The pretence: a step every quarter second; past the end it closes, forgets the update and says so.
  const simulando = marcha?.tipo === 'simulada';
  useEffect(() => {
    if (!simulando) return;
    const reloj = setInterval(
      () => setMarcha((m) => (m?.tipo === 'simulada' ? { tipo: 'simulada', pasos: m.pasos + 1 } : m)),
      PASO_SIMULADO_MS,
    );
    return () => clearInterval(reloj);
  }, [simulando]);
  useEffect(() => {
    if (marcha?.tipo !== 'simulada' || marcha.pasos < PASOS_FIN) return;
    setMarcha(null);
    setAbierto(false);
    setInfo(null);
    avisar(t('Simulación terminada: aquí ZidiVur se reiniciaría con la versión nueva'), MORADO);
  }, [marcha]);

  if (!info) return null;

  const navegador = porNavegador(info);
  const instalar = () => {
    if (info.simulada) {
      setMarcha({ tipo: 'simulada', pasos: 0 });
      return;
    }
    if (navegador) {
      setAbierto(false);
      invocar('actualizacion_instalar').catch(avisarFallo);
      return;
    }
    setMarcha({ tipo: 'real', progreso: { fraccion: 0, completo: false } });
    invocar('actualizacion_instalar').then(
      // The installation restarts the application instead of answering; an answer means the native side
      // opened a download address after all, and nothing is left to wait for here.
      () => {
        setMarcha(null);
        setAbierto(false);
      },
      (e: unknown) => {
        setMarcha(null);
        avisarFallo(e);
      },
    );
  };

  const visible = versionVisible(info.version);
  const progreso = marcha ? progresoDe(marcha) : null;
  const cerrar = progreso ? undefined : () => setAbierto(false);
  const bloques = notasNuevas(info.notas, info.actual);

  return (
    <>
      <button
        type="button"
        className="flex shrink-0 items-center gap-1.5 rounded-full px-3 py-1 text-xs font-bold whitespace-nowrap"
        style={
          {
            color: VERDE,
            background: `color-mix(in srgb, ${VERDE} 14%, transparent)`,
            border: `1px solid color-mix(in srgb, ${VERDE} 45%, transparent)`,
          } as CSSProperties
        }
        title={t('Hay una versión nueva: {version}', { version: visible })}
        data-prueba="pastilla-actualizacion"
        onClick={() => setAbierto(true)}
      >
        <CircleArrowUp aria-hidden className="size-3.5" />
        {t('Actualizar a {version}', { version: visible })}
      </button>
      {abierto && (
        <Dialogo
          ancho={600}
          icono={CircleArrowUp}
          color={VERDE}
          titulo={`Corvalen ZidiVur ${visible}`}
          subtitulo={info.actual !== '' ? t('Tienes la {version}', { version: versionVisible(info.actual) }) : undefined}
          alCerrar={cerrar}
          cerrarConFondo={!progreso}
          prueba="actualizacion"
          pie={
            progreso ? undefined : (
              <>
                <BotonFantasma onClick={() => setAbierto(false)}>{t('Ahora no')}</BotonFantasma>
                <BotonNeon color={VERDE} onClick={instalar}>
                  {navegador ? t('Descargar') : t('Actualizar ahora')}
                </BotonNeon>
              </>
            )
          }
        >
          <div className="flex flex-col gap-4 text-sm">
            {bloques.map((b, i) => (
              <div key={i} className="flex flex-col gap-1" data-prueba="notas">
                {b.version !== null && (
                  <p className="font-mono text-xs font-bold" style={{ color: VERDE }}>
                    {b.version}
                  </p>
                )}
                <p className="whitespace-pre-line">{b.texto}</p>
              </div>
            ))}
            <p className="text-tenue">
              {navegador
                ? t(
                    'Se descarga con el navegador: cierra ZidiVur y abre la AppImage nueva (en sus propiedades, permite ejecutarla). Tus juegos, horas y copias no se tocan.',
                  )
                : t('Se descarga, se instala y ZidiVur se vuelve a abrir solo. Tus juegos, horas y copias no se tocan.')}
            </p>
            {progreso && (
              <div className="flex flex-col gap-2">
                <div
                  role="progressbar"
                  aria-valuemin={0}
                  aria-valuemax={100}
                  aria-valuenow={Math.round(progreso.fraccion * 100)}
                  className="h-2 overflow-hidden rounded-full bg-white/10"
                >
                  <div
                    className="h-full rounded-full transition-[width] duration-200"
                    style={{ width: `${progreso.fraccion * 100}%`, background: VERDE, boxShadow: `0 0 10px ${VERDE}` }}
                  />
                </div>
                <p className="text-xs font-semibold" style={{ color: VERDE }}>
                  {progreso.completo ? t('Instalando… ZidiVur se reiniciará solo') : t('Descargando…')}
                </p>
              </div>
            )}
          </div>
        </Dialogo>
      )}
    </>
  );
}
