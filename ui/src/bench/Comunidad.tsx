import { Star, Trophy } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { EtiquetaOc, EtiquetaWhea } from './Oc';
import type { RegistroOc } from './avisos';
import { esPropia, listaHall, puestoUsuario, valorFila, type Pestana } from './hall';
import { nombrePieza } from './nombres';
import { numeroBench } from './resultados';
import { comunidadDe, type Comunidad as DatosComunidad, type FilaHall, type Lab } from './tipos';

const TARJETA = 'cristal rounded-2xl border border-white/10 p-4';

const PESTANAS: readonly [Pestana, string][] = [
  ['total', '#b06bff'],
  ['cpu', '#ff9000'],
  ['ram', '#3d9bff'],
  ['gpu', '#2ee6a0'],
];
const nombrePestana = (p: Pestana) => (p === 'total' ? t('Total') : p === 'cpu' ? t('Procesador') : p === 'ram' ? t('RAM') : t('Gráfica'));

export const registroDeFila = (f: FilaHall): RegistroOc => ({
  cpu: f.cpu_model,
  gpu: f.gpu_model,
  portatil: f.laptop,
  datos: f.data,
  ajustes: Object.fromEntries(f.settings),
  avisos: f.warnings,
});

// Every member is drawn as text: the rows come from the community and are never markup.
function detalle(f: FilaHall, p: Pestana): string {
  const d = f.data;
  if (p === 'cpu') return `${nombrePieza(f.cpu_model)} · ${numeroBench(d['cpu.un_nucleo'])} / ${numeroBench(d['cpu.todos'])}`;
  if (p === 'ram') return `${f.ram_text ?? 'RAM'} · ${numeroBench(d['ram.lectura'], 1)} GB/s · ${numeroBench(d['ram.latencia'], 1)} ns`;
  if (p === 'gpu') return `${nombrePieza(f.gpu_model)} · 1440p ${numeroBench(d['gpu.1440p.fps'])} FPS · 4K ${numeroBench(d['gpu.4k.fps'])} FPS`;
  return [nombrePieza(f.cpu_model), nombrePieza(f.gpu_model), f.ram_text ?? '', [f.cpu_score, f.ram_score, f.gpu_score].map((v) => numeroBench(v)).join(' / ')].filter(Boolean).join(' · ');
}

function FilaDelHall({ f, puesto, propia, p, color, alPulsar }: { f: FilaHall; puesto: number; propia: boolean; p: Pestana; color: string; alPulsar(): void }) {
  const trofeo = ['#ffd23f', '#d6dbe8', '#ff9a5a'][puesto - 1];
  return (
    <li>
      <button
        type="button"
        className="flex w-full items-center gap-2 rounded-xl border px-2 py-1.5 text-left"
        style={{ borderColor: propia ? '#ffd23f' : 'transparent', background: '#ffffff06' }}
        title={propia ? t('Ver tu prueba') : t('Comparar cara a cara')}
        onClick={alPulsar}
        data-prueba="fila-hall"
      >
        <span className="w-6 text-center text-sm text-[#8a93b2]">{trofeo ? <Trophy size={15} color={trofeo} aria-label={`#${puesto}`} /> : puesto}</span>
        <span className="min-w-0 flex-1">
          <span className="flex flex-wrap items-center gap-1.5 text-sm">
            <span className={propia ? 'font-bold' : 'text-[#aab2cc]'}>{propia ? t('Tú') : f.nickname || t('Anónimo')}</span>
            {f.creator && (
              <span className="inline-flex items-center gap-0.5 text-xs" style={{ color: '#b06bff' }}>
                <Star size={11} aria-hidden /> {t('Creador de Corvalen ZidiVur')}
              </span>
            )}
            <span className="rounded px-1 text-[11px]" style={{ color: f.os === 'linux' ? '#ffd23f' : '#3d9bff' }}>{f.os === 'linux' ? 'Linux' : 'Windows'}</span>
            <EtiquetaOc registro={registroDeFila(f)} />
            <EtiquetaWhea registro={registroDeFila(f)} />
          </span>
          <span className="block truncate text-xs text-[#8a93b2]">{detalle(f, p)}</span>
        </span>
        <b className="tabular-nums" style={{ color }}>{numeroBench(valorFila(f, p))}</b>
      </button>
    </li>
  );
}

