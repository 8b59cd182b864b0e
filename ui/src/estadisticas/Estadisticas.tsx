import { ChartColumn, ChevronDown, ChevronRight, Cpu, Funnel, Gamepad2, Gauge, Globe, Lock, Maximize2, Monitor, Trophy, type LucideIcon } from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';

import { numero } from '../api/formato';
import { invocar } from '../api/puente';
import { historialDe, type Lab } from '../bench/tipos';
import { aTraducir, localeActual, plural, t, useT } from '../i18n';
import type { PropsVista } from '../shell/vistas';
import Cargando from '../widgets/Cargando';
import Dialogo from '../widgets/Dialogo';
import { activos, buscador, coinciden, estadisticasDe, lider, opcionesFiltro, pocos, selectsDe, ventana, type Datos, type Estadisticas as Stats, type Valor } from './distribucion';
import { agregados, bancoDe, benchPropio, frenteANormal, type Agregado, type Banco } from './rendimiento';
import { FILAS_TARJETA, FILTRAN, FUERA_DEL_TOP, gruposDe, MINIMO_EQUIPOS, MODELOS_DE, NOTAS, PESTANAS, pestana, TAMANO_DE, type DefPestana, type Pestana } from './tablas';
import { colorMarca, esPropio, esResto, formaVisible, textoPropio, tituloItem, valoresPropios, type Propio } from './valores';
import { RANKING_CPU, RANKING_GPU } from '../bench/ranking';

// Processor and graphics models are ordered by the bench's rankings, the strongest first.
const RANKINGS = { cpu: RANKING_CPU, gpu: RANKING_GPU };

const ICONOS: Record<Pestana, LucideIcon> = { top: Trophy, hardware: Cpu, perifericos: Monitor, sistema: Globe, rendimiento: Gauge, juegos: Gamepad2 };
const TARJETA = 'cristal rounded-2xl border border-white/10 p-4';
// The many small cards of a tab are plain panels: a blurred backdrop under each would cost a frame to paint.
const TARJETA_PLANA = 'rounded-2xl border border-white/10 bg-[#0e1120cc] p-4';
const GRIS = '#8a93b2';

type Buscar = (item: string) => Valor[] | null;

const pct = (p: number) => numero(p, { minimumFractionDigits: 0, maximumFractionDigits: 1 });
const cifra = (v: Valor) => `${pct(v.porcentaje)}% · ${numero(v.equipos)}`;

function fecha(actualizado: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(actualizado);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12).toLocaleDateString(localeActual()) : actualizado;
}

interface Comun {
  buscar: Buscar;
  propios: ReadonlyMap<string, Propio>;
  def: DefPestana;
  abrir(item: string): void;
}

const colorValor = (item: string, v: string, def: DefPestana, mio: boolean) => colorMarca(item, v) ?? (mio ? def.propio : def.color);

function Barra({ ancho, color, brillo }: { ancho: number; color: string; brillo?: boolean }) {
  return (
    <span className="block h-1.5 flex-1 overflow-hidden rounded-full bg-white/5">
      <span
        className="block h-full rounded-full"
        style={{ width: `${Math.max(3, Math.min(100, ancho))}%`, background: color, opacity: brillo ? 1 : 0.8, boxShadow: brillo ? `0 0 8px ${color}` : undefined }}
      />
    </span>
  );
}

// --- Top tab ---

