// The "Información" tab of a game: achievements, the store's description, where the game comes from and
// where it lives on disk, and where it keeps its saves. Each block shows only when its data exists.
import { useEffect, useState, type ReactNode } from 'react';

import { duracion, fechaRelativa, numero } from '../../api/formato';
import { invocar } from '../../api/puente';
import { tienda } from '../../api/tiendas';
import type { Ficha } from '../../api/tipos';
import { t } from '../../i18n';
import { avisarFallo } from '../../shell/avisos';
import { colorPuntuacion } from '../../widgets/colores';
import Chip from '../../widgets/Chip';
import type { JuegoDecorado } from '../listado';

interface Ubicacion {
  tipo: string;
  ruta: string;
}

export function Bloque({ titulo, children }: { titulo: ReactNode; children: ReactNode }) {
  return (
    <section className="cristal rounded-xl p-4">
      <h3 className="mb-2 text-xs font-bold tracking-wider text-tenue uppercase">{titulo}</h3>
      {children}
    </section>
  );
}

export function Casilla({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <div className="cristal rounded-xl p-3">
      <p className="text-xs text-tenue">{titulo}</p>
      <div className="mt-1 text-sm font-semibold">{children}</div>
    </div>
  );
}

function Ruta({ ruta, alAbrir }: { ruta: string; alAbrir?: () => void }) {
  return (
    <div className="flex items-center gap-2">
      <code className="min-w-0 flex-1 truncate font-mono text-xs" title={ruta}>
        {ruta}
      </code>
      {alAbrir && (
        <button type="button" onClick={alAbrir} className="rounded-md px-2 py-1 text-xs font-semibold text-amarillo hover:bg-white/8">
          {t('Abrir')}
        </button>
      )}
    </div>
  );
}

const textos = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function Logros({ ficha }: { ficha: Ficha }) {
  const l = ficha.logros;
  if (!l || typeof l.conseguidos !== 'number' || typeof l.total !== 'number') return null;
  // A game with no achievements to get has no meaningful share: the count alone is shown.
  const porcentaje = l.total > 0 ? Math.round((l.conseguidos / l.total) * 100) : null;
  return (
    <Bloque titulo={t('Logros')}>
      <p className="font-mono text-sm">
        {numero(l.conseguidos)} / {numero(l.total)}
        {porcentaje !== null && ` · ${numero(porcentaje)}%`}
      </p>
      {porcentaje !== null && (
        <div className="mt-2 h-1.5 overflow-hidden rounded-full bg-white/10">
          <div className="h-full rounded-full" style={{ width: `${porcentaje}%`, background: 'linear-gradient(90deg, #ffd23f, #ff9000)' }} />
        </div>
      )}
      {l.ultimo && (
        <p className="mt-2 text-xs text-tenue">
          {t('Último:')} {l.ultimo}
          {l.ultimo_fecha ? ` · ${fechaRelativa(l.ultimo_fecha)}` : ''}
        </p>
      )}
    </Bloque>
  );
}

function Descripcion({ sheet }: { sheet: Record<string, unknown> }) {
  const descripcion = typeof sheet.descripcion === 'string' ? sheet.descripcion : '';
  const generos = textos(sheet.generos);
  const nota = typeof sheet.metacritic === 'number' ? sheet.metacritic : null;
  if (!descripcion && generos.length === 0 && nota === null) return null;
  return (
    <section className="flex gap-4">
      <div className="min-w-0 flex-1">
        {descripcion && <p className="text-sm leading-relaxed text-texto/85">{descripcion}</p>}
        {generos.length > 0 && (
          <div className="mt-2 flex flex-wrap gap-1.5">
            {generos.map((g) => (
              <Chip key={g}>{g}</Chip>
            ))}
          </div>
        )}
      </div>
      {nota !== null && (
        <span title={t('Nota de Metacritic')} className="grid size-12 shrink-0 place-items-center rounded-lg text-lg font-extrabold text-black" style={{ background: colorPuntuacion(nota) }}>
          {nota}
        </span>
      )}
    </section>
  );
}

