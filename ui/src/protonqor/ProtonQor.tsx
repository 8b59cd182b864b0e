// ProtonQor: the Proton builds that Steam and Heroic find and the Wine prefixes of the games without a launcher;
// GE-Proton downloads with live progress, who uses each build, sizes, and deleting what nobody uses.
import { Folder, Loader2, RefreshCw, Trash2, Wine } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { tamano } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import { Desplegable } from '../enmipc';
import { plural, t, useT } from '../i18n';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import type { PropsVista } from '../shell/vistas';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import {
  borrarUnoTrasOtro,
  botonDescarga,
  elegida,
  leerAvance,
  leerEstado,
  leerReleases,
  leerTamanos,
  lineaAvance,
  opcionesRelease,
  parteBajada,
  sumaTamanos,
  type Avance,
  type EstadoProton,
  type Prefijo,
  type Release,
  type Version,
} from './reglas';

const COLOR_SECCION = '#ff5fc8';
const LUGARES: Record<string, { nombre: string; color: string }> = {
  zidivur: { nombre: 'ZidiVur', color: COLOR_SECCION },
  steam: { nombre: 'Steam', color: tienda('steam').color },
  heroic: { nombre: 'Heroic', color: '#e8b02c' },
};

function Insignia({ texto, color }: { texto: string; color: string }) {
  return (
    <span className="rounded px-1.5 py-0.5 text-[10px] font-semibold" style={{ color, background: `color-mix(in srgb, ${color} 15%, transparent)` }}>
      {texto}
    </span>
  );
}

function Tam({ ruta, tamanos, midiendo }: { ruta: string; tamanos: Record<string, number>; midiendo: boolean }) {
  const v = tamanos[ruta];
  return <span className="w-20 shrink-0 text-right text-xs text-tenue">{v !== undefined ? tamano(v) : midiendo ? '…' : '—'}</span>;
}

function abrir(ruta: string) {
  invocar('protonqor_abrir', { ruta }).catch(avisarFallo);
}