function FilaCompacta({ item, d, c }: { item: string; d: Valor[]; c: Comun }) {
  const l = lider(d);
  if (!l) return null;
  const propio = c.propios.get(item);
  const mio = esPropio(l.valor.valor, propio);
  const tamano = TAMANO_DE[item];
  const dt = tamano ? c.buscar(tamano) : null;
  const lt = dt ? lider(dt) : null;
  const suyo = propio !== undefined && !mio ? d.find((v) => esPropio(v.valor, propio)) : undefined;
  const extra = [
    l.empatados > 0 ? (l.empatados === 1 ? t('Empatado con 1 más') : t('Empatado con {n} más', { n: l.empatados })) : null,
    propio !== undefined && !mio
      ? suyo
        ? t('Lo tuyo: {v} ({p} %)', { v: formaVisible(item, textoPropio(propio)), p: pct(suyo.porcentaje) })
        : t('Lo tuyo: {v}', { v: formaVisible(item, textoPropio(propio)) })
      : null,
  ].filter(Boolean);
  const color = colorValor(item, l.valor.valor, c.def, mio);
  return (
    <button
      type="button"
      title={t('Ver el detalle')}
      onClick={() => c.abrir(item)}
      className="w-full rounded-xl px-2 py-1.5 text-left hover:bg-white/5"
      style={{ boxShadow: mio ? `inset 0 0 0 1px ${c.def.propio}` : undefined }}
      data-item={item}
      data-mio={mio || undefined}
    >
      <span className="grid items-center gap-2" style={{ gridTemplateColumns: 'minmax(0, 13.5rem) minmax(0, 1fr) 7.5rem' }}>
        <span className="truncate text-[11px] uppercase tracking-wide text-[#aab2cc]">{tituloItem(item)}</span>
        <span className="flex min-w-0 items-baseline gap-1.5 truncate">
          {tamano && <span className="text-[10px] text-[#8a93b2]">{t('Cantidad')}</span>}
          <span className="truncate text-[14px] font-extrabold" style={{ color: mio ? c.def.propio : '#ffffff' }}>
            {formaVisible(item, l.valor.valor)}
            {mio && ` · ${t('tú')}`}
          </span>
          {tamano && lt && (
            <span className="truncate text-xs" title={`${tituloItem(tamano)}: ${cifra(lt.valor)}`}>
              <span className="text-[10px] text-[#8a93b2]">{t('Tamaño')}</span> {formaVisible(tamano, lt.valor.valor)} {pct(lt.valor.porcentaje)}%
            </span>
          )}
        </span>
        <span className="flex items-center gap-1.5">
          <Barra ancho={l.valor.porcentaje} color={color} brillo={mio} />
          <span className="whitespace-nowrap text-[11px] tabular-nums text-[#aab2cc]">{cifra(l.valor)}</span>
        </span>
      </span>
      {extra.length > 0 && <span className="block text-[11px] text-[#8a93b2]">{extra.join(' · ')}</span>}
    </button>
  );
}

function PanelTop({ def, c }: { def: DefPestana; c: Comun }) {
  const grupos = def.grupos
    .map((g) => ({ g, items: g.items.filter((i) => !FUERA_DEL_TOP.has(i)).flatMap((i) => (c.buscar(i) && lider(c.buscar(i) as Valor[]) ? [i] : [])) }))
    .filter((x) => x.items.length > 0);
  if (grupos.length === 0) return null;
  const cp = { ...c, def };
  return (
    <section className={TARJETA} aria-label={t(def.nombre)}>
      <h3 className="mb-1 text-sm font-black uppercase tracking-wide" style={{ color: def.color }}>{t(def.nombre)}</h3>
      {grupos.map(({ g, items }) => (
        <div key={g.nombre} className="mt-2">
          <h4 className="text-[11px] text-[#8a93b2]">{t(g.nombre)}</h4>
          {items.map((i) => (
            <FilaCompacta key={i} item={i} d={c.buscar(i) as Valor[]} c={cp} />
          ))}
        </div>
      ))}
    </section>
  );
}

// --- Group cards ---

function TarjetaGrupo({ item, d, c }: { item: string; d: Valor[]; c: Comun }) {
  const propio = c.propios.get(item);
  const indice = propio === undefined ? -1 : d.findIndex((v) => esPropio(v.valor, propio));
  const desde = ventana(d.length, indice, FILAS_TARJETA);
  const mayor = Math.max(...d.map((v) => v.porcentaje), 0.0001);
  const suyo = indice >= 0 ? d[indice] : undefined;
  const linea =
    propio === undefined
      ? ' '
      : suyo
        ? suyo.equipos === 1
          ? t('Lo tuyo: {v} · como el {p} % (1 equipo)', { v: formaVisible(item, textoPropio(propio)), p: pct(suyo.porcentaje) })
          : t('Lo tuyo: {v} · como el {p} % ({n} equipos)', { v: formaVisible(item, textoPropio(propio)), p: pct(suyo.porcentaje), n: numero(suyo.equipos) })
        : t('Lo tuyo: {v} · casi nadie más lo tiene', { v: formaVisible(item, textoPropio(propio)) });
  return (
    <div
      role="button"
      tabIndex={0}
      title={t('Ver el detalle')}
      className={`${TARJETA_PLANA} group relative cursor-pointer`}
      onClick={() => c.abrir(item)}
      onKeyDown={(e) => (e.key === 'Enter' || e.key === ' ') && c.abrir(item)}
      data-tarjeta={item}
    >
      <Maximize2 size={14} className="absolute top-3 right-3 opacity-0 group-hover:opacity-60" aria-hidden />
      <h4 className="font-bold">{tituloItem(item)}</h4>
      <p className="min-h-[1.2em] text-xs text-[#aab2cc]">{linea}</p>
      <ol className="mt-2 flex flex-col gap-1">
        {d.slice(desde, desde + FILAS_TARJETA).map((v, k) => {
          const mio = esPropio(v.valor, propio);
          const color = colorValor(item, v.valor, c.def, mio);
          return (
            <li
              key={v.valor}
              className="flex items-center gap-2 rounded-lg px-1.5 py-0.5 text-sm"
              style={mio ? { background: `${c.def.propio}24`, boxShadow: `inset 0 0 0 1px ${c.def.propio}aa` } : undefined}
              data-fila={v.valor}
            >
              <span className="w-5 text-right text-xs text-[#8a93b2]">{desde + k + 1}</span>
              <span className={`w-[38%] truncate ${mio ? 'font-bold' : ''}`}>
                {formaVisible(item, v.valor)}
                {mio && ` · ${t('tú')}`}
              </span>
              <Barra ancho={(v.porcentaje / mayor) * 100} color={color} brillo={mio} />
              <span className="whitespace-nowrap text-[11px] tabular-nums text-[#aab2cc]">{cifra(v)}</span>
            </li>
          );
        })}
      </ol>
      {d.length > FILAS_TARJETA && (
        <p className="mt-1 text-xs font-bold" style={{ color: c.def.color }}>{t('Ver todos ({n})', { n: d.length })}</p>
      )}
      {NOTAS[item] && <p className="mt-1 text-[11px] text-[#8a93b2]">{t(NOTAS[item])}</p>}
    </div>
  );
}

