// The question about settings found in the cloud drive from another computer. Until the user answers, this
// computer uploads none of its settings, so the question comes at every start and whenever a drive gets
// connected; "Ahora no" puts it off until the next start only.
import { CloudDownload } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { fechaRelativa } from '../api/formato';
import { escuchar, invocar, textoDeFallo } from '../api/puente';
import type { ConfiguracionPendiente } from '../api/tipos';
import { localeActual, t, useT } from '../i18n';
import { interfazDe, omitidosDe } from '../opciones/reglas_datos';
import { BotonFantasma } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Dialogo from '../widgets/Dialogo';
import { ajustesValidos, cambiarAjustes } from './ajustes';
import { avisar, avisarFallo, callarFallo, COLOR } from './avisos';

export type OpcionNube = 'traer' | 'subir' | 'horas';

// From the toast to the restart: long enough to read that the settings came and why the window goes.
export const ESPERA_REINICIO_MS = 2000;

const NARANJA = '#ff9000';

// What `configuracion_pendiente` gave back; null when there is nothing to ask about.
export function leerPendiente(v: unknown): ConfiguracionPendiente | null {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const { equipo, sistema, fecha, mismo_sistema } = v as Record<string, unknown>;
  return {
    equipo: typeof equipo === 'string' ? equipo : '',
    sistema: typeof sistema === 'string' ? sistema : '',
    fecha: typeof fecha === 'number' && Number.isFinite(fecha) ? fecha : 0,
    mismo_sistema: mismo_sistema === true,
  };
}

export function nombreSistema(sistema: string): string {
  if (sistema === 'windows') return 'Windows';
  if (sistema === 'linux') return 'Linux';
  return sistema;
}

// "Portátil (Windows)", or the system alone when the computer has no name.
export function origen(p: ConfiguracionPendiente): string {
  const sistema = nombreSistema(p.sistema);
  if (p.equipo === '') return sistema;
  return sistema === '' ? p.equipo : `${p.equipo} (${sistema})`;
}

const esConexion = (d: unknown) => typeof d === 'object' && d !== null && (d as { conectada?: unknown }).conectada === true;

function Opcion({
  titulo,
  texto,
  color,
  marca,
  eligiendo,
  desactivada,
  alElegir,
}: {
  titulo: string;
  texto: string;
  color: string;
  marca?: string;
  eligiendo: boolean;
  desactivada: boolean;
  alElegir: () => void;
}) {
  return (
    <button
      type="button"
      disabled={desactivada}
      onClick={alElegir}
      aria-busy={eligiendo}
      className="flex w-full items-start gap-3 rounded-xl border px-4 py-3 text-left transition enabled:hover:bg-white/6 disabled:opacity-60"
      style={{ borderColor: `color-mix(in srgb, ${color} 45%, transparent)` }}
    >
      <span className="min-w-0 flex-1">
        <span className="flex items-center gap-2 font-semibold" style={{ color }}>
          {titulo}
          {marca && (
            <span className="rounded-full px-2 py-0.5 text-[11px] font-bold" style={{ background: `color-mix(in srgb, ${color} 18%, transparent)` }}>
              {marca}
            </span>
          )}
        </span>
        <span className="mt-1 block text-sm text-tenue">{texto}</span>
      </span>
      {eligiendo && <Cargando tam={18} color={color} />}
    </button>
  );
}

