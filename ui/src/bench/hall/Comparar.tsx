import { Columns3, Plus, Star, X } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar } from '../../api/puente';
import { aTraducir, t, useT } from '../../i18n';
import Dialogo from '../../widgets/Dialogo';
import { GraficosGrupo } from './GraficosVarias';
import {
  bloquesComparacion,
  cabecera,
  candidatos,
  celdasNum,
  COLORES_COLUMNA,
  MAXIMO_COLUMNAS,
  nombresCortos,
  textosDifieren,
  tieneSeries,
  type Comparable,
} from '../comparables';
import { EtiquetaConAyuda } from '../Ayuda';
import { nombrePieza } from '../nombres';
import { numeroBench } from '../resultados';
import { valorAjuste } from '../valorAjuste';
import { comunidadDe, historialDe, type FilaHall, type Lab } from '../tipos';

// Whether a group has any series to chart.
const SERIES: Record<string, (rs: readonly Comparable[]) => boolean> = {
  cpu: (rs) => rs.some((r) => r.curvas.threads.length > 0 || r.curvas.cores.length > 0 || r.curvas.latencia.length >= 2),
  ram: (rs) => rs.some((r) => r.curvas.ram.length > 0 || r.curvas.bandwidth.length > 0),
  gpu: (rs) => rs.some((r) => r.curvas.gpu.length > 0),
};

const FALTA = aTraducir('Esta prueba no tiene este dato: se hizo con una versión anterior de ZidiVur o no se pudo medir.');

function Selector({ propias, filas, mostrados, elegir }: { propias: readonly Lab[]; filas: readonly FilaHall[]; mostrados: readonly Comparable[]; elegir(r: Comparable): void }) {
  useT();
  const [q, setQ] = useState('');
  const { tuyas, hall } = candidatos(propias, filas, mostrados, q);
  const entrada = (r: Comparable) => (
    <li key={r.clave}>
      <button type="button" className="flex w-full items-center gap-2 rounded-lg px-2 py-1 text-left text-sm hover:bg-white/5" onClick={() => elegir(r)} data-prueba="candidato">
        <span className="min-w-0 flex-1">
          <span className="block truncate">
            {r.nombre}
            {r.creador && <span style={{ color: '#b06bff' }}> ★</span>}
            <span className="text-xs text-[#8a93b2]"> · {r.sub}</span>
          </span>
          <span className="block truncate text-xs text-[#8a93b2]">
            {nombrePieza(r.piezas.cpu, true)} · {nombrePieza(r.piezas.gpu, true)}
          </span>
        </span>
        <b className="tabular-nums text-[#b06bff]">{numeroBench(r.puntos.total)}</b>
      </button>
    </li>
  );
  return (
    <div className="rounded-xl border border-white/10 p-2" data-prueba="selector">
      <input value={q} autoFocus placeholder={t('Buscar por nombre, procesador o gráfica')} aria-label={t('Buscar por nombre, procesador o gráfica')} className="w-full rounded bg-[#0c0f1c] px-2 py-1 text-sm" onChange={(e) => setQ(e.target.value)} />
      <div className="mt-2 grid max-h-64 gap-2 overflow-auto md:grid-cols-2">
        <div>
          <b className="text-xs text-[#aab2cc]">{t('Tus pruebas')}</b>
          <ul>{tuyas.map(entrada)}</ul>
        </div>
        <div>
          <b className="text-xs text-[#aab2cc]">Hall of Fame</b>
          <ul>{hall.map(entrada)}</ul>
        </div>
      </div>
    </div>
  );
}