function Grupos({ grupos, c, minimo = 320 }: { grupos: readonly { nombre: string; items: readonly string[] }[]; c: Comun; minimo?: number }) {
  return (
    <>
      {grupos.map((g) => {
        const items = g.items.filter((i) => c.buscar(i));
        if (items.length === 0) return null;
        return (
          <section key={g.nombre} className="flex flex-col gap-2">
            <h3 className="text-sm font-black uppercase tracking-wide" style={{ color: c.def.color }}>{t(g.nombre)}</h3>
            <div className="grid gap-3" style={{ gridTemplateColumns: `repeat(auto-fill, minmax(${minimo}px, 1fr))` }}>
              {items.map((i) => (
                <TarjetaGrupo key={i} item={i} d={c.buscar(i) as Valor[]} c={c} />
              ))}
            </div>
          </section>
        );
      })}
    </>
  );
}

// --- Filters ---

function PanelFiltros({ def, datos, filtros, poner, propios, coincidentes, opciones }: {
  def: DefPestana;
  datos: Datos;
  filtros: Readonly<Record<string, string>>;
  poner(f: Record<string, string>): void;
  propios: ReadonlyMap<string, Propio>;
  coincidentes: number;
  opciones(item: string): Valor[];
}) {
  const Icono = ICONOS[def.id];
  const hay = Object.keys(filtros).length > 0;
  const total = datos.filas.length;
  return (
    <section className={TARJETA} data-prueba="filtros">
      <div className="flex items-center gap-2">
        <Icono size={18} color={def.color} aria-hidden />
        <h3 className="flex-1 font-bold">{t('Compárate: filtra por lo que quieras')}</h3>
        {hay && (
          <button type="button" className="text-sm underline" style={{ color: def.color }} onClick={() => poner({})}>
            {t('Quitar filtros')}
          </button>
        )}
      </div>
      {total === 0 ? (
        <p className="mt-2 text-sm text-[#8a93b2]">{t('Los filtros llegan con la próxima actualización de las estadísticas.')}</p>
      ) : (
        <>
          <div className="mt-2 grid gap-2" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(190px, 1fr))' }}>
            {selectsDe(def.filtros, filtros, datos.columnas).map((item) => {
              const elegido = filtros[item];
              const propio = propios.get(item);
              return (
                <label key={item} className="flex flex-col gap-0.5 text-[11px] uppercase" style={{ color: elegido !== undefined ? def.color : GRIS }}>
                  {tituloItem(item)}
                  <select
                    className="rounded-lg bg-[#0c0f1c] px-2 py-1 text-sm normal-case text-[#e8ecf6]"
                    style={elegido !== undefined ? { background: `${def.color}22`, boxShadow: `inset 0 0 0 1px ${def.color}` } : undefined}
                    value={elegido ?? ''}
                    onChange={(e) => {
                      const { [item]: _, ...resto } = filtros;
                      poner(e.target.value === '' ? resto : { ...resto, [item]: e.target.value });
                    }}
                  >
                    <option value="">{t('Todos')}</option>
                    {opciones(item).map((v) => (
                      <option key={v.valor} value={v.valor}>
                        {esPropio(v.valor, propio) ? `★ ${formaVisible(item, v.valor)} (${t('el tuyo')})` : formaVisible(item, v.valor)} · {numero(v.equipos)}
                      </option>
                    ))}
                  </select>
                </label>
              );
            })}
          </div>
          {hay ? (
            <p className="mt-2 text-sm" style={{ color: def.color }} data-prueba="coinciden">
              {coincidentes === 1
                ? t('Coincide 1 de {total} equipos ({p} %).', { total: numero(total), p: numero((coincidentes / Math.max(1, total)) * 100, { minimumFractionDigits: 1, maximumFractionDigits: 1 }) })
                : t('Coinciden {n} de {total} equipos ({p} %).', { n: numero(coincidentes), total: numero(total), p: numero((coincidentes / Math.max(1, total)) * 100, { minimumFractionDigits: 1, maximumFractionDigits: 1 }) })}
            </p>
          ) : (
            <p className="mt-2 text-sm text-[#8a93b2]">{t('Elige, por ejemplo, tu gráfica o tus pulgadas y verás qué tienen los demás equipos como el tuyo. ★ marca lo tuyo.')}</p>
          )}
        </>
      )}
    </section>
  );
}

