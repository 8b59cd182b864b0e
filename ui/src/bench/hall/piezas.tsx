// The hall's shared pieces: the filter choices and tabs, and one row of a list. Every member of a community
// row is drawn as React text: the rows come from an unsigned backend and are never markup.

import { Plus, Star, Trophy, X } from 'lucide-react';
import type { ReactNode } from 'react';

import { t, useT } from '../../i18n';
import { EtiquetaOc, EtiquetaWhea } from '../Oc';
import { nombrePiezas, nombreVersion, piezasDeLab, puestoConPiezas, registroDeFila, valorFila, type Filtros, type Lista, type Pestana } from '../hall';
import { nombrePieza } from '../nombres';
import { numeroBench } from '../resultados';
import type { FilaHall, Lab } from '../tipos';

export const PESTANAS: readonly [Pestana, string][] = [
  ['total', '#b06bff'],
  ['cpu', '#ff9000'],
  ['ram', '#3d9bff'],
  ['gpu', '#2ee6a0'],
];
export const nombrePestana = (p: Pestana) => (p === 'total' ? t('Total') : p === 'cpu' ? t('Procesador') : p === 'ram' ? t('RAM') : t('Gráfica'));
export const colorPestana = (p: Pestana) => PESTANAS.find(([x]) => x === p)?.[1] ?? '#b06bff';

export function colorMarca(nombre: string | null | undefined, grafica: boolean): string | undefined {
  const n = nombre ?? '';
  if (/\b(?:AMD|Ryzen|Radeon|Threadripper)\b/i.test(n)) return grafica ? '#ff3b3b' : '#ff8a00';
  if (/\bIntel\b/i.test(n)) return '#3d9bff';
  if (/\b(?:NVIDIA|GeForce|RTX|GTX)\b/i.test(n)) return '#76b900';
  return undefined;
}

function Eleccion<T extends string>({ valor, opciones, cambiar, titulo, color }: { valor: T; opciones: readonly [T, string][]; cambiar(v: T): void; titulo: string; color?(v: T): string | undefined }) {
  return (
    <span className="inline-flex rounded-lg bg-white/5 p-0.5 text-xs" role="radiogroup" title={titulo} aria-label={titulo}>
      {opciones.map(([v, e]) => (
        <button
          key={v}
          type="button"
          role="radio"
          aria-checked={v === valor}
          className="rounded-md px-1.5 py-0.5"
          style={{ background: v === valor ? '#ffffff1a' : undefined, color: v === valor ? (color?.(v) ?? '#e8ecf6') : '#8a93b2' }}
          onClick={() => cambiar(v)}
        >
          {e}
        </button>
      ))}
    </span>
  );
}

export function BarraFiltros({ filtros, cambiar, antiguas, vista }: { filtros: Filtros; cambiar(f: Partial<Filtros>): void; antiguas: readonly string[]; vista: string | null }) {
  useT();
  return (
    <div className="flex flex-wrap items-center gap-1.5">
      {antiguas.length > 0 && (
        <button
          type="button"
          aria-pressed={vista !== null}
          className="rounded-lg px-2 py-0.5 text-xs"
          style={{ background: vista !== null ? '#ffd23f22' : '#ffffff0d', color: vista !== null ? '#ffd23f' : '#8a93b2' }}
          title={t('Las pruebas hechas con versiones anteriores de las pruebas, aparte y con sus puntos de entonces')}
          onClick={() => cambiar({ antigua: vista !== null ? null : antiguas[0] })}
        >
          {t('Versiones antiguas')}
        </button>
      )}
      <Eleccion
        valor={filtros.sistema}
        opciones={[
          ['todos', t('Todos')],
          ['windows', 'Windows'],
          ['linux', 'Linux'],
        ]}
        titulo={t('El mismo PC con Windows y con Linux sale dos veces: cada sistema rinde distinto')}
        cambiar={(sistema) => cambiar({ sistema })}
      />
      <Eleccion
        valor={filtros.conOc}
        opciones={[
          ['todos', t('Todos')],
          ['sin', t('Sin OC')],
          ['con', 'OC'],
        ]}
        titulo={t('Overclock detectado comparando con los datos de fábrica de cada pieza (no se ven el Curve Optimizer ni el undervolt)')}
        color={(v) => (v === 'con' ? '#ff5fb8' : undefined)}
        cambiar={(conOc) => cambiar({ conOc })}
      />
      <Eleccion
        valor={filtros.tipo}
        opciones={[
          ['todos', t('Todos')],
          ['sobremesa', t('Sobremesa')],
          ['portatil', t('Portátiles')],
        ]}
        titulo={t('Los portátiles van aparte: dependen mucho del enchufe y del modo de energía')}
        cambiar={(tipo) => cambiar({ tipo })}
      />
    </div>
  );
}

export function PestanasHall({ pestana, cambiar }: { pestana: Pestana; cambiar(p: Pestana): void }) {
  useT();
  return (
    <div className="mt-2 flex gap-1" role="tablist">
      {PESTANAS.map(([p, c]) => (
        <button key={p} type="button" role="tab" aria-selected={p === pestana} className="rounded-lg px-2 py-0.5 text-sm" style={{ color: p === pestana ? c : '#8a93b2', background: p === pestana ? `${c}1a` : undefined }} onClick={() => cambiar(p)}>
          {nombrePestana(p)}
        </button>
      ))}
    </div>
  );
}

