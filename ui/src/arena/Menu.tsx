// The side menu of the couch view: a panel over the right side with its own stack of pages, moved through with
// the same actions as the grid. Its pages launch and back up the focused game, edit its graphics settings, change
// the page's settings and the shell's switches, go to the other sections, and power the computer off.
import {
  ArrowLeft,
  Ban,
  ChevronLeft,
  ChevronRight,
  CloudDownload,
  Compass,
  Dices,
  Filter,
  Gamepad2,
  LogOut,
  Moon,
  Play,
  Power,
  RotateCcw,
  Save,
  Search,
  Settings,
  SlidersHorizontal,
  X,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

import { fechaRelativa, tamano } from '../api/formato';
import { invocar, textoDeFallo } from '../api/puente';
import type { EstadoGeneral, Juego, Remota } from '../api/tipos';
import { cambiarPendiente, cuantosPendientes, leerRespuesta, valorMostrado, type Ajuste, type Pendientes } from '../biblioteca/detalle/graficos/reglas';
import { localeActual, t } from '../i18n';
import { IDIOMAS } from '../i18n/idiomas';
import { nombreIdiomaAuto } from '../opciones/reglas';
import { leerEstado } from '../rozovaz/reglas';
import { leerPartidas, motivo as motivoCopia, type Copia } from '../rozovaz/reglas_partidas';
import type { Ajustes, AjustesPlayQor } from '../shell/ajustes';
import { callarFallo } from '../shell/avisos';
import { TEMAS, temaValido } from '../shell/temas';
import { etiquetasPreferencia, type PreferenciaMando } from '../widgets/mandos';
import { ordenarSecciones, ORDENES_PLAY_QOR } from '../widgets/secciones';
import { borrarVuelta } from '../widgets/volverPlayQor';
import { Pie, type FamiliaVista } from './comun';
import type { Accion } from './entrada';
import type { JuegoArena } from './filas';
import {
  ajustesEditables,
  CADUCA_CONFIRMAR_MS,
  COLOR_ENTRADA,
  opcionesGrafico,
  pasoOpcion,
  pulsarConfirmando,
  type Confirmacion,
  type EntradaMenu,
  type IdPagina,
  type Pagina,
} from './menu';
import type { Capa } from './Teclado';

export interface NubePendiente {
  juego: Juego;
  remota: Remota;
}

export interface PropsMenu {
  inicial: IdPagina;
  juego: JuegoArena | null;
  busqueda: string;
  ajustes: Ajustes;
  generos: readonly string[];
  nube: NubePendiente | null;
  familia: FamiliaVista;
  capa: RefObject<Capa | null>;
  alCerrar(): void;
  alBuscar(): void;
  alQuitarBusqueda(): void;
  alAzar(): void;
  alLanzar(j: JuegoArena): void;
  alSalir(): void;
  alCambiarAjustes(parte: Partial<Ajustes>): void;
  alIrA(seccion: string): void;
  alAbrirOpciones(): void;
  alAbrirFicha(id: string): void;
  alResponderNube(descargar: boolean): void;
  alCancelarNube(): void;
}

const VERDE = '#2ee6a0';
const ROJO = '#ff4d5e';
const AMARILLO = '#ffd23f';

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function fechaCopia(segundos: number): string {
  return new Date(segundos * 1000).toLocaleString(localeActual(), { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' });
}

function leerGeneral(g: unknown): EstadoGeneral | null {
  return esObjeto(g) && typeof g.bandeja === 'boolean' ? (g as unknown as EstadoGeneral) : null;
}

export default function Menu(p: PropsMenu) {
  const [pila, setPila] = useState<IdPagina[]>([p.inicial]);
  const [selecciones, setSelecciones] = useState<Record<string, number>>({});
  const [confirmacion, setConfirmacion] = useState<Confirmacion | null>(null);
  const [mensaje, setMensaje] = useState<{ texto: string; error: boolean } | null>(null);
  const [general, setGeneral] = useState<EstadoGeneral | null>(null);
  const [copiasAjustes, setCopiasAjustes] = useState<{ al_cerrar: boolean; config: boolean } | null>(null);
  const [suspende, setSuspende] = useState(false);
  const [copias, setCopias] = useState<Copia[] | null>(null);
  const [copiando, setCopiando] = useState(false);
  const [graficos, setGraficos] = useState<{ ajustes: Ajuste[]; copia: boolean } | null>(null);
  const [pendientes, setPendientes] = useState<Pendientes>({});
  const [guardando, setGuardando] = useState(false);
  const energiaHasta = useRef(0);
  const vivo = useRef(true);
  const pagina = pila[pila.length - 1];
  const juego = p.juego;
  const pq: AjustesPlayQor = p.ajustes.playQor ?? {};

  useEffect(() => {
    vivo.current = true;
    // Background reads: without an answer the entries they feed stay out of the menu.
    invocar('general_estado').then((g) => vivo.current && setGeneral(leerGeneral(g)), callarFallo('general_estado'));
    invocar('rozovaz_estado').then((r) => {
      const e = leerEstado(r);
      if (vivo.current && e) setCopiasAjustes({ al_cerrar: e.al_cerrar, config: e.config });
    }, callarFallo('rozovaz_estado'));
    invocar('puede_suspender').then((s) => vivo.current && setSuspende(s === true), callarFallo('puede_suspender'));
    return () => {
      vivo.current = false;
    };
  }, []);

  const cargarCopias = useCallback((id: string) => {
    invocar('rozovaz_partidas', { id }).then(
      (r) => vivo.current && setCopias(leerPartidas(r).copias),
      () => vivo.current && setCopias([]),
    );
  }, []);

  // What each page needs is asked when the page opens.
  useEffect(() => {
    if (pagina === 'ficha' && juego && juego.instalado !== false) {
      setCopias(null);
      cargarCopias(juego.id);
    }
    if (pagina === 'graficos' && juego) {
      setGraficos(null);
      setPendientes({});
      invocar('graficos_ajustes', { id: juego.id }).then(
        (r) => {
          const l = leerRespuesta(r);
          if (vivo.current) setGraficos({ ajustes: l?.ajustes ?? [], copia: l?.copia === true });
        },
        () => vivo.current && setGraficos({ ajustes: [], copia: false }),
      );
    }
  }, [pagina, juego, cargarCopias]);

  // A question left unanswered goes back to its label.
  useEffect(() => {
    if (!confirmacion) return;
    const plazo = setTimeout(() => setConfirmacion(null), CADUCA_CONFIRMAR_MS - (Date.now() - confirmacion.desde));
    return () => clearTimeout(plazo);
  }, [confirmacion]);

  const avisar = (texto: string, error = false) => vivo.current && setMensaje({ texto, error });
  const fallo = (e: unknown) => avisar(textoDeFallo(e), true);

  const abrir = (id: IdPagina) => {
    setPila((s) => [...s, id]);
    setConfirmacion(null);
    setMensaje(null);
  };
  const atras = () => {
    if (pila.length <= 1) return cerrar();
    setPila((s) => s.slice(0, -1));
    setConfirmacion(null);
    setMensaje(null);
  };
  const cerrar = () => {
    if (pagina === 'nube' || pila[0] === 'nube') p.alCancelarNube();
    p.alCerrar();
  };

  const paginaDe = (id: IdPagina): Pagina => {
    switch (id) {
      case 'menu':
        return paginaMenu();
      case 'filtros':
        return paginaFiltros();
      case 'ficha':
        return paginaFicha();
      case 'graficos':
        return paginaGraficos();
      case 'ajustes':
        return paginaAjustes();
      case 'ir':
        return paginaIr();
      case 'energia':
        return paginaEnergia();
      case 'nube':
        return paginaNube();
    }
  };

  function paginaMenu(): Pagina {
    const orden = ORDENES_PLAY_QOR.find((o) => o.clave === (pq.orden ?? 'nombre')) ?? ORDENES_PLAY_QOR[0];
    const entradas: EntradaMenu[] = [
      {
        id: 'buscar',
        tipo: 'accion',
        icono: Search,
        etiqueta: t('Buscar'),
        detalle: p.busqueda ? t('Buscando «{texto}»', { texto: p.busqueda }) : t('Con el teclado en pantalla'),
        alActivar: p.alBuscar,
      },
    ];
    if (p.busqueda) entradas.push({ id: 'quitar', tipo: 'accion', icono: X, etiqueta: t('Quitar la búsqueda'), alActivar: p.alQuitarBusqueda });
    entradas.push(
      { id: 'azar', tipo: 'accion', icono: Dices, etiqueta: t('Juego al azar'), detalle: t('¿No sabes a qué jugar? Te lleva a uno de tus juegos'), alActivar: p.alAzar },
      {
        id: 'filtros',
        tipo: 'pagina',
        pagina: 'filtros',
        icono: Filter,
        etiqueta: t('Filtrar y ordenar'),
        detalle: `${pq.todos ? t('Todos los juegos') : t('Solo instalados')} · ${orden.etiqueta()}`,
      },
    );
    if (juego)
      entradas.push({ id: 'ficha', tipo: 'pagina', pagina: 'ficha', icono: Gamepad2, etiqueta: juego.nombre, detalle: t('Ficha del juego y sus partidas guardadas') });
    entradas.push(
      { id: 'ajustes', tipo: 'pagina', pagina: 'ajustes', icono: Settings, etiqueta: t('Ajustes'), detalle: t('Idioma, tema, mando, al jugar…') },
      { id: 'ir', tipo: 'pagina', pagina: 'ir', icono: Compass, etiqueta: t('Ir a…'), detalle: t('RozoVaz, BenchQor, LootQor y los demás apartados') },
      { id: 'energia', tipo: 'pagina', pagina: 'energia', icono: Power, etiqueta: t('Apagar y más'), detalle: t('Suspender, reiniciar o apagar el PC, o cerrar ZidiVur') },
      { id: 'salir', tipo: 'accion', icono: LogOut, etiqueta: t('Salir de Play Qor'), alActivar: p.alSalir },
    );
    return { titulo: t('Menú'), entradas };
  }

  const cambiarPq = (parte: Partial<AjustesPlayQor>) => p.alCambiarAjustes({ playQor: { ...pq, ...parte } });

  function paginaFiltros(): Pagina {
    const entradas: EntradaMenu[] = [
      {
        id: 'mostrar',
        tipo: 'opciones',
        etiqueta: t('Mostrar'),
        opciones: [
          ['instalados', t('Solo instalados')],
          ['todos', t('Todos los juegos')],
        ],
        actual: pq.todos ? 'todos' : 'instalados',
        alElegir: (v) => cambiarPq({ todos: v === 'todos' }),
      },
      {
        id: 'orden',
        tipo: 'opciones',
        etiqueta: t('Ordenar la biblioteca'),
        opciones: ORDENES_PLAY_QOR.map((o) => [o.clave, o.etiqueta()] as const),
        actual: pq.orden ?? 'nombre',
        alElegir: (v) => cambiarPq({ orden: v as AjustesPlayQor['orden'] }),
      },
    ];
    if (p.generos.length > 0)
      entradas.push({
        id: 'genero',
        tipo: 'opciones',
        etiqueta: t('Género'),
        detalle: t('Solo juegos con la ficha de Steam'),
        opciones: [['', t('Todos')] as const, ...p.generos.map((g) => [g, g] as const)],
        actual: p.generos.includes(pq.genero ?? '') ? pq.genero : '',
        alElegir: (v) => cambiarPq({ genero: v }),
      });
    return {
      titulo: t('Filtrar y ordenar'),
      entradas,
      nota: p.generos.length === 0 ? t('Los géneros salen de las fichas de Steam: aparecen al ir viendo tus juegos.') : undefined,
    };
  }

  function paginaFicha(): Pagina {
    if (!juego) return { titulo: '', entradas: [] };
    const instalado = juego.instalado !== false;
    const entradas: EntradaMenu[] = [
      {
        id: 'jugar',
        tipo: 'accion',
        icono: Play,
        color: VERDE,
        etiqueta: instalado ? t('Jugar') : t('Instalar'),
        alActivar: () => {
          p.alCerrar();
          p.alLanzar(juego);
        },
      },
    ];
    if (instalado) {
      entradas.push(
        {
          id: 'copiar',
          tipo: 'accion',
          icono: Save,
          etiqueta: t('Hacer una copia ahora'),
          detalle: t('Guarda tu partida en RozoVaz'),
          desactivada: copiando,
          alActivar: () => {
            setCopiando(true);
            invocar('rozovaz_respaldar', { id: juego.id })
              .then(() => {
                avisar(t('Copia de {nombre} guardada', { nombre: juego.nombre }));
                cargarCopias(juego.id);
              }, fallo)
              .finally(() => vivo.current && setCopiando(false));
          },
        },
        { id: 'graficos', tipo: 'pagina', pagina: 'graficos', icono: SlidersHorizontal, etiqueta: t('Ajustes gráficos'), detalle: t('Calidad, resolución, FPS… del propio juego') },
      );
      for (const c of copias ?? []) {
        const partes = [motivoCopia(c.motivo).etiqueta, fechaRelativa(c.fecha), tamano(c.tamano)];
        entradas.push({
          id: `copia:${c.archivo}`,
          tipo: 'accion',
          icono: RotateCcw,
          etiqueta: t('Restaurar la copia de {fecha}', { fecha: fechaCopia(c.fecha) }),
          detalle: partes.join(' · ') + (c.fijada ? ` · ${t('Fijada')}` : ''),
          confirmar: t('¿Restaurar esta copia?'),
          desactivada: copiando || juego.jugando,
          alActivar: () => {
            setCopiando(true);
            invocar('rozovaz_restaurar', { id: juego.id, archivo: c.archivo })
              .then(() => {
                avisar(t('Partida restaurada (lo anterior se guardó como "Antes de restaurar")'));
                cargarCopias(juego.id);
              }, fallo)
              .finally(() => vivo.current && setCopiando(false));
          },
        });
      }
    }
    entradas.push({ id: 'completa', tipo: 'accion', icono: ArrowLeft, etiqueta: t('Ver la ficha completa'), detalle: t('Sale de Play Qor'), alActivar: () => p.alAbrirFicha(juego.id) });
    return { titulo: juego.nombre, entradas, nota: instalado && copias !== null && copias.length === 0 ? t('Aún no hay copias de este juego.') : undefined };
  }

  function paginaGraficos(): Pagina {
    if (!juego) return { titulo: t('Ajustes gráficos'), entradas: [] };
    if (graficos === null) return { titulo: t('Ajustes gráficos'), entradas: [], nota: t('Cargando…') };
    const entradas: EntradaMenu[] = [];
    const fijar = (a: Ajuste, v: string) => setPendientes((ps) => cambiarPendiente(ps, a, a.tipo === 'numero' && Number(v) === Number(a.valor) ? a.valor : v));
    for (const a of ajustesEditables(graficos.ajustes)) {
      const cambiado = a.clave in pendientes;
      const base = {
        id: `g:${a.clave}`,
        etiqueta: a.nombre,
        detalle: cambiado ? `${a.grupo} · ${t('Sin guardar')}` : a.grupo,
        color: cambiado ? AMARILLO : undefined,
      };
      const valor = valorMostrado(a, pendientes);
      if (a.tipo === 'si_no') {
        entradas.push({ ...base, tipo: 'interruptor', valor: valor === '1', alCambiar: (v) => fijar(a, v ? '1' : '0') });
      } else {
        const opciones = opcionesGrafico(a)!;
        const actual = a.tipo === 'numero' ? (opciones.find(([v]) => Number(v) === Number(valor))?.[0] ?? valor) : valor;
        entradas.push({ ...base, tipo: 'opciones', opciones, actual, alElegir: (v) => fijar(a, v) });
      }
    }
    const n = cuantosPendientes(pendientes);
    const tras = (r: unknown, texto: string) => {
      const l = leerRespuesta(r);
      if (l) setGraficos({ ajustes: l.ajustes, copia: l.copia });
      setPendientes({});
      avisar(texto);
    };
    if (entradas.length > 0)
      entradas.push({
        id: 'guardar',
        tipo: 'accion',
        icono: Save,
        color: VERDE,
        etiqueta: n > 0 ? t('Guardar cambios ({n})', { n }) : t('Guardar'),
        detalle: t('Se nota la próxima vez que abras el juego'),
        desactivada: n === 0 || guardando,
        alActivar: () => {
          setGuardando(true);
          invocar('graficos_guardar', { id: juego.id, cambios: { ...pendientes } })
            .then((r) => tras(r, t('Guardado. Se nota la próxima vez que abras el juego.')), fallo)
            .finally(() => vivo.current && setGuardando(false));
        },
      });
    if (graficos.copia)
      entradas.push({
        id: 'restaurar',
        tipo: 'accion',
        icono: RotateCcw,
        etiqueta: t('Volver a como estaba'),
        detalle: t('Antes del primer cambio desde ZidiVur'),
        confirmar: t('¿Volver a como estaba?'),
        desactivada: guardando,
        alActivar: () => {
          setGuardando(true);
          invocar('graficos_guardar', { id: juego.id, cambios: {}, restaurar: true })
            .then((r) => tras(r, t('Ajustes como estaban antes de cambiarlos desde ZidiVur.')), fallo)
            .finally(() => vivo.current && setGuardando(false));
        },
      });
    return {
      titulo: t('Ajustes gráficos'),
      entradas,
      nota: entradas.length === 0 ? t('ZidiVur aún no sabe cambiar los ajustes de este juego.') : undefined,
    };
  }

  function paginaAjustes(): Pagina {
    const a = p.ajustes;
    const mandos = etiquetasPreferencia();
    const preferencias = (['auto', 'teclado', 'xbox', 'playstation', 'switch', 'personalizado'] as PreferenciaMando[]).filter(
      (m) => m !== 'personalizado' || a.mando === 'personalizado',
    );
    const entradas: EntradaMenu[] = [
      {
        id: 'idioma',
        tipo: 'opciones',
        etiqueta: t('Idioma'),
        opciones: IDIOMAS.map((i) => [i.codigo, i.codigo === 'auto' ? t('Automático ({idioma})', { idioma: nombreIdiomaAuto() }) : i.nombre] as const),
        actual: a.idioma,
        alElegir: (v) => p.alCambiarAjustes({ idioma: v }),
      },
      {
        id: 'tema',
        tipo: 'opciones',
        etiqueta: t('Tema'),
        opciones: TEMAS.map((tm) => [tm.clave, tm.nombre()] as const),
        actual: temaValido(a.tema),
        alElegir: (v) => p.alCambiarAjustes({ tema: v }),
      },
      {
        id: 'mando',
        tipo: 'opciones',
        etiqueta: t('Botones que se muestran'),
        opciones: preferencias.map((m) => [m, mandos[m]] as const),
        actual: a.mando,
        alElegir: (v) => p.alCambiarAjustes({ mando: v as PreferenciaMando }),
      },
      { id: 'sonidos', tipo: 'interruptor', etiqueta: t('Efectos de sonido'), valor: a.sonidos !== false, alCambiar: (v) => p.alCambiarAjustes({ sonidos: v }) },
      { id: 'ligero', tipo: 'interruptor', etiqueta: t('Modo ligero'), detalle: t('Sin animaciones ni brillos: gasta menos'), valor: a.ligero === true, alCambiar: (v) => p.alCambiarAjustes({ ligero: v }) },
    ];
    const g = general;
    if (g) {
      entradas.push(
        {
          id: 'cerrar_ventana',
          tipo: 'interruptor',
          etiqueta: t('Cerrar la ventana de ZidiVur'),
          detalle: t('Al jugar; vuelve al cerrar el juego'),
          valor: g.cerrar_ventana_al_jugar !== false,
          alCambiar: (v) => {
            setGeneral({ ...g, cerrar_ventana_al_jugar: v });
            invocar('potato_al_jugar', { cerrarVentana: v, cerrarChat: g.cerrar_chat_al_jugar !== false }).catch((e: unknown) => {
              if (vivo.current) setGeneral(g);
              fallo(e);
            });
          },
        },
        {
          id: 'discord',
          tipo: 'interruptor',
          etiqueta: t('Mostrar en Discord a qué juegas'),
          valor: g.discord !== false,
          alCambiar: (v) => {
            setGeneral({ ...g, discord: v });
            invocar('discord_cambiar', { activo: v }).catch((e: unknown) => {
              if (vivo.current) setGeneral(g);
              fallo(e);
            });
          },
        },
      );
    }
    const c = copiasAjustes;
    if (c)
      entradas.push({
        id: 'copia_al_cerrar',
        tipo: 'interruptor',
        etiqueta: t('Copia al cerrar el juego'),
        detalle: 'RozoVaz',
        valor: c.al_cerrar,
        alCambiar: (v) => {
          setCopiasAjustes({ ...c, al_cerrar: v });
          invocar('rozovaz_cambiar', { alCerrar: v, config: c.config }).catch((e: unknown) => {
            if (vivo.current) setCopiasAjustes(c);
            fallo(e);
          });
        },
      });
    if (g) {
      // These two are read back when their change fails: the shown value must be the file's.
      const cambiarGeneral = (bandeja: boolean, conWindows: boolean) => {
        setGeneral({ ...g, bandeja, con_windows: conWindows });
        invocar('general_cambiar', { bandeja, conWindows }).catch((e: unknown) => {
          fallo(e);
          return invocar('general_estado').then((r) => vivo.current && setGeneral(leerGeneral(r) ?? g), callarFallo('general_estado'));
        });
      };
      entradas.push(
        {
          id: 'inicio',
          tipo: 'interruptor',
          etiqueta: navigator.userAgent.includes('Windows') ? t('Iniciar con Windows') : t('Iniciar con el sistema'),
          valor: g.con_windows,
          alCambiar: (v) => cambiarGeneral(g.bandeja, v),
        },
        { id: 'bandeja', tipo: 'interruptor', etiqueta: t('Al cerrar, quedarse en la bandeja'), valor: g.bandeja, alCambiar: (v) => cambiarGeneral(v, g.con_windows) },
      );
    }
    entradas.push({ id: 'opciones', tipo: 'accion', icono: Settings, etiqueta: t('Todas las opciones'), detalle: t('Sale de Play Qor'), alActivar: p.alAbrirOpciones });
    return { titulo: t('Ajustes'), entradas };
  }

  function paginaIr(): Pagina {
    const ocultos = new Set(pq.apartadosOcultos ?? []);
    const entradas = ordenarSecciones(pq.apartadosOrden ?? undefined)
      .filter((s) => !ocultos.has(s.clave))
      .map((s): EntradaMenu => ({ id: `ir:${s.clave}`, tipo: 'accion', etiqueta: s.etiqueta(), color: s.color, alActivar: () => p.alIrA(s.clave) }));
    return { titulo: t('Ir a…'), entradas };
  }

  function paginaEnergia(): Pagina {
    const pedir = (accion: 'suspender' | 'reiniciar' | 'apagar' | 'cerrar') => () => {
      if (Date.now() < energiaHasta.current) return;
      energiaHasta.current = Infinity;
      // After a suspend the user is back here; after the others there is nothing to come back to.
      if (accion !== 'suspender') borrarVuelta();
      invocar('sistema_energia', { accion }).then(
        () => {
          // After a suspend the user is back at once; the others take the system (or us) down.
          energiaHasta.current = accion === 'suspender' ? 0 : Date.now() + 15_000;
        },
        (e: unknown) => {
          energiaHasta.current = 0;
          fallo(e);
        },
      );
    };
    const entradas: EntradaMenu[] = [];
    if (suspende)
      entradas.push({ id: 'suspender', tipo: 'accion', icono: Moon, etiqueta: t('Suspender el PC'), confirmar: t('¿Suspender el PC?'), alActivar: pedir('suspender') });
    entradas.push(
      { id: 'reiniciar', tipo: 'accion', icono: RotateCcw, etiqueta: t('Reiniciar el PC'), confirmar: t('¿Reiniciar el PC?'), alActivar: pedir('reiniciar') },
      { id: 'apagar', tipo: 'accion', icono: Power, color: ROJO, etiqueta: t('Apagar el PC'), confirmar: t('¿Apagar el PC?'), alActivar: pedir('apagar') },
      {
        id: 'cerrar',
        tipo: 'accion',
        icono: Ban,
        etiqueta: t('Cerrar ZidiVur'),
        detalle: t('Del todo, también de la bandeja'),
        confirmar: t('¿Cerrar ZidiVur?'),
        alActivar: pedir('cerrar'),
      },
    );
    return { titulo: t('Apagar y más'), entradas };
  }

  function paginaNube(): Pagina {
    const n = p.nube;
    if (!n) return { titulo: t('Hay una partida más nueva en la nube'), entradas: [] };
    return {
      titulo: t('Hay una partida más nueva en la nube'),
      entradas: [
        {
          id: 'descargar',
          tipo: 'accion',
          icono: CloudDownload,
          color: '#3d9bff',
          etiqueta: t('Descargar y jugar'),
          detalle: t('{nombre} · guardada {cuando} en {equipo}', {
            nombre: n.juego.nombre,
            cuando: fechaRelativa(n.remota.fecha).toLocaleLowerCase(),
            equipo: n.remota.equipo_nombre,
          }),
          alActivar: () => p.alResponderNube(true),
        },
        { id: 'jugar', tipo: 'accion', icono: Play, etiqueta: t('Jugar sin descargar'), alActivar: () => p.alResponderNube(false) },
      ],
      nota: t('Si la descargas, la partida que tienes ahora en este equipo se guarda antes como "Antes de restaurar", por si la necesitas.'),
    };
  }

  const actual = paginaDe(pagina);
  const sel = Math.min(selecciones[pagina] ?? 0, Math.max(0, actual.entradas.length - 1));
  const elegida = actual.entradas[sel] as EntradaMenu | undefined;

  const seleccionar = (i: number) => {
    if (i !== sel) setConfirmacion(null);
    setSelecciones((s) => ({ ...s, [pagina]: i }));
  };

  const activar = (e: EntradaMenu) => {
    if (e.desactivada) return;
    if (e.tipo === 'pagina' && e.pagina) return abrir(e.pagina);
    if (e.tipo === 'interruptor') return e.alCambiar?.(!e.valor);
    if (e.tipo === 'opciones') {
      const v = pasoOpcion(e.opciones ?? [], e.actual, 1);
      if (v !== null) e.alElegir?.(v);
      return;
    }
    const r = pulsarConfirmando(e, confirmacion, Date.now());
    setConfirmacion(r.pendiente);
    if (r.ejecutar) e.alActivar?.();
  };

  const lado = (paso: 1 | -1) => {
    const e = elegida;
    if (e && !e.desactivada && e.tipo === 'opciones') {
      const v = pasoOpcion(e.opciones ?? [], e.actual, paso);
      if (v !== null) e.alElegir?.(v);
    } else if (e && !e.desactivada && e.tipo === 'interruptor') {
      if (e.valor !== (paso > 0)) e.alCambiar?.(paso > 0);
    } else if (paso < 0) {
      if (pila.length > 1) atras();
    } else if (e?.tipo === 'pagina') activar(e);
  };

  const ultimo = useRef({ sel, actual, activar, atras, cerrar, lado, seleccionar });
  ultimo.current = { sel, actual, activar, atras, cerrar, lado, seleccionar };
  useEffect(() => {
    p.capa.current = {
      accion(a: Accion) {
        const u = ultimo.current;
        const n = u.actual.entradas.length;
        if (a === 'arriba') u.seleccionar(Math.max(0, u.sel - 1));
        else if (a === 'abajo') u.seleccionar(Math.min(n - 1, u.sel + 1));
        else if (a === 'izquierda') u.lado(-1);
        else if (a === 'derecha') u.lado(1);
        else if (a === 'a') {
          const e = u.actual.entradas[u.sel];
          if (e) u.activar(e);
        } else if (a === 'b') u.atras();
        else if (a === 'menu') u.cerrar();
        else if (a === 'y') p.alBuscar();
      },
    };
    return () => {
      p.capa.current = null;
    };
  });

  const lista = useRef<HTMLUListElement>(null);
  useEffect(() => {
    lista.current?.querySelector<HTMLElement>(`[data-indice="${sel}"]`)?.scrollIntoView?.({ block: 'nearest' });
  }, [sel, pagina]);

  return (
    <div className="absolute inset-0 z-30 bg-black/40" data-capa="menu" onMouseDown={(e) => e.target === e.currentTarget && cerrar()}>
      <aside
        role="dialog"
        aria-label={actual.titulo}
        data-pagina={pagina}
        className="cristal-fuerte aparecer-derecha absolute top-0 right-0 bottom-0 flex w-[480px] max-w-[92vw] flex-col p-6"
      >
        <h2 className="mb-4 truncate text-2xl font-extrabold tracking-tight">{actual.titulo}</h2>
        <ul ref={lista} className="flex min-h-0 flex-1 flex-col gap-1.5 overflow-y-auto pr-1">
          {actual.entradas.map((e, i) => {
            const enConfirmacion = confirmacion?.id === e.id;
            const color = e.color ?? COLOR_ENTRADA;
            const Icono = e.icono;
            return (
              <li key={e.id} data-indice={i}>
                <button
                  type="button"
                  data-entrada={e.id}
                  aria-current={i === sel}
                  disabled={e.desactivada}
                  onClick={() => {
                    seleccionar(i);
                    activar(e);
                  }}
                  className={`flex w-full items-center gap-3 rounded-xl border px-4 py-3 text-left transition-colors ${
                    i === sel ? 'bg-white/10' : 'border-transparent hover:bg-white/5'
                  } ${e.desactivada ? 'opacity-45' : ''}`}
                  style={i === sel ? { borderColor: color, boxShadow: `0 0 16px ${color}44` } : undefined}
                >
                  {Icono && <Icono aria-hidden className="size-5 shrink-0" style={{ color }} />}
                  <span className="min-w-0 flex-1">
                    <span className="block truncate font-semibold" style={e.color && e.color !== COLOR_ENTRADA ? { color: e.color } : undefined}>
                      {enConfirmacion ? e.confirmar : e.etiqueta}
                    </span>
                    {(enConfirmacion || e.detalle) && (
                      <span className="block truncate text-xs text-tenue">{enConfirmacion ? t('Pulsa otra vez para confirmar') : e.detalle}</span>
                    )}
                  </span>
                  {e.tipo === 'pagina' && <ChevronRight aria-hidden className="size-5 text-tenue" />}
                  {e.tipo === 'interruptor' && (
                    <span
                      role="switch"
                      aria-checked={e.valor}
                      className={`relative h-6 w-11 shrink-0 rounded-full transition-colors ${e.valor ? 'bg-verde' : 'bg-white/15'}`}
                    >
                      <span className={`absolute top-0.5 size-5 rounded-full bg-white transition-all ${e.valor ? 'left-5.5' : 'left-0.5'}`} />
                    </span>
                  )}
                  {e.tipo === 'opciones' && (
                    <span className="flex shrink-0 items-center gap-1 text-sm font-semibold" data-valor={e.actual}>
                      <ChevronLeft aria-hidden className="size-4 text-tenue" />
                      <span className="max-w-40 truncate">{e.opciones?.find(([v]) => v === e.actual)?.[1] ?? e.actual}</span>
                      <ChevronRight aria-hidden className="size-4 text-tenue" />
                    </span>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
        {actual.nota && <p className="mt-3 text-sm text-tenue">{actual.nota}</p>}
        {mensaje && (
          <p role="status" className="mt-3 text-sm font-semibold" style={{ color: mensaje.error ? ROJO : VERDE }}>
            {mensaje.texto}
          </p>
        )}
        <div className="mt-4 border-t border-white/10 pt-4">
          <Pie
            familia={p.familia}
            entradas={[
              { accion: 'confirmar', texto: t('Aceptar'), alPulsar: () => elegida && activar(elegida) },
              { accion: 'atras', texto: pila.length > 1 ? t('Atrás') : t('Cerrar'), alPulsar: atras },
              { accion: 'menu', texto: t('Cerrar'), alPulsar: cerrar },
            ]}
          />
        </div>
      </aside>
    </div>
  );
}

