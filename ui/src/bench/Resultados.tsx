import { ChevronDown, Minus } from 'lucide-react';
import { useState } from 'react';

import { localeActual, t, useT } from '../i18n';
import Chip from '../widgets/Chip';
import { Avisos } from './Avisos';
import { Compartir } from './Compartir';
import { Oc } from './Oc';
import type { RegistroOc } from './avisos';
import { barras, barrasNucleos, curvaLatencia, mapaCalor } from './graficos';
import { cambioPuntos, colorCambio, conSigno, decimalesDe, etiquetaVectorial, grupoAjuste, numeroBench, veredicto } from './resultados';
import type { Dato, Lab } from './tipos';
import { ajusteVram, avisoVramOc } from './vram';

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

export function Resultados({
  lab,
  otro,
  abrirVarias,
  historial = [],
  elegir,
}: {
  lab: Lab;
  otro: Lab | null;
  abrirVarias?: () => void;
  historial?: readonly Lab[];
  elegir?: (l: Lab) => void;
}) {
  useT();
  const vramOc = avisoVramOc(lab, otro, historial);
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
      {vramOc && (
        <p className="text-sm" style={{ color: '#ff3b3b' }} data-prueba="vram-oc">
          {vramOc}
        </p>
      )}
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
      <AjusteVram lab={lab} historial={historial} elegir={elegir} />
    </div>
  );
}

function AjusteVram({ lab, historial, elegir }: { lab: Lab; historial: readonly Lab[]; elegir?: (l: Lab) => void }) {
  const a = ajusteVram(lab, historial);
  if (!a) return null;
  const linea = (p: { x: number; y: number }[]) => p.map((q) => `${q.x},${q.y}`).join(' ');
  return (
    <section className={TARJETA} data-prueba="ajuste-vram">
      <h3 className="font-bold" style={{ color: '#1de9d0' }}>{t('Memoria de la gráfica: MHz frente a lectura')}</h3>
      <p className="text-xs text-[#8a93b2]">
        {t('Cada punto es una de tus pruebas con esta gráfica. Pasado su límite, la memoria no se cuelga: corrige errores y lee menos. El mejor ajuste es el pico.')}
      </p>
      <svg viewBox="0 0 560 190" className="mt-2 w-full" role="img" aria-label={t('Memoria de la gráfica: MHz frente a lectura')}>
        {a.corrige && <rect x={a.mejor.x} y={12} width={548 - a.mejor.x} height={156} fill="#ff3b3b14" />}
        {a.rejilla.map((r, i) => (
          <g key={i}>
            <line x1={40} x2={548} y1={r.y} y2={r.y} stroke="#ffffff14" />
            <text x={36} y={r.y + 3} textAnchor="end" fontSize={9} fill="#8a93b2">{r.valor}</text>
          </g>
        ))}
        {a.etiquetas.map((e) => (
          <text key={e.mhz} x={e.x} y={184} textAnchor="middle" fontSize={9} fill={e.mejor ? '#2ee6a0' : '#8a93b2'}>{numeroBench(e.mhz)}</text>
        ))}
        {a.escritura.length > 1 && <polyline points={linea(a.escritura)} fill="none" stroke="#b06bff" strokeOpacity={0.7} strokeDasharray="4 3" strokeWidth={1.5} />}
        <polyline points={linea(a.lectura)} fill="none" stroke="#1de9d0" strokeWidth={2} />
        {a.puntos.map((p) => (
          <circle
            key={p.lab.fecha}
            cx={p.x}
            cy={p.y}
            r={p.elegida ? 5 : 3.2}
            fill={p.mejor ? '#2ee6a0' : '#1de9d0'}
            stroke={p.elegida ? '#ffffff' : undefined}
            strokeWidth={p.elegida ? 1.5 : undefined}
            className="cursor-pointer"
            onClick={() => elegir?.(p.lab)}
          >
            <title>{`${p.lab.etiqueta || fechaLarga(p.lab.fecha)} · ${numeroBench(p.mhz)} MHz: ${numeroBench(p.lectura, 1)} GB/s`}</title>
          </circle>
        ))}
      </svg>
      <p className="flex flex-wrap gap-3 text-xs text-[#8a93b2]">
        <span style={{ color: '#1de9d0' }}>{t('Lectura (GB/s)')}</span>
        <span style={{ color: '#b06bff' }}>{t('Escritura (GB/s)')}</span>
        <span>{t('Pulsa un punto para ver esa prueba.')}</span>
      </p>
      <p className="mt-1 text-sm" style={{ color: a.veredicto.color }} data-prueba="veredicto-vram">
        {a.veredicto.texto}
      </p>
    </section>
  );
}

const tamanoKb = (kb: number) => (kb >= 1_048_576 ? `${numeroBench(kb / 1_048_576)} GB` : kb >= 1024 ? `${numeroBench(kb / 1024)} MB` : `${numeroBench(kb)} KB`);

function Barras({ filas, color }: { filas: { clave: string | number; etiqueta: string; fraccion: number; valor: string; color?: string; brillo?: boolean }[]; color: string }) {
  return (
    <ul className="mt-2 flex flex-col gap-1 text-xs">
      {filas.map((b) => (
        <li key={b.clave} className="flex items-center gap-2">
          <span className="w-24 shrink-0 truncate text-[#aab2cc]">{b.etiqueta}</span>
          <span className="flex-1">
            <span
              className="block h-2 rounded"
              style={{ width: `${b.fraccion * 100}%`, background: b.color ?? color, boxShadow: b.brillo ? `0 0 8px ${b.color ?? color}` : undefined }}
            />
          </span>
          <span className="w-20 shrink-0 text-right tabular-nums">{b.valor}</span>
        </li>
      ))}
    </ul>
  );
}

