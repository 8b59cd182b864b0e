// Where the game keeps its saves, one group per kind of location, each location with its copy switch.
import { ChevronDown, ChevronRight, Folder, X } from 'lucide-react';
import { useEffect, useState } from 'react';

import { numero, tamano } from '../../../api/formato';
import { invocar } from '../../../api/puente';
import { plural, t } from '../../../i18n';
import { agruparUbicaciones, origen as insigniaOrigen, sinPartidas, type Grupo, type Ubicacion } from '../../../rozovaz/reglas_partidas';
import { avisarFallo } from '../../../shell/avisos';
import Chip from '../../../widgets/Chip';
import { Interruptor, usePanel } from './comun';

const NARANJA = '#ff9000';

function tituloGrupo(g: Grupo): string {
  if (g.tipo === 'probable')
    return t('Aún no se sabe dónde guarda este juego: es la carpeta con su nombre (se copia entera, sin registros ni cachés)');
  if (g.tipo === 'aprendida') return t('ZidiVur ha visto que el juego guarda aquí mientras jugabas (se copia entera, sin registros ni cachés)');
  if (g.tipo === 'registro')
    return t('Clave del registro de Windows con el nombre del juego (partidas o ajustes). Se copia como un archivo .reg.');
  return g.ubicaciones.length === 1 ? t('Abrir la carpeta') : t('Ver las carpetas');
}

function Insignia({ texto }: { texto: string | null }) {
  if (!texto) return null;
  return (
    <Chip color="#3d9bff" title={t('De dónde ha sacado ZidiVur esta carpeta')}>
      {texto}
    </Chip>
  );
}

const Compartida = () => (
  <Chip color={NARANJA} title={t('Esta carpeta la usan también otros juegos: restaurar una copia cambia también sus partidas')}>
    {t('Compartida')}
  </Chip>
);

// The copy switch of one location: flipped at once, flipped back when the call fails.
function CopiarUbicacion({ u, alCambiar }: { u: Ubicacion; alCambiar(copiar: boolean): void }) {
  const { juego } = usePanel();
  const cambiar = (copiar: boolean) => {
    alCambiar(copiar);
    invocar('rozovaz_carpeta_copiar', { id: juego.id, ruta: u.ruta, copiar }).catch((e: unknown) => {
      alCambiar(!copiar);
      avisarFallo(e);
    });
  };
  return (
    <Interruptor
      activo={u.copiar}
      alCambiar={cambiar}
      texto={u.copiar ? t('Copiar') : t('No copiar')}
      title={u.copiar ? t('Se copia. Pulsa para no copiar esta carpeta') : t('No se copia. Pulsa para copiarla')}
    />
  );
}

function Quitar({ u }: { u: Ubicacion }) {
  const { juego, recargar } = usePanel();
  if (u.tipo !== 'manual' && u.tipo !== 'aprendida') return null;
  const manual = u.tipo === 'manual';
  const titulo = manual
    ? t('Quitar esta carpeta (no borra nada del disco)')
    : t('No es de este juego: ZidiVur deja de copiarla y de aprenderla (no borra nada del disco)');
  return (
    <button
      type="button"
      title={titulo}
      aria-label={titulo}
      onClick={(e) => {
        e.stopPropagation();
        invocar(manual ? 'rozovaz_quitar_carpeta' : 'rozovaz_no_es_del_juego', { id: juego.id, ruta: u.ruta }).then(recargar, avisarFallo);
      }}
      className="grid size-6 shrink-0 place-items-center rounded-md text-tenue hover:bg-white/8 hover:text-rojo"
    >
      <X aria-hidden className="size-3.5" />
    </button>
  );
}

function abrir(id: string, u: Ubicacion) {
  if (u.tipo !== 'registro') void invocar('rozovaz_abrir_ruta', { id, ruta: u.ruta }).catch(avisarFallo);
}

function Resumen({ g }: { g: Grupo }) {
  if (g.copiadas.length === 0) return <span className="text-xs text-tenue">{t('No se copia')}</span>;
  const partes: string[] = [];
  const m = g.ubicaciones.length;
  if (m > 1)
    partes.push(g.copiadas.length < m ? t('{n} de {m} carpetas', { n: g.copiadas.length, m }) : t('{n} carpetas', { n: m }));
  partes.push(tamano(g.tamano));
  partes.push(g.tipo === 'registro' ? plural(g.archivos, t('{n} valor', { n: numero(g.archivos) }), t('{n} valores', { n: numero(g.archivos) })) : plural(g.archivos, t('{n} archivo', { n: numero(g.archivos) }), t('{n} arch.', { n: numero(g.archivos) })));
  return <span className="font-mono text-xs text-tenue">{partes.join(' · ')}</span>;
}