export default function PreguntaConfiguracion({ activa }: { activa: boolean }) {
  useT();
  const [pendiente, setPendiente] = useState<ConfiguracionPendiente | null>(null);
  // "Ahora no": nothing more is asked until the next start, whatever the drive reports meanwhile.
  const [aplazada, setAplazada] = useState(false);
  const [eligiendo, setEligiendo] = useState<OpcionNube | null>(null);
  const [error, setError] = useState<string | null>(null);
  const vivo = useRef(true);
  const ocupada = useRef(false);

  const preguntar = useCallback(() => {
    // A question asked while an answer is on its way would bring back what is being answered.
    if (ocupada.current) return;
    // A background query: when it fails the piece stays as it was.
    invocar('configuracion_pendiente').then(
      (r) => {
        if (vivo.current && !ocupada.current) setPendiente(leerPendiente(r));
      },
      callarFallo('configuracion_pendiente'),
    );
  }, []);

  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
    };
  }, []);

  // Nothing is asked while the welcome wizard is open: it offers the recovery itself, and when it closes
  // the question is asked afresh.
  useEffect(() => {
    if (!activa || aplazada) return;
    preguntar();
    return escuchar('nube', (d) => {
      if (esConexion(d)) preguntar();
    });
  }, [activa, aplazada, preguntar]);

  const elegir = async (opcion: OpcionNube) => {
    if (ocupada.current) return;
    ocupada.current = true;
    setEligiendo(opcion);
    setError(null);
    let respuesta: unknown;
    try {
      respuesta = await invocar('configuracion_elegir', { opcion });
    } catch (e) {
      ocupada.current = false;
      if (vivo.current) {
        setError(textoDeFallo(e));
        setEligiendo(null);
      }
      return;
    }
    if (opcion === 'traer') {
      const interfaz = interfazDe(respuesta);
      if (interfaz) cambiarAjustes(ajustesValidos(interfaz));
      // A file this computer refused stays as it was here: the user is told which, so nothing looks brought that was not.
      const omitidos = omitidosDe(respuesta);
      if (omitidos.length === 0) avisar(t('Configuración de tu nube recuperada. ZidiVur se reinicia…'), COLOR.exito);
      else
        avisar(
          t('Configuración de tu nube recuperada, salvo estos archivos, que este equipo no admite: {archivos}. ZidiVur se reinicia…', {
            archivos: omitidos.join(', '),
          }),
          COLOR.aviso,
        );
      // The settings are already here; only the restart makes them whole, so the dialog waits for it with every
      // option disabled. A restart that cannot happen leaves the user in the page with the settings applied.
      setTimeout(() => {
        invocar('reiniciar_zidivur').catch((e: unknown) => {
          ocupada.current = false;
          if (vivo.current) {
            setPendiente(null);
            setEligiendo(null);
          }
          avisarFallo(e);
        });
      }, ESPERA_REINICIO_MS);
      return;
    }
    avisar(opcion === 'subir' ? t('Opciones de este equipo subidas a tu nube') : t('Horas juntadas con las de tu nube'), COLOR.exito);
    ocupada.current = false;
    if (vivo.current) {
      setPendiente(null);
      setEligiendo(null);
    }
  };

  const ahoraNo = () => {
    if (ocupada.current) return;
    setAplazada(true);
    setError(null);
  };

  if (!activa || aplazada || !pendiente) return null;

  const sistema = nombreSistema(pendiente.sistema);
  const cuando = fechaRelativa(pendiente.fecha).toLocaleLowerCase(localeActual());
  const opcion = (o: OpcionNube) => ({ eligiendo: eligiendo === o, desactivada: eligiendo !== null, alElegir: () => void elegir(o) });

  return (
    <Dialogo
      ancho={600}
      icono={CloudDownload}
      color={COLOR.azul}
      titulo={t('Ya tienes cosas en tu nube')}
      subtitulo={t('Opciones de {de}, guardadas: {cuando}', { de: origen(pendiente), cuando })}
      cerrarConFondo={false}
      alCerrar={ahoraNo}
      prueba="configuracion_nube"
      pie={
        <BotonFantasma onClick={ahoraNo} disabled={eligiendo !== null}>
          {t('Ahora no')}
        </BotonFantasma>
      }
    >
      <div className="flex flex-col gap-3 text-sm">
        <p>
          {t(
            '¿Qué hacemos con lo que hay en tu nube? Hasta que elijas, este equipo no sube nada. En los tres casos se juntan las horas (también las de cada personaje, AimQor y BenchQor) sin perder ninguna.',
          )}
        </p>
        <Opcion
          titulo={t('Traer lo de la nube')}
          marca={t('Recomendado')}
          color={COLOR.exito}
          texto={
            pendiente.mismo_sistema
              ? t('Lo junta con lo de este equipo (lo que solo está aquí se queda) y reinicia ZidiVur.')
              : t(
                  'Trae las opciones comunes y las junta con las de este equipo; las de {sistema} (HUD, rutas…) se quedan en la nube para {sistema}. Reinicia ZidiVur.',
                  { sistema },
                )
          }
          {...opcion('traer')}
        />
        <Opcion
          titulo={t('Subir lo de este equipo')}
          color={COLOR.azul}
          texto={t('Tus opciones de aquí pasan a la nube. Lo que solo esté en la nube se queda, y no se tocan las de otro sistema.')}
          {...opcion('subir')}
        />
        <Opcion
          titulo={t('Solo las horas')}
          color={NARANJA}
          texto={t('No cambia opciones ni aquí ni en la nube; desde ahora solo se sube lo que cambies en este equipo.')}
          {...opcion('horas')}
        />
        {error !== null && (
          <p role="alert" style={{ color: COLOR.aviso }}>
            {error}
          </p>
        )}
        <p className="text-tenue">{t('Si cierras sin elegir, te lo volverá a preguntar al abrir ZidiVur.')}</p>
      </div>
    </Dialogo>
  );
}
