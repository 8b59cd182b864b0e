// "En tu PC" in a game's detail: the expected frame rate with its source and the user's upscaling, ray-tracing
// and frame-generation choices, or else the requirement level; then the store's minimum and recommended columns.
import { useEffect, useMemo, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import Desplegable from './Desplegable';
import {
  ajustar,
  CALIDADES,
  colorFps,
  conPresetExtra,
  filasRequisito,
  lineaCondiciones,
  leerDetalle,
  leerEstimacion,
  modoDelJuego,
  NIVELES,
  nombreTecnica,
  queLimita,
  SIN_ELECCIONES,
  textoModo,
  type DetalleRequisitos,
  type Elecciones,
  type Estimacion,
  type ModoEscalado,
} from './estimacion';

function fuente(e: Estimacion): { texto: string; titulo: string } {
  if (e.fuente === 'tuyas')
    return {
      texto: e.partidas > 1 ? t('según tus {n} últimas partidas', { n: e.partidas }) : t('según tu última partida'),
      titulo: t('Con los FPS medidos en tus partidas'),
    };
  if (e.fuente === 'requisitos')
    return {
      texto: t('aproximado con los requisitos de Steam'),
      titulo: t('Aproximado: compara tu gráfica y tu procesador con los requisitos de Steam. Cuando juegues con la medición de FPS activada, saldrán tus datos reales.'),
    };
  return {
    texto: e.misma_gpu ? t('según {n} equipos con tu gráfica', { n: e.equipos }) : t('calculado con {n} equipos de gráficas parecidas', { n: e.equipos }),
    titulo: t('Estimación con las partidas medidas por otros jugadores'),
  };
}

function Columna({ titulo, color, filas }: { titulo: string; color: string; filas: { etiqueta: string; valor: string }[] }) {
  return (
    <div className="min-w-0 flex-1" data-columna={titulo}>
      <h4 className="mb-1 text-xs font-semibold" style={{ color }}>
        {titulo}
      </h4>
      {filas.map((f) => (
        <p key={f.etiqueta} className="truncate text-xs" title={f.valor}>
          <span className="text-tenue">{f.etiqueta}: </span>
          {f.valor}
        </p>
      ))}
    </div>
  );
}

function ConEstimacion({ e, nombre }: { e: Estimacion; nombre: string }) {
  const est = useMemo(() => conPresetExtra(nombre, e), [nombre, e]);
  const [el, setEl] = useState<Elecciones>(SIN_ELECCIONES);
  useEffect(() => setEl(SIN_ELECCIONES), [e.fps, e.calidad, e.fuente]);
  const a = ajustar(est, el);
  const color = colorFps(a.fps);
  const f = fuente(est);
  const tecnica = nombreTecnica(est);
  const propio = modoDelJuego(est.escalado);
  const rayos = el.rayos ?? est.trazado_rayos;
  const limita = queLimita(est, a.fps);
  const gens = est.opciones.generacion;
  return (
    <div className="space-y-2">
      <p className="text-sm" title={f.titulo}>
        <span className="font-semibold">{t('En tu PC')}: </span>
        <span style={{ color }} className="font-semibold">
          ≈ {a.fps} FPS{a.fps_max > a.fps_min ? ` (${a.fps_min}-${a.fps_max})` : ''}
        </span>
        <span className="text-tenue">
          {' · '}
          {[est.resolucion, t(CALIDADES[est.calidad]?.nombre ?? est.calidad), `1 % ${t('bajo')} ≈ ${a.fps_1_bajo}`].join(' · ')}
          {' · '}
          {f.texto}
        </span>
      </p>
      <p className="text-xs text-tenue">{lineaCondiciones(est, el, a)}</p>
      {(tecnica || est.opciones.tiene_rayos || gens.length > 0) && (
        <div className="flex flex-wrap items-center gap-2">
          {tecnica && (
            <Desplegable<ModoEscalado>
              valor={el.escalado ?? propio}
              titulo={t('Reescalado')}
              opciones={(['', 'calidad', 'equilibrado', 'rendimiento'] as const).map((m) => [m, textoModo(tecnica, m)] as const)}
              alCambiar={(m) => setEl({ ...el, escalado: m })}
            />
          )}
          {est.opciones.tiene_rayos && (
            <button
              type="button"
              disabled={est.opciones.rayos === null}
              title={est.opciones.rayos === null ? t('Aún no se sabe cuánto cuesta en este juego: juega una partida con trazado de rayos y otra sin él.') : undefined}
              onClick={() => setEl({ ...el, rayos: !rayos })}
              className="rounded-md border border-white/10 px-2.5 py-1 text-xs disabled:opacity-40"
              style={rayos ? { color: '#ff5fb8' } : undefined}
            >
              {t('Trazado de rayos')}: {rayos ? t('Sí') : t('No')}
            </button>
          )}
          {gens.length === 1 && (
            <button
              type="button"
              onClick={() => setEl({ ...el, generacion: el.generacion ? 0 : 1 })}
              className="rounded-md border border-white/10 px-2.5 py-1 text-xs"
              style={el.generacion ? { color: '#b06bff' } : undefined}
            >
              {t('Generación de fotogramas')} ({gens[0].nombre}): {el.generacion ? t('Sí') : t('No')}
            </button>
          )}
          {gens.length > 1 && (
            <Desplegable<number>
              valor={el.generacion}
              titulo={t('Generación de fotogramas')}
              opciones={[[0, `${t('Generación de fotogramas')}: ${t('No')}`] as const, ...gens.map((g, i) => [i + 1, `${g.nombre} ×${g.veces}`] as const)]}
              alCambiar={(g) => setEl({ ...el, generacion: g })}
            />
          )}
        </div>
      )}
      {est.limita === 'cpu' && el.escalado !== null && el.escalado !== propio && (
        <p className="text-xs" style={{ color: '#ff9000' }}>
          {t('Te limita el procesador: el reescalado alivia la gráfica, pero no sube los FPS.')}
        </p>
      )}
      {el.generacion > 0 && (
        <p className="text-xs" style={{ color: '#b06bff' }}>
          {t('Con generación de fotogramas ves más FPS, pero el juego no responde más rápido.')}
        </p>
      )}
      <div className="flex flex-wrap gap-1.5">
        {a.por_calidad.map((p) => (
          <span
            key={p.calidad}
            data-calidad={p.calidad}
            className={`rounded px-2 py-0.5 text-xs ${p.calidad === est.calidad ? 'bg-white/15 font-bold' : 'bg-white/5'}`}
          >
            {t(CALIDADES[p.calidad]?.nombre ?? p.calidad)} <span style={{ color: colorFps(p.fps) }}>{p.fps}</span>
          </span>
        ))}
      </div>
      {limita && (
        <p className="text-xs" style={{ color: limita.color }}>
          {limita.texto}
        </p>
      )}
      {(est.ram_corta || est.vram_corta) && (
        <p className="text-xs" style={{ color: '#ffd23f' }}>
          {'⚠ '}
          {[
            est.ram_corta ? t('Este juego suele usar unos {n} GB de RAM: la tuya se queda justa y puede dar tirones.', { n: Math.round(est.ram_usada_gb) }) : null,
            est.vram_corta ? t('Suele usar unos {n} GB de memoria de gráfica: baja las texturas si va a tirones.', { n: Math.round(est.vram_usada_gb) }) : null,
          ]
            .filter(Boolean)
            .join(' ')}
        </p>
      )}
    </div>
  );
}

// The panel's body, given its answers (the offers view passes its own).
export function CuerpoEnTuPc({ detalle, estimacion, nombre }: { detalle: DetalleRequisitos | null; estimacion: Estimacion | null; nombre: string }) {
  useT();
  if (!detalle && !estimacion) return null;
  const nivel = detalle ? NIVELES[detalle.nivel] : null;
  const borde = estimacion ? colorFps(ajustar(conPresetExtra(nombre, estimacion), SIN_ELECCIONES).fps) : (nivel?.color ?? '#8a93b2');
  const minimos = filasRequisito(detalle?.minimo ?? null);
  const recomendados = filasRequisito(detalle?.recomendado ?? null);
  return (
    <section aria-label={t('En tu PC')} data-lugar="requisitos" className="space-y-3 rounded-lg border p-3" style={{ borderColor: borde }}>
      {estimacion ? (
        <ConEstimacion e={estimacion} nombre={nombre} />
      ) : (
        nivel && (
          <p className="text-sm" data-nivel={detalle?.nivel}>
            <span className="font-semibold">{t('En tu PC')}: </span>
            <span className="font-semibold" style={{ color: nivel.color }}>
              {t(nivel.texto)}
            </span>
            <span className="text-tenue"> · {t(nivel.explicacion)}</span>
          </p>
        )
      )}
      {(minimos.length > 0 || recomendados.length > 0) && (
        <div className="flex gap-4">
          {minimos.length > 0 && <Columna titulo={t('Mínimos')} color="#ffd23f" filas={minimos} />}
          {recomendados.length > 0 && <Columna titulo={t('Recomendados')} color="#2ee6a0" filas={recomendados} />}
        </div>
      )}
    </section>
  );
}

// The panel for one library game: asks at mount, on "requisitos", and on "fps" when a session was saved.
export default function EnTuPc({ id, nombre }: { id: string; nombre: string }) {
  const [detalle, setDetalle] = useState<DetalleRequisitos | null>(null);
  const [estimacion, setEstimacion] = useState<Estimacion | null>(null);
  useEffect(() => {
    let vivo = true;
    const pedir = () => {
      invocar('requisitos_detalle', { id }).then((r) => {
        if (vivo) setDetalle(leerDetalle(r));
      }, callarFallo('requisitos_detalle'));
      // A failure keeps what was shown; null (no estimate for this game) leaves the level's form.
      invocar('fps_estimados', { id }).then((r) => {
        if (vivo) setEstimacion(leerEstimacion(r));
      }, callarFallo('fps_estimados'));
    };
    pedir();
    const bajaReq = escuchar('requisitos', pedir);
    const bajaFps = escuchar('fps', (d) => {
      if (typeof d === 'object' && d !== null && (d as Record<string, unknown>).guardado === true) pedir();
    });
    return () => {
      vivo = false;
      bajaReq();
      bajaFps();
    };
  }, [id]);
  return <CuerpoEnTuPc detalle={detalle} estimacion={estimacion} nombre={nombre} />;
}
