// Play Qor: the library full screen, for the couch. Rows of covers grouped into tabs, a large summary of the
// focused game over its artwork, batteries and a clock, and a side menu; all of it driven by the same few actions
// from a pad, the keyboard or the mouse.
import { BatteryFull, BatteryLow, BatteryMedium, BatteryWarning, Gamepad2, Headphones, Zap } from 'lucide-react';
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';

import { duracion, fechaRelativa, iniciales, numero, tamano } from '../api/formato';
import { imagen } from '../api/imagenes';
import { invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import type { Ficha } from '../api/tipos';
import { localeActual, t, useT } from '../i18n';
import { revisionIdioma } from '../i18n/traducir';
import type { Ajustes } from '../shell/ajustes';
import { callarFallo } from '../shell/avisos';
import { colorNombre, colorPuntuacion } from '../widgets/colores';
import { useFichaJuego } from '../widgets/fichas';
import { bucleMandos, pistaMovimiento, useFamiliaActiva } from '../widgets/mandos';
import Portada from '../widgets/Portada';
import { pantallaCompleta } from '../widgets/ventana';
import { borrarVuelta, guardarVuelta, leerVuelta } from '../widgets/volverPlayQor';
import { hombros, Hombro, Pie, type EntradaPie, type FamiliaVista } from './comun';
import { accionDeTecla, esDireccion, LectorMandos, Rueda, type Accion, type MandoLeido } from './entrada';
import {
  ANCHO_PASO,
  cambiarPestana,
  columnasPara,
  conservarFoco,
  construirPestanas,
  focoInicial,
  juegoEn,
  listaGeneros,
  mover,
  appidSteam,
  type Fila,
  type Foco,
  type Generos,
  type JuegoArena,
} from './filas';
import Menu, { type NubePendiente } from './Menu';
import type { IdPagina } from './menu';
import Teclado, { type Capa } from './Teclado';

export interface PropsArena {
  juegos: JuegoArena[];
  todos?: JuegoArena[] | null;
  ajustes: Ajustes;
  nube?: NubePendiente | null;
  alLanzar(j: JuegoArena): void;
  alSalir(): void;
  alCambiarAjustes(parte: Partial<Ajustes>): void;
  alIrA(seccion: string): void;
  alAbrirOpciones(): void;
  alAbrirFicha(id: string): void;
  alResponderNube(descargar: boolean): void;
  alCancelarNube(): void;
}

export const PAUSA_LANZAR_MS = 1500;
const ALTO_FILA = 330;
const ALTO_ZONA = 470;
const COLUMNAS_FIJAS = 2;
const FILAS_CERCA = 2;
const TARJETAS_CERCA = 16;
const RETRASO_FICHA_MS = 180;
const RELOJ_MS = 15_000;
// Without a GPU a new background repaints the whole screen, and the summary a large part of it: while a held
// direction runs through the cards, the art follows only once the focus rests, and the summary at most this often.
// Moves are drawn without transitions for the same reason: one running all the time repaints every frame.
const REPOSO_FONDO_MS = 220;

// The value as it was at most `ms` ago: a change after a quiet moment shows at once, then at most once per `ms`.
function useEspaciado<T>(valor: T, ms: number): T {
  const [mostrado, setMostrado] = useState(valor);
  const ultimo = useRef(-Infinity);
  useEffect(() => {
    const falta = ultimo.current + ms - performance.now();
    const poner = () => {
      ultimo.current = performance.now();
      setMostrado(valor);
    };
    if (falta <= 0) return poner();
    const plazo = setTimeout(poner, falta);
    return () => clearTimeout(plazo);
  }, [valor, ms]);
  return mostrado;
}

function useReposado<T>(valor: T, ms: number): T {
  const [reposado, setReposado] = useState(valor);
  const primero = useRef(true);
  useEffect(() => {
    if (primero.current) {
      primero.current = false;
      return;
    }
    const plazo = setTimeout(() => setReposado(valor), ms);
    return () => clearTimeout(plazo);
  }, [valor, ms]);
  return reposado;
}

interface Bateria {
  tipo: string;
  nombre: string;
  nivel: number | null;
  cargando: boolean;
}

function leerBaterias(r: unknown): Bateria[] | null {
  if (!Array.isArray(r)) return null;
  return r
    .filter((b): b is Record<string, unknown> => typeof b === 'object' && b !== null)
    .map((b) => ({
      tipo: String(b.tipo ?? ''),
      nombre: String(b.nombre ?? ''),
      nivel: typeof b.nivel === 'number' ? b.nivel : null,
      cargando: b.cargando === true,
    }));
}

function Baterias({ lista }: { lista: Bateria[] }) {
  return (
    <div className="flex items-center gap-3" data-prueba="baterias">
      {lista.map((b, i) => {
        const nivel = b.nivel ?? 0;
        const Icono =
          b.tipo === 'mando'
            ? Gamepad2
            : b.tipo === 'cascos'
              ? Headphones
              : nivel > 70
                ? BatteryFull
                : nivel > 35
                  ? BatteryMedium
                  : nivel > 15
                    ? BatteryLow
                    : BatteryWarning;
        const baja = b.nivel !== null && b.nivel <= 15 && !b.cargando;
        return (
          <span key={i} title={b.nombre} className="flex items-center gap-1 text-sm font-semibold" style={{ color: baja ? '#ff3b3b' : undefined }}>
            <Icono aria-hidden className="size-5" />
            {b.nivel !== null && `${numero(Math.round(b.nivel))}%`}
            {b.cargando && <Zap aria-hidden className="size-4 text-amarillo" />}
          </span>
        );
      })}
    </div>
  );
}

function useBaterias(): Bateria[] {
  const [lista, setLista] = useState<Bateria[]>([]);
  useEffect(() => {
    let vivo = true;
    const pedir = () =>
      invocar('baterias_play_qor').then((r) => {
        const l = leerBaterias(r);
        if (vivo && l) setLista(l);
      }, callarFallo('baterias_play_qor'));
    void pedir();
    const pronto = setTimeout(pedir, 3000);
    const cada = setInterval(pedir, 15_000);
    return () => {
      vivo = false;
      clearTimeout(pronto);
      clearInterval(cada);
    };
  }, []);
  return lista;
}

function Reloj() {
  const [ahora, setAhora] = useState(() => new Date());
  useEffect(() => {
    const cada = setInterval(() => setAhora(new Date()), RELOJ_MS);
    return () => clearInterval(cada);
  }, []);
  return (
    <span className="font-mono text-lg font-bold" data-prueba="reloj">
      {ahora.toLocaleTimeString(localeActual(), { hour: '2-digit', minute: '2-digit' })}
    </span>
  );
}

// The focused game's art behind everything: its background, else its cover blurred, else a gradient of its colours.
function Fondo({ juego }: { juego: JuegoArena | null }) {
  const [fallidas, setFallidas] = useState<Set<string>>(new Set());
  if (!juego) return <div className="absolute inset-0 bg-fondo" />;
  const fallar = (d: string) => setFallidas((s) => new Set(s).add(d));
  const color = colorNombre(juego.nombre);
  const deTienda = tienda(juego.tienda).color;
  if (juego.fondo && !fallidas.has(juego.fondo))
    return <img key={juego.fondo} src={imagen(juego.fondo)} alt="" className="absolute inset-0 size-full object-cover" onError={() => fallar(juego.fondo!)} />;
  if (juego.portada && !fallidas.has(juego.portada))
    return (
      <img
        key={juego.portada}
        src={imagen(juego.portada, true)}
        alt=""
        className="absolute inset-0 size-full scale-110 object-cover opacity-60 blur-2xl"
        onError={() => fallar(juego.portada!)}
      />
    );
  return (
    <div
      className="absolute inset-0 overflow-hidden"
      style={{ background: `radial-gradient(circle at 25% 30%, ${color}55, transparent 55%), radial-gradient(circle at 80% 70%, ${deTienda}44, transparent 50%), #07080f` }}
    >
      <span className="absolute right-[6%] bottom-[12%] text-[22rem] leading-none font-black text-white/5 select-none">{iniciales(juego.nombre)}</span>
    </div>
  );
}

const textos = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function Resumen({ juego, ficha, busquedaVacia }: { juego: JuegoArena | null; ficha: Ficha | null; busquedaVacia: string | null }) {
  if (busquedaVacia !== null)
    return <p className="text-2xl font-semibold text-tenue">{t('No hay ningún juego con «{texto}»', { texto: busquedaVacia })}</p>;
  if (!juego) return null;
  const hoja = ficha?.tienda ?? null;
  const generos = textos(hoja?.generos).slice(0, 3);
  const nota = typeof hoja?.metacritic === 'number' ? hoja.metacritic : null;
  const fecha = typeof hoja?.fecha === 'string' ? hoja.fecha : '';
  const descripcion = typeof hoja?.descripcion === 'string' ? hoja.descripcion : '';
  const desarrolladores = textos(hoja?.desarrolladores);
  const editores = textos(hoja?.editores);
  const l = ficha?.logros;
  const conLogros = l && typeof l.conseguidos === 'number' && typeof l.total === 'number' && l.total > 0;
  const t_ = tienda(juego.tienda);
  const creditos = desarrolladores.join(', ') + (editores.length > 0 && editores.join(',') !== desarrolladores.join(',') ? ` · ${editores.join(', ')}` : '');
  return (
    <div className="flex max-w-[780px] flex-col gap-3" data-prueba="resumen" data-juego={juego.id}>
      <div className="flex flex-wrap items-center gap-2 text-xs font-bold tracking-wide uppercase">
        {juego.jugando ? (
          <span className="pulso rounded-full bg-verde px-2.5 py-1 text-fondo">{t('Jugando ahora')}</span>
        ) : (
          <span className="rounded-full px-2.5 py-1" style={{ background: `${t_.color}26`, color: t_.color }}>
            {t_.nombre}
          </span>
        )}
        {generos.map((g) => (
          <span key={g} className="rounded-full bg-white/10 px-2.5 py-1 text-texto/85">
            {g}
          </span>
        ))}
        {nota !== null && (
          <span title={t('Nota de Metacritic')} className="rounded-md px-2 py-1 text-fondo" style={{ background: colorPuntuacion(nota) }}>
            {nota}
          </span>
        )}
      </div>
      <h2 className="text-5xl leading-tight font-extrabold tracking-tight drop-shadow-lg" data-prueba="nombre">
        {juego.nombre}
      </h2>
      <p className="flex flex-wrap gap-x-4 gap-y-1 text-base text-texto/85">
        {juego.segundos > 0 && <span>{t('{tiempo} jugadas', { tiempo: duracion(juego.segundos) })}</span>}
        <span>{juego.jugando ? t('En marcha') : t('Última vez: {cuando}', { cuando: fechaRelativa(juego.ultima_vez) })}</span>
        {juego.tamano !== null && juego.tamano > 0 && <span>{tamano(juego.tamano)}</span>}
        {fecha && <span>{fecha}</span>}
      </p>
      {conLogros && (
        <div className="max-w-md">
          <p className="text-sm font-semibold">
            {t('Logros')} {numero(l.conseguidos)}/{numero(l.total)} · {numero(Math.round((l.conseguidos / l.total) * 100))}%
          </p>
          <div className="mt-1.5 h-1.5 overflow-hidden rounded-full bg-white/15">
            <div className="h-full rounded-full bg-amarillo" style={{ width: `${Math.round((l.conseguidos / l.total) * 100)}%` }} />
          </div>
          {l.ultimo && (
            <p className="mt-1.5 text-xs text-tenue">
              {t('Último:')} {l.ultimo}
              {l.ultimo_fecha ? ` · ${fechaRelativa(l.ultimo_fecha)}` : ''}
            </p>
          )}
        </div>
      )}
      {descripcion && <p className="line-clamp-3 text-sm leading-relaxed text-texto/80">{descripcion}</p>}
      {creditos && <p className="text-xs text-tenue">{creditos}</p>}
    </div>
  );
}

function Tarjeta({ juego, enfocada, crecida, alPulsar }: { juego: JuegoArena; enfocada: boolean; crecida: boolean; alPulsar: () => void }) {
  const color = tienda(juego.tienda).color;
  return (
    <button
      type="button"
      data-tarjeta={juego.id}
      aria-current={enfocada}
      onClick={alPulsar}
      className="relative w-[168px] shrink-0 text-left"
      style={{ transform: enfocada && crecida ? 'scale(1.08)' : undefined }}
    >
      <div
        className="relative h-[252px] overflow-hidden rounded-xl bg-panel"
        // A ring and no blurred shadow: without a GPU a blur under the moving focus costs more than the whole row.
        style={enfocada ? { boxShadow: `0 0 0 3px ${color}` } : undefined}
      >
        <Portada juego={juego} conNombre className="size-full" />
        {juego.jugando && <span className="absolute top-2 left-2 size-3 rounded-full bg-verde shadow-[0_0_10px_#2ee6a0]" />}
      </div>
      <p className={`mt-2 truncate text-sm font-semibold ${enfocada ? 'text-texto' : 'text-texto/70'}`}>{juego.nombre}</p>
    </button>
  );
}

// Only the focused row changes when the focus moves within it: the others are not drawn again.
const FilaVista = memo(function FilaVista({
  fila,
  indice,
  colEnfocada,
  crecida,
  alPulsar,
}: {
  fila: Fila;
  indice: number;
  colEnfocada: number | null;
  crecida: boolean;
  alPulsar: (fila: number, col: number) => void;
}) {
  const enfocada = colEnfocada !== null;
  const col = colEnfocada ?? 0;
  const desplazamiento = fila.fija ? 0 : Math.max(0, col - COLUMNAS_FIJAS) * ANCHO_PASO;
  const desde = Math.max(0, col - TARJETAS_CERCA);
  const hasta = Math.min(fila.lista.length, col + TARJETAS_CERCA + 1);
  return (
    <section
      className="h-[330px]"
      style={{ opacity: enfocada ? 1 : 0.5 }}
      data-fila={indice}
      aria-label={fila.titulo}
    >
      <h3 className="mb-3 flex items-baseline gap-3 text-lg font-bold">
        <span style={{ color: fila.color }}>{fila.titulo}</span>
        {enfocada && (
          <span className="text-sm font-semibold text-tenue" data-prueba="posicion">
            {numero(fila.total ?? fila.lista.length)}
            {fila.rango && ` · ${fila.rango}`}
            {(fila.total ?? fila.lista.length) > 1 && ` · ${numero((fila.desde ?? 0) + col + 1)}/${numero(fila.total ?? fila.lista.length)}`}
          </span>
        )}
      </h3>
      <div className="flex gap-[22px]" style={{ marginLeft: -desplazamiento }}>
        {desde > 0 && <div style={{ width: desde * ANCHO_PASO - 22 }} className="shrink-0" />}
        {fila.lista.slice(desde, hasta).map((j, i) => (
          <Tarjeta key={j.id} juego={j} enfocada={enfocada && col === desde + i} crecida={crecida} alPulsar={() => alPulsar(indice, desde + i)} />
        ))}
      </div>
    </section>
  );
});

type Capas = { tipo: 'menu'; pagina: IdPagina } | { tipo: 'teclado' } | null;

export default function Arena(p: PropsArena) {
  useT();
  // The same object while the settings stay: the tabs are rebuilt only when something they show changed.
  const pq = useMemo(() => p.ajustes.playQor ?? {}, [p.ajustes.playQor]);
  const familia: FamiliaVista = useFamiliaActiva(p.ajustes.mando);
  const [columnas, setColumnas] = useState(() => columnasPara(window.innerWidth));
  const [busqueda, setBusqueda] = useState('');
  const [generos, setGeneros] = useState<Generos>({});
  const [capa, setCapa] = useState<Capas>(null);
  const capaActiva = useRef<Capa | null>(null);
  const baterias = useBaterias();
  const comparar = useMemo(() => new Intl.Collator(localeActual(), { sensitivity: 'base', numeric: true }).compare, [revisionIdioma()]);

  const pestanas = useMemo(
    () => construirPestanas({ juegos: p.juegos, todos: p.todos, pq, generos, busqueda, columnas, comparar }),
    [p.juegos, p.todos, pq, generos, busqueda, columnas, comparar],
  );

  // The marker a launch from here left: read once at open, then used up.
  const [foco, setFoco] = useState<Foco>(() => focoInicial(pestanas, leerVuelta()));
  const recuerdos = useRef<Record<string, Foco>>({});
  const enfocado = useRef<string | null>(juegoEn(pestanas, foco)?.id ?? null);

  const efectivo = conservarFoco(pestanas, foco, enfocado.current);
  const juego = juegoEn(pestanas, efectivo);
  enfocado.current = juego?.id ?? enfocado.current;
  useLayoutEffect(() => {
    if (efectivo.pestana !== foco.pestana || efectivo.fila !== foco.fila || efectivo.col !== foco.col) setFoco(efectivo);
  });

  const pestana = pestanas.find((x) => x.id === efectivo.pestana) ?? pestanas[0];
  const deFondo = useReposado(juego, REPOSO_FONDO_MS);
  const resumido = useEspaciado(juego, REPOSO_FONDO_MS);
  // A scaled card costs as much to draw as the rest of the row: it grows once the focus rests on it.
  const claveFoco = `${efectivo.pestana}|${efectivo.fila}|${efectivo.col}`;
  const quieto = useReposado(claveFoco, REPOSO_FONDO_MS) === claveFoco;
  const fichaResumida = useFichaJuego(resumido?.id ?? null, RETRASO_FICHA_MS);

  useEffect(() => {
    borrarVuelta();
    void pantallaCompleta(true);
    return () => void pantallaCompleta(false);
  }, []);

  useEffect(() => {
    const alCambiar = () => setColumnas(columnasPara(window.innerWidth));
    window.addEventListener('resize', alCambiar);
    return () => window.removeEventListener('resize', alCambiar);
  }, []);

  // Genres are asked again whenever the lists or the language change, after the drawing in progress.
  const appids = useMemo(() => {
    const s = new Set<string>();
    for (const j of [...p.juegos, ...(p.todos ?? [])]) {
      const id = appidSteam(j);
      if (id) s.add(id);
    }
    return [...s];
  }, [p.juegos, p.todos]);
  const idioma = revisionIdioma();
  useEffect(() => {
    let vivo = true;
    const plazo = setTimeout(() => {
      invocar('generos_guardados', { appids }).then((r) => {
        if (!vivo || typeof r !== 'object' || r === null) return;
        const limpio: Record<string, string[]> = {};
        for (const [k, v] of Object.entries(r as Record<string, unknown>)) limpio[k] = textos(v);
        setGeneros(limpio);
      }, callarFallo('generos_guardados'));
    }, 0);
    return () => {
      vivo = false;
      clearTimeout(plazo);
    };
  }, [appids, idioma]);
  const listaDeGeneros = useMemo(() => listaGeneros(generos, comparar), [generos, comparar]);

  // The cloud question takes the place of any other layer while the shell holds one.
  useEffect(() => {
    if (p.nube) setCapa({ tipo: 'menu', pagina: 'nube' });
    else setCapa((c) => (c?.tipo === 'menu' && c.pagina === 'nube' ? null : c));
  }, [p.nube]);

  const ultimoLanzamiento = useRef(-Infinity);
  const estado = useRef({ pestanas, efectivo, juego, pestana, busqueda, capa, p });
  estado.current = { pestanas, efectivo, juego, pestana, busqueda, capa, p };

  const lanzar = useCallback((j: JuegoArena, donde: Foco) => {
    const ahora = performance.now();
    if (ahora - ultimoLanzamiento.current < PAUSA_LANZAR_MS) return;
    ultimoLanzamiento.current = ahora;
    guardarVuelta({ pestana: donde.pestana, fila: donde.fila, juego: j.id });
    estado.current.p.alLanzar(j);
  }, []);

  const dejando = (f: () => void) => () => {
    borrarVuelta();
    f();
  };

  const enfocar = (f: Foco) => {
    enfocado.current = juegoEn(estado.current.pestanas, f)?.id ?? null;
    setFoco(f);
  };

  const cambiarBusqueda = (texto: string) => {
    setBusqueda(texto);
    if (texto.trim()) {
      enfocado.current = null;
      setFoco({ pestana: 'busqueda', fila: 0, col: 0 });
    }
  };

  const quitarBusqueda = () => {
    setBusqueda('');
    enfocado.current = null;
    setFoco({ pestana: 'todos', fila: 0, col: 0 });
  };

  const accion = (a: Accion) => {
    const e = estado.current;
    if (e.capa) return capaActiva.current?.accion(a);
    switch (a) {
      case 'arriba':
      case 'abajo':
      case 'izquierda':
      case 'derecha':
        return enfocar(mover(e.pestanas, e.efectivo, a));
      case 'l1':
      case 'r1': {
        const r = cambiarPestana(e.pestanas, e.efectivo, recuerdos.current, a === 'l1' ? -1 : 1);
        recuerdos.current = r.recuerdos;
        return enfocar(r.foco);
      }
      case 'a':
        if (e.juego) lanzar(e.juego, e.efectivo);
        return;
      case 'b':
        if (e.efectivo.pestana === 'busqueda') return quitarBusqueda();
        borrarVuelta();
        return e.p.alSalir();
      case 'x':
        if (e.juego) setCapa({ tipo: 'menu', pagina: 'ficha' });
        return;
      case 'y':
        return setCapa({ tipo: 'teclado' });
      case 'menu':
        return setCapa({ tipo: 'menu', pagina: 'menu' });
    }
  };
  const accionRef = useRef(accion);
  accionRef.current = accion;

  // Keys first, in the capture phase, so nothing of the page behind hears them.
  useEffect(() => {
    const alTeclear = (e: KeyboardEvent) => {
      if (estado.current.capa && capaActiva.current?.tecla?.(e)) {
        e.preventDefault();
        e.stopPropagation();
        return;
      }
      const a = accionDeTecla(e);
      if (!a) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.repeat && !esDireccion(a)) return;
      accionRef.current(a);
    };
    window.addEventListener('keydown', alTeclear, true);
    return () => window.removeEventListener('keydown', alTeclear, true);
  }, []);

  const rueda = useRef(new Rueda());
  useEffect(() => {
    const alRodar = (e: WheelEvent) => {
      e.preventDefault();
      if (estado.current.capa) return;
      const a = rueda.current.paso(e, performance.now());
      if (a) accionRef.current(a);
    };
    window.addEventListener('wheel', alRodar, { passive: false });
    return () => window.removeEventListener('wheel', alRodar);
  }, []);

  // Pads: read by the shared poll loop; a press while the window is behind another only calls it forward.
  const jugando = useMemo(() => [...p.juegos, ...(p.todos ?? [])].some((j) => j.jugando), [p.juegos, p.todos]);
  const jugandoRef = useRef(jugando);
  jugandoRef.current = jugando;
  const preferencia = useRef(p.ajustes.mando);
  preferencia.current = p.ajustes.mando;
  useEffect(() => {
    const lector = new LectorMandos(() => void invocar('play_qor_enfocar').catch(callarFallo('play_qor_enfocar')));
    if (!document.hasFocus()) lector.armar();
    return bucleMandos(() => {
      const mandos = [...(navigator.getGamepads?.() ?? [])] as (MandoLeido | null)[];
      const acciones = lector.leer({ mandos, ahora: performance.now(), conFoco: document.hasFocus(), jugando: jugandoRef.current, preferencia: preferencia.current });
      for (const a of acciones) accionRef.current(a);
    });
  }, []);

  const alPulsarTarjeta = useCallback((fila: number, col: number) => {
    const e = estado.current;
    const f = { pestana: e.efectivo.pestana, fila, col };
    if (fila === e.efectivo.fila && col === e.efectivo.col) {
      const j = juegoEn(e.pestanas, f);
      if (j) lanzar(j, f);
    } else enfocar(f);
  }, [lanzar]);

  const azar = () => {
    const e = estado.current;
    const p_ = e.pestana;
    const sitios: Foco[] = [];
    p_?.filas.forEach((f, i) => {
      if (f.fija) f.lista.forEach((_, c) => sitios.push({ pestana: p_.id, fila: i, col: c }));
    });
    if (sitios.length) enfocar(sitios[Math.floor(Math.random() * sitios.length)]);
    setCapa(null);
  };

  const [izq, der] = hombros(familia);
  const enBusqueda = efectivo.pestana === 'busqueda';
  const pie: EntradaPie[] = [
    { accion: 'confirmar', texto: t('Jugar'), alPulsar: () => accion('a') },
    { accion: 'atras', texto: enBusqueda ? t('Quitar la búsqueda') : t('Salir'), alPulsar: () => accion('b') },
  ];
  if (juego) pie.push({ accion: 'ficha', texto: t('Ficha'), alPulsar: () => accion('x') });
  pie.push({ accion: 'buscar', texto: t('Buscar'), alPulsar: () => accion('y') }, { accion: 'menu', texto: t('Menú'), alPulsar: () => accion('menu') });

  const filas = pestana?.filas ?? [];
  const busquedaVacia = enBusqueda && filas.length === 0 ? busqueda.trim() : null;
  const tiraRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    tiraRef.current?.querySelector<HTMLElement>('[aria-selected="true"]')?.scrollIntoView?.({ inline: 'nearest', block: 'nearest' });
  }, [efectivo.pestana]);

  return (
    <section aria-label="Play Qor" data-vista="playqor" className="fixed inset-0 z-50 overflow-hidden bg-fondo text-texto select-none">
      <Fondo key={deFondo?.id ?? ''} juego={deFondo} />
      <div className="absolute inset-0 bg-[linear-gradient(90deg,#07080fee_0%,#07080fb0_45%,transparent_80%),linear-gradient(0deg,#07080f_0%,transparent_55%)]" />

      <div className="relative flex h-full flex-col px-14 pt-8 pb-6">
        <header className="flex items-center gap-6">
          <span className="flex shrink-0 items-baseline gap-2 text-2xl font-extrabold">
            <span className="brillo-texto" style={{ color: '#ff3b3b' }}>
              Corvalen
            </span>
            <span>Play Qor</span>
          </span>
          {pestanas.length >= 2 && (
            <div className="flex min-w-0 flex-1 items-center gap-2">
              <button type="button" onClick={() => accion('l1')} aria-label={t('Cambiar de pestaña')}>
                <Hombro texto={izq} />
              </button>
              <div ref={tiraRef} role="tablist" className="flex min-w-0 gap-1.5 overflow-hidden">
                {pestanas.map((x) => (
                  <button
                    key={x.id}
                    type="button"
                    role="tab"
                    aria-selected={x.id === efectivo.pestana}
                    data-pestana={x.id}
                    onClick={() => {
                      recuerdos.current = { ...recuerdos.current, [efectivo.pestana]: efectivo };
                      const r = recuerdos.current[x.id];
                      enfocar(conservarFoco(pestanas, r ?? { pestana: x.id, fila: 0, col: 0 }, null));
                    }}
                    className={`flex shrink-0 items-center gap-2 rounded-full px-3.5 py-1.5 text-sm font-semibold whitespace-nowrap ${
                      x.id === efectivo.pestana ? 'bg-white/15 text-texto' : 'text-texto/60 hover:text-texto'
                    }`}
                  >
                    {x.id !== 'todos' && <span className="size-2 rounded-full" style={{ background: x.color }} />}
                    {x.titulo}
                    <span className="text-xs text-tenue">{numero(x.cuenta)}</span>
                  </button>
                ))}
              </div>
              <button type="button" onClick={() => accion('r1')} aria-label={t('Cambiar de pestaña')}>
                <Hombro texto={der} />
              </button>
            </div>
          )}
          <div className="ml-auto flex shrink-0 items-center gap-5">
            <Baterias lista={baterias} />
            <Reloj />
          </div>
        </header>

        <div className="mt-8 flex min-h-0 flex-1 flex-col justify-end">
          <Resumen juego={resumido} ficha={fichaResumida} busquedaVacia={busquedaVacia} />
        </div>

        <div className="relative -mx-4 mt-6 shrink-0 overflow-hidden px-4" style={{ height: ALTO_ZONA }} data-prueba="filas">
          {/* Shifted by a margin, not a transform: without a GPU a transformed box repaints whole on every change within. */}
          <div style={{ marginTop: -efectivo.fila * ALTO_FILA }}>
            {filas.map((f, i) =>
              Math.abs(i - efectivo.fila) <= FILAS_CERCA ? (
                <FilaVista
                  key={f.clave ?? f.id}
                  fila={f}
                  indice={i}
                  colEnfocada={i === efectivo.fila ? efectivo.col : null}
                  crecida={i === efectivo.fila && quieto}
                  alPulsar={alPulsarTarjeta}
                />
              ) : (
                <div key={f.clave ?? f.id} style={{ height: ALTO_FILA }} />
              ),
            )}
          </div>
        </div>

        <footer className="mt-2 flex items-center justify-between gap-6 border-t border-white/10 pt-4">
          <Pie
            entradas={pie}
            familia={familia}
            extra={
              pestanas.length >= 2 && (
                <span className="flex items-center gap-1.5 text-sm font-semibold text-texto/90">
                  <Hombro texto={izq} />
                  <Hombro texto={der} />
                  {t('Cambiar de pestaña')}
                </span>
              )
            }
          />
          <span className="shrink-0 text-sm text-tenue">{pistaMovimiento(familia === 'personalizado' ? 'xbox' : familia)}</span>
        </footer>
      </div>

      {capa?.tipo === 'teclado' && (
        <Teclado texto={busqueda} familia={familia} capa={capaActiva} alCambiar={cambiarBusqueda} alCerrar={() => setCapa(null)} />
      )}
      {capa?.tipo === 'menu' && (
        <Menu
          key={capa.pagina}
          inicial={capa.pagina}
          juego={juego}
          busqueda={busqueda.trim()}
          ajustes={p.ajustes}
          generos={listaDeGeneros}
          nube={p.nube ?? null}
          familia={familia}
          capa={capaActiva}
          alCerrar={() => setCapa(null)}
          alBuscar={() => setCapa({ tipo: 'teclado' })}
          alQuitarBusqueda={() => {
            quitarBusqueda();
            setCapa(null);
          }}
          alAzar={azar}
          alLanzar={(j) => lanzar(j, efectivo)}
          alSalir={dejando(p.alSalir)}
          alCambiarAjustes={p.alCambiarAjustes}
          alIrA={dejando2(p.alIrA)}
          alAbrirOpciones={dejando(p.alAbrirOpciones)}
          alAbrirFicha={dejando2(p.alAbrirFicha)}
          alResponderNube={(d) => {
            setCapa(null);
            p.alResponderNube(d);
          }}
          alCancelarNube={p.alCancelarNube}
        />
      )}
    </section>
  );
}

function dejando2(f: (x: string) => void) {
  return (x: string) => {
    borrarVuelta();
    f(x);
  };
}
