// The LootQor view: the games stores give away to keep, with their store, end, level on this PC and whether the
// user has them; filters, the stores to include, a refresh, the notices switch, and each offer's sheet with
// its claim, after which the view watches for a while until the claim shows in the library.
import { Check, Cpu, RefreshCw, Store } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';

import { rutaImagen } from '../api/imagenes';
import { escuchar, invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import { NIVELES } from '../enmipc';
import type { FiltroNivel } from '../enmipc/estimacion';
import { t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import type { PropsVista } from '../shell/vistas';
import Cargando from '../widgets/Cargando';
import Portada from '../widgets/Portada';
import Hoja from './Hoja';
import {
  AJUSTES_POR_DEFECTO,
  alternarOculta,
  COLOR_OBTENIDO,
  COLOR_TODAS,
  colorFin,
  etiquetaTiendas,
  filtrar,
  generosPresentes,
  leerAjustes,
  leerOfertas,
  nombreOcultable,
  SIN_FILTROS,
  textoFin,
  TIENDAS_OCULTABLES,
  tiendasPresentes,
  VIGILAR_CADA_MS,
  VIGILAR_DURANTE_MS,
  type AjustesLoot,
  type FiltroFin,
  type FiltroObtenido,
  type Filtros,
  type Oferta,
} from './reglas';

const VERDE_FILTRO = '#2ee6a0';

// Written out whole so that the translation check sees every label.
const etiquetaFin = (f: FiltroFin) =>
  ({ '': t('Quedan: todos'), 1: t('Acaban hoy o mañana'), 3: t('Quedan 3 días o menos'), 7: t('Quedan 7 días o menos') })[f];
const etiquetaNivel = (f: FiltroNivel) =>
  ({ '': t('En mi PC: todos'), recomendado: t('Van sobrados'), funciona: t('Funcionan'), no: t('No llegan') })[f];
const etiquetaObtenido = (f: FiltroObtenido) => ({ '': t('Obtenidos: todos'), no: t('Sin obtener'), si: t('Solo los obtenidos') })[f];

const FINES: FiltroFin[] = ['', 1, 3, 7];
const NIVELES_FILTRO: FiltroNivel[] = ['', 'recomendado', 'funciona', 'no'];
const OBTENIDOS: FiltroObtenido[] = ['', 'no', 'si'];

function Selector<V extends string | number>({ valor, opciones, etiqueta, alCambiar, titulo }: { valor: V; opciones: readonly V[]; etiqueta(v: V): string; alCambiar(v: V): void; titulo: string }) {
  return (
    <select
      aria-label={titulo}
      value={String(valor)}
      onChange={(e) => alCambiar(opciones.find((o) => String(o) === e.target.value) ?? opciones[0])}
      className="cristal h-9 rounded-xl px-2.5 text-sm outline-none"
      style={valor !== '' ? { borderColor: VERDE_FILTRO } : undefined}
    >
      {opciones.map((o) => (
        <option key={String(o)} value={String(o)}>
          {etiqueta(o)}
        </option>
      ))}
    </select>
  );
}

function ElegirTiendas({ ocultas, alternar }: { ocultas: readonly string[]; alternar(tag: string): void }) {
  const [abierto, setAbierto] = useState(false);
  const caja = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!abierto) return;
    const fuera = (e: MouseEvent) => {
      if (caja.current && !caja.current.contains(e.target as Node)) setAbierto(false);
    };
    document.addEventListener('mousedown', fuera);
    return () => document.removeEventListener('mousedown', fuera);
  }, [abierto]);
  return (
    <div ref={caja} className="relative">
      <button
        type="button"
        title={t('Elige qué tiendas salen en LootQor')}
        aria-expanded={abierto}
        onClick={() => setAbierto(!abierto)}
        className="cristal flex h-9 items-center gap-1.5 rounded-xl px-2.5 text-sm"
        style={ocultas.length > 0 ? { borderColor: VERDE_FILTRO } : undefined}
      >
        <Store aria-hidden className="size-4" />
        {etiquetaTiendas(ocultas)}
      </button>
      {abierto && (
        <ul data-prueba="tiendas" className="cristal-fuerte absolute top-10 left-0 z-20 w-48 space-y-1 rounded-xl p-2">
          {TIENDAS_OCULTABLES.map((tag) => (
            <li key={tag}>
              <label className="flex items-center gap-2 rounded-lg px-2 py-1 text-sm hover:bg-white/5">
                <input type="checkbox" checked={!ocultas.includes(tag)} onChange={() => alternar(tag)} />
                <span aria-hidden className="inline-block size-2.5 rounded-full" style={{ background: tienda(tag).color }} />
                {nombreOcultable(tag)}
              </label>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Tarjeta({ o, ahora, abrir }: { o: Oferta; ahora: number; abrir(): void }) {
  const nivel = o.nivel === 'sin_datos' ? null : NIVELES[o.nivel];
  const color = tienda(o.tienda).color;
  return (
    <button type="button" onClick={abrir} aria-label={o.nombre} data-oferta={o.carpeta} data-obtenido={o.obtenido} className="group text-left">
      <div
        className="relative overflow-hidden rounded-xl"
        style={o.obtenido ? ({ boxShadow: `0 0 0 2px ${COLOR_OBTENIDO}` } as CSSProperties) : undefined}
      >
        <Portada
          juego={{ id: o.carpeta, tienda: o.tienda, nombre: o.nombre, portada: o.portada ? rutaImagen(o.portada) : null }}
          className={`aspect-[2/3] w-full transition-transform group-hover:scale-[1.03] ${o.obtenido ? 'opacity-45' : ''}`}
        />
        <span className="absolute top-2 left-2 rounded-md bg-black/70 px-1.5 py-0.5 text-[10px] font-bold" style={{ color }}>
          {o.tienda_nombre}
        </span>
        {o.obtenido && (
          <span data-prueba="obtenido" className="absolute top-2 right-2 flex items-center gap-1 rounded-md bg-black/75 px-1.5 py-0.5 text-[10px] font-bold" style={{ color: COLOR_OBTENIDO }}>
            <Check aria-hidden className="size-3" />
            {t('Obtenido')}
          </span>
        )}
        {nivel && (
          <span
            data-nivel={o.nivel}
            title={`${t('En tu PC')}: ${t(nivel.texto)}`}
            className="absolute bottom-2 left-2 grid size-6 place-items-center rounded-md bg-black/70"
            style={{ color: nivel.color }}
          >
            <Cpu aria-hidden className="size-3.5" />
          </span>
        )}
        <span className="absolute right-2 bottom-2 rounded-md bg-black/75 px-1.5 py-0.5 text-[10px] font-semibold" style={{ color: colorFin(o.fin, ahora) }}>
          {textoFin(o.fin, false)}
        </span>
      </div>
      <p className="mt-1.5 truncate text-sm font-semibold">{o.nombre}</p>
    </button>
  );
}

interface Vigilada {
  carpeta: string;
  desde: number;
}

export interface PropsLootQor extends Partial<PropsVista> {
  // Milliseconds since the epoch; tests fix it.
  ahora?: () => number;
}

export default function LootQor({ ahora = () => Date.now() }: PropsLootQor) {
  useT();
  const [ofertas, setOfertas] = useState<Oferta[] | null>(null);
  const [ajustes, setAjustes] = useState<AjustesLoot>(AJUSTES_POR_DEFECTO);
  const [filtros, setFiltros] = useState<Filtros>(SIN_FILTROS);
  const [abierta, setAbierta] = useState<string | null>(null);
  const [actualizando, setActualizando] = useState(false);
  const [vigilada, setVigilada] = useState<Vigilada | null>(null);
  const vivo = useRef(true);
  const reloj = useRef(ahora);
  reloj.current = ahora;
  const listaActual = useRef(ofertas);
  listaActual.current = ofertas;

  const fijarObtenido = useCallback(
    (carpeta: string, obtenido: boolean) => setOfertas((lista) => lista?.map((o) => (o.carpeta === carpeta ? { ...o, obtenido } : o)) ?? lista),
    [],
  );

  const cargar = useCallback(() => {
    invocar('lootqor_lista').then(
      (v) => {
        if (!vivo.current) return;
        setOfertas(leerOfertas(v));
        invocar('lootqor_visto').catch(callarFallo('lootqor_visto'));
      },
      (e: unknown) => {
        callarFallo('lootqor_lista')(e);
        if (vivo.current) setOfertas([]);
      },
    );
  }, []);

  useEffect(() => {
    vivo.current = true;
    cargar();
    invocar('lootqor_ajustes').then(
      (v) => vivo.current && setAjustes(leerAjustes(v)),
      callarFallo('lootqor_ajustes'),
    );
    const bajas = [escuchar('lootqor', cargar), escuchar('hw', cargar)];
    return () => {
      vivo.current = false;
      for (const b of bajas) b();
    };
  }, [cargar]);

  // One offer at a time, every few seconds, until it shows in the library, the time runs out or the view closes.
  useEffect(() => {
    if (!vigilada) return;
    const id = setInterval(() => {
      if (reloj.current() - vigilada.desde >= VIGILAR_DURANTE_MS) {
        setVigilada(null);
        return;
      }
      invocar('lootqor_comprobar', { carpeta: vigilada.carpeta }).then((tiene) => {
        if (tiene !== true || !vivo.current) return;
        setVigilada((v) => (v?.carpeta === vigilada.carpeta ? null : v));
        fijarObtenido(vigilada.carpeta, true);
        const nombre = listaActual.current?.find((o) => o.carpeta === vigilada.carpeta)?.nombre ?? '';
        avisar(t('Ya es tuyo: {nombre}', { nombre }), COLOR.exito);
      }, callarFallo('lootqor_comprobar'));
    }, VIGILAR_CADA_MS);
    return () => clearInterval(id);
  }, [vigilada, fijarObtenido]);

  const cambiar = (c: { avisos?: boolean; abrirEn?: AjustesLoot['abrir_en']; ocultas?: string[] }) => {
    setAjustes((a) => ({ avisos: c.avisos ?? a.avisos, abrir_en: c.abrirEn ?? a.abrir_en, ocultas: c.ocultas ?? a.ocultas }));
    return invocar('lootqor_cambiar', c).catch(callarFallo('lootqor_cambiar'));
  };

  const alternarTienda = (tag: string) => {
    const r = alternarOculta(ajustes.ocultas, tag, filtros.tienda);
    setFiltros((f) => ({ ...f, tienda: r.filtroTienda }));
    void cambiar({ ocultas: r.ocultas }).then(cargar);
  };

  const actualizar = () => {
    setActualizando(true);
    invocar('lootqor_actualizar')
      .catch(avisarFallo)
      .finally(() => {
        if (!vivo.current) return;
        setActualizando(false);
        cargar();
      });
  };


  const marcar = (o: Oferta, obtenido: boolean) => {
    const antes = o.obtenido;
    fijarObtenido(o.carpeta, obtenido);
    invocar('lootqor_marcar', { carpeta: o.carpeta, obtenido }).catch((e: unknown) => {
      if (vivo.current) fijarObtenido(o.carpeta, antes);
      avisarFallo(e);
    });
  };

  const reclamar = async (o: Oferta, enApp: boolean, recordar: boolean) => {
    try {
      await invocar('lootqor_abrir', { carpeta: o.carpeta, enApp, recordar });
    } catch (e) {
      avisarFallo(e);
      return false;
    }
    if (recordar) void cambiar({ abrirEn: enApp ? 'app' : 'web' });
    if (o.vigilable && !o.obtenido) setVigilada({ carpeta: o.carpeta, desde: reloj.current() });
    return true;
  };

  const momento = ahora();
  const lista = useMemo(() => ofertas ?? [], [ofertas]);
  const tiendas = useMemo(() => tiendasPresentes(lista), [lista]);
  const generos = useMemo(() => generosPresentes(lista), [lista]);
  const visibles = filtrar(lista, filtros, momento);
  const hoja = abierta ? lista.find((o) => o.carpeta === abierta) : undefined;
  const avisosTitulo = navigator.userAgent.includes('Windows')
    ? t('Un aviso de Windows cuando haya juegos gratis nuevos (ZidiVur mira cada pocas horas)')
    : t('Un aviso del sistema cuando haya juegos gratis nuevos (ZidiVur mira cada pocas horas)');

  return (
    <section aria-label="LootQor" data-vista="loot" className="min-h-full space-y-4 p-6">
      {ofertas === null ? (
        <p className="flex items-center gap-2 text-tenue">
          <Cargando />
          {t('Buscando juegos gratis…')}
        </p>
      ) : (
        <>
          <div data-prueba="tiendas-fila" className="flex flex-wrap gap-2">
            <BotonTienda activa={filtros.tienda === null} color={COLOR_TODAS} texto={t('Todas')} n={lista.length} alPulsar={() => setFiltros({ ...filtros, tienda: null })} />
            {tiendas.map((s) => (
              <BotonTienda key={s.tag} activa={filtros.tienda === s.tag} color={s.color} texto={s.nombre} n={s.n} alPulsar={() => setFiltros({ ...filtros, tienda: s.tag })} />
            ))}
          </div>
          <div className="flex flex-wrap items-center gap-2">
            {generos.length > 0 && (
              <select
                aria-label={t('Género')}
                value={filtros.genero ?? ''}
                onChange={(e) => setFiltros({ ...filtros, genero: e.target.value || null })}
                className="cristal h-9 rounded-xl px-2.5 text-sm outline-none"
                style={filtros.genero ? { borderColor: VERDE_FILTRO } : undefined}
              >
                <option value="">{t('Géneros: todos')}</option>
                {generos.map((g) => (
                  <option key={g} value={g}>
                    {g}
                  </option>
                ))}
              </select>
            )}
            <Selector titulo={t('Cuánto queda')} valor={filtros.fin} opciones={FINES} etiqueta={etiquetaFin} alCambiar={(fin) => setFiltros({ ...filtros, fin })} />
            <Selector titulo={t('En tu PC')} valor={filtros.nivel} opciones={NIVELES_FILTRO} etiqueta={etiquetaNivel} alCambiar={(nivel) => setFiltros({ ...filtros, nivel })} />
            <Selector titulo={t('Obtenido')} valor={filtros.obtenido} opciones={OBTENIDOS} etiqueta={etiquetaObtenido} alCambiar={(obtenido) => setFiltros({ ...filtros, obtenido })} />
            <ElegirTiendas ocultas={ajustes.ocultas} alternar={alternarTienda} />
            <button
              type="button"
              title={t('Mira ya si hay juegos gratis nuevos y cuáles ya tienes')}
              disabled={actualizando}
              onClick={actualizar}
              className="cristal flex h-9 items-center gap-1.5 rounded-xl px-2.5 text-sm disabled:opacity-60"
            >
              <RefreshCw aria-hidden className={`size-3.5 ${actualizando ? 'animate-spin' : ''}`} />
              {t('Actualizar')}
            </button>
            <span className="ml-auto flex items-center gap-2 text-sm" title={avisosTitulo}>
              <Interruptor activo={ajustes.avisos} alCambiar={(avisos) => void cambiar({ avisos })} etiqueta={t('Avisarme de los nuevos')} titulo={avisosTitulo} />
              {t('Avisarme de los nuevos')}
            </span>
          </div>
          {visibles.length === 0 ? (
            <p className="py-12 text-center text-tenue">
              {lista.length > 0 ? t('Ningún juego gratis coincide con los filtros.') : t('Ahora mismo no hay juegos gratis (o aún no se ha podido mirar la lista).')}
            </p>
          ) : (
            <div className="grid gap-4" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(165px, 1fr))' }}>
              {visibles.map((o) => (
                <Tarjeta key={o.carpeta} o={o} ahora={momento} abrir={() => setAbierta(o.carpeta)} />
              ))}
            </div>
          )}
        </>
      )}
      {hoja && (
        <Hoja
          oferta={hoja}
          abrirEn={ajustes.abrir_en}
          vigilando={vigilada?.carpeta === hoja.carpeta}
          alCerrar={() => setAbierta(null)}
          reclamar={(enApp, recordar) => reclamar(hoja, enApp, recordar)}
          olvidarEleccion={() => void cambiar({ abrirEn: '' })}
          marcar={(obtenido) => marcar(hoja, obtenido)}
        />
      )}
    </section>
  );
}

function BotonTienda({ activa, color, texto, n, alPulsar }: { activa: boolean; color: string; texto: string; n: number; alPulsar(): void }) {
  return (
    <button
      type="button"
      aria-pressed={activa}
      onClick={alPulsar}
      className="cristal flex items-center gap-2 rounded-xl px-3 py-1.5 text-sm font-semibold"
      style={activa ? { borderColor: color, background: `color-mix(in srgb, ${color} 14%, transparent)` } : undefined}
    >
      <span style={{ color }}>{texto}</span>
      <span className="text-xs text-tenue">{n}</span>
    </button>
  );
}