export function Comunidad({ historial, verPrueba, comparar }: { historial: readonly Lab[]; verPrueba(fecha: number): void; comparar?(f: FilaHall): void }) {
  useT();
  const [datos, setDatos] = useState<DatosComunidad | null>(null);
  const [apodo, setApodo] = useState('');
  const [guardado, setGuardado] = useState('');
  const [aviso, setAviso] = useState<string | null>(null);
  const [pestana, setPestana] = useState<Pestana>('total');
  useEffect(() => {
    let vivo = true;
    invocar('bench_comunidad')
      .then((r) => vivo && setDatos(comunidadDe(r)))
      .catch(() => vivo && setDatos(comunidadDe(null)));
    invocar('bench_apodo')
      .then((a) => {
        if (!vivo) return;
        setApodo(a);
        setGuardado(a);
      })
      .catch(() => undefined);
    return () => {
      vivo = false;
    };
  }, []);
  const guardar = async () => {
    try {
      const a = await invocar('bench_apodo_cambiar', { apodo });
      setApodo(a);
      setGuardado(a);
      setAviso(null);
    } catch (e) {
      setAviso(textoDeFallo(e));
    }
  };
  const propias = historial.filter((l) => l.valida);
  const lista = datos ? listaHall(datos.filas, pestana) : [];
  const puesto = puestoUsuario(lista, propias, pestana);
  const color = PESTANAS.find(([p]) => p === pestana)?.[1] ?? '#b06bff';
  return (
    <section className={TARJETA} aria-label={t('Comunidad')} data-prueba="comunidad">
      <h2 className="font-bold">{t('Comunidad')}</h2>
      <p className="text-xs text-[#8a93b2]">
        {t('Tus pruebas limpias se comparten con «Ayuda a mejorar Corvalen» (Opciones → Métricas → BenchQor), con tus piezas y sin nada que te identifique. Sin apodo sales como «Anónimo».')}
      </p>
      <div className="mt-2 flex items-center gap-2">
        <input
          value={apodo}
          maxLength={20}
          placeholder={t('Anónimo')}
          title={t('Tu apodo en el Hall of Fame (opcional)')}
          aria-label={t('Tu apodo en el Hall of Fame (opcional)')}
          className="flex-1 rounded bg-[#0c0f1c] px-2 py-1 text-sm"
          onChange={(e) => setApodo(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && apodo !== guardado && void guardar()}
        />
        {apodo !== guardado && (
          <button type="button" className="text-sm font-bold" style={{ color: '#ffd23f' }} onClick={() => void guardar()}>
            {t('Guardar')}
          </button>
        )}
      </div>
      {aviso && <p className="text-sm text-[#ff3b3b]">{aviso}</p>}
      {datos && !datos.ve && (
        <p className="mt-3 text-sm text-[#aab2cc]">{t('Para ver el Hall of Fame y los PC parecidos al tuyo, comparte BenchQor: activa «Ayuda a mejorar Corvalen» y BenchQor en Opciones → Métricas.')}</p>
      )}
      {datos?.ve && datos.filas.length === 0 && (
        <p className="mt-3 text-sm text-[#aab2cc]">{t('Aún no hay resultados de la comunidad: saldrán aquí cuando se publiquen las primeras pruebas.')}</p>
      )}
      {datos?.ve && datos.filas.length > 0 && (
        <div className="mt-3" data-prueba="hall">
          <h3 className="flex items-center gap-1.5 font-bold" style={{ color: '#ffd23f' }}>
            <Trophy size={16} aria-hidden /> Hall of Fame
          </h3>
          <p className="text-xs text-[#8a93b2]">{t('Los datos se revisan a mano antes de salir, así que pueden tardar en actualizarse.')}</p>
          <div className="mt-2 flex gap-1" role="tablist">
            {PESTANAS.map(([p, c]) => (
              <button key={p} type="button" role="tab" aria-selected={p === pestana} className="rounded-lg px-2 py-0.5 text-sm" style={{ color: p === pestana ? c : '#8a93b2', background: p === pestana ? `${c}1a` : undefined }} onClick={() => setPestana(p)}>
                {nombrePestana(p)}
              </button>
            ))}
          </div>
          {puesto && (
            <p className="mt-2 text-sm" data-prueba="puesto">
              {puesto.dentro
                ? t('Estás en el puesto {n} de {total}.', { n: puesto.puesto, total: lista.length })
                : t('Con tu prueba estarías en el puesto {n} de {total}.', { n: puesto.puesto, total: lista.length + 1 })}
            </p>
          )}
          {lista.length === 0 ? (
            <p className="mt-2 text-sm text-[#8a93b2]">{t('Aún no hay pruebas en esta lista.')}</p>
          ) : (
            <ol className="mt-2 flex flex-col gap-1">
              {lista.slice(0, 5).map((f, i) => {
                const propia = esPropia(f, propias);
                const suya = propia ? propias.find((l) => l.puntos.total === f.total) : undefined;
                return (
                  <FilaDelHall
                    key={f.position}
                    f={f}
                    puesto={i + 1}
                    propia={propia}
                    p={pestana}
                    color={color}
                    alPulsar={() => (suya ? verPrueba(suya.fecha) : comparar?.(f))}
                  />
                );
              })}
            </ol>
          )}
        </div>
      )}
    </section>
  );
}