// --- Detail ---

function FilaDetalle({ item, v, mayor, propio, color, children }: { item: string; v: Valor; mayor: number; propio: Propio | undefined; color: string; children?: ReactNode }) {
  const mio = esPropio(v.valor, propio);
  return (
    <div className="flex items-center gap-2 py-0.5 text-sm" data-fila={v.valor}>
      <span className={`min-w-0 flex-1 truncate ${mio ? 'font-bold' : ''}`}>
        {formaVisible(item, v.valor)}
        {mio && ` · ${t('tú')}`}
      </span>
      <span className="w-[34%]">
        <Barra ancho={(v.porcentaje / mayor) * 100} color={color} brillo={mio} />
      </span>
      <span className="w-24 text-right text-[11px] tabular-nums text-[#aab2cc]">{cifra(v)}</span>
      {children}
    </div>
  );
}

function Detalle({ item, c, filtra, top, filtrar, cerrar }: { item: string; c: Comun; filtra: boolean; top: boolean; filtrar(v: string): void; cerrar(): void }) {
  const [abiertas, setAbiertas] = useState<ReadonlySet<string>>(new Set());
  const d = c.buscar(item);
  if (!d) return null;
  const propio = c.propios.get(item);
  const mayor = Math.max(...d.map((v) => v.porcentaje), 0.0001);
  const respuestas = d.reduce((s, v) => s + v.equipos, 0);
  const modelosDe = MODELOS_DE[item];
  const modelos = modelosDe ? (c.buscar(modelosDe) ?? []).filter((m) => m.valor !== 'Otros') : [];
  const tamano = top ? TAMANO_DE[item] : undefined;
  const dt = tamano ? c.buscar(tamano) : null;
  const lista = (it: string, vs: Valor[]) => {
    const m = Math.max(...vs.map((v) => v.porcentaje), 0.0001);
    return vs.map((v) => <FilaDetalle key={v.valor} item={it} v={v} mayor={m} propio={c.propios.get(it)} color={colorValor(it, v.valor, c.def, esPropio(v.valor, c.propios.get(it)))} />);
  };
  return (
    <Dialogo
      alCerrar={cerrar}
      icono={ChartColumn}
      color={c.def.color}
      titulo={tituloItem(item)}
      subtitulo={t('{n} respuestas · {v} valores distintos', { n: numero(respuestas), v: numero(d.length) })}
      ancho={dt ? 980 : 640}
      prueba="detalle-estadistica"
    >
      <div className={`max-h-[62vh] overflow-y-auto ${dt ? 'grid grid-cols-2 gap-4' : ''}`}>
        {dt ? (
          <>
            <div>
              <h4 className="mb-1 text-xs uppercase text-[#8a93b2]">{t('Cantidad')}</h4>
              {lista(item, d)}
            </div>
            <div>
              <h4 className="mb-1 text-xs uppercase text-[#8a93b2]">{t('Tamaño')}</h4>
              {lista(tamano as string, dt)}
            </div>
          </>
        ) : (
          d.map((v) => {
            const suyos = modelosDe && !esResto(v.valor) ? modelos.filter((m) => m.valor.toLowerCase().includes(v.valor.toLowerCase())) : [];
            const abierta = abiertas.has(v.valor);
            return (
              <div key={v.valor}>
                <FilaDetalle item={item} v={v} mayor={mayor} propio={propio} color={colorValor(item, v.valor, c.def, esPropio(v.valor, propio))}>
                  {modelosDe && (
                    <button
                      type="button"
                      title={t('Ver sus modelos')}
                      disabled={suyos.length === 0}
                      className="inline-flex w-12 items-center justify-end text-xs text-[#aab2cc] disabled:opacity-30"
                      onClick={() => setAbiertas((a) => { const n = new Set(a); if (n.has(v.valor)) n.delete(v.valor); else n.add(v.valor); return n; })}
                    >
                      {suyos.length} {abierta ? <ChevronDown size={13} aria-hidden /> : <ChevronRight size={13} aria-hidden />}
                    </button>
                  )}
                  {filtra && v.valor !== 'Otros' && (
                    <button type="button" title={t('Filtrar por esto')} aria-label={t('Filtrar por esto')} className="text-[#aab2cc] hover:text-white" onClick={() => filtrar(v.valor)}>
                      <Funnel size={13} aria-hidden />
                    </button>
                  )}
                </FilaDetalle>
                {abierta && <div className="ml-6 border-l border-white/10 pl-2">{lista(modelosDe as string, suyos)}</div>}
              </div>
            );
          })
        )}
      </div>
      <div className="mt-2 flex flex-col gap-0.5 text-[11px] text-[#8a93b2]">
        {NOTAS[item] && <p>{t(NOTAS[item])}</p>}
        {modelosDe && <p>{t('Pulsa el número de una marca para ver sus modelos.')}</p>}
        {filtra && <p>{t('El embudo filtra todas las estadísticas por ese valor.')}</p>}
      </div>
    </Dialogo>
  );
}