function PartidasGuardadasEn({ juego }: { juego: JuegoDecorado }) {
  const [ubicaciones, setUbicaciones] = useState<Ubicacion[] | null>(null);
  useEffect(() => {
    let vigente = true;
    const leer = (r: unknown) => {
      const lista = typeof r === 'object' && r !== null ? (r as { ubicaciones?: unknown }).ubicaciones : null;
      return Array.isArray(lista)
        ? lista.filter((u): u is Ubicacion => typeof u?.tipo === 'string' && typeof u?.ruta === 'string' && u.tipo !== 'config')
        : [];
    };
    invocar('rozovaz_partidas', { id: juego.id }).then(
      (r) => vigente && setUbicaciones(leer(r)),
      // Not knowing yet is what a failure means to the user: the empty text says it.
      () => vigente && setUbicaciones([]),
    );
    return () => {
      vigente = false;
    };
  }, [juego.id]);
  return (
    <Bloque titulo={t('Partidas guardadas en')}>
      {ubicaciones === null ? (
        <p className="text-sm text-tenue">{t('Buscando…')}</p>
      ) : ubicaciones.length === 0 ? (
        <p className="text-sm text-tenue">
          {t('Todavía no se sabe dónde guarda partida. Se aprende al jugar, o puedes añadir la carpeta en la pestaña Partidas guardadas.')}
        </p>
      ) : (
        <div className="space-y-1.5">
          {ubicaciones.map((u) => (
            <Ruta
              key={u.tipo + u.ruta}
              ruta={u.ruta}
              alAbrir={u.tipo === 'registro' ? undefined : () => void invocar('rozovaz_abrir_ruta', { id: juego.id, ruta: u.ruta }).catch(avisarFallo)}
            />
          ))}
        </div>
      )}
    </Bloque>
  );
}

export default function Informacion({ juego, ficha, alAbrirCarpeta }: { juego: JuegoDecorado; ficha: Ficha | null; alAbrirCarpeta: () => void }) {
  const { nombre: nombreTienda, color } = tienda(juego.tienda);
  const sheet = ficha?.tienda ?? null;
  const desarrolladores = textos(sheet?.desarrolladores);
  const salida = typeof sheet?.fecha === 'string' ? sheet.fecha : '';
  const instalado = juego.instalado !== false;
  return (
    <div className="space-y-3">
      {ficha && <Logros ficha={ficha} />}
      {sheet && <Descripcion sheet={sheet} />}
      <div className="grid grid-cols-2 gap-3">
        <Casilla titulo={t('Tienda')}>
          <span style={{ color }}>{nombreTienda}</span>
          {juego.id_tienda && !juego.id.startsWith('sinlauncher:') && (
            <span className="ml-2 font-mono text-xs text-tenue">{t('ID {id}', { id: juego.id_tienda })}</span>
          )}
        </Casilla>
        <Casilla titulo={t('Estado')}>
          {instalado ? t('Instalado') : t('Sin instalar')}
          {juego.minutos_tienda ? (
            <span className="ml-2 text-xs text-tenue">
              {t('{h} según {tienda}', { h: duracion(juego.minutos_tienda * 60), tienda: nombreTienda })}
            </span>
          ) : null}
        </Casilla>
        {desarrolladores.length > 0 && <Casilla titulo={t('Desarrollador')}>{desarrolladores.join(', ')}</Casilla>}
        {salida && <Casilla titulo={t('Salida')}>{salida}</Casilla>}
      </div>
      {juego.carpeta && (
        <Bloque titulo={t('Instalado en')}>
          <Ruta ruta={juego.carpeta} alAbrir={alAbrirCarpeta} />
        </Bloque>
      )}
      {instalado && <PartidasGuardadasEn juego={juego} />}
    </div>
  );
}
