// "Qué ocupa esta carpeta": every entry directly inside a folder with its whole sub-tree, largest first; a
// folder opens in place, "Subir" goes back up to where the breakdown started. Closing stops the walk.
import { ArrowUp, File, Folder, FolderOpen } from 'lucide-react';
import { useEffect, useState } from 'react';

import { numero, tamano } from '../api/formato';
import { escuchar, invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import { BotonFantasma } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Dialogo from '../widgets/Dialogo';
import { carpetaPadre, comprimido, leerEntradas, leerProgreso, porcentaje, type EntradaCarpeta, type Progreso } from './reglas';

export const COLOR_DISK = '#ffb547';

export default function Desglose({ inicio, alCerrar }: { inicio: string; alCerrar(): void }) {
  useT();
  const [ruta, setRuta] = useState(inicio);
  const [entradas, setEntradas] = useState<EntradaCarpeta[] | null>(null);
  const [progreso, setProgreso] = useState<Progreso | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let vivo = true;
    setEntradas(null);
    setProgreso(null);
    setError(null);
    const baja = escuchar<unknown>('diskqor_dentro', (d) => {
      const p = leerProgreso(d);
      if (vivo && p && p.ruta === ruta) setProgreso({ hechas: p.hechas, total: p.total });
    });
    invocar('diskqor_dentro', { ruta }).then(
      (v) => vivo && setEntradas(leerEntradas(v)),
      (e) => vivo && (setError(textoDeFallo(e)), setEntradas([])),
    );
    return () => {
      vivo = false;
      baja();
    };
  }, [ruta]);

  const cerrar = () => {
    // Closing goes on; a measurement that could not be stopped is told.
    invocar('diskqor_parar', { dentro: true }).catch(avisarFallo);
    alCerrar();
  };
  const total = (entradas ?? []).reduce((s, e) => s + e.bytes, 0);
  const primera = entradas?.[0]?.bytes ?? 0;
  const padre = carpetaPadre(ruta, inicio);

  return (
    <Dialogo
      titulo={t('Qué ocupa esta carpeta')}
      subtitulo={<span className="font-mono text-xs break-all">{ruta}</span>}
      color={COLOR_DISK}
      icono={FolderOpen}
      alCerrar={cerrar}
      prueba="desglose"
      pie={
        <div className="flex w-full items-center gap-2">
          {padre !== null && (
            <BotonFantasma onClick={() => setRuta(padre)} className="flex items-center gap-1.5 px-3 py-1.5 text-xs">
              <ArrowUp size={14} />
              {t('Subir')}
            </BotonFantasma>
          )}
          <span className="flex-1" />
          <BotonFantasma
            onClick={() => invocar('diskqor_abrir', { ruta }).catch(avisarFallo)}
            className="flex items-center gap-1.5 px-3 py-1.5 text-xs"
          >
            <FolderOpen size={14} />
            {t('Abrir en el Explorador')}
          </BotonFantasma>
        </div>
      }
    >
      {error && <p className="mb-3 text-sm text-red-400">{error}</p>}
      {entradas === null ? (
        <div className="space-y-2 py-6 text-center">
          <p className="flex items-center justify-center gap-2 text-sm text-tenue">
            <Cargando color={COLOR_DISK} />
            {t('Midiendo…')}
          </p>
          {progreso && progreso.total > 1 && (
            <>
              <p className="text-xs text-tenue">{t('{hechas} de {total} carpetas', { hechas: numero(progreso.hechas), total: numero(progreso.total) })}</p>
              <div className="mx-auto h-1.5 w-64 overflow-hidden rounded-full bg-white/10">
                <div className="h-full" style={{ width: `${porcentaje(progreso.hechas, progreso.total)}%`, background: COLOR_DISK }} />
              </div>
            </>
          )}
        </div>
      ) : entradas.length === 0 ? (
        !error && <p className="py-6 text-center text-sm text-tenue">{t('Carpeta vacía')}</p>
      ) : (
        <>
          <p className="mb-2 text-sm font-semibold">{t('{tam} en total', { tam: tamano(total) })}</p>
          <ul className="max-h-[55vh] space-y-1 overflow-y-auto pr-1">
            {entradas.map((e) => {
              const Icono = e.carpeta ? Folder : File;
              const contenido = (
                <>
                  <Icono size={15} className="shrink-0" style={{ color: e.carpeta ? COLOR_DISK : undefined }} />
                  <span className="min-w-0 flex-1 truncate text-left">{e.nombre}</span>
                  {comprimido(e.bytes, e.en_disco) && (
                    <span className="shrink-0 text-xs text-tenue" title={t('Comprimido por Windows: ocupa menos de lo que pesan sus archivos')}>
                      {t('{tam} en disco', { tam: tamano(e.en_disco) })}
                    </span>
                  )}
                  <span className="w-20 shrink-0 text-right font-mono">{tamano(e.bytes)}</span>
                  <span className="w-10 shrink-0 text-right text-xs text-tenue">{porcentaje(e.bytes, total)} %</span>
                  <span className="h-1.5 w-24 shrink-0 overflow-hidden rounded-full bg-white/10">
                    <span className="block h-full" style={{ width: `${porcentaje(e.bytes, primera)}%`, background: COLOR_DISK }} />
                  </span>
                </>
              );
              return (
                <li key={e.ruta} aria-label={e.nombre}>
                  {e.carpeta ? (
                    <button type="button" onClick={() => setRuta(e.ruta)} className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-sm hover:bg-white/5">
                      {contenido}
                    </button>
                  ) : (
                    <div className="flex items-center gap-2 px-2 py-1.5 text-sm">{contenido}</div>
                  )}
                </li>
              );
            })}
          </ul>
        </>
      )}
    </Dialogo>
  );
}