// --- Performance tab ---

function TarjetaModelo({ titulo, lista, color, propio, unidad, texto }: {
  titulo: string;
  lista: readonly Agregado[];
  color: string;
  propio: { modelo?: string; valor: number } | null;
  unidad?: string;
  texto?: string;
}) {
  if (lista.length === 0) return null;
  const mayor = Math.max(...lista.map((a) => a.mejor), 0.0001);
  const suyo = propio?.modelo ? lista.find((a) => a.modelo.toLowerCase() === propio.modelo?.toLowerCase()) : undefined;
  const decimales = unidad === 'Gbps' ? 1 : 0;
  const n = (v: number) => numero(v, { minimumFractionDigits: decimales, maximumFractionDigits: decimales });
  const linea = propio
    ? unidad
      ? t('Lo tuyo: {v}', { v: `${n(propio.valor)} ${unidad}` })
      : suyo
        ? t('Lo tuyo: {v} puntos · {d} % frente a lo normal de tu {pieza}', { v: n(propio.valor), d: frenteANormal(propio.valor, suyo.normal), pieza: formaVisible(piezaDe(titulo), suyo.modelo) })
        : t('Lo tuyo: {v} puntos', { v: n(propio.valor) })
    : (texto ?? t('Pasa BenchQor para ver dónde estás tú.'));
  return (
    <section className={TARJETA_PLANA} data-modelos={titulo}>
      <h4 className="font-bold" style={{ color }}>{t(titulo)}</h4>
      <p className="text-xs text-[#aab2cc]">{linea}</p>
      <ol className="mt-2 flex flex-col gap-1">
        {lista.map((a, i) => {
          const mio = a === suyo;
          return (
            <li key={a.modelo} className="flex items-center gap-2 text-sm" data-fila={a.modelo}>
              <span className="w-5 text-right text-xs text-[#8a93b2]">{i + 1}</span>
              <span className={`w-[34%] truncate ${mio ? 'font-bold' : ''}`} style={mio ? { color: '#ffd23f' } : undefined}>
                {formaVisible(piezaDe(titulo), a.modelo)}
                {mio && ` · ${t('tú')}`}
              </span>
              <span className="relative block h-1.5 flex-1 rounded-full bg-white/5">
                <span className="block h-full rounded-full" style={{ width: `${Math.max(3, (a.normal / mayor) * 100)}%`, background: mio ? '#ffd23f' : color, opacity: mio ? 1 : 0.8 }} />
                {a.mejor > a.normal && <span title={t('El mejor')} className="absolute -top-0.5 h-2.5 w-0.5 bg-white" style={{ left: `${(a.mejor / mayor) * 100}%` }} />}
              </span>
              <span className="whitespace-nowrap text-[11px] tabular-nums text-[#aab2cc]" title={t('Lo normal · el mejor · PC')}>
                {n(a.normal)} {unidad ?? t('puntos')} · {n(a.mejor)}
                {a.info !== undefined && ` · ${numero(a.info, { maximumFractionDigits: 2 })} ns`} · {a.pcs === 1 ? t('1 PC') : t('{n} PC', { n: a.pcs })}
              </span>
            </li>
          );
        })}
      </ol>
    </section>
  );
}

// Model keys shown in the form of the item they are (processor or graphics).
function piezaDe(titulo: string): string {
  if (titulo.startsWith('Procesador')) return 'Procesador (modelo)';
  if (titulo.startsWith('Gráfica') || titulo.startsWith('Memoria de la gráfica')) return 'Gráfica (modelo)';
  return '';
}

