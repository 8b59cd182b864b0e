import { t, useT } from '../../i18n';
import { COLORES_COLUMNA, type Comparable } from '../comparables';
import { numeroBench } from '../resultados';
import { barrasNucleos, colorCalor, lineasVarias } from './geometria';

function Tarjeta({ titulo, color, children }: { titulo: string; color: string; children: React.ReactNode }) {
  return (
    <figure className="rounded-xl border border-white/10 p-2" data-grafico={titulo}>
      <figcaption className="text-xs font-bold" style={{ color }}>
        {titulo}
      </figcaption>
      {children}
    </figure>
  );
}

function Leyenda({ nombres, vacias }: { nombres: readonly string[]; vacias: readonly boolean[] }) {
  return (
    <ul className="mt-1 flex flex-wrap gap-x-3 text-[11px]">
      {nombres.map((n, i) => (
        <li key={i} style={{ color: vacias[i] ? '#5a627c' : COLORES_COLUMNA[i] }}>
          ● {n}
          {vacias[i] && ` ${t('(sin datos)')}`}
        </li>
      ))}
    </ul>
  );
}

function Lineas({ titulo, color, series, tamanos, unidad, nombres }: { titulo: string; color: string; series: readonly (readonly [number, number])[][]; tamanos: boolean; unidad: string; nombres: readonly string[] }) {
  const g = lineasVarias(series, tamanos);
  if (!g) return null;
  return (
    <Tarjeta titulo={titulo} color={color}>
      <svg viewBox="0 0 560 170" className="w-full" role="img" aria-label={titulo}>
        {g.rejilla.map((r) => (
          <g key={r.y}>
            <line x1={36} x2={552} y1={r.y} y2={r.y} stroke="#ffffff14" />
            <text x={32} y={r.y + 3} textAnchor="end" fontSize={9} fill="#8a93b2">
              {r.valor}
            </text>
          </g>
        ))}
        {g.etiquetas.map((e) => (
          <text key={e.texto} x={e.x} y={166} textAnchor="middle" fontSize={9} fill="#8a93b2">
            {e.texto}
          </text>
        ))}
        {g.lineas.map((l, i) =>
          l.vacia ? null : (
            <g key={i}>
              <polyline points={l.puntos.map((p) => `${p.x},${p.y}`).join(' ')} fill="none" stroke={COLORES_COLUMNA[i]} strokeWidth={1.8} />
              {l.puntos.map((p) => (
                <circle key={p.vx} cx={p.x} cy={p.y} r={2.2} fill={COLORES_COLUMNA[i]}>
                  <title>{`${nombres[i]} · ${p.vx}: ${numeroBench(p.vy, p.vy >= 100 ? 0 : 1)} ${unidad}`}</title>
                </circle>
              ))}
            </g>
          ),
        )}
      </svg>
      <Leyenda nombres={nombres} vacias={g.lineas.map((l) => l.vacia)} />
    </Tarjeta>
  );
}

function Nucleos({ registros, nombres }: { registros: readonly Comparable[]; nombres: readonly string[] }) {
  const g = barrasNucleos(registros.map((r) => r.curvas.cores));
  if (!g) return null;
  const titulo = t('Cada núcleo');
  return (
    <Tarjeta titulo={titulo} color="#ffd23f">
      <svg viewBox="0 0 560 170" className="w-full" role="img" aria-label={titulo}>
        {g.barras.map((b) => (
          <rect key={`${b.serie}-${b.nucleo}`} x={b.x} y={152 - b.alto} width={Math.max(0.5, b.ancho)} height={b.alto} fill={COLORES_COLUMNA[b.serie]}>
            <title>{`${nombres[b.serie]} · ${t('Núcleo')} #${b.nucleo}: ${numeroBench(b.puntos)}${b.mhz !== null ? ` · ${numeroBench(b.mhz)} MHz` : ''}`}</title>
          </rect>
        ))}
        {g.etiquetas.map((e) => (
          <text key={e.n} x={e.x} y={166} textAnchor="middle" fontSize={9} fill="#8a93b2">
            {e.n}
          </text>
        ))}
      </svg>
      <Leyenda nombres={nombres} vacias={registros.map((r) => r.curvas.cores.length === 0)} />
    </Tarjeta>
  );
}

function Calor({ matriz, nombre, color }: { matriz: readonly (readonly number[])[]; nombre: string; color: string }) {
  const positivos = matriz.flat().filter((v) => v > 0);
  const menor = positivos.length ? Math.min(...positivos) : 0;
  return (
    <Tarjeta titulo={`${t('Latencia entre núcleos (ns)')} · ${nombre}`} color={color}>
      <table className="text-[9px] tabular-nums">
        <thead>
          <tr>
            <th />
            {matriz.map((_, j) => (
              <th key={j} className="font-normal text-[#8a93b2]">
                {j}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {matriz.map((fila, i) => (
            <tr key={i}>
              <th className="pr-1 font-normal text-[#8a93b2]">{i}</th>
              {fila.map((v, j) => (
                <td key={j} className="size-5 text-center" style={{ background: colorCalor(v, menor) }} title={v > 0 ? `${i} ↔ ${j}: ${numeroBench(v, 1)} ns` : undefined}>
                  {v > 0 ? Math.round(v) : ''}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </Tarjeta>
  );
}

// The charts of a group, after its rows: two a row on wide screens.
export function GraficosGrupo({ grupo, registros, nombres }: { grupo: string; registros: readonly Comparable[]; nombres: readonly string[] }) {
  useT();
  let graficos: React.ReactNode = null;
  if (grupo === 'cpu') {
    const conMapa = registros.map((r, i) => [r, i] as const).filter(([r]) => r.curvas.latencia.length >= 2);
    const sinMapa = registros.map((r, i) => [r, i] as const).filter(([r]) => r.curvas.latencia.length < 2);
    graficos = (
      <>
        <Lineas titulo={t('Escalado por hilos')} color="#ff3b3b" series={registros.map((r) => r.curvas.threads)} tamanos={false} unidad="" nombres={nombres} />
        <Nucleos registros={registros} nombres={nombres} />
        {conMapa.map(([r, i]) => (
          <Calor key={r.clave} matriz={r.curvas.latencia} nombre={nombres[i]} color={COLORES_COLUMNA[i]} />
        ))}
        {conMapa.length > 0 && sinMapa.length > 0 && (
          <p className="text-xs text-[#8a93b2]" data-prueba="sin-mapa">
            {t('Sin datos: {nombres} (el Hall of Fame no la guarda).', { nombres: sinMapa.map(([, i]) => nombres[i]).join(', ') })}
          </p>
        )}
      </>
    );
  } else if (grupo === 'ram') {
    graficos = (
      <>
        <Lineas titulo={t('Curva de latencia de la memoria')} color="#3d9bff" series={registros.map((r) => r.curvas.ram)} tamanos unidad="ns" nombres={nombres} />
        <Lineas titulo={t('Ancho de banda de la RAM por hilos')} color="#1de9d0" series={registros.map((r) => r.curvas.bandwidth)} tamanos={false} unidad="GB/s" nombres={nombres} />
      </>
    );
  } else if (grupo === 'gpu') {
    graficos = <Lineas titulo={t('Latencia de la memoria de la gráfica')} color="#1de9d0" series={registros.map((r) => r.curvas.gpu)} tamanos unidad="ns" nombres={nombres} />;
  }
  return <div className="grid gap-2 py-2 lg:grid-cols-2">{graficos}</div>;
}
