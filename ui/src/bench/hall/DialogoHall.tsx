import { ChevronLeft, ChevronRight, Trophy } from 'lucide-react';
import { useEffect, useState } from 'react';

import { t, useT } from '../../i18n';
import Dialogo from '../../widgets/Dialogo';
import {
  alternarElegida,
  buscaFila,
  esPropiaDe,
  hueco,
  listaHall,
  MAXIMO_ELEGIDAS,
  mismasPiezas,
  nombrePiezas,
  paginaDe,
  piezasDeLab,
  versionesAntiguas,
  type Filtros,
} from '../hall';
import type { FilaHall, Lab } from '../tipos';
import { BarraFiltros, FilaDelHall, PestanasHall, TextoPuesto, VistaAntigua } from './piezas';

const POR_PAGINA = [10, 20, 50] as const;
// The jump target that is the would-be slot rather than a row.
const HUECO = -1;

export function DialogoHall({
  filas,
  historial,
  mejor,
  inicial,
  alCerrar,
  verPrueba,
  comparar,
}: {
  filas: readonly FilaHall[];
  historial: readonly Lab[];
  mejor: Lab | null;
  inicial: Filtros;
  alCerrar(): void;
  verPrueba(fecha: number): void;
  comparar(fs: FilaHall[]): void;
}) {
  useT();
  const [filtros, setFiltros] = useState<Filtros>(inicial);
  const [busqueda, setBusqueda] = useState('');
  const [soloMias, setSoloMias] = useState(false);
  const [porPagina, setPorPagina] = useState<number>(20);
  const [pagina, setPagina] = useState(0);
  const [saltada, setSaltada] = useState<number | null>(null);
  const [puestoEscrito, setPuestoEscrito] = useState('');
  const [elegidas, setElegidas] = useState<number[]>([]);

  const lista = listaHall(filas, historial, filtros);
  const antiguas = versionesAntiguas(filas, filtros);
  const { cpu, gpu } = mejor ? piezasDeLab(mejor) : { cpu: null, gpu: null };
  const pieza = nombrePiezas(filtros.pestana, cpu, gpu);
  // Ranks stay those of the whole list while a search or the parts filter narrows it.
  const todas = lista.filas.map((f, i) => ({ f, puesto: i + 1, propia: lista.propias[i] }));
  const vistas = todas.filter(({ f }) => buscaFila(f, busqueda) && (!soloMias || mismasPiezas(f, filtros.pestana, cpu, gpu)));
  const paginas = Math.max(1, Math.ceil(vistas.length / porPagina));
  const pag = Math.min(pagina, paginas - 1);
  const trozo = vistas.slice(pag * porPagina, (pag + 1) * porPagina);
  const propia = todas.find((x) => x.propia);
  const miPuesto = propia?.puesto ?? lista.puesto;
  const conHueco = !lista.dentro && lista.puesto !== null && !busqueda.trim() && !soloMias;
  const dondeHueco = conHueco && lista.puesto !== null ? hueco(lista.puesto, vistas.length, pag, porPagina) : null;

  const reiniciar = () => {
    setPagina(0);
    setSaltada(null);
  };
  const cambiar = (f: Partial<Filtros>) => {
    setFiltros((x) => ({ ...x, ...f }));
    reiniciar();
  };
  const saltar = (puesto: number, alHueco = false) => {
    const p = Math.max(1, Math.min(Math.round(puesto), lista.filas.length + (alHueco ? 1 : 0)));
    setBusqueda('');
    setSoloMias(false);
    setPagina(paginaDe(p, lista.filas.length, porPagina));
    setSaltada(alHueco ? HUECO : p);
  };
  useEffect(() => {
    if (saltada === null) return;
    const id = setTimeout(() => document.querySelector(`[data-saltada="1"]`)?.scrollIntoView?.({ block: 'center', behavior: 'smooth' }), 50);
    return () => clearTimeout(id);
  }, [saltada, pagina]);

  const elegidasFilas = elegidas.map((p) => lista.filas.find((f) => f.position === p) ?? filas.find((f) => f.position === p)).filter((f): f is FilaHall => !!f);
  const puestoDe = (f: FilaHall) => lista.filas.indexOf(f) + 1;
  const slot = (
    <li
      key="hueco"
      className="rounded-xl border border-dashed px-2 py-1.5 text-sm"
      style={{ borderColor: '#ffd23f', color: '#ffd23f' }}
      data-prueba="hueco"
      data-saltada={saltada === HUECO ? '1' : undefined}
    >
      {t('Aquí estarías tú (puesto {n})', { n: lista.puesto ?? 0 })}
    </li>
  );

  return (
    <Dialogo
      titulo="Hall of Fame"
      subtitulo={t('Pulsa una prueba para compararla contigo, o elige varias con + y pulsa «Ver comparación».')}
      color="#ffd23f"
      icono={Trophy}
      ancho={920}
      alCerrar={alCerrar}
      prueba="hall"
      pie={
        <div className="flex w-full flex-wrap items-center gap-2 text-sm">
          <span className="flex-1 text-[#aab2cc]" data-prueba="elegidas">
            {elegidasFilas.length
              ? t('Elegidas: {nombres}', { nombres: elegidasFilas.map((f) => `#${puestoDe(f) || f.position} ${f.nickname || t('Anónimo')}`).join(', ') })
              : t('Puedes elegir hasta {n} para compararlas contigo.', { n: MAXIMO_ELEGIDAS })}
          </span>
          <button type="button" className="text-[#8a93b2]" onClick={() => setElegidas([])}>
            {t('Quitar')}
          </button>
          <button type="button" className="rounded-lg px-3 py-1 font-bold disabled:opacity-40" style={{ background: '#ffd23f', color: '#1a1400' }} disabled={elegidasFilas.length === 0} onClick={() => comparar(elegidasFilas)}>
            {t('Ver comparación')}
          </button>
        </div>
      }
    >
      <div className="flex flex-col gap-2 px-6 pb-4">
        <BarraFiltros filtros={filtros} cambiar={cambiar} antiguas={antiguas} vista={lista.antigua} />
        <PestanasHall pestana={filtros.pestana} cambiar={(pestana) => cambiar({ pestana })} />
        {lista.antigua !== null && <VistaAntigua vista={lista.antigua} antiguas={antiguas} elegir={(antigua) => cambiar({ antigua })} />}
        <TextoPuesto lista={lista} filtros={filtros} mejor={mejor} />
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <input
            value={busqueda}
            placeholder={t('Buscar apodo, procesador o gráfica')}
            aria-label={t('Buscar apodo, procesador o gráfica')}
            className="min-w-48 flex-1 rounded bg-[#0c0f1c] px-2 py-1"
            onChange={(e) => {
              setBusqueda(e.target.value);
              reiniciar();
            }}
          />
          {pieza && (
            <label className="inline-flex items-center gap-1" title={pieza}>
              <input
                type="checkbox"
                checked={soloMias}
                onChange={(e) => {
                  setSoloMias(e.target.checked);
                  reiniciar();
                }}
              />
              {t('Solo con mis piezas')}
            </label>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <button type="button" className="rounded-lg bg-white/5 px-2 py-0.5" onClick={() => saltar(1)} disabled={lista.filas.length === 0}>
            {t('Ir al 1.º')}
          </button>
          {miPuesto !== null && (
            <button type="button" className="rounded-lg bg-white/5 px-2 py-0.5" style={{ color: '#ffd23f' }} onClick={() => saltar(miPuesto, !propia)}>
              {t('Ir a mi puesto ({n})', { n: miPuesto })}
            </button>
          )}
          <input
            value={puestoEscrito}
            inputMode="numeric"
            placeholder={t('Puesto')}
            aria-label={t('Puesto')}
            className="w-20 rounded bg-[#0c0f1c] px-2 py-0.5"
            onChange={(e) => setPuestoEscrito(e.target.value.replace(/\D/g, ''))}
            onKeyDown={(e) => e.key === 'Enter' && puestoEscrito && saltar(Number(puestoEscrito))}
          />
          <button type="button" className="rounded-lg bg-white/5 px-2 py-0.5" disabled={!puestoEscrito} onClick={() => saltar(Number(puestoEscrito))}>
            {t('Ir')}
          </button>
          <span className="flex-1" />
          <label className="inline-flex items-center gap-1 text-[#8a93b2]">
            {t('Por página')}
            <select
              value={porPagina}
              className="rounded bg-[#0c0f1c] px-1"
              onChange={(e) => {
                setPorPagina(Number(e.target.value));
                reiniciar();
              }}
            >
              {POR_PAGINA.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
          </label>
        </div>
        {vistas.length === 0 ? (
          <p className="text-sm text-[#8a93b2]">{lista.filas.length > 0 ? t('Ninguna prueba coincide con la búsqueda.') : t('Aún no hay pruebas en esta lista.')}</p>
        ) : (
          <ol className="flex flex-col gap-1" data-prueba="lista-hall">
            {trozo.map(({ f, puesto, propia }, i) => (
              <FilaConHueco key={f.position} antes={dondeHueco === i ? slot : null}>
                <FilaDelHall
                    f={f}
                    puesto={puesto}
                    propia={propia}
                    p={filtros.pestana}
                    saltada={saltada === puesto}
                    elegida={elegidas.includes(f.position)}
                    lleno={elegidas.length >= MAXIMO_ELEGIDAS}
                    alternar={() => setElegidas((e) => alternarElegida(e, f.position))}
                    alPulsar={() => {
                      const suya = propia ? historial.find((l) => esPropiaDe(f, [l])) : undefined;
                      if (suya) verPrueba(suya.fecha);
                      else comparar([f]);
                    }}
                />
              </FilaConHueco>
            ))}
            {dondeHueco !== null && dondeHueco >= trozo.length && slot}
          </ol>
        )}
        <div className="flex items-center justify-center gap-2 text-sm text-[#aab2cc]">
          <button type="button" aria-label={t('Anterior')} disabled={pag === 0} onClick={() => setPagina(pag - 1)} className="disabled:opacity-30">
            <ChevronLeft size={16} aria-hidden />
          </button>
          <span data-prueba="pagina">{t('Página {n} de {total}', { n: pag + 1, total: paginas })}</span>
          <button type="button" aria-label={t('Siguiente')} disabled={pag >= paginas - 1} onClick={() => setPagina(pag + 1)} className="disabled:opacity-30">
            <ChevronRight size={16} aria-hidden />
          </button>
        </div>
      </div>
    </Dialogo>
  );
}

function FilaConHueco({ antes, children }: { antes: React.ReactNode; children: React.ReactNode }) {
  return (
    <>
      {antes}
      {children}
    </>
  );
}
