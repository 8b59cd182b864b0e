import { Copy, Download } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import { numero } from '../api/formato';
import { localeActual, t, useT } from '../i18n';

export interface Cifra {
  etiqueta: string;
  valor: number;
  color: string;
}

export interface DatosTarjeta {
  titulo: string;
  color: string;
  subtitulo: string;
  fecha: Date | null;
  piezas: string[];
  cifras: Cifra[];
  apodo: string;
  web?: string;
}

// The file name offered: the title, the run's date (or today's) as year-month-day, ".png".
export function nombreImagen(titulo: string, fecha: Date | null): string {
  const d = fecha ?? new Date();
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${titulo}_${d.getFullYear()}-${dos(d.getMonth() + 1)}-${dos(d.getDate())}.png`;
}

const FUENTE = 'system-ui, sans-serif';

// Cut with "…" to fit `ancho` pixels in the context's current font.
function cortar(ctx: CanvasRenderingContext2D, texto: string, ancho: number): string {
  if (ctx.measureText(texto).width <= ancho) return texto;
  let s = texto;
  while (s.length > 0 && ctx.measureText(`${s}…`).width > ancho) s = s.slice(0, -1);
  return `${s}…`;
}

function brillo(ctx: CanvasRenderingContext2D, x: number, y: number, r: number, color: string, alfa: number) {
  const g = ctx.createRadialGradient(x, y, 0, x, y, r);
  const a = Math.round(alfa * 255).toString(16).padStart(2, '0');
  g.addColorStop(0, `${color}${a}`);
  g.addColorStop(1, `${color}00`);
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 1200, 630);
}

// The 1200 × 630 card of a result.
export function dibujarTarjeta(ctx: CanvasRenderingContext2D, d: DatosTarjeta): void {
  ctx.fillStyle = '#0b0d18';
  ctx.fillRect(0, 0, 1200, 630);
  brillo(ctx, 0, 0, 520, '#ff9000', 0.2);
  brillo(ctx, 1200, 0, 560, d.color, 0.2);
  brillo(ctx, 1200, 630, 520, '#1de9d0', 0.13);
  brillo(ctx, 0, 630, 480, '#ff5fb8', 0.13);
  const barra = ctx.createLinearGradient(0, 0, 1200, 0);
  ['#ff9000', '#ff3b3b', '#ff5fb8', '#b06bff', '#3d9bff', '#1de9d0', '#2ee6a0', '#ffd23f'].forEach((c, i) => barra.addColorStop(i / 7, c));
  ctx.fillStyle = barra;
  ctx.fillRect(0, 0, 1200, 8);
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.font = `800 26px ${FUENTE}`;
  ctx.fillStyle = '#ff9000';
  ctx.fillText('Corvalen', 60, 70);
  ctx.fillStyle = '#e8ecf6';
  ctx.fillText('ZidiVur', 60 + ctx.measureText('Corvalen ').width, 70);
  ctx.font = `900 64px ${FUENTE}`;
  ctx.fillStyle = d.color;
  ctx.fillText(d.titulo, 60, 150);
  ctx.font = `bold 30px ${FUENTE}`;
  ctx.fillStyle = '#ffffff';
  ctx.fillText(cortar(ctx, d.apodo, 640), 60, 196);
  ctx.font = `22px ${FUENTE}`;
  ctx.fillStyle = '#8a93b2';
  ctx.fillText(cortar(ctx, d.subtitulo, 640), 60, 230);
  ctx.textAlign = 'right';
  d.piezas.slice(0, 4).forEach((p, i) => {
    ctx.fillStyle = i === 0 ? '#e8ecf6' : '#aab2cc';
    ctx.fillText(cortar(ctx, p, 440), 1140, 110 + i * 34);
  });
  const cifras = d.cifras.slice(0, 4);
  const ancho = cifras.length ? (1080 - 24 * (cifras.length - 1)) / cifras.length : 0;
  cifras.forEach((c, i) => {
    const x = 60 + i * (ancho + 24);
    ctx.beginPath();
    ctx.roundRect(x, 290, ancho, 220, 22);
    ctx.fillStyle = `${c.color}1f`;
    ctx.fill();
    ctx.strokeStyle = `${c.color}88`;
    ctx.lineWidth = 2;
    ctx.stroke();
    ctx.textAlign = 'center';
    ctx.fillStyle = c.color;
    ctx.font = `bold 20px ${FUENTE}`;
    ctx.fillText(cortar(ctx, c.etiqueta.toLocaleUpperCase(localeActual()), ancho - 48), x + ancho / 2, 290 + 48);
    ctx.font = `900 ${cifras.length === 4 ? 72 : 84}px ${FUENTE}`;
    ctx.fillText(cortar(ctx, numero(Math.round(c.valor)), ancho - 48), x + ancho / 2, 290 + 160);
  });
  ctx.font = `20px ${FUENTE}`;
  ctx.fillStyle = '#8a93b2';
  ctx.textAlign = 'left';
  if (d.fecha) ctx.fillText(d.fecha.toLocaleDateString(localeActual(), { dateStyle: 'long' }), 60, 580);
  ctx.textAlign = 'right';
  if (d.web) ctx.fillText(d.web, 1140, 580);
}

function lienzo(d: DatosTarjeta): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = 1200;
  c.height = 630;
  const ctx = c.getContext('2d');
  if (!ctx) throw new Error(t('No se pudo dibujar la imagen'));
  dibujarTarjeta(ctx, d);
  return c;
}

// The card's two buttons: copy to the clipboard, save through the desktop's dialog.
export function Compartir({ datos }: { datos: Omit<DatosTarjeta, 'apodo'> }) {
  useT();
  const [estado, setEstado] = useState<{ texto: string; error: boolean } | null>(null);
  const reloj = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(reloj.current), []);
  const mostrar = (texto: string, error = false) => {
    setEstado({ texto, error });
    clearTimeout(reloj.current);
    reloj.current = setTimeout(() => setEstado(null), 3500);
  };
  const tarjeta = async () => {
    const apodo = await invocar('bench_apodo').catch(() => '');
    return lienzo({ ...datos, apodo: apodo || t('Anónimo') });
  };
  // WebKit lets the page write to the clipboard only within the click itself: the item is handed over at
  // once with the image still to come, and the nickname and the drawing fill it in afterwards.
  const copiar = async () => {
    try {
      const png = tarjeta().then(
        (c) => new Promise<Blob>((ok, mal) => c.toBlob((b) => (b ? ok(b) : mal(new Error(t('No se pudo dibujar la imagen')))), 'image/png')),
      );
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
      mostrar(t('Copiada: pégala con Ctrl+V'));
    } catch (e) {
      mostrar(textoDeFallo(e), true);
    }
  };
  const guardar = async () => {
    try {
      const c = await tarjeta();
      const datosPng = c.toDataURL('image/png').replace(/^data:image\/png;base64,/, '');
      const r = await invocar('bench_guardar_imagen', { nombre: nombreImagen(datos.titulo, datos.fecha), datos: datosPng });
      if (r) mostrar(t('Guardada'));
    } catch (e) {
      mostrar(textoDeFallo(e), true);
    }
  };
  return (
    <span className="inline-flex items-center gap-1.5">
      <button type="button" className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs hover:bg-white/5" style={{ color: '#1de9d0' }} title={t('Copiar una imagen con tu resultado (para pegarla en Discord)')} onClick={() => void copiar()}>
        <Copy size={15} aria-hidden />
        <span>{t('Copiar imagen')}</span>
      </button>
      <button type="button" className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-xs hover:bg-white/5" style={{ color: '#1de9d0' }} title={t('Guardar una imagen con tu resultado')} aria-label={t('Guardar una imagen con tu resultado')} onClick={() => void guardar()}>
        <Download size={15} aria-hidden />
      </button>
      {estado && (
        <span role="status" className="text-xs" style={{ color: estado.error ? '#ff3b3b' : '#2ee6a0' }}>
          {estado.texto}
        </span>
      )}
    </span>
  );
}
