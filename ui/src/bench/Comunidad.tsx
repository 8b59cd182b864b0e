import { Trophy } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { comparableDeFila, comparableDeLab, type Comparable } from './comparables';
import { esPropiaDe, FILTROS_INICIALES, listaHall, mejorRun, versionesAntiguas, type Filtros } from './hall';
import { CompararPruebas } from './hall/Comparar';
import { DialogoHall } from './hall/DialogoHall';
import { DondeMejorar } from './hall/DondeMejorar';
import { BarraFiltros, FilaDelHall, PestanasHall, TextoPuesto, VistaAntigua } from './hall/piezas';
import { comunidadDe, type Comunidad as DatosComunidad, type FilaHall, type Lab } from './tipos';

const TARJETA = 'cristal rounded-2xl border border-white/10 p-4';

export function Comunidad({ historial, verPrueba }: { historial: readonly Lab[]; verPrueba(fecha: number): void }) {
  useT();
  const [datos, setDatos] = useState<DatosComunidad | null>(null);
  const [apodo, setApodo] = useState('');
  const [guardado, setGuardado] = useState('');
  const [aviso, setAviso] = useState<string | null>(null);
  const [filtros, setFiltros] = useState<Filtros>(FILTROS_INICIALES);
  const [dialogo, setDialogo] = useState(false);
  const [comparar, setComparar] = useState<Comparable[] | null>(null);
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
  const filas = datos?.filas ?? [];
  const lista = listaHall(filas, historial, filtros);
  const antiguas = versionesAntiguas(filas, filtros);
  const mejor = mejorRun(historial.filter((l) => l.valida), datos?.version_lab ?? null);
  const cambiar = (f: Partial<Filtros>) => setFiltros((x) => ({ ...x, ...f }));
  // An own row shows that run; any other opens the comparison with the user's best run beside it.
  const pulsar = (f: FilaHall, propia: boolean) => {
    const suya = propia ? historial.find((l) => esPropiaDe(f, [l])) : undefined;
    if (suya) verPrueba(suya.fecha);
    else abrirComparacion([f]);
  };
  const abrirComparacion = (fs: readonly FilaHall[]) => setComparar([...(mejor ? [comparableDeLab(mejor)] : []), ...fs.map(comparableDeFila)].slice(0, 4));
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
      {datos?.ve && filas.length === 0 && (
        <p className="mt-3 text-sm text-[#aab2cc]">{t('Aún no hay resultados de la comunidad: saldrán aquí cuando se publiquen las primeras pruebas.')}</p>
      )}
      {datos?.ve && filas.length > 0 && (
        <>
          <div className="mt-3" data-prueba="hall">
            <h3 className="flex items-center gap-1.5 font-bold" style={{ color: '#ffd23f' }}>
              <Trophy size={16} aria-hidden /> Hall of Fame
            </h3>
            <div className="mt-1">
              <BarraFiltros filtros={filtros} cambiar={cambiar} antiguas={antiguas} vista={lista.antigua} />
            </div>
            <p className="mt-1 text-xs text-[#8a93b2]">{t('Los datos se revisan a mano antes de salir, así que pueden tardar en actualizarse.')}</p>
            <PestanasHall pestana={filtros.pestana} cambiar={(pestana) => cambiar({ pestana })} />
            {lista.antigua !== null && <VistaAntigua vista={lista.antigua} antiguas={antiguas} elegir={(antigua) => cambiar({ antigua })} />}
            <TextoPuesto lista={lista} filtros={filtros} mejor={mejor} />
            {lista.filas.length === 0 ? (
              <p className="mt-2 text-sm text-[#8a93b2]">{t('Aún no hay pruebas en esta lista.')}</p>
            ) : (
              <ol className="mt-2 flex flex-col gap-1">
                {lista.filas.slice(0, 5).map((f, i) => (
                  <FilaDelHall key={f.position} f={f} puesto={i + 1} propia={lista.propias[i]} p={filtros.pestana} alPulsar={() => pulsar(f, lista.propias[i])} />
                ))}
              </ol>
            )}
            {lista.filas.length > 5 && (
              <button type="button" className="mt-2 text-sm font-bold" style={{ color: '#ffd23f' }} onClick={() => setDialogo(true)}>
                {t('Ver los {n}', { n: lista.filas.length })}
              </button>
            )}
          </div>
          {mejor && <DondeMejorar filas={filas} historial={historial} mejor={mejor} sistema={filtros.sistema} comparar={(f) => abrirComparacion([f])} />}
        </>
      )}
      {dialogo && (
        <DialogoHall
          filas={filas}
          historial={historial}
          mejor={mejor}
          inicial={filtros}
          alCerrar={() => setDialogo(false)}
          verPrueba={(fecha) => {
            setDialogo(false);
            verPrueba(fecha);
          }}
          comparar={(fs) => {
            setDialogo(false);
            abrirComparacion(fs);
          }}
        />
      )}
      {comparar && <CompararPruebas iniciales={comparar} alCerrar={() => setComparar(null)} />}
    </section>
  );
}
