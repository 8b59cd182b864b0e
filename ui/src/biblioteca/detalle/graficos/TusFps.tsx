// "Tus FPS" in a game's summary: the figures of the last measured play, the average of the recent ones, the
// last play's warnings and maxima, and the report of each play with its temperatures. Nothing without plays.
import { Thermometer } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';

import { invocar } from '../../../api/puente';
import { localeActual, t, useT } from '../../../i18n';
import type { JuegoDecorado } from '../../listado';
import {
  alGuardarseUnaPartida,
  AMARILLO,
  avisosPartida,
  colorTemperatura,
  descripcionCabecera,
  descripcionFila,
  faltaTemperaturaCpu,
  LIMITE_TEMPERATURA,
  leerPartidas,
  maximosPartida,
  mediaReciente,
  mejorPartida,
  minutos,
  textoTemperatura,
  type Partida,
} from './fps';

const VERDE = '#2ee6a0';
const NARANJA = '#ff9000';
const AZUL = '#3d9bff';
const ROJO = '#ff4d5e';

function Cifra({ valor, color, etiqueta, title, grande }: { valor: ReactNode; color?: string; etiqueta: ReactNode; title?: string; grande?: boolean }) {
  return (
    <div title={title} className="flex items-baseline gap-1.5">
      <span className={`font-bold tabular-nums ${grande ? 'text-[28px]' : 'text-lg'}`} style={{ color }}>
        {valor}
      </span>
      <span className="text-xs text-texto-suave">{etiqueta}</span>
    </div>
  );
}

function Cuello({ p }: { p: Partida }) {
  const carga = p.gpu_uso_pct !== null ? ` · GPU ${Math.round(p.gpu_uso_pct)} %` : '';
  const tituloCarga = p.gpu_uso_pct !== null ? t('La gráfica estuvo trabajando el {n} % del tiempo', { n: Math.round(p.gpu_uso_pct) }) : undefined;
  if (p.cuello === 'gpu' || p.cuello === 'cpu')
    return (
      <Cifra
        valor={p.cuello === 'gpu' ? t('Gráfica') : t('Procesador')}
        color={p.cuello === 'gpu' ? VERDE : NARANJA}
        etiqueta={t('limita') + carga}
        title={tituloCarga}
      />
    );
  if (p.cuello === 'limite')
    return (
      <Cifra
        valor={t('Limitado')}
        color={AZUL}
        etiqueta={t('a ~{n} FPS', { n: Math.round(p.fps_mediana) }) + carga}
        title={t('Los FPS iban topados (VSync o un límite de FPS del juego o del driver): la gráfica podría dar más')}
      />
    );
  return null;
}

function Informe({ partidas }: { partidas: Partida[] }) {
  const [todas, setTodas] = useState(false);
  const vistas = todas ? partidas : partidas.slice(0, 5);
  const conRam = vistas.some((p) => p.ram_temp_max !== null);
  const mejor = mejorPartida(partidas);
  const fecha = (s: number) => new Date(s * 1000).toLocaleDateString(localeActual(), { day: 'numeric', month: 'short' });
  return (
    <div className="space-y-2">
      <h4 className="flex items-center gap-1.5 text-sm font-semibold" style={{ color: NARANJA }}>
        <Thermometer aria-hidden className="size-4" />
        {t('Informe de cada partida')}
      </h4>
      <table className="w-full text-left text-xs">
        <thead className="text-texto-suave">
          <tr>
            <th className="py-1 font-medium">{t('Partida')}</th>
            <th className="font-medium">{t('FPS medios')}</th>
            <th className="font-medium">{t('1 % bajo')}</th>
            <th className="font-medium">{t('Procesador')}</th>
            <th className="font-medium">{t('Gráfica')}</th>
            {conRam && <th className="font-medium">RAM</th>}
          </tr>
        </thead>
        <tbody>
          {vistas.map((p, i) => (
            <tr key={`${p.fecha}-${i}`} data-partida={p.fecha} className="border-t border-white/5">
              <td className="py-1">
                {fecha(p.fecha)}
                <span className="text-texto-suave">{[` · ${minutos(p.segundos)} min`, ...descripcionFila(p)].join(' · ')}</span>
              </td>
              <td className="font-bold tabular-nums" style={{ color: i === mejor ? VERDE : undefined }}>
                {Math.round(p.fps_media)}
              </td>
              <td className="tabular-nums" style={{ color: AMARILLO }}>
                {Math.round(p.fps_1_bajo)}
              </td>
              <td style={{ color: colorTemperatura(p.cpu_temp_max, LIMITE_TEMPERATURA.cpu) }}>{textoTemperatura(p.cpu_temp_max)}</td>
              <td style={{ color: colorTemperatura(p.gpu_temp_max, LIMITE_TEMPERATURA.gpu) }}>{textoTemperatura(p.gpu_temp_max)}</td>
              {conRam && <td style={{ color: colorTemperatura(p.ram_temp_max, LIMITE_TEMPERATURA.ram) }}>{textoTemperatura(p.ram_temp_max)}</td>}
            </tr>
          ))}
        </tbody>
      </table>
      {partidas.length > 5 && (
        <button type="button" onClick={() => setTodas(!todas)} className="text-xs font-semibold text-azul hover:underline">
          {todas ? t('Ver menos') : t('Ver las {n} partidas', { n: partidas.length })}
        </button>
      )}
      <p className="text-[11px] text-texto-suave">
        {t('Temperaturas máximas durante la partida.')}
        {faltaTemperaturaCpu(partidas) && ` ${t('La del procesador sale si tienes abierto HWiNFO, LibreHardwareMonitor o MSI Afterburner.')}`}
      </p>
    </div>
  );
}

