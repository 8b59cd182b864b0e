// "Probar la mirilla": one crosshair, or two side by side, over painted backgrounds at real pixel size or as
// at a game resolution, with how well it stands out on each background and what would help.
import { AlertTriangle, CheckCircle2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';

import type { EstadoMirilla, Mirilla } from '../api/tipos';
import { dibujarMirilla, leerMirilla } from '../hud/mirilla_juegos';
import { t, useT } from '../i18n';
import { BotonFantasma } from '../widgets/Botones';
import { aconsejar, escalaResolucion, escalarMirilla, FONDOS, pintarFondo, RESOLUCIONES, tamanoFuera, type IdFondo } from './fondos';

interface Fuente {
  id: string;
  nombre: string;
  mirilla: Mirilla;
}

export function fuentesMirilla(editando: Mirilla | null, estado: EstadoMirilla | null): Fuente[] {
  const r: Fuente[] = [];
  if (editando) r.push({ id: 'editando', nombre: t('La que estás editando'), mirilla: leerMirilla(editando) });
  if (estado) {
    r.push({ id: 'actual', nombre: t('La que tienes puesta'), mirilla: leerMirilla(estado.mirilla) });
    estado.guardadas.forEach((g, i) => r.push({ id: `g${i}`, nombre: g.nombre || t('Guardada {n}', { n: i + 1 }), mirilla: leerMirilla(g.mirilla) }));
    estado.anteriores.forEach((g, i) => r.push({ id: `a${i}`, nombre: g.nombre || t('Anterior {n}', { n: i + 1 }), mirilla: leerMirilla(g.mirilla) }));
  }
  return r;
}

// The 28 x 28 pixels around the centre of each background painted at 192 x 108, painted once.
let muestrasHechas: Record<IdFondo, Uint8ClampedArray> | null | undefined;
function muestras(): Record<IdFondo, Uint8ClampedArray> | null {
  if (muestrasHechas !== undefined) return muestrasHechas;
  const c = document.createElement('canvas');
  c.width = 192;
  c.height = 108;
  const ctx = c.getContext('2d', { willReadFrequently: true });
  if (!ctx) return (muestrasHechas = null);
  const r = {} as Record<IdFondo, Uint8ClampedArray>;
  for (const f of FONDOS) {
    ctx.clearRect(0, 0, 192, 108);
    pintarFondo(ctx, f.id, 192, 108);
    r[f.id] = ctx.getImageData(96 - 14, 54 - 14, 28, 28).data;
  }
  return (muestrasHechas = r);
}

function Vista({ mirillas, fondo, altoJuego }: { mirillas: Mirilla[]; fondo: IdFondo; altoJuego: number | null }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const [tam, setTam] = useState(0);
  useEffect(() => {
    const l = ref.current;
    if (!l || typeof ResizeObserver === 'undefined') return;
    const o = new ResizeObserver(() => setTam((x) => x + 1));
    o.observe(l);
    return () => o.disconnect();
  }, []);
  useEffect(() => {
    const l = ref.current;
    const dpr = window.devicePixelRatio || 1;
    if (!l) return;
    const W = Math.max(1, Math.round(l.clientWidth * dpr));
    const H = Math.max(1, Math.round(l.clientHeight * dpr));
    l.width = W;
    l.height = H;
    const ctx = l.getContext('2d');
    if (!ctx) return;
    const s = escalaResolucion(altoJuego, window.screen.height, dpr);
    const { ancho, alto } = tamanoFuera(W, H, s);
    const fuera = document.createElement('canvas');
    fuera.width = ancho;
    fuera.height = alto;
    const f = fuera.getContext('2d');
    if (!f) return;
    pintarFondo(f, fondo, ancho, alto);
    const mitad = mirillas.length === 2 ? Math.floor(ancho / 2) : ancho;
    mirillas.forEach((m, i) => {
      const trozo = document.createElement('canvas');
      trozo.width = mitad;
      trozo.height = alto;
      const c = trozo.getContext('2d');
      if (!c) return;
      dibujarMirilla(c, escalarMirilla(m, s), 1);
      f.drawImage(trozo, i * mitad, 0);
    });
    ctx.imageSmoothingEnabled = s !== 1;
    ctx.drawImage(fuera, 0, 0, W, H);
    if (mirillas.length === 2) {
      ctx.fillStyle = 'rgba(0,0,0,.55)';
      ctx.fillRect(Math.round(W / 2) - 1, 0, 2, H);
    }
  }, [mirillas, fondo, altoJuego, tam]);
  return <canvas ref={ref} className="h-72 w-full rounded-xl" aria-label={t('Vista de la mirilla')} />;
}

export default function ProbarMirilla({ editando, estado, volverAlEditor }: { editando: Mirilla | null; estado: EstadoMirilla | null; volverAlEditor: (() => void) | null }) {
  useT();
  const fuentes = useMemo(() => fuentesMirilla(editando, estado), [editando, estado]);
  const [elegida, setElegida] = useState<string | null>(null);
  const [comparar, setComparar] = useState('');
  const [fondo, setFondo] = useState<IdFondo | 'cambia'>('cielo');
  const [ciclo, setCiclo] = useState(0);
  const [altoJuego, setAltoJuego] = useState<number | null>(null);
  useEffect(() => {
    if (fondo !== 'cambia') return;
    const id = setInterval(() => setCiclo((c) => (c + 1) % FONDOS.length), 1500);
    return () => clearInterval(id);
  }, [fondo]);
  if (!fuentes.length) return <div className="p-6 text-sm text-[#8a93b2]">{t('Cargando…')}</div>;
  const actual = fuentes.find((f) => f.id === elegida) ?? fuentes[0];
  const otra = fuentes.find((f) => f.id === comparar && f.id !== actual.id) ?? null;
  const pintado: IdFondo = fondo === 'cambia' ? FONDOS[ciclo].id : fondo;
  const m = muestras();
  const consejo = m ? aconsejar(actual.mirilla, m) : null;
  return (
    <div className="flex flex-col gap-4">
      {volverAlEditor && (
        <BotonFantasma className="self-start" onClick={volverAlEditor}>
          {t('Volver al editor')}
        </BotonFantasma>
      )}
      <div className="flex flex-wrap gap-4 text-sm">
        <label className="flex items-center gap-2">
          {t('Mirilla')}
          <select value={actual.id} onChange={(e) => setElegida(e.target.value)} className="rounded bg-white/5 px-2 py-1">
            {fuentes.map((f) => (
              <option key={f.id} value={f.id}>
                {f.nombre}
              </option>
            ))}
          </select>
        </label>
        <label className="flex items-center gap-2">
          {t('Comparar con')}
          <select value={otra?.id ?? ''} onChange={(e) => setComparar(e.target.value)} className="rounded bg-white/5 px-2 py-1">
            <option value="">{t('Ninguna')}</option>
            {fuentes
              .filter((f) => f.id !== actual.id)
              .map((f) => (
                <option key={f.id} value={f.id}>
                  {f.nombre}
                </option>
              ))}
          </select>
        </label>
      </div>
      <div className="relative">
        <Vista mirillas={otra ? [actual.mirilla, otra.mirilla] : [actual.mirilla]} fondo={pintado} altoJuego={altoJuego} />
        {otra && (
          <>
            <span className="absolute top-2 left-2 rounded bg-black/60 px-2 text-xs">{actual.nombre}</span>
            <span className="absolute top-2 right-2 rounded bg-black/60 px-2 text-xs">{otra.nombre}</span>
          </>
        )}
      </div>
      <p className="text-xs text-[#8a93b2]">
        {t('A tamaño real: cada píxel de la mirilla es un píxel de tu pantalla, como al jugar.')}
        {altoJuego !== null && ` ${t('Con el juego a otra resolución la mirilla ocupa lo mismo, pero con los píxeles más gordos o más finos.')}`}
      </p>
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span>{t('Fondo')}</span>
        {FONDOS.map((f) => (
          <button
            key={f.id}
            type="button"
            title={t(f.nombre)}
            aria-label={t(f.nombre)}
            aria-pressed={fondo === f.id}
            onClick={() => setFondo(f.id)}
            className="relative h-7 w-7 rounded-full border-2"
            style={{ background: f.muestra, borderColor: fondo === f.id ? '#ffffff' : '#ffffff22' }}
          >
            {consejo?.perdida.includes(f.id) && <AlertTriangle size={12} className="absolute -top-1 -right-1 text-[#ffd23f]" />}
          </button>
        ))}
        <button
          type="button"
          title={t('Cambia solo')}
          aria-label={t('Cambia solo')}
          aria-pressed={fondo === 'cambia'}
          onClick={() => setFondo('cambia')}
          className="h-7 w-7 rounded-full border-2"
          style={{ background: `conic-gradient(${FONDOS.map((f) => f.muestra).join(',')})`, borderColor: fondo === 'cambia' ? '#ffffff' : '#ffffff22' }}
        />
        <span>{fondo === 'cambia' ? t('Cambia solo') : t(FONDOS.find((f) => f.id === fondo)!.nombre)}</span>
      </div>
      <div className="flex flex-wrap items-center gap-2 text-sm">
        <span>{t('Resolución del juego')}</span>
        {RESOLUCIONES.map((r) => (
          <BotonFantasma key={r.nombre} aria-pressed={altoJuego === r.alto} color={altoJuego === r.alto ? '#ff3b3b' : undefined} onClick={() => setAltoJuego(r.alto)}>
            {t(r.nombre)}
          </BotonFantasma>
        ))}
      </div>
      {consejo && (
        <div className="flex flex-col gap-1 text-sm">
          {consejo.perdida.length ? (
            <>
              <p className="flex items-center gap-2 text-[#ffd23f]">
                <AlertTriangle size={16} />
                {t('Se pierde en: {fondos}', { fondos: consejo.perdida.map((id) => t(FONDOS.find((f) => f.id === id)!.nombre)).join(', ') })}
              </p>
              {consejo.contorno && <p>{t('Ponle un contorno negro: con él se ve en todos.')}</p>}
              {consejo.color && (
                <p className="flex items-center gap-2">
                  {t('O prueba con este color:')}
                  <span className="inline-block h-4 w-4 rounded" style={{ background: consejo.color }} />
                  <code>{consejo.color}</code>
                </p>
              )}
            </>
          ) : (
            <p className="flex items-center gap-2 text-[#2ee6a0]">
              <CheckCircle2 size={16} />
              {t('Se ve bien en todos los fondos.')}
            </p>
          )}
        </div>
      )}
    </div>
  );
}