export function CompararPruebas({ iniciales, alCerrar }: { iniciales: readonly Comparable[]; alCerrar(): void }) {
  useT();
  const [registros, setRegistros] = useState<Comparable[]>(() => iniciales.slice(0, MAXIMO_COLUMNAS));
  const [propias, setPropias] = useState<Lab[]>([]);
  const [filas, setFilas] = useState<FilaHall[]>([]);
  const [apodo, setApodo] = useState('');
  const [eligiendo, setEligiendo] = useState(false);
  useEffect(() => {
    let vivo = true;
    invocar('benchlab_historial')
      .then((r) => vivo && setPropias(historialDe(r)))
      .catch(() => undefined);
    invocar('bench_comunidad')
      .then((r) => vivo && setFilas(comunidadDe(r).filas))
      .catch(() => undefined);
    invocar('bench_apodo')
      .then((a) => vivo && setApodo(a))
      .catch(() => undefined);
    return () => {
      vivo = false;
    };
  }, []);
  const cortos = nombresCortos(registros, apodo);
  const bloques = bloquesComparacion(registros);
  const sinSeries = registros.map((r, i) => [r, cortos[i]] as const).filter(([r]) => !r.tuya && !tieneSeries(r));
  const quitar = (clave: string) => setRegistros((rs) => rs.filter((r) => r.clave !== clave));
  return (
    <Dialogo
      titulo={t('Comparar pruebas de BenchQor')}
      subtitulo={t('Hasta 4 a la vez, tuyas o del Hall of Fame. En verde, la mejor de cada dato; el % es frente a la primera; en amarillo, lo que no es igual.')}
      color="#b06bff"
      icono={Columns3}
      ancho={1200}
      alCerrar={alCerrar}
      prueba="comparar"
    >
      <div className="flex flex-col gap-3 overflow-auto px-6 pb-6">
        {registros.length < MAXIMO_COLUMNAS ? (
          <div>
            <button type="button" className="inline-flex items-center gap-1 rounded-lg px-2 py-1 text-sm font-bold" style={{ background: '#b06bff22', color: '#b06bff' }} onClick={() => setEligiendo((e) => !e)}>
              <Plus size={14} aria-hidden /> {t('Añadir otra prueba')}
            </button>
            {eligiendo && (
              <div className="mt-2">
                <Selector
                  propias={propias}
                  filas={filas}
                  mostrados={registros}
                  elegir={(r) => {
                    setRegistros((rs) => [...rs, r].slice(0, MAXIMO_COLUMNAS));
                    setEligiendo(false);
                  }}
                />
              </div>
            )}
          </div>
        ) : (
          <p className="text-sm text-[#8a93b2]">{t('Como mucho 4 a la vez: quita una para añadir otra.')}</p>
        )}
        {registros.length === 0 ? (
          <p className="text-sm text-[#aab2cc]">{t('Añade una prueba para empezar.')}</p>
        ) : (
          <table className="w-full border-separate border-spacing-0 text-sm" data-prueba="tabla-comparar">
            <thead>
              <tr>
                <th />
                {registros.map((r, i) => (
                  <th key={r.clave} scope="col" className="border-t-2 px-2 py-1 text-left align-top" style={{ borderColor: COLORES_COLUMNA[i] }}>
                    <div className="flex items-start gap-1">
                      <span className="min-w-0 flex-1 font-bold" style={{ color: COLORES_COLUMNA[i] }}>
                        {cabecera(r, apodo)}
                      </span>
                      {registros.length > 1 && (
                        <button type="button" aria-label={t('Quitar')} title={t('Quitar')} className="text-[#8a93b2]" onClick={() => quitar(r.clave)}>
                          <X size={14} aria-hidden />
                        </button>
                      )}
                    </div>
                    {r.creador && (
                      <span className="inline-flex items-center gap-0.5 text-xs font-normal" style={{ color: '#b06bff' }}>
                        <Star size={11} aria-hidden /> {t('Creador de Corvalen ZidiVur')}
                      </span>
                    )}
                    <div className="text-xs font-normal text-[#8a93b2]">{r.sub}</div>
                  </th>
                ))}
              </tr>
            </thead>
            {bloques.map((b) => (
              <tbody key={b.id} data-bloque={b.id}>
                <tr>
                  <th colSpan={registros.length + 1} className="pt-3 pb-1 text-left font-bold" style={{ color: b.color }}>
                    {b.titulo}
                  </th>
                </tr>
                {b.filas.map((f) => {
                  if (f.tipo === 'texto') {
                    const distintos = textosDifieren(f);
                    return (
                      <tr key={f.id} data-fila={f.id}>
                        <th scope="row" className="max-w-72 py-0.5 pr-2 text-left font-normal text-[#aab2cc]">
                          <EtiquetaConAyuda id={f.id} etiqueta={f.etiqueta} />
                        </th>
                        {f.valores.map((v, i) => (
                          <td key={registros[i].clave} className="px-2 py-0.5" style={{ color: distintos ? '#ffd23f' : undefined }} title={v === null ? t(FALTA) : undefined}>
                            {v === null ? '—' : f.id === 'cpu' || f.id === 'gpu' ? nombrePieza(v, true) : f.id.startsWith('a:') ? valorAjuste(f.id.slice(2), v, registros[i].piezas.gpu) : v}
                          </td>
                        ))}
                      </tr>
                    );
                  }
                  const celdas = celdasNum(f);
                  return (
                    <tr key={f.id} data-fila={f.id}>
                      <th scope="row" className="max-w-72 py-0.5 pr-2 text-left font-normal text-[#aab2cc]">
                        <EtiquetaConAyuda id={f.id} etiqueta={f.etiqueta} unidad={f.unidad} />
                      </th>
                      {celdas.map((c, i) => (
                        <td key={registros[i].clave} className="px-2 py-0.5 tabular-nums" title={c.falta ? t(FALTA) : undefined} data-mejor={c.mejor ? '1' : undefined}>
                          <span className={c.mejor ? 'font-bold' : undefined} style={{ color: c.mejor ? '#2ee6a0' : c.falta ? '#5a627c' : undefined }}>
                            {c.texto}
                          </span>
                          {c.pct && (
                            <span className="ml-1 text-xs" style={{ color: c.pct.color }}>
                              {c.pct.texto}
                            </span>
                          )}
                        </td>
                      ))}
                    </tr>
                  );
                })}
                {SERIES[b.id]?.(registros) && (
                  <tr>
                    <td colSpan={registros.length + 1}>
                      <GraficosGrupo grupo={b.id} registros={registros} nombres={cortos} />
                    </td>
                  </tr>
                )}
              </tbody>
            ))}
          </table>
        )}
        {sinSeries.length > 0 && (
          <p className="text-xs text-[#8a93b2]" data-prueba="sin-series">
            {t('Las pruebas con «—» se compartieron con una versión anterior de ZidiVur, que aún no enviaba el escalado por hilos, cada núcleo, las curvas de latencia ni algunas temperaturas: {nombres}. Saldrán completas cuando repitan BenchQor con la versión nueva.', {
              nombres: sinSeries.map(([, n]) => n).join(', '),
            })}
          </p>
        )}
      </div>
    </Dialogo>
  );
}
