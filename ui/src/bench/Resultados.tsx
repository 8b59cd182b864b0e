import { ChevronDown, Minus } from 'lucide-react';
import { useState } from 'react';

import { localeActual, t, useT } from '../i18n';
import Chip from '../widgets/Chip';
import { Avisos } from './Avisos';
import { Compartir } from './Compartir';
import { Oc } from './Oc';
import type { RegistroOc } from './avisos';
import { barras, curvaLatencia } from './graficos';
import { cambioPuntos, colorCambio, conSigno, decimalesDe, etiquetaVectorial, grupoAjuste, numeroBench, veredicto } from './resultados';
import type { Dato, Lab } from './tipos';

const TARJETA = 'cristal rounded-2xl border border-white/10 p-4';

export const fechaLarga = (fecha: number): string =>
  new Date(fecha * 1000).toLocaleString(localeActual(), { dateStyle: 'medium', timeStyle: 'short' });

export function registroDeLab(l: Lab): RegistroOc {
  const datos: Record<string, number> = {};
  for (const d of l.datos) datos[d.id] = d.valor;
  return { cpu: l.cpu_modelo, gpu: l.gpu_modelo, portatil: l.portatil === true, datos, ajustes: Object.fromEntries(l.ajustes), avisos: l.avisos };
}

const CARTAS = [
  ['total', 'Total', '#b06bff'],
  ['cpu', 'Procesador', '#ff9000'],
  ['ram', 'RAM', '#3d9bff'],
  ['gpu', 'Gráfica', '#2ee6a0'],
] as const;

const etiquetaCarta = (k: (typeof CARTAS)[number][0]) =>
  k === 'total' ? t('Total') : k === 'cpu' ? t('Procesador') : k === 'ram' ? t('RAM') : t('Gráfica');

function FilaDato({ d, otro, isa }: { d: Dato; otro: Dato | undefined; isa: string | undefined }) {
  const v = veredicto(d, otro);
  const unidad = d.unidad && d.unidad !== 'pts' ? ` ${d.unidad}` : '';
  return (
    <tr className="border-t border-white/5" data-prueba="dato">
      <td className="py-1 pr-2">{etiquetaVectorial(d.id, isa)}</td>
      <td className="py-1 pr-2 text-right tabular-nums">
        {numeroBench(d.valor, decimalesDe(d.valor))}
        {unidad}
        {d.ruido && d.ruido > 0 ? <span className="text-[#8a93b2]"> ±{numeroBench(d.ruido, 1)}%</span> : null}
      </td>
      <td className="py-1 pr-2 text-right tabular-nums text-[#8a93b2]">{otro ? numeroBench(otro.valor, decimalesDe(otro.valor)) : ''}</td>
      <td className="py-1">
        {v && (
          <span title={t('Margen de ruido: ±{n} %', { n: numeroBench(v.margen, 1) })}>
            {v.tipo === 'margen' ? (
              <Chip color="#8a93b2">
                <Minus size={11} aria-hidden /> {t('Dentro del margen')} {conSigno(v.cambio)} %
              </Chip>
            ) : v.tipo === 'mejora' ? (
              <Chip color="#2ee6a0">{t('Mejora')} {conSigno(v.cambio)} %</Chip>
            ) : (
              <Chip color="#ff3b3b">{t('Empeora')} {conSigno(v.cambio)} %</Chip>
            )}
          </span>
        )}
      </td>
    </tr>
  );
}