function GrupoUbicaciones({ g, alCambiar }: { g: Grupo; alCambiar(ruta: string, copiar: boolean): void }) {
  const { juego } = usePanel();
  const [abierto, setAbierto] = useState(false);
  const una = g.ubicaciones.length === 1 ? g.ubicaciones[0] : null;
  const pulsar = () => {
    if (!una) setAbierto((a) => !a);
    else if (g.tipo === 'registro') setAbierto((a) => !a);
    else abrir(juego.id, una);
  };
  return (
    <div data-grupo={g.tipo} className={`cristal rounded-xl px-3 py-2 ${g.copiadas.length === 0 ? 'opacity-60' : ''}`}>
      <div
        role="button"
        tabIndex={0}
        title={tituloGrupo(g)}
        aria-expanded={una && g.tipo !== 'registro' ? undefined : abierto}
        onClick={pulsar}
        onKeyDown={(e) => {
          if (e.target !== e.currentTarget || (e.key !== 'Enter' && e.key !== ' ')) return;
          e.preventDefault();
          pulsar();
        }}
        className="flex cursor-pointer flex-wrap items-center gap-2"
      >
        {!una && (abierto ? <ChevronDown aria-hidden className="size-4 text-tenue" /> : <ChevronRight aria-hidden className="size-4 text-tenue" />)}
        <Folder aria-hidden className="size-4" style={{ color: g.color }} />
        <span className="text-sm font-semibold" style={{ color: g.color }}>
          {g.etiqueta}
        </span>
        {g.compartida && <Compartida />}
        <Insignia texto={g.origen} />
        <Resumen g={g} />
        {una && (
          <span className="ml-auto flex items-center gap-1">
            <CopiarUbicacion u={una} alCambiar={(c) => alCambiar(una.ruta, c)} />
            <Quitar u={una} />
            <span className="rounded-md px-2 py-0.5 text-xs font-semibold text-amarillo">{g.tipo === 'registro' ? t('Ver') : t('Abrir')}</span>
          </span>
        )}
      </div>
      {una && g.tipo === 'registro' && abierto && <code className="mt-1 block truncate font-mono text-xs text-tenue">{una.ruta}</code>}
      {/* Which folder this is: a folder added by hand or guessed is checked by its path before a slot empties it. */}
      {una && g.tipo !== 'registro' && (
        <code data-ruta title={una.ruta} className="mt-1 block truncate font-mono text-xs text-tenue">
          {una.ruta}
        </code>
      )}
      {!una && abierto && (
        <ul className="mt-2 space-y-1.5 border-t border-white/8 pt-2">
          {g.ubicaciones.map((u) => (
            <li key={u.ruta} className="flex items-center gap-2">
              <button
                type="button"
                onClick={() => abrir(juego.id, u)}
                title={g.tipo === 'registro' ? u.ruta : undefined}
                className={`min-w-0 flex-1 truncate text-left font-mono text-xs hover:text-texto ${u.copiar ? 'text-texto/85' : 'text-tenue line-through'}`}
              >
                {u.ruta}
              </button>
              <Insignia texto={insigniaOrigen(u.origen)} />
              {u.compartida && <Compartida />}
              <span className="font-mono text-xs text-tenue">{tamano(u.tamano)}</span>
              <CopiarUbicacion u={u} alCambiar={(c) => alCambiar(u.ruta, c)} />
              <Quitar u={u} />
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export default function Ubicaciones() {
  const { juego, ubicaciones } = usePanel();
  // The switches move at once; the next answer of the native side replaces what they show.
  const [propias, setPropias] = useState(ubicaciones);
  useEffect(() => setPropias(ubicaciones), [ubicaciones]);
  const cambiar = (ruta: string, copiar: boolean) => setPropias((us) => us.map((u) => (u.ruta === ruta ? { ...u, copiar } : u)));

  if (sinPartidas(propias))
    return (
      <p className="rounded-xl border border-white/8 p-3 text-sm text-tenue">
        {t(
          'No se han encontrado partidas de este juego en este PC. Puede que aún no hayas jugado o que guarde en la nube de su tienda. Si sabes dónde las guarda, añade su carpeta a mano.',
        )}
      </p>
    );
  return (
    <div className="space-y-2">
      {agruparUbicaciones(propias).map((g) => (
        <GrupoUbicaciones key={g.tipo} g={g} alCambiar={cambiar} />
      ))}
      {juego.tienda === 'xbox' && (
        <p className="text-xs text-naranja">
          {t('Juego de Xbox / Game Pass: sus partidas van cifradas con tu cuenta de Xbox. Las copias solo sirven para restaurarlas con esa misma cuenta.')}
        </p>
      )}
    </div>
  );
}