function PestanaRendimiento({ banco, ag, bp, c }: { banco: Banco; ag: ReturnType<typeof agregados>; bp: ReturnType<typeof benchPropio>; c: Comun }) {
  if (!banco.ve)
    return (
      <section className={TARJETA}>
        <h3 className="font-bold">{t('Comparte BenchQor para verlo')}</h3>
        <p className="text-sm text-[#aab2cc]">
          {t('Sale de las pruebas de BenchQor de la comunidad, y lo ve quien comparte sus resultados de BenchQor: actívalo en Opciones → Métricas con «Ayuda a mejorar Corvalen».')}
        </p>
      </section>
    );
  if (ag.cpu.length === 0 && ag.gpu.length === 0) return <p className="text-sm text-[#aab2cc]">{t('Aún no hay pruebas de BenchQor publicadas.')}</p>;
  const ramOc = bp.ram?.oc === true;
  const rejilla = 'grid gap-3 grid-cols-[repeat(auto-fill,minmax(380px,1fr))]';
  const hayRam = ag.ramSerie.length > 0 || ag.ramOc.length > 0;
  const hayMhz = ag.mhzCpu.length > 0 || ag.mhzGpu.length > 0 || ag.gbpsVram.length > 0;
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="font-bold">{t('Puntos por modelo')}</h3>
        <p className="text-sm text-[#aab2cc]">{t('La mejor prueba limpia de cada PC en BenchQor. Lo normal es la mitad de los PC con ese modelo; la raya, el mejor.')}</p>
      </div>
      <div className={rejilla}>
        <TarjetaModelo titulo={aTraducir('Procesador')} lista={ag.cpu} color={c.def.color} propio={bp.cpu} />
        <TarjetaModelo titulo={aTraducir('Gráfica')} lista={ag.gpu} color="#2ee6a0" propio={bp.gpu} />
        <TarjetaModelo
          titulo={aTraducir('RAM de serie (XMP/EXPO): velocidad y latencia')}
          lista={ag.ramSerie}
          color="#3d9bff"
          propio={bp.ram && !ramOc ? bp.ram : null}
          texto={ramOc ? (ag.ramOc.length ? t('Tu RAM va con OC: sale en su tarjeta.') : t('Tu RAM va con OC: aún no hay pruebas con OC publicadas.')) : undefined}
        />
        <TarjetaModelo
          titulo={aTraducir('RAM con OC: velocidad y latencia')}
          lista={ag.ramOc}
          color="#ff5fb8"
          propio={bp.ram && ramOc ? bp.ram : null}
          texto={bp.ram && !ramOc ? (ag.ramSerie.length ? t('Tu RAM va de serie: sale en su tarjeta.') : t('Tu RAM va de serie: aún no hay pruebas de serie publicadas.')) : undefined}
        />
      </div>
      {hayRam && (
        <p className="text-xs text-[#8a93b2]">
          {t('RAM: manda lo que mide BenchQor (puntos); los ns son la latencia real de cada configuración (CL × 2000 / MT/s), menos es mejor. De serie es la del perfil XMP/EXPO de los módulos (o más lenta); con OC, más rápida o con menos CL que ese perfil. Cada una sale solo en su tarjeta.')}
        </p>
      )}
      {hayMhz && (
        <>
          <div>
            <h3 className="font-bold">{t('Frecuencias (información)')}</h3>
            <p className="text-sm text-[#aab2cc]">{t('Solo información: más MHz no siempre es más rendimiento. Lo normal es la mitad de los PC con ese modelo; la raya, el más alto.')}</p>
          </div>
          <div className={rejilla}>
            <TarjetaModelo titulo={aTraducir('Procesador: MHz con 1 núcleo')} lista={ag.mhzCpu} color={c.def.color} unidad="MHz" propio={bp.mhz.cpu !== null ? { modelo: bp.cpu?.modelo, valor: bp.mhz.cpu } : null} />
            <TarjetaModelo titulo={aTraducir('Gráfica: MHz')} lista={ag.mhzGpu} color="#2ee6a0" unidad="MHz" propio={bp.mhz.gpu !== null ? { modelo: bp.gpu?.modelo, valor: bp.mhz.gpu } : null} />
            <TarjetaModelo titulo={aTraducir('Memoria de la gráfica: Gbps')} lista={ag.gbpsVram} color="#3d9bff" unidad="Gbps" propio={bp.mhz.vram !== null ? { modelo: bp.gpu?.modelo, valor: bp.mhz.vram } : null} />
          </div>
        </>
      )}
    </div>
  );
}

// --- The view ---

const BANCO_VACIO: Banco = { ve: false, version_lab: null, filas: [] };