function Grupo({ titulo, datos, otros, isa }: { titulo: string; datos: Dato[]; otros: Map<string, Dato> | null; isa?: string }) {
  const [abierto, setAbierto] = useState(false);
  if (datos.length === 0) return null;
  const veredictos = otros ? datos.map((d) => veredicto(d, otros.get(d.id))) : [];
  const mejoras = veredictos.filter((v) => v?.tipo === 'mejora').length;
  const empeoras = veredictos.filter((v) => v?.tipo === 'empeora').length;
  return (
    <div className="rounded-xl border border-white/5">
      <button type="button" className="flex w-full items-center gap-2 px-3 py-2 text-left" aria-expanded={abierto} onClick={() => setAbierto(!abierto)}>
        <ChevronDown size={14} className={abierto ? '' : '-rotate-90'} aria-hidden />
        <b>{titulo}</b>
        <span className="text-xs text-[#8a93b2]">{t('· {n} datos', { n: datos.length })}</span>
        {otros && mejoras > 0 && <Chip color="#2ee6a0">{mejoras}</Chip>}
        {otros && empeoras > 0 && <Chip color="#ff3b3b">{empeoras}</Chip>}
      </button>
      {abierto && (
        <table className="w-full px-3 text-sm">
          <tbody>
            {datos.map((d) => (
              <FilaDato key={d.id} d={d} otro={otros?.get(d.id)} isa={isa} />
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

const TITULOS_AJUSTES = { cpu: ['Procesador', '#ff9000'], ram: ['RAM', '#3d9bff'], gpu: ['Gráfica', '#2ee6a0'], sistema: ['Windows', '#b06bff'] } as const;

function Ajustes({ lab, otro }: { lab: Lab; otro: Lab | null }) {
  const esto = new Map(lab.ajustes);
  const antes = otro ? new Map(otro.ajustes) : null;
  const nombres = [...new Set([...esto.keys(), ...(antes?.keys() ?? [])])];
  const cambiados = antes ? nombres.filter((n) => (esto.get(n) ?? null) !== (antes.get(n) ?? null)) : [];
  return (
    <section className={TARJETA}>
      <h3 className="font-bold" style={{ color: '#ff5fb8' }}>{t('Ajustes apuntados')}</h3>
      <p className="text-xs text-[#8a93b2]">{t('Los lee ZidiVur solo con los sensores avanzados: no hace falta apuntarlos a mano.')}</p>
      {nombres.length === 0 ? (
        <p className="mt-2 text-sm text-[#aab2cc]">{t('Activa los sensores avanzados para que se apunten solos los límites, relojes, voltajes y tiempos de la RAM.')}</p>
      ) : (
        <>
          {antes && (
            <p className="mt-2 text-sm">
              {cambiados.length ? t('Cambió: {lista}', { lista: cambiados.join(', ') }) : t('No cambió ningún ajuste de los que se ven.')}
            </p>
          )}
          <div className="mt-2 grid gap-3 md:grid-cols-2">
            {(['cpu', 'ram', 'gpu', 'sistema'] as const).map((g) => {
              const del = nombres.filter((n) => grupoAjuste(n) === g);
              if (!del.length) return null;
              const [titulo, color] = TITULOS_AJUSTES[g];
              return (
                <div key={g}>
                  <b style={{ color }}>{g === 'cpu' ? t('Procesador') : g === 'ram' ? t('RAM') : g === 'gpu' ? t('Gráfica') : titulo}</b>
                  <dl className="text-sm">
                    {del.map((n) => (
                      <div key={n} className="flex justify-between gap-2">
                        <dt className="text-[#aab2cc]">{n}</dt>
                        <dd>
                          {esto.get(n) ?? '—'}
                          {cambiados.includes(n) && <span style={{ color: '#ffd23f' }}> ← {antes?.get(n) ?? '—'}</span>}
                        </dd>
                      </div>
                    ))}
                  </dl>
                </div>
              );
            })}
          </div>
        </>
      )}
    </section>
  );
}

export function Resultados({ lab, otro, abrirVarias }: { lab: Lab; otro: Lab | null; abrirVarias?: () => void }) {
  useT();
  const otros = otro ? new Map(otro.datos.map((d) => [d.id, d])) : null;
  const grupo = (p: string) => lab.datos.filter((d) => d.id.startsWith(p));
  const piezas = [lab.cpu_modelo, lab.ram_texto, lab.gpu_modelo].filter((x): x is string => !!x);
  return (
    <div className="flex flex-col gap-3" data-prueba="resultados">
      <header className="flex flex-wrap items-center gap-2" id={`prueba-${lab.fecha}`}>
        <h2 className="text-lg font-bold">{lab.etiqueta || t('Sin etiqueta')}</h2>
        <span className="text-sm text-[#8a93b2]">{fechaLarga(lab.fecha)}</span>
        {otro && <Chip>{t('comparada con «{nombre}»', { nombre: otro.etiqueta || fechaLarga(otro.fecha) })}</Chip>}
        {!lab.valida && <Chip color="#ff3b3b">{t('No cuenta')}</Chip>}
        <Compartir
          datos={{
            titulo: 'BenchQor',
            color: '#b06bff',
            subtitulo: lab.etiqueta,
            fecha: new Date(lab.fecha * 1000),
            piezas,
            cifras: CARTAS.filter(([k]) => typeof lab.puntos[k] === 'number').map(([k, , color]) => ({ etiqueta: etiquetaCarta(k), valor: lab.puntos[k] as number, color })),
          }}
        />
        {abrirVarias && (
          <button type="button" className="text-xs text-[#b06bff]" onClick={abrirVarias}>
            {t('Comparar varias')}
          </button>
        )}
      </header>
      <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
        {CARTAS.map(([k, , color]) => {
          const c = cambioPuntos(lab.puntos[k], otro?.puntos[k]);
          return (
            <div key={k} className="rounded-2xl border p-3" style={{ borderColor: `${color}55`, background: `${color}10` }} data-prueba={`carta-${k}`}>
              <div className="text-xs font-bold uppercase" style={{ color }}>{etiquetaCarta(k)}</div>
              <div className="text-3xl font-black tabular-nums">{numeroBench(lab.puntos[k])}</div>
              {c !== null && <div className="text-sm" style={{ color: colorCambio(c) }}>{conSigno(c)} %</div>}
            </div>
          );
        })}
      </div>
      <Avisos avisos={lab.avisos} />
      <Oc registro={registroDeLab(lab)} />
      <section className={TARJETA}>
        <h3 className="font-bold" style={{ color: '#ffd23f' }}>{otro ? t('Dato a dato') : t('Los datos')}</h3>
        {otro && (
          <p className="text-xs text-[#8a93b2]">
            {t('Primera columna: esta prueba; segunda: con la que comparas. «Dentro del margen» = el cambio es más pequeño que el ruido de la prueba: no es una mejora de verdad.')}
          </p>
        )}
        <div className="mt-2 flex flex-col gap-2">
          <Grupo titulo={t('Procesador')} datos={grupo('cpu.')} otros={otros} isa={lab.instrucciones} />
          <Grupo titulo={t('RAM')} datos={grupo('ram.')} otros={otros} />
          <Grupo titulo={t('Gráfica')} datos={grupo('gpu.')} otros={otros} />
        </div>
      </section>
      <Ajustes lab={lab} otro={otro} />
    </div>
  );
}

function CurvaLatencia({ esta, otra, color }: { esta: [number, number][]; otra: [number, number][]; color: string }) {
  const c = curvaLatencia(esta, otra);
  if (!c) return null;
  return (
    <svg viewBox="0 0 560 170" className="mt-2 w-full" role="img" aria-label={t('Curva de latencia de la memoria')}>
      {c.rejilla.map((r) => (
        <g key={r.valor}>
          <line x1={30} x2={552} y1={r.y} y2={r.y} stroke="#ffffff14" />
          <text x={26} y={r.y + 3} textAnchor="end" fontSize={9} fill="#8a93b2">{r.valor}</text>
        </g>
      ))}
      {c.tamanos.map((m) => (
        <text key={m.texto} x={m.x} y={166} textAnchor="middle" fontSize={9} fill="#8a93b2">{m.texto}</text>
      ))}
      {c.otra.length > 0 && <polyline points={c.otra.map((p) => `${p.x},${p.y}`).join(' ')} fill="none" stroke="#8a93b2" strokeDasharray="4 3" strokeWidth={1.5} />}
      <polyline points={c.esta.map((p) => `${p.x},${p.y}`).join(' ')} fill="none" stroke={color} strokeWidth={2} />
      {c.esta.map((p) => (
        <circle key={p.kb} cx={p.x} cy={p.y} r={2.2} fill={color}>
          <title>{`${p.kb} KB: ${numeroBench(p.ns, 2)} ns`}</title>
        </circle>
      ))}
    </svg>
  );
}

// The detail charts, the per-resolution frame rates and the points reference, for the side column.
export function Detalle({ lab, otro }: { lab: Lab; otro?: Lab | null }) {
  useT();
  return (
    <>
      {lab.escalado && lab.escalado.length > 0 && (
        <section className={TARJETA} data-prueba="escalado">
          <h3 className="font-bold" style={{ color: '#ff3b3b' }}>{t('Escalado por hilos')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('Puntos con 1, 2, 4, 8… hilos. Si deja de subir antes de usar todos, algo lo frena (límite de consumo, calor o la RAM).')}</p>
          <ul className="mt-2 flex flex-col gap-1 text-xs">
            {barras(lab.escalado).map((b) => (
              <li key={b.x} className="flex items-center gap-2">
                <span className="w-16 shrink-0 text-[#aab2cc]">{b.x === 1 ? t('{n} hilo', { n: b.x }) : t('{n} hilos', { n: b.x })}</span>
                <span className="h-2 rounded" style={{ width: `${b.fraccion * 100}%`, background: '#ff3b3b' }} />
                <span className="tabular-nums">{numeroBench(b.valor, b.valor >= 100 ? 0 : 1)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      {lab.curva && lab.curva.length > 0 && (
        <section className={TARJETA} data-prueba="curva">
          <h3 className="font-bold" style={{ color: '#3d9bff' }}>{t('Curva de latencia de la memoria')}</h3>
          <p className="text-xs text-[#8a93b2]">
            {otro?.curva?.length
              ? t('De 16 KB (caché L1) a 1 GB (la RAM). Discontinua: la prueba con la que comparas.')
              : t('De 16 KB (caché L1) a 1 GB (la RAM). Cada escalón es una caché más lenta.')}
          </p>
          <CurvaLatencia esta={lab.curva} otra={otro?.curva ?? []} color="#3d9bff" />
        </section>
      )}
      {lab.gpu && lab.gpu.length > 0 && (
        <section className={TARJETA}>
          <h3 className="font-bold" style={{ color: '#2ee6a0' }}>{t('Gráfica por resolución')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('FPS de la escena de BenchQor. A 4K pesa casi todo la gráfica; a 1080p también cuentan el procesador y la RAM.')}</p>
          <ul className="mt-2 text-sm">
            {lab.gpu.map((g) => (
              <li key={g.id} className="flex justify-between">
                <b>{g.id === '4k' ? '4K' : g.id}</b>
                <span>
                  {t('{fps} FPS', { fps: numeroBench(g.fps, 1) })} · {t('1 %: ')}
                  {numeroBench(g.fps_1, 1)} · {t('0,1 %: ')}
                  {numeroBench(g.fps_01, 1)}
                </span>
              </li>
            ))}
          </ul>
        </section>
      )}
      <section className={TARJETA}>
        <p className="text-sm">{t('Puntos de BenchQor (versión {v}): más es mejor.', { v: lab.version ?? 1 })}</p>
        <p className="mt-1 text-xs text-[#8a93b2]">{t('1000 puntos es lo que da cada pieza de referencia de fábrica:')}</p>
        <ul className="text-xs text-[#aab2cc]">
          <li>{t('Procesador: AMD Ryzen 7 9800X3D en stock (sin PBO ni Curve Optimizer)')}</li>
          <li>{t('RAM: 2 × 32 GB Kingston FURY DDR5-6000 CL30 (KF560C30-32) con el perfil XMP/EXPO activado')}</li>
          <li>{t('Gráfica: Sapphire Pulse RX 9070 XT de fábrica')}</li>
        </ul>
      </section>
    </>
  );
}