const valorBarra = (v: number, unidad = '') => `${numeroBench(v, v >= 100 ? 0 : 1)}${unidad ? ` ${unidad}` : ''}`;

function MapaCalor({ m }: { m: number[][] }) {
  const celdas = mapaCalor(m);
  if (!celdas) return null;
  const n = m.length;
  return (
    <div className="mt-2 overflow-x-auto">
      <div className="grid gap-px text-[9px] tabular-nums" style={{ gridTemplateColumns: `auto repeat(${n}, minmax(18px, 1fr))` }} role="table" aria-label={t('Latencia entre núcleos (ns)')}>
        <span />
        {m.map((_, j) => (
          <span key={`c${j}`} className="text-center text-[#8a93b2]">{j}</span>
        ))}
        {m.map((_, i) => [
          <span key={`f${i}`} className="pr-1 text-right text-[#8a93b2]">{i}</span>,
          ...celdas
            .filter((c) => c.i === i)
            .map((c) => (
              <span key={`${c.i}-${c.j}`} className="rounded-sm py-0.5 text-center text-black" style={{ background: c.color }} title={c.ns > 0 ? `${c.i}↔${c.j}: ${numeroBench(c.ns, 1)} ns` : undefined} data-prueba="celda-calor">
                {c.ns > 0 ? numeroBench(c.ns) : ''}
              </span>
            )),
        ])}
      </div>
    </div>
  );
}

function CurvaLatencia({ esta, otra, color, titulo }: { esta: [number, number][]; otra: [number, number][]; color: string; titulo: string }) {
  const c = curvaLatencia(esta, otra);
  if (!c) return null;
  return (
    <svg viewBox="0 0 560 170" className="mt-2 w-full" role="img" aria-label={titulo}>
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
          <title>{`${tamanoKb(p.kb)}: ${numeroBench(p.ns, 2)} ns`}</title>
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
<Barras
            color="#ff3b3b"
            filas={barras(lab.escalado).map((b) => ({ clave: b.x, etiqueta: b.x === 1 ? t('{n} hilo', { n: b.x }) : t('{n} hilos', { n: b.x }), fraccion: b.fraccion, valor: valorBarra(b.valor) }))}
          />
        </section>
      )}
      {lab.nucleos && lab.nucleos.length > 0 && (
        <section className={TARJETA} data-prueba="nucleos">
          <h3 className="font-bold" style={{ color: '#ffd23f' }}>{t('Cada núcleo')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('Cada núcleo por separado, con sus MHz. Los mejores aguantan más Curve Optimizer; si uno rinde menos que el resto con los mismos MHz, revisa su ajuste.')}</p>
          <Barras
            color="#ff9000"
            filas={barrasNucleos(lab.nucleos).map((b) => ({
              clave: b.n,
              etiqueta: `#${b.n} · ${b.mhz === null ? '—' : numeroBench(b.mhz)}`,
              fraccion: b.fraccion,
              valor: valorBarra(b.puntos),
              color: b.color,
              brillo: b.mejor,
            }))}
          />
        </section>
      )}
      {lab.entre_nucleos && lab.entre_nucleos.length >= 2 && (
        <section className={TARJETA} data-prueba="entre-nucleos">
          <h3 className="font-bold" style={{ color: '#ff5fb8' }}>{t('Latencia entre núcleos (ns)')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('Lo que tardan dos núcleos en pasarse un dato. Entre las dos mitades de un Ryzen de 12 o 16 núcleos sube mucho; con más FCLK baja.')}</p>
          <MapaCalor m={lab.entre_nucleos} />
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
          <CurvaLatencia esta={lab.curva} otra={otro?.curva ?? []} color="#3d9bff" titulo={t('Curva de latencia de la memoria')} />
        </section>
      )}
      {lab.ancho_hilos && lab.ancho_hilos.length > 0 && (
        <section className={TARJETA} data-prueba="ancho-hilos">
          <h3 className="font-bold" style={{ color: '#1de9d0' }}>{t('Ancho de banda de la RAM por hilos')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('GB/s de lectura con 1, 2, 4… hilos: cuántos hacen falta para llenar la RAM.')}</p>
          <Barras
            color="#1de9d0"
            filas={barras(lab.ancho_hilos).map((b) => ({ clave: b.x, etiqueta: b.x === 1 ? t('{n} hilo', { n: b.x }) : t('{n} hilos', { n: b.x }), fraccion: b.fraccion, valor: valorBarra(b.valor, 'GB/s') }))}
          />
        </section>
      )}
      {lab.curva_gpu && lab.curva_gpu.length > 0 && (
        <section className={TARJETA} data-prueba="curva-gpu">
          <h3 className="font-bold" style={{ color: '#1de9d0' }}>{t('Latencia de la memoria de la gráfica')}</h3>
          <p className="text-xs text-[#8a93b2]">{t('De 16 KB (sus cachés) a 256 MB (la VRAM). Al subir la memoria de la gráfica, el final de la curva baja; si sube o la VRAM lee menos, te has pasado.')}</p>
          <CurvaLatencia esta={lab.curva_gpu} otra={[]} color="#1de9d0" titulo={t('Latencia de la memoria de la gráfica')} />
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
