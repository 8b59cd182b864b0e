// "Tus clips": the clips of the clips folder with their filters and row actions, and the player of the one
// chosen. A command that cannot work here answers with its message where it was asked, never a broken view.
import { Check, FolderOpen, Pencil, Trash2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';

import { fechaRelativa } from '../api';
import { invocar, textoDeFallo } from '../api/puente';
import type { ClipReplay, InfoClip, Tecla } from '../api/tipos';
import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import { BotonFantasma } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import { claseDe, COLOR, filtrarClips, textoDeFalloClip, textoMb, type Clase } from './reglas';
import Reproductor from './Reproductor';

function Fila({ clip, abierto, alAbrir, alCambiar }: {
  clip: ClipReplay;
  abierto: boolean;
  alAbrir(): void;
  alCambiar(nueva: string | null): void;
}) {
  const [nombre, setNombre] = useState<string | null>(null);
  const [borrar, setBorrar] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const fallo = (e: unknown) => setError(textoDeFalloClip(textoDeFallo(e)));
  const renombrar = () => {
    const nuevo = (nombre ?? '').trim();
    setNombre(null);
    if (!nuevo || nuevo === clip.nombre) return;
    invocar('replay_renombrar', { ruta: clip.ruta, nombre: nuevo }).then((r) => alCambiar(r), fallo);
  };
  return (
    <li className="rounded-lg px-2 py-1.5" style={{ background: abierto ? `${COLOR}18` : undefined }}>
      <div className="flex items-center gap-2">
        {nombre !== null ? (
          <>
            <input
              autoFocus
              aria-label={t('Cambiar el nombre')}
              maxLength={120}
              value={nombre}
              onChange={(e) => setNombre(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') renombrar();
                if (e.key === 'Escape') setNombre(null);
              }}
              className="flex-1 rounded bg-[#0c0f1c] px-2 py-0.5 text-sm"
            />
            <button type="button" aria-label={t('Cambiar el nombre')} onClick={renombrar}><Check size={14} /></button>
          </>
        ) : (
          <button type="button" onClick={alAbrir} title={clip.nombre} className="flex-1 truncate text-left text-sm">
            {clip.nombre}
            {claseDe(clip) === 'clips' && <span className="ml-2 rounded px-1 text-[10px]" style={{ color: COLOR }}>{t('Clip')}</span>}
            {claseDe(clip) === 'grabaciones' && <span className="ml-2 rounded px-1 text-[10px] text-[#e5383b]">{t('Grabación')}</span>}
          </button>
        )}
        <button type="button" title={t('Cambiar el nombre')} aria-label={t('Cambiar el nombre')} onClick={() => setNombre(clip.nombre)}><Pencil size={14} /></button>
        <button
          type="button"
          title={t('Mostrar en la carpeta')}
          aria-label={t('Mostrar en la carpeta')}
          onClick={() => invocar('replay_mostrar_clip', { ruta: clip.ruta }).catch(fallo)}
        >
          <FolderOpen size={14} />
        </button>
        {borrar ? (
          <button
            type="button"
            onMouseLeave={() => setBorrar(false)}
            onClick={() => invocar('replay_borrar_clip', { ruta: clip.ruta }).then(() => alCambiar(null), fallo)}
            className="rounded bg-[#e5383b] px-2 text-xs"
          >
            {t('¿A la papelera?')}
          </button>
        ) : (
          <button type="button" title={t('Mandar a la papelera')} aria-label={t('Mandar a la papelera')} onClick={() => setBorrar(true)}><Trash2 size={14} /></button>
        )}
      </div>
      <p className="text-xs text-[#8a93b2]">
        {clip.juego} · {fechaRelativa(clip.fecha)} · {textoMb(clip.bytes / 1_000_000)}
      </p>
      {error && <p role="alert" className="text-xs text-[#ff3b3b]">{error}</p>}
    </li>
  );
}

export default function Clips({ tecla, teclaGrabar, pedido, alAtender }: {
  tecla: Tecla;
  teclaGrabar: Tecla | null;
  pedido: string | null;
  alAtender(): void;
}) {
  useT();
  const [clips, setClips] = useState<ClipReplay[] | null>(null);
  const [juego, setJuego] = useState<string | null>(null);
  const [clase, setClase] = useState<Clase | null>(null);
  const [buscar, setBuscar] = useState('');
  const [abierto, setAbierto] = useState<string | null>(null);
  const [info, setInfo] = useState<InfoClip | null>(null);
  const [preparando, setPreparando] = useState(false);
  const [errorAbrir, setErrorAbrir] = useState<string | null>(null);
  const vivo = useRef(true);

  const leer = useCallback(() => {
    invocar('replay_clips').then(
      (c) => vivo.current && setClips(c),
      () => vivo.current && setClips([]),
    );
  }, []);
  useEffect(() => {
    vivo.current = true;
    leer();
    const id = window.setInterval(leer, 5000);
    return () => {
      vivo.current = false;
      window.clearInterval(id);
    };
  }, [leer]);

  const abrir = useCallback((ruta: string) => {
    if (ruta === abierto) return;
    setAbierto(ruta);
    setInfo(null);
    setErrorAbrir(null);
    setPreparando(true);
    invocar('replay_abrir_clip', { ruta })
      .then((i) => vivo.current && setInfo(i))
      .catch((e: unknown) => vivo.current && setErrorAbrir(textoDeFalloClip(textoDeFallo(e))))
      .finally(() => vivo.current && setPreparando(false));
  }, [abierto]);

  // "Ver y editar" from the settings tab: opened as soon as the list holds that clip.
  useEffect(() => {
    if (pedido && clips?.some((c) => c.ruta === pedido)) {
      abrir(pedido);
      alAtender();
    }
  }, [pedido, clips, abrir, alAtender]);

  const juegos = [...new Set((clips ?? []).map((c) => c.juego))].sort((a, b) => a.localeCompare(b));
  useEffect(() => {
    if (juego !== null && !juegos.includes(juego)) setJuego(null);
  }, [juego, juegos]);
  const delJuego = filtrarClips(clips ?? [], juego, null, '');
  const clases = (['repeticiones', 'grabaciones', 'clips'] as const).filter((k) => delJuego.some((c) => claseDe(c) === k));
  const visibles = filtrarClips(clips ?? [], juego, clases.length > 1 ? clase : null, (clips?.length ?? 0) > 6 ? buscar : '');

  return (
    <div className="grid grid-cols-[minmax(260px,1fr)_2fr] gap-4">
      <section aria-label={t('Tus clips')} className="flex flex-col gap-2 rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-3">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-semibold">
            {t('Tus clips')} {clips && clips.length > 0 && <span className="text-[#8a93b2]">({clips.length})</span>}
          </h3>
          <button type="button" title={t('Abrir la carpeta de los clips')} aria-label={t('Abrir la carpeta de los clips')} onClick={() => invocar('replay_abrir_carpeta').catch(avisarFallo)}>
            <FolderOpen size={16} />
          </button>
        </div>
        {clips === null ? (
          <Cargando color={COLOR} />
        ) : clips.length === 0 ? (
          <div className="flex flex-col gap-2 py-6 text-center">
            <p className="text-sm font-semibold">{t('Aún no tienes clips')}</p>
            <p className="text-xs text-[#8a93b2]">
              {t('Enciende VividiRov y, jugando, pulsa {tecla} para guardar lo último. Aquí podrás verlos, cortarlos y quitar o poner sus pistas de sonido.', { tecla: tecla.texto })}
            </p>
            {teclaGrabar && (
              <p className="text-xs text-[#8a93b2]">{t('O pulsa {tecla} para grabar desde ese momento hasta que vuelvas a pulsarla.', { tecla: teclaGrabar.texto })}</p>
            )}
          </div>
        ) : (
          <>
            {juegos.length > 1 && (
              <select aria-label={t('Juego')} value={juego ?? ''} onChange={(e) => setJuego(e.target.value || null)} className="rounded bg-[#0c0f1c] px-2 py-1 text-sm">
                <option value="">{t('Todos ({n})', { n: clips.length })}</option>
                {juegos.map((j) => (
                  <option key={j} value={j}>{j} ({clips.filter((c) => c.juego === j).length})</option>
                ))}
              </select>
            )}
            {clases.length > 1 && (
              <div className="flex flex-wrap gap-1">
                {([null, ...clases] as const).map((k) => (
                  <BotonFantasma key={k ?? 'todo'} color={clase === k ? COLOR : undefined} aria-pressed={clase === k} onClick={() => setClase(k)}>
                    {k === null ? t('Todo') : k === 'repeticiones' ? t('Repeticiones') : k === 'grabaciones' ? t('Grabaciones') : t('Clips')}
                  </BotonFantasma>
                ))}
              </div>
            )}
            {clips.length > 6 && (
              <input value={buscar} onChange={(e) => setBuscar(e.target.value)} placeholder={t('Buscar clip o juego…')} aria-label={t('Buscar clip o juego…')} className="rounded bg-[#0c0f1c] px-2 py-1 text-sm" />
            )}
            {visibles.length === 0 ? (
              <p className="text-xs text-[#8a93b2]">{t('Nada con estos filtros.')}</p>
            ) : (
              <ul className="flex flex-col gap-1">
                {visibles.map((c) => (
                  <Fila
                    key={c.ruta}
                    clip={c}
                    abierto={c.ruta === abierto}
                    alAbrir={() => abrir(c.ruta)}
                    alCambiar={(nueva) => {
                      if (c.ruta === abierto) {
                        setAbierto(nueva);
                        if (nueva === null) setInfo(null);
                      }
                      leer();
                    }}
                  />
                ))}
              </ul>
            )}
            <p className="text-[10px] text-[#8a93b2]">{t('Lo que mandes a la papelera se puede recuperar desde la papelera de Windows.')}</p>
          </>
        )}
      </section>
      <section aria-label={t('Reproductor')} className="rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-3">
        {preparando ? (
          <p className="flex items-center gap-2 text-sm"><Cargando color={COLOR} /> {t('Preparando las pistas de sonido…')}</p>
        ) : errorAbrir ? (
          <p role="alert" className="text-sm text-[#ff3b3b]">{errorAbrir}</p>
        ) : info ? (
          <Reproductor key={info.ruta} info={info} />
        ) : (
          <p className="text-sm text-[#8a93b2]">{t('Elige un clip de la lista para verlo')}</p>
        )}
      </section>
    </div>
  );
}