function PanelDescarga({ estado, alInstalar }: { estado: EstadoProton; alInstalar(): void }) {
  const [releases, setReleases] = useState<Release[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [valor, setValor] = useState('');
  const [avance, setAvance] = useState<Avance | null>(null);
  useEffect(() => {
    invocar('protonqor_releases').then(
      (r) => setReleases(leerReleases(r)),
      (e: unknown) => setError(e instanceof Error ? e.message : String(e)),
    );
    return escuchar('protonqor_descarga', (d) => {
      const a = leerAvance(d);
      if (a) setAvance(a);
    });
  }, []);
  const instalados = new Set(estado.versiones.map((v) => v.nombre));
  const tag = releases ? elegida(releases, valor) : null;
  const bajando = estado.bajando || (avance !== null && avance.fase !== 'hecho');
  const boton = botonDescarga(tag, instalados, bajando);
  const descargar = () => {
    if (!tag) return;
    setAvance({ tag, fase: 'bajando', hecho: 0, total: 0 });
    invocar('protonqor_descargar', { tag: valor || null }).then(
      (r) => {
        setAvance(null);
        avisar(t('{v} instalado. Steam lo verá al reiniciarlo', { v: typeof r === 'string' ? r : tag }), COLOR.exito);
        alInstalar();
      },
      (e: unknown) => {
        setAvance(null);
        avisarFallo(e);
      },
    );
  };
  return (
    <section className="space-y-2 rounded-lg border border-white/10 p-4" data-panel="descarga">
      <h2 className="font-semibold">{t('Descargar GE-Proton')}</h2>
      {error ? (
        <p className="text-sm text-rojo">{error}</p>
      ) : !releases ? (
        <Loader2 className="animate-spin" size={16} aria-label={t('Cargando')} />
      ) : (
        <div className="flex items-center gap-2">
          <Desplegable<string> valor={valor} titulo={t('Qué versión descargar')} opciones={opcionesRelease(releases, instalados)} alCambiar={setValor} />
          <BotonNeon color={COLOR_SECCION} disabled={!boton.activo} onClick={descargar}>
            {boton.texto}
          </BotonNeon>
        </div>
      )}
      {avance && avance.fase !== 'hecho' && (
        <div className="space-y-1" data-avance={avance.fase}>
          <div className="flex items-center gap-2 text-xs">
            <span className="flex-1">{lineaAvance(avance)}</span>
            {avance.fase === 'bajando' && (
              <BotonFantasma onClick={() => invocar('protonqor_cancelar').catch(avisarFallo)}>{t('Cancelar')}</BotonFantasma>
            )}
          </div>
          <div className="h-1.5 overflow-hidden rounded bg-white/10">
            <div className="h-full" style={{ width: `${parteBajada(avance) * 100}%`, background: COLOR_SECCION }} />
          </div>
        </div>
      )}
      <p className="text-xs text-tenue">{t('Se guarda en la carpeta de Steam, donde lo ven Steam, Heroic y ZidiVur.')}</p>
    </section>
  );
}

function FilaVersion({ v, tamanos, midiendo, abrirJuego, alBorrar }: { v: Version; tamanos: Record<string, number>; midiendo: boolean; abrirJuego(id: string): void; alBorrar(): void }) {
  const [abierta, setAbierta] = useState(false);
  const origen = v.origen === 'heroic' ? LUGARES.heroic : v.origen === 'steam-oficial' ? { nombre: t('De Steam'), color: '#8a93b2' } : LUGARES.steam;
  const tituloBorrar = v.borrable ? t('Borrar') : v.origen === 'steam-oficial' ? t('Los Proton de Steam se quitan desde Steam') : t('Lo usa algún juego: no se borra');
  return (
    <li className="rounded-md border border-white/5 px-3 py-2" data-version={v.nombre}>
      <div className="flex items-center gap-2 text-sm">
        <Wine size={16} style={{ color: COLOR_SECCION, opacity: v.usos.length ? 1 : 0.35 }} aria-hidden />
        <span className="font-medium">{v.nombre}</span>
        <Insignia texto={origen.nombre} color={origen.color} />
        {v.automatico && (
          <span title={t('El que usan los juegos de ZidiVur con Proton «Automático»')}>
            <Insignia texto={t('Automático')} color={COLOR_SECCION} />
          </span>
        )}
        <span className="flex-1" />
        {v.usos.length === 0 ? (
          <span className="text-xs text-tenue">{t('Ningún juego')}</span>
        ) : (
          <button type="button" className="text-xs underline" onClick={() => setAbierta(!abierta)} aria-expanded={abierta}>
            {plural(v.usos.length, t('1 juego lo usa'), t('{n} juegos lo usan', { n: v.usos.length }))}
          </button>
        )}
        <Tam ruta={v.ruta} tamanos={tamanos} midiendo={midiendo} />
        <button type="button" title={t('Abrir carpeta')} aria-label={t('Abrir carpeta')} onClick={() => abrir(v.ruta)}>
          <Folder size={15} />
        </button>
        <button type="button" title={tituloBorrar} aria-label={tituloBorrar} disabled={!v.borrable} onClick={alBorrar} className="disabled:opacity-30">
          <Trash2 size={15} />
        </button>
      </div>
      {abierta && (
        <ul className="mt-1 ml-6 space-y-0.5">
          {v.usos.map((u, i) => (
            <li key={i} className="flex items-center gap-2 text-xs">
              {u.id ? (
                <button type="button" className="underline" onClick={() => abrirJuego(u.id as string)}>
                  {u.nombre}
                </button>
              ) : (
                <span>{u.nombre}</span>
              )}
              <Insignia texto={LUGARES[u.donde]?.nombre ?? u.donde} color={LUGARES[u.donde]?.color ?? '#8a93b2'} />
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

type Confirmacion =
  | { tipo: 'versiones'; versiones: Version[] }
  | { tipo: 'prefijo'; prefijo: Prefijo };

export default function ProtonQor({ abrirJuego }: PropsVista) {
  useT();
  const [estado, setEstado] = useState<EstadoProton | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [tamanos, setTamanos] = useState<Record<string, number>>({});
  const [midiendo, setMidiendo] = useState(false);
  const [pestana, setPestana] = useState<'versiones' | 'prefijos'>('versiones');
  const [confirmar, setConfirmar] = useState<Confirmacion | null>(null);
  const [ocupado, setOcupado] = useState(false);

  const cargar = useCallback(() => {
    invocar('protonqor_estado').then(
      (r) => {
        const e = leerEstado(r);
        if (e) {
          setEstado(e);
          setError(null);
        }
      },
      (e: unknown) => setError(e instanceof Error ? e.message : String(e)),
    );
    setMidiendo(true);
    invocar('protonqor_tamanos')
      .then((r) => setTamanos(leerTamanos(r)), callarFallo('protonqor_tamanos'))
      .finally(() => setMidiendo(false));
  }, []);
  useEffect(cargar, [cargar]);

  if (!estado)
    return (
      <section aria-label="ProtonQor" data-vista="proton" className="p-6">
        {error ? <p className="text-sm text-rojo">{error}</p> : <Loader2 className="animate-spin" aria-label={t('Cargando')} />}
      </section>
    );

  const borrables = estado.versiones.filter((v) => v.borrable);
  const totalVersiones = sumaTamanos(estado.versiones.map((v) => v.ruta), tamanos);
  const totalPrefijos = sumaTamanos(estado.prefijos.map((p) => p.ruta), tamanos);
  const enBiblioteca = (id: string | null) => id !== null;

  const ejecutar = async (conCopia: boolean) => {
    if (!confirmar) return;
    setOcupado(true);
    try {
      if (confirmar.tipo === 'versiones') {
        await borrarUnoTrasOtro(confirmar.versiones.map((v) => v.ruta), (ruta) => invocar('protonqor_borrar', { ruta }), avisarFallo);
      } else {
        const p = confirmar.prefijo;
        if (conCopia && p.juego_id) {
          try {
            await invocar('rozovaz_respaldar', { id: p.juego_id });
          } catch (e) {
            avisarFallo(e);
            return;
          }
        }
        await invocar('protonqor_borrar_prefijo', { ruta: p.ruta }).catch(avisarFallo);
      }
    } finally {
      setOcupado(false);
      setConfirmar(null);
      cargar();
    }
  };

  return (
    <section aria-label="ProtonQor" data-vista="proton" className="space-y-4 p-6">
      <PanelDescarga estado={estado} alInstalar={cargar} />
      <div className="flex items-center gap-2" role="tablist">
        {(['versiones', 'prefijos'] as const).map((p) => (
          <button
            key={p}
            type="button"
            role="tab"
            aria-selected={pestana === p}
            onClick={() => setPestana(p)}
            className={`rounded-md px-3 py-1 text-sm ${pestana === p ? 'bg-white/10 font-semibold' : ''}`}
          >
            {p === 'versiones' ? t('Versiones de Proton') : t('Prefijos')} · {p === 'versiones' ? estado.versiones.length : estado.prefijos.length}
          </button>
        ))}
        <span className="flex-1" />
        <BotonFantasma onClick={cargar} disabled={midiendo}>
          <RefreshCw size={14} className={midiendo ? 'animate-spin' : ''} aria-hidden /> {midiendo ? t('Midiendo…') : t('Actualizar')}
        </BotonFantasma>
      </div>

      {pestana === 'versiones' ? (
        <div className="space-y-2">
          <div className="flex items-center gap-3 text-sm">
            <h3 className="font-semibold">{t('Proton instalados')}</h3>
            {totalVersiones > 0 && <span className="text-xs text-tenue">{t('{tam} en total', { tam: tamano(totalVersiones) })}</span>}
            <span className="flex-1" />
            {borrables.length > 0 && (
              <BotonFantasma color={COLOR.error} onClick={() => setConfirmar({ tipo: 'versiones', versiones: borrables })}>
                {t('Borrar los que no usa nadie ({n})', { n: borrables.length })}
              </BotonFantasma>
            )}
          </div>
          {estado.versiones.length === 0 ? (
            <p className="text-sm text-tenue">{t('No hay ningún Proton instalado. Descarga GE-Proton arriba para jugar a los juegos de Windows.')}</p>
          ) : (
            <ul className="space-y-1">
              {estado.versiones.map((v) => (
                <FilaVersion key={v.ruta} v={v} tamanos={tamanos} midiendo={midiendo} abrirJuego={abrirJuego} alBorrar={() => setConfirmar({ tipo: 'versiones', versiones: [v] })} />
              ))}
            </ul>
          )}
        </div>
      ) : (
        <div className="space-y-2">
          <div className="flex items-center gap-3 text-sm">
            <h3 className="font-semibold">{t('Prefijos de los juegos sin launcher')}</h3>
            {totalPrefijos > 0 && <span className="text-xs text-tenue">{t('{tam} en total', { tam: tamano(totalPrefijos) })}</span>}
          </div>
          <p className="text-xs text-tenue">{t('Cada juego tiene su «Windows» aparte. Si uno va mal, rehazlo: se crea limpio al volver a jugar.')}</p>
          {estado.prefijos.length === 0 ? (
            <p className="text-sm text-tenue">{t('Aún no hay prefijos: se crean al abrir por primera vez un juego sin launcher.')}</p>
          ) : (
            <ul className="space-y-1">
              {estado.prefijos.map((p) => (
                <li key={p.ruta} className="flex items-center gap-2 rounded-md border border-white/5 px-3 py-2 text-sm" data-prefijo={p.nombre}>
                  {enBiblioteca(p.juego_id) ? (
                    <button type="button" className="font-medium underline" onClick={() => abrirJuego(p.juego_id as string)}>
                      {p.juego_nombre ?? p.nombre}
                    </button>
                  ) : (
                    <span className="font-medium">{p.nombre}</span>
                  )}
                  {!p.juego_id && <span className="text-xs" style={{ color: '#ffd23f' }}>{t('Sin juego en la biblioteca')}</span>}
                  {p.proton && <span className="text-xs text-tenue">{p.proton}</span>}
                  <span className="min-w-0 flex-1 truncate text-xs text-tenue" title={p.ruta}>
                    {p.ruta}
                  </span>
                  <Tam ruta={p.ruta} tamanos={tamanos} midiendo={midiendo} />
                  <button type="button" title={t('Abrir carpeta')} aria-label={t('Abrir carpeta')} onClick={() => abrir(p.ruta)}>
                    <Folder size={15} />
                  </button>
                  <BotonFantasma color={p.juego_id ? '#8a93b2' : COLOR.error} onClick={() => setConfirmar({ tipo: 'prefijo', prefijo: p })}>
                    {p.juego_id ? t('Rehacer') : t('Borrar')}
                  </BotonFantasma>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}

      {confirmar && (
        <Dialogo
          color={COLOR.error}
          ancho={520}
          cerrarConFondo={!ocupado}
          alCerrar={ocupado ? undefined : () => setConfirmar(null)}
          prueba="confirmar-proton"
          titulo={
            confirmar.tipo === 'versiones'
              ? confirmar.versiones.length === 1
                ? t('¿Borrar {v}?', { v: confirmar.versiones[0].nombre })
                : t('¿Borrar {n} versiones que no usa ningún juego?', { n: confirmar.versiones.length })
              : confirmar.prefijo.juego_id
                ? t('¿Rehacer el prefijo de {juego}?', { juego: confirmar.prefijo.juego_nombre ?? confirmar.prefijo.nombre })
                : t('¿Borrar el prefijo «{nombre}»?', { nombre: confirmar.prefijo.nombre })
          }
          pie={
            <div className="flex justify-end gap-2">
              <BotonFantasma disabled={ocupado} onClick={() => setConfirmar(null)}>
                {t('Cancelar')}
              </BotonFantasma>
              {confirmar.tipo === 'prefijo' && confirmar.prefijo.juego_id && (
                <BotonFantasma disabled={ocupado} onClick={() => void ejecutar(true)}>
                  {t('Copia con RozoVaz y rehacer')}
                </BotonFantasma>
              )}
              <BotonNeon color={COLOR.error} disabled={ocupado} onClick={() => void ejecutar(false)}>
                {ocupado && <Loader2 size={14} className="animate-spin" aria-hidden />}{' '}
                {confirmar.tipo === 'prefijo' && confirmar.prefijo.juego_id ? t('Rehacer') : t('Borrar')}
              </BotonNeon>
            </div>
          }
        >
          {confirmar.tipo === 'versiones' ? (
            <div className="space-y-2 text-sm">
              {confirmar.versiones.map((v) => (
                <p key={v.ruta}>
                  · {v.nombre}
                  {'  '}({tamanos[v.ruta] !== undefined ? tamano(tamanos[v.ruta]) : '—'})
                </p>
              ))}
              <p className="pt-2">{t('Ningún juego de ZidiVur, Steam ni Heroic las usa. Se pueden volver a descargar cuando quieras.')}</p>
            </div>
          ) : (
            <p className="text-sm">
              {confirmar.prefijo.juego_id
                ? t('Se borra entero y se crea uno limpio la próxima vez que abras el juego. Las partidas que guarde dentro del prefijo se pierden: haz antes una copia con RozoVaz.')
                : t('No es de ningún juego de tu biblioteca. Se borra entero, también las partidas que tenga dentro.')}
            </p>
          )}
        </Dialogo>
      )}
    </section>
  );
}
