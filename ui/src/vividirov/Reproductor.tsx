// The player of one clip: the muted video with each sound track as an audio element of its own, mixed
// through a gain node each; the trim on key frames, the tracks, a still image and the export.
import { Maximize, Pause, Play, Volume2, VolumeX } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type PointerEvent as EventoPuntero } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import type { InfoClip } from '../api/tipos';
import { t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { callarFallo } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { base64DeBytes, claveAntes, COLOR, desdeEn, hastaEn, textoDeFalloClip, textoInstante } from './reglas';

export const direccionClip = (ruta: string, pista?: number) =>
  `clips://localhost/?r=${encodeURIComponent(ruta)}${pista ? `&p=${pista}` : ''}`;

interface Pista {
  activa: boolean;
  volumen: number;
}

const nombreDe = (ruta: string) => ruta.split('/').pop() ?? ruta;

export default function Reproductor({ info }: { info: InfoClip }) {
  useT();
  const video = useRef<HTMLVideoElement>(null);
  const marco = useRef<HTMLDivElement>(null);
  const barra = useRef<HTMLDivElement>(null);
  const audios = useRef<HTMLAudioElement[]>([]);
  const mezcla = useRef<{ ctx: AudioContext; ganancias: GainNode[] } | null>(null);
  const ventanaYaLlena = useRef(false);
  const [tiempo, setTiempo] = useState(0);
  const [sonando, setSonando] = useState(false);
  const [desde, setDesde] = useState(0);
  const [hasta, setHasta] = useState(info.duracion);
  const [pistas, setPistas] = useState<Pista[]>(() => info.pistas.map(() => ({ activa: true, volumen: 1 })));
  const [juntar, setJuntar] = useState(false);
  const [videoRoto, setVideoRoto] = useState(false);
  const [exportando, setExportando] = useState(false);
  const [aviso, setAviso] = useState<{ texto: string; ruta: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const verRecorte = useRef(false);
  const activas = pistas.filter((p) => p.activa).length;

  // The tracks' elements live as long as this clip is open; the mixing closes with them.
  useEffect(() => {
    audios.current = info.pistas.map((_, i) => {
      const a = new Audio(direccionClip(info.ruta, i + 1));
      a.preload = 'auto';
      return a;
    });
    return () => {
      for (const a of audios.current) {
        a.pause();
        a.removeAttribute('src');
        a.load();
      }
      audios.current = [];
      void mezcla.current?.ctx.close();
      mezcla.current = null;
    };
  }, [info]);

  // A track's level: its volume when on, else silence; above 100 % only through its gain node.
  useEffect(() => {
    pistas.forEach((p, i) => {
      const g = mezcla.current?.ganancias[i];
      if (g) g.gain.value = p.activa ? p.volumen : 0;
      else if (audios.current[i]) audios.current[i].volume = p.activa ? Math.min(1, p.volumen) : 0;
    });
  }, [pistas]);

  const mezclar = () => {
    if (mezcla.current || audios.current.length === 0) return;
    try {
      const ctx = new AudioContext();
      const ganancias = audios.current.map((a) => {
        const g = ctx.createGain();
        ctx.createMediaElementSource(a).connect(g).connect(ctx.destination);
        return g;
      });
      mezcla.current = { ctx, ganancias };
      setPistas((p) => [...p]);
    } catch {
      // Without routing the element volume stands in, up to 100 %.
    }
  };

  const alinear = (forzar: boolean) => {
    const v = video.current;
    if (!v) return;
    for (const a of audios.current)
      if (forzar || Math.abs(a.currentTime - v.currentTime) > 0.06)
        a.currentTime = Number.isFinite(a.duration) ? Math.min(v.currentTime, a.duration) : v.currentTime;
  };

  useEffect(() => {
    if (!sonando) return;
    const id = window.setInterval(() => alinear(false), 250);
    return () => window.clearInterval(id);
  }, [sonando]);

  const alternar = useCallback(() => {
    const v = video.current;
    if (!v) return;
    // A refused play() (no such media any more) leaves the player paused, which is what it shows.
    if (v.paused) void v.play().catch(() => {});
    else v.pause();
  }, []);

  const ir = useCallback((s: number) => {
    const v = video.current;
    if (!v) return;
    v.currentTime = Math.max(0, Math.min(info.duracion, s));
    setTiempo(v.currentTime);
    alinear(true);
  }, [info.duracion]);

  const pantallaCompleta = useCallback(async () => {
    if (document.fullscreenElement) {
      await document.exitFullscreen().catch(() => {});
      return;
    }
    ventanaYaLlena.current = window.innerWidth >= screen.width && window.innerHeight >= screen.height;
    // The window's own full screen only frames the player's: when it fails the player still fills the
    // window, so the failure is logged, not shown.
    if (!ventanaYaLlena.current)
      await invocar('ventana_pantalla_completa', { activa: true }).catch(callarFallo('ventana_pantalla_completa'));
    await marco.current?.requestFullscreen().catch(() => {});
  }, []);

  useEffect(() => {
    const alCambiar = () => {
      if (!document.fullscreenElement && !ventanaYaLlena.current)
        void invocar('ventana_pantalla_completa', { activa: false }).catch(callarFallo('ventana_pantalla_completa'));
    };
    document.addEventListener('fullscreenchange', alCambiar);
    return () => document.removeEventListener('fullscreenchange', alCambiar);
  }, []);

  // Keys, except while typing in a field.
  useEffect(() => {
    const alPulsar = (e: KeyboardEvent) => {
      const destino = e.target as HTMLElement | null;
      if (destino && (destino.tagName === 'INPUT' || destino.tagName === 'TEXTAREA' || destino.isContentEditable)) return;
      if (e.code === 'Space') alternar();
      else if (e.code === 'KeyF') void pantallaCompleta();
      else if (e.code === 'ArrowLeft') ir((video.current?.currentTime ?? 0) - (e.shiftKey ? 5 : 1));
      else if (e.code === 'ArrowRight') ir((video.current?.currentTime ?? 0) + (e.shiftKey ? 5 : 1));
      else return;
      e.preventDefault();
    };
    window.addEventListener('keydown', alPulsar);
    return () => window.removeEventListener('keydown', alPulsar);
  }, [alternar, ir, pantallaCompleta]);

  const instanteEn = (x: number) => {
    const r = barra.current?.getBoundingClientRect();
    if (!r || r.width === 0) return 0;
    return Math.max(0, Math.min(1, (x - r.left) / r.width)) * info.duracion;
  };
  const arrastrar = (que: 'barra' | 'desde' | 'hasta') => (e: EventoPuntero<HTMLElement>) => {
    e.stopPropagation();
    (e.target as HTMLElement).setPointerCapture?.(e.pointerId);
    const mover = (x: number) => {
      const s = instanteEn(x);
      if (que === 'barra') ir(s);
      else if (que === 'desde') setDesde(desdeEn(info.claves, s, hasta));
      else setHasta(hastaEn(s, desde, info.duracion));
    };
    mover(e.clientX);
    const alMover = (ev: PointerEvent) => mover(ev.clientX);
    const alSoltar = () => {
      window.removeEventListener('pointermove', alMover);
      window.removeEventListener('pointerup', alSoltar);
    };
    window.addEventListener('pointermove', alMover);
    window.addEventListener('pointerup', alSoltar);
  };

  const inicio = claveAntes(info.claves, desde);
  const recortado = inicio > 0 || hasta < info.duracion;
  const pct = (s: number) => `${info.duracion > 0 ? (s / info.duracion) * 100 : 0}%`;

  const guardarImagen = async () => {
    const v = video.current;
    if (!v) return;
    setError(null);
    try {
      const lienzo = document.createElement('canvas');
      lienzo.width = v.videoWidth || info.ancho;
      lienzo.height = v.videoHeight || info.alto;
      lienzo.getContext('2d')?.drawImage(v, 0, 0, lienzo.width, lienzo.height);
      const blob = await new Promise<Blob | null>((ok) => lienzo.toBlob(ok, 'image/png'));
      if (!blob) throw new Error(t('No se pudo sacar la imagen del vídeo.'));
      const datos = base64DeBytes(new Uint8Array(await blob.arrayBuffer()));
      const ruta = await invocar('replay_guardar_imagen', { ruta: info.ruta, segundo: v.currentTime, datos });
      // The image lies beside the clip: the folder is shown with the clip selected.
      setAviso({ texto: t('Imagen guardada: {nombre}', { nombre: nombreDe(ruta) }), ruta: info.ruta });
    } catch (e) {
      setError(textoDeFalloClip(textoDeFallo(e)));
    }
  };

  const exportar = () => {
    setExportando(true);
    setError(null);
    setAviso(null);
    invocar('replay_exportar', {
      exportar: { ruta: info.ruta, desde: inicio, hasta, pistas, juntar: juntar && activas >= 2 },
    })
      .then((r) => setAviso({ texto: t('Guardado: {nombre}', { nombre: nombreDe(r) }), ruta: r }))
      .catch((e: unknown) => setError(textoDeFalloClip(textoDeFallo(e))))
      .finally(() => setExportando(false));
  };

  return (
    <div className="flex flex-col gap-3">
      <div ref={marco} className="relative overflow-hidden rounded-lg bg-black">
        <video
          ref={video}
          src={direccionClip(info.ruta)}
          muted
          className="w-full"
          onClick={alternar}
          onDoubleClick={() => void pantallaCompleta()}
          onError={() => setVideoRoto(true)}
          onTimeUpdate={(e) => {
            const v = e.currentTarget;
            setTiempo(v.currentTime);
            if (verRecorte.current && v.currentTime >= hasta) {
              verRecorte.current = false;
              v.pause();
            }
          }}
          onPlay={() => {
            mezclar();
            alinear(true);
            for (const a of audios.current) void a.play().catch(() => {});
            setSonando(true);
          }}
          onPause={() => {
            for (const a of audios.current) a.pause();
            setSonando(false);
          }}
          onEnded={() => {
            for (const a of audios.current) a.pause();
            setSonando(false);
          }}
          onSeeked={() => alinear(true)}
        />
        {!sonando && (
          <button type="button" aria-label={t('Reproducir')} onClick={alternar} className="absolute inset-0 m-auto flex h-14 w-14 items-center justify-center rounded-full bg-black/60">
            <Play size={28} />
          </button>
        )}
      </div>
      {videoRoto && (
        <p className="text-xs text-[#ffd23f]">
          {t('No se puede ver aquí este clip (¿falta la extensión de vídeo HEVC o AV1 de Microsoft Store?). Lo demás funciona igual.')}
        </p>
      )}

      <div className="flex items-center gap-3 text-xs">
        <button type="button" title={t('Espacio')} aria-label={sonando ? t('Pausar') : t('Reproducir')} onClick={alternar}>
          {sonando ? <Pause size={16} /> : <Play size={16} />}
        </button>
        <span className="font-mono">{textoInstante(tiempo)} / {textoInstante(info.duracion)}</span>
        <span className="text-[#8a93b2]">{info.codec} · {info.ancho}×{info.alto}</span>
        <span className="flex-1" />
        <BotonFantasma onClick={() => void guardarImagen()}>{t('Guardar imagen')}</BotonFantasma>
        <button type="button" title={`${t('Pantalla completa')} (F)`} aria-label={t('Pantalla completa')} onClick={() => void pantallaCompleta()}>
          <Maximize size={16} />
        </button>
      </div>

      <div ref={barra} data-prueba="linea-tiempo" onPointerDown={arrastrar('barra')} className="relative h-8 cursor-pointer rounded bg-white/5">
        {info.claves.map((c) => (
          <span key={c} className="absolute top-0 h-2 w-px bg-white/30" style={{ left: pct(c) }} />
        ))}
        <span className="absolute inset-y-0" style={{ left: pct(inicio), width: `calc(${pct(hasta)} - ${pct(inicio)})`, background: `${COLOR}40` }} />
        <span title={t('Principio')} onPointerDown={arrastrar('desde')} className="absolute inset-y-0 w-2 -translate-x-1 cursor-ew-resize rounded" style={{ left: pct(inicio), background: COLOR }} />
        <span title={t('Final')} onPointerDown={arrastrar('hasta')} className="absolute inset-y-0 w-2 -translate-x-1 cursor-ew-resize rounded" style={{ left: pct(hasta), background: COLOR }} />
        <span className="pointer-events-none absolute inset-y-0 w-px bg-white" style={{ left: pct(tiempo) }} />
      </div>

      <div className="flex flex-wrap items-center gap-2 text-xs">
        <span data-prueba="recorte">
          {t('Recorte')}: {textoInstante(inicio)} – {textoInstante(hasta)} ({textoInstante(hasta - inicio)})
        </span>
        <BotonFantasma onClick={() => setDesde(desdeEn(info.claves, tiempo, hasta))}>{t('Principio aquí')}</BotonFantasma>
        <BotonFantasma onClick={() => setHasta(hastaEn(tiempo, desde, info.duracion))}>{t('Final aquí')}</BotonFantasma>
        <BotonFantasma
          onClick={() => {
            verRecorte.current = true;
            ir(inicio);
            void video.current?.play().catch(() => {});
          }}
        >
          {t('Ver el recorte')}
        </BotonFantasma>
        {recortado && (
          <BotonFantasma
            onClick={() => {
              setDesde(0);
              setHasta(info.duracion);
            }}
          >
            {t('Entero')}
          </BotonFantasma>
        )}
      </div>
      <p className="text-[10px] text-[#8a93b2]">
        {t('El recorte empieza en el segundo entero anterior al que elijas: así la imagen no se vuelve a comprimir y no pierde nada de calidad. Flechas: 1 s adelante o atrás (con Mayús, 5 s).')}
      </p>

      <section aria-label={t('Pistas de sonido')} className="flex flex-col gap-2">
        <h4 className="text-sm font-semibold">{t('Pistas de sonido')}</h4>
        {info.pistas.length === 0 && <p className="text-xs text-[#8a93b2]">{t('Este clip no tiene sonido.')}</p>}
        {info.pistas.length === 1 && <p className="text-xs text-[#8a93b2]">{t('Este clip tiene todo el sonido junto en una pista.')}</p>}
        {info.pistas.map((p, i) => {
          const estado = pistas[i];
          const cambiar = (c: Partial<Pista>) => setPistas((ps) => ps.map((x, j) => (j === i ? { ...x, ...c } : x)));
          return (
            <div key={i} className="flex items-center gap-3 text-xs">
              <Interruptor activo={estado.activa} alCambiar={(v) => cambiar({ activa: v })} etiqueta={p.nombre} color={COLOR} pequeno />
              <span className="w-28 truncate" style={{ textDecoration: estado.activa ? undefined : 'line-through' }}>{p.nombre}</span>
              <button type="button" aria-label={`${t('Silenciar')}: ${p.nombre}`} onClick={() => cambiar({ volumen: estado.volumen > 0 ? 0 : 1 })}>
                {estado.volumen > 0 ? <Volume2 size={14} /> : <VolumeX size={14} />}
              </button>
              <input
                type="range"
                min={0}
                max={200}
                step={5}
                disabled={!estado.activa}
                value={Math.round(estado.volumen * 100)}
                aria-label={`${t('Volumen')}: ${p.nombre}`}
                onChange={(e) => cambiar({ volumen: Number(e.target.value) / 100 })}
                className="flex-1"
              />
              <span className="w-10 text-right">{Math.round(estado.volumen * 100)} %</span>
            </div>
          );
        })}
      </section>

      <section aria-label={t('Exportar')} className="flex flex-col gap-2">
        <p className="text-xs text-[#8a93b2]">{t('Crea un clip nuevo en la carpeta «Clips» del juego, con el recorte y las pistas como las has dejado. El original no se toca.')}</p>
        {info.pistas.length > 1 && (
          <div className="flex items-center gap-3 text-xs">
            <Interruptor activo={juntar && activas >= 2} alCambiar={(v) => activas >= 2 && setJuntar(v)} etiqueta={t('Juntar en una pista')} color={COLOR} pequeno />
            <span>{t('Juntar en una pista')}</span>
            <span className="text-[#8a93b2]">{t('Para que suene todo en el reproductor de Windows, el móvil o las redes sociales.')}</span>
          </div>
        )}
        {info.pistas.length > 0 && activas === 0 && <p className="text-xs text-[#ffd23f]">{t('Sin ninguna pista, el clip saldrá sin sonido.')}</p>}
        <div>
          <BotonNeon color={COLOR} disabled={exportando} onClick={exportar}>{exportando ? t('Exportando…') : t('Exportar')}</BotonNeon>
        </div>
      </section>
      {aviso && (
        <p className="flex items-center gap-2 text-xs text-[#2ee6a0]">
          {aviso.texto}
          <BotonFantasma onClick={() => invocar('replay_mostrar_clip', { ruta: aviso.ruta }).catch((e: unknown) => setError(textoDeFalloClip(textoDeFallo(e))))}>
            {t('Mostrar en la carpeta')}
          </BotonFantasma>
        </p>
      )}
      {error && <p role="alert" className="text-sm text-[#ff3b3b]">{error}</p>}
    </div>
  );
}