// In the old view: the note, and the version's name or a button per version.
export function VistaAntigua({ vista, antiguas, elegir }: { vista: string; antiguas: readonly string[]; elegir(v: string): void }) {
  useT();
  return (
    <div className="mt-2 text-xs" data-prueba="version-antigua">
      <p className="text-[#ffd23f]">{t('Con sus puntos de entonces: no se comparan con los de ahora.')}</p>
      {antiguas.length === 1 ? (
        <p className="text-[#aab2cc]">{nombreVersion(vista, t('Gráfica'))}</p>
      ) : (
        <div className="mt-1 flex flex-wrap gap-1">
          {antiguas.map((v) => (
            <button key={v} type="button" aria-pressed={v === vista} className="rounded px-1.5" style={{ background: v === vista ? '#ffd23f22' : '#ffffff0d', color: v === vista ? '#ffd23f' : '#8a93b2' }} onClick={() => elegir(v)}>
              {nombreVersion(v, t('Gráfica'))}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

const sep = <span className="text-[#5a627c]"> · </span>;

function Detalle({ f, p }: { f: FilaHall; p: Pestana }) {
  const d = f.data;
  const cpu = <span style={{ color: colorMarca(f.cpu_model, false) }}>{nombrePieza(f.cpu_model)}</span>;
  const gpu = <span style={{ color: colorMarca(f.gpu_model, true) }}>{nombrePieza(f.gpu_model)}</span>;
  const ram = f.ram_text ?? t('RAM');
  let partes: ReactNode[];
  if (p === 'cpu')
    partes = [
      cpu,
      f.cpu_cores !== null && f.cpu_threads !== null ? `${f.cpu_cores}/${f.cpu_threads}` : null,
      `${numeroBench(d['cpu.un_nucleo'])} / ${numeroBench(d['cpu.todos'])}`,
      d['cpu.mhz_1'] !== undefined ? `${numeroBench(d['cpu.mhz_1'])} MHz` : null,
    ];
  else if (p === 'ram')
    partes = [ram, `${numeroBench(d['ram.lectura'], 1)} GB/s`, `${numeroBench(d['ram.latencia'], 1)} ns`, `${t('con carga')} ${numeroBench(d['ram.latencia_carga'], 1)} ns`];
  else if (p === 'gpu') partes = [gpu, `1440p ${numeroBench(d['gpu.1440p.fps'])} FPS · 4K ${numeroBench(d['gpu.4k.fps'])} FPS`];
  else partes = [cpu, gpu, ram, [f.cpu_score, f.ram_score, f.gpu_score].map((v) => numeroBench(v)).join(' / ')];
  const vistas = partes.filter((x) => x !== null);
  return (
    <span className="block truncate text-xs text-[#8a93b2]">
      {vistas.map((x, i) => (
        <span key={i}>
          {i > 0 && sep}
          {x}
        </span>
      ))}
    </span>
  );
}

export function FilaDelHall({
  f,
  puesto,
  propia,
  p,
  alPulsar,
  saltada = false,
  elegida,
  alternar,
  lleno = false,
}: {
  f: FilaHall;
  puesto: number;
  propia: boolean;
  p: Pestana;
  alPulsar(): void;
  saltada?: boolean;
  elegida?: boolean;
  alternar?(): void;
  lleno?: boolean;
}) {
  useT();
  const trofeo = ['#ffd23f', '#d6dbe8', '#ff9a5a'][puesto - 1];
  const registro = registroDeFila(f);
  return (
    <li className="flex items-center gap-1" data-puesto={puesto} data-saltada={saltada ? '1' : undefined}>
      <button
        type="button"
        className="flex min-w-0 flex-1 items-center gap-2 rounded-xl border px-2 py-1.5 text-left"
        style={{ borderColor: saltada ? '#1de9d0' : propia ? '#ffd23f' : 'transparent', background: '#ffffff06' }}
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
            <EtiquetaOc registro={registro} />
            <EtiquetaWhea registro={registro} />
          </span>
          <Detalle f={f} p={p} />
        </span>
        <b className="tabular-nums" style={{ color: colorPestana(p) }}>{numeroBench(valorFila(f, p))}</b>
      </button>
      {alternar && !propia && (
        <button
          type="button"
          className="grid size-7 place-items-center rounded-lg disabled:opacity-30"
          style={{ background: elegida ? '#ffd23f33' : '#ffffff0d', color: elegida ? '#ffd23f' : '#aab2cc' }}
          aria-label={elegida ? t('Quitar de la comparación') : t('Añadir a la comparación')}
          title={elegida ? t('Quitar de la comparación') : t('Añadir a la comparación')}
          aria-pressed={elegida}
          disabled={!elegida && lleno}
          onClick={alternar}
        >
          {elegida ? <X size={14} aria-hidden /> : <Plus size={14} aria-hidden />}
        </button>
      )}
    </li>
  );
}

// The rank sentence, and the rank among the same parts when they are known.
export function TextoPuesto({ lista, filtros, mejor }: { lista: Lista; filtros: Filtros; mejor: Lab | null }) {
  useT();
  if (lista.puesto === null) return null;
  const { cpu, gpu } = mejor ? piezasDeLab(mejor) : { cpu: null, gpu: null };
  const pieza = nombrePiezas(filtros.pestana, cpu, gpu);
  const con = puestoConPiezas(lista, filtros.pestana, cpu, gpu);
  const frase = lista.dentro
    ? t('Estás en el puesto {n} de {total}.', { n: lista.puesto, total: lista.filas.length })
    : t('Con tu prueba estarías en el puesto {n} de {total}.', { n: lista.puesto, total: lista.filas.length + 1 });
  return (
    <p className="mt-2 text-sm" data-prueba="puesto">
      {frase}
      {con && con.pct !== null && pieza && ` ${t('Con tu {pieza}: puesto {n} de {total} (rindes más que el {p} % de ellos).', { pieza, n: con.n, total: con.total, p: con.pct })}`}
    </p>
  );
}