export default function Estadisticas({ alIrA }: Pick<PropsVista, 'alIrA'>) {
  useT();
  const [stats, setStats] = useState<Stats | null>(null);
  const [hw, setHw] = useState<unknown>(null);
  const [banco, setBanco] = useState<Banco>(BANCO_VACIO);
  const [historial, setHistorial] = useState<Lab[]>([]);
  const [whea, setWhea] = useState<boolean | null>(null);
  const [tab, setTab] = useState<Pestana>('top');
  const [filtros, setFiltros] = useState<Record<string, string>>({});
  const [detalle, setDetalle] = useState<string | null>(null);

  useEffect(() => {
    let vivo = true;
    const si = <T,>(f: (v: T) => void) => (v: T) => {
      if (vivo) f(v);
    };
    invocar('estadisticas_hw').then(si((r) => setStats(estadisticasDe(r))), si(() => setStats({ estado: 'error' })));
    invocar('hw_estado').then(si(setHw), () => undefined);
    invocar('bench_comunidad').then(si((r) => setBanco(bancoDe(r))), () => undefined);
    invocar('benchlab_historial').then(si((r) => setHistorial(historialDe(r))), () => undefined);
    invocar('fps_whea').then(si((r) => setWhea(typeof r === 'boolean' ? r : null)), () => undefined);
    return () => {
      vivo = false;
    };
  }, []);

  const ag = useMemo(() => agregados(banco), [banco]);
  const bp = useMemo(() => benchPropio(historial, banco.version_lab, whea), [historial, banco.version_lab, whea]);
  const propios = useMemo(() => {
    const m = valoresPropios(hw);
    for (const [k, v] of bp.valores) m.set(k, v);
    return m;
  }, [hw, bp]);
  const datos = stats?.estado === 'ok' ? stats.datos : null;
  const filtrosActivos = useMemo(() => (datos ? activos(filtros, datos.columnas) : []), [datos, filtros]);
  const coincidentes = useMemo(() => (datos ? coinciden(datos.filas, filtrosActivos) : []), [datos, filtrosActivos]);
  const conFiltros = useMemo(
    () => (datos ? buscador({ datos, filtros: filtrosActivos, coincidentes, rendimiento: ag.distribuciones, rankings: RANKINGS }) : () => null),
    [datos, filtrosActivos, coincidentes, ag],
  );
  // A select's options are counted once per change of the filters, not again when the tab changes.
  const opciones = useMemo(() => {
    const hechas = new Map<string, Valor[]>();
    return (item: string): Valor[] => {
      let o = hechas.get(item);
      if (!o) hechas.set(item, (o = datos ? opcionesFiltro(datos, filtros, item, propios.get(item)) : []));
      return o;
    };
  }, [datos, filtros, propios]);
  const sinFiltros = useMemo(() => (datos ? buscador({ datos, filtros: [], coincidentes: datos.filas, rendimiento: ag.distribuciones, rankings: RANKINGS }) : () => null), [datos, ag]);

  if (stats === null)
    return (
      <section aria-label={t('Estadísticas')} data-vista="estadisticas" className="grid h-full place-items-center p-10">
        <Cargando tam={22} />
      </section>
    );
  if (!datos)
    return (
      <section aria-label={t('Estadísticas')} className="grid h-full place-items-center p-10" data-vista="estadisticas" data-estado={stats.estado}>
        <div className={`${TARJETA} flex max-w-lg flex-col items-center gap-2 text-center`}>
          {stats.estado === 'sin_permiso' ? (
            <>
              <Lock size={28} color="#b06bff" aria-hidden />
              <h2 className="text-[16px] font-bold">{t('Comparte tu hardware para verlas')}</h2>
              <p className="text-sm text-[#aab2cc]">
                {t('Salen de lo que comparte la comunidad, y las ve quien comparte su hardware: actívalo en Opciones → Métricas con «Ayuda a mejorar Corvalen».')}
              </p>
              <button type="button" className="text-sm font-bold underline" style={{ color: '#3d9bff' }} onClick={() => alIrA?.()}>
                {t('Abrir Opciones')}
              </button>
            </>
          ) : (
            <>
              <ChartColumn size={28} color="#3d9bff" aria-hidden />
              <h2 className="text-[16px] font-bold">{t('Todavía no hay estadísticas')}</h2>
              <p className="text-sm text-[#aab2cc]">{t('Se calculan una vez al día con lo que comparte la comunidad. Vuelve mañana.')}</p>
            </>
          )}
        </div>
      </section>
    );

  const def = pestana(tab);
  const filtra = FILTRAN.has(tab);
  const buscar = filtra ? conFiltros : sinFiltros;
  const c: Comun = { buscar, propios, def, abrir: setDetalle };
  const nFiltros = Object.keys(filtros).length;
  const demasiadoPocos = filtra && pocos(filtrosActivos, coincidentes.length, MINIMO_EQUIPOS);
  const grupos = gruposDe(def, datos.categorias.keys());
  const detalleFiltra = filtra && detalle !== null && def.filtros.includes(detalle) && datos.columnas.includes(detalle);

  return (
    <section aria-label={t('Estadísticas')} data-vista="estadisticas" data-estado="ok" className="mx-auto flex max-w-[1500px] flex-col gap-4 p-4">
      <p className="text-[13px] text-[#aab2cc]">
        {plural(
          datos.equipos,
          t('1 equipo de la comunidad (últimos {dias} días) · actualizado el {fecha}. Solo datos agrupados: nada identifica a nadie. Lo tuyo sale resaltado.', { dias: datos.dias, fecha: fecha(datos.actualizado) }),
          t('{n} equipos de la comunidad (últimos {dias} días) · actualizado el {fecha}. Solo datos agrupados: nada identifica a nadie. Lo tuyo sale resaltado.', { n: numero(datos.equipos), dias: datos.dias, fecha: fecha(datos.actualizado) }),
        )}{' '}
        {t('Los datos se revisan a mano antes de salir, así que pueden tardar en actualizarse.')}
      </p>

      <div className="grid grid-cols-3 gap-2 min-[1800px]:grid-cols-6" role="tablist">
        {PESTANAS.map((p) => {
          const Icono = ICONOS[p.id];
          const elegida = p.id === tab;
          const sub = FILTRAN.has(p.id) && nFiltros > 0 ? (nFiltros === 1 ? t('1 filtro puesto') : t('{n} filtros puestos', { n: nFiltros })) : p.lema ? t(p.lema) : p.grupos.map((g) => t(g.nombre)).join(' · ');
          return (
            <button
              key={p.id}
              type="button"
              role="tab"
              aria-selected={elegida}
              data-pestana={p.id}
              onClick={() => setTab(p.id)}
              className="flex items-center gap-3 rounded-2xl border border-white/10 p-2.5 text-left"
              style={elegida ? { background: `${p.color}22`, boxShadow: `inset 0 0 0 1px ${p.color}, 0 0 18px ${p.color}55` } : undefined}
            >
              <span className="grid h-10 w-10 shrink-0 place-items-center rounded-xl" style={{ background: `${p.color}22`, color: p.color }}>
                <Icono size={20} aria-hidden />
              </span>
              <span className="min-w-0">
                <span className="block text-[15px] font-extrabold">{t(p.nombre)}</span>
                <span className="block truncate text-xs text-[#8a93b2]">{sub}</span>
              </span>
            </button>
          );
        })}
      </div>

      {tab === 'top' && (
        <div className="grid gap-3 lg:grid-cols-2">
          <div className="flex flex-col gap-3">
            <PanelTop def={pestana('hardware')} c={c} />
          </div>
          <div className="flex flex-col gap-3">
            <PanelTop def={pestana('perifericos')} c={c} />
            <PanelTop def={pestana('sistema')} c={c} />
          </div>
        </div>
      )}

      {tab === 'rendimiento' && (
        <>
          <PestanaRendimiento banco={banco} ag={ag} bp={bp} c={c} />
          <Grupos grupos={grupos} c={c} />
        </>
      )}

      {tab === 'juegos' && (
        <>
          <p className="text-sm text-[#aab2cc]">
            {t('Cada PC cuenta una vez por juego, aunque lo juegue muchas veces. Salen de las partidas con los FPS medidos (de 1 minuto o más) de quien comparte sus partidas.')}
          </p>
          {grupos.every((g) => g.items.every((i) => !buscar(i))) ? (
            <p className="text-sm text-[#8a93b2]">{t('Los juegos más jugados llegan con la próxima actualización de las estadísticas.')}</p>
          ) : (
            <Grupos grupos={grupos} c={c} />
          )}
        </>
      )}

      {filtra && (
        <>
          <PanelFiltros def={def} datos={datos} filtros={filtros} poner={setFiltros} propios={propios} coincidentes={coincidentes.length} opciones={opciones} />
          {demasiadoPocos ? (
            <section className={TARJETA} data-prueba="pocos">
              <h3 className="font-bold">{t('Muy pocos equipos con estos filtros')}</h3>
              <p className="text-sm text-[#aab2cc]">{t('Hacen falta al menos {n} para enseñar algo (así nadie queda señalado). Quita algún filtro.', { n: MINIMO_EQUIPOS })}</p>
            </section>
          ) : (
            <>
              <Grupos grupos={grupos} c={c} />
              {filtrosActivos.length > 0 && (
                <p className="text-[11px] text-[#8a93b2]">
                  {t('Con filtros, el país solo sale al filtrar únicamente por «ZidiVur descargado de» y, si quedan menos de 3 equipos, no se enseña el resultado.')}
                </p>
              )}
            </>
          )}
        </>
      )}

      {detalle !== null && !(demasiadoPocos && filtra) && (
        <Detalle
          key={detalle}
          item={detalle}
          c={c}
          top={tab === 'top'}
          filtra={detalleFiltra}
          filtrar={(v) => {
            setFiltros((f) => ({ ...f, [detalle]: v }));
            setDetalle(null);
          }}
          cerrar={() => setDetalle(null)}
        />
      )}
    </section>
  );
}