export default function TusFps({ juego }: { juego: JuegoDecorado }) {
  useT();
  const [partidas, setPartidas] = useState<Partida[]>([]);

  useEffect(() => {
    setPartidas([]);
    let vigente = true;
    // A failed read keeps the last list.
    const cargar = () =>
      invocar('fps_juego', { id: juego.id }).then(
        (r) => {
          const l = leerPartidas(r);
          if (vigente && l) setPartidas(l);
        },
        () => {},
      );
    void cargar();
    const baja = alGuardarseUnaPartida(() => void cargar());
    return () => {
      vigente = false;
      baja();
    };
  }, [juego.id]);

  if (partidas.length === 0) return null;
  const ultima = partidas[0];
  const descripcion = descripcionCabecera(ultima);
  const media = mediaReciente(partidas);
  const { rojos, amarillos } = avisosPartida(ultima);
  const maximos = maximosPartida(ultima);
  return (
    <section aria-label={t('Tus FPS')} data-lugar="fps" className="space-y-3 rounded-xl bg-white/[0.03] p-4">
      <h3 className="text-sm font-semibold">
        {t('Tus FPS')}{' '}
        <span className="font-normal text-texto-suave">
          · {t('última partida')}
          {descripcion.length > 0 && ` (${descripcion.join(' · ')})`}
        </span>
      </h3>
      <div className="flex flex-wrap items-baseline gap-x-5 gap-y-2">
        <Cifra grande valor={Math.round(ultima.fps_media)} color={VERDE} etiqueta={t('FPS medios')} />
        <Cifra valor={Math.round(ultima.fps_mediana)} etiqueta={t('mediana')} />
        <Cifra
          valor={Math.round(ultima.fps_1_bajo)}
          color={AMARILLO}
          etiqueta={`${t('1 %')} ${t('bajo')}`}
          title={t('Los FPS del 1 % de fotogramas más lentos: cuanto más cerca de la media, más suave va')}
        />
        {ultima.whea && <Cifra valor={ultima.whea.total} color={ultima.whea.total > 0 ? ROJO : VERDE} etiqueta="WHEA" />}
        {ultima.tirones > 0 && (
          <Cifra
            valor={ultima.tirones}
            color={ROJO}
            etiqueta={t('tirones (bajadas de 20 FPS)')}
            title={t('Fotogramas que tardaron más de 50 ms: en ese instante el juego bajó de 20 FPS')}
          />
        )}
        <Cuello p={ultima} />
      </div>
      {media && (
        <p className="text-xs" data-media-fps>
          {t('Media de tus {n} últimas partidas: {fps} FPS', { n: media.n, fps: media.fps })}
        </p>
      )}
      {rojos.map((a) => (
        <p key={a.texto} className="text-xs" style={{ color: a.color }}>
          ⚠ {a.texto}
        </p>
      ))}
      {amarillos.length > 0 && (
        <p className="text-xs" style={{ color: AMARILLO }}>
          {amarillos.map((a) => `⚠ ${a.texto}`).join(' ')}
        </p>
      )}
      {maximos && <p className="text-xs text-texto-suave">{maximos}</p>}
      <Informe partidas={partidas} />
    </section>
  );
}
