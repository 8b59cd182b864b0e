import { lazy, Suspense, useCallback, useEffect, useMemo, useRef, useState, type MouseEvent, type ReactNode } from 'react';

import { versionVisible } from '../api/formato';
import { escuchar, invocar, textoDeFallo } from '../api/puente';
import type { EstadoGeneral, Mirilla } from '../api/tipos';
import Biblioteca from '../biblioteca/Biblioteca';
import { CabeceraBiblioteca, FiltrosBiblioteca } from '../biblioteca/Cabecera';
import Detalle from '../biblioteca/detalle/Detalle';
import { useListado } from '../biblioteca/Biblioteca';
import { instalado } from '../biblioteca/listado';
import { escanear, quitarJuego, useBiblioteca } from '../biblioteca/almacen';
import PreguntaDescubierto from '../biblioteca/PreguntaDescubierto';
import Marco from '../widgets/Marco';
import { useBibliotecaPrincipal } from '../biblioteca/usePrincipal';
import { sincronizarDia, useTiradasCaja } from '../caja/almacen';
import { poolCaja } from '../caja/reglas';
import { anunciarIdioma, cambiarIdioma, PreguntaChinoTradicional, preguntarChinoTradicional, t, useT } from '../i18n';
import PreguntaJugar, { type PreguntaNubeAbierta } from '../nube/PreguntaJugar';
import { vigilarPersonajes } from '../personajes/estado';
import PreguntaServidor from '../personajes/PreguntaServidor';
import Opciones from '../opciones/Opciones';
import BarraLateral, { type EstadoTeamspeak } from '../sidebar/BarraLateral';
import { AvisoSensores } from '../sensores/SensoresAvanzados';
import Sugerencias from '../sidebar/Sugerencias';
import BordesVentana from '../widgets/BordesVentana';
import Cargando from '../widgets/Cargando';
import ControlesVentana from '../widgets/ControlesVentana';
import { vaciarFichas } from '../widgets/fichas';
import FondoAurora from '../widgets/FondoAurora';
import { familiaMando, fijarMandoPersonal, NOMBRES_FAMILIA } from '../widgets/mandos';
import { arrastrarVentana } from '../widgets/ventana';
import { cambiarAjustes, useAjustes } from './ajustes';
import Aviso from './Aviso';
import AvisoActualizacion from './AvisoActualizacion';
import AvisoRemoto from './AvisoRemoto';
import { avisar, avisarFallo, callarFallo } from './avisos';
import { useChat } from './chat';
import ConfirmarLigero, { type ModoLigero } from './ConfirmarLigero';
import { contarPorTienda } from './conteos';
import DialogoCambios from './DialogoCambios';
import { avisoConector, avisoNovedades, avisoNovedadesManual, avisoNube, avisoRozovaz, type AvisoEvento } from './eventos';
import { useSoltarMemoria } from './memoria';
import { useNavegacion } from './navegacion';
import PermisoFps from './PermisoFps';
import PreguntaConfiguracion from './PreguntaConfiguracion';
import PreguntaCrasheo from './PreguntaCrasheo';
import PreguntaGrandes from './PreguntaGrandes';
import { usePlayQor } from './playQor';
import { esVista, esVistaBiblioteca, lemaVista, MODULOS, tituloVista } from './vistas';

// Loaded the first time it opens, like the tool views.
const PlayQor = lazy(() => import('../arena/Arena'));
// Seen once per installation: it is not part of the page a normal start loads.
const Bienvenida = lazy(() => import('../nube/Bienvenida'));
// Its strip, sounds and hundred sentences load the first time it opens; the side bar's count needs none of them.
const Caja = lazy(() => import('../caja/Caja'));

const mostrar = (aviso: AvisoEvento | null) => {
  if (aviso) avisar(aviso.texto, aviso.color);
};

// The strip and the header move the frameless window, except where the user presses a control.
function arrastrar(e: MouseEvent) {
  if (e.button !== 0 || (e.target as Element).closest('button, input, select, textarea, a, [role=button]')) return;
  void arrastrarVentana();
}

function Centro({ children }: { children: ReactNode }) {
  return <div className="flex h-full min-h-60 flex-col items-center justify-center gap-3 text-sm text-tenue">{children}</div>;
}

export default function PantallaPrincipal() {
  useT();
  const ajustes = useAjustes();
  // The custom pad is the settings' one: set on every drawing, so the full-screen mode always reads it fresh.
  fijarMandoPersonal(ajustes.mandoPersonal);

  const nav = useNavegacion();
  const { vista, filtroTienda, irA } = nav;
  const zonaContenido = useRef<HTMLDivElement>(null);
  const buscador = useRef<HTMLInputElement>(null);

  const [version, setVersion] = useState<string | null>(null);
  const [errorVersion, setErrorVersion] = useState<string | null>(null);
  const [ultimoEvento, setUltimoEvento] = useState<string | null>(null);
  const [errorAlVolver, setErrorAlVolver] = useState<string | null>(null);
  const [ts, setTs] = useState<EstadoTeamspeak | null>(null);
  const [ligero, setLigero] = useState<ModoLigero | null>(null);
  const [general, setGeneral] = useState<EstadoGeneral | null>(null);
  // The switches could not be read: the start goes on as after the welcome.
  const [sinGeneral, setSinGeneral] = useState(false);
  const [opciones, setOpciones] = useState(false);
  const [sugerencias, setSugerencias] = useState(false);
  const [caja, setCaja] = useState(false);
  const [bienvenidaCerrada, setBienvenidaCerrada] = useState(false);
  const [preguntaNube, setPreguntaNube] = useState<PreguntaNubeAbierta | null>(null);

  const playQor = usePlayQor(esVistaBiblioteca(vista));
  const chat = useChat(vista, irA, zonaContenido, playQor.abierto);
  const libreria = useBibliotecaPrincipal(ajustes, irA);
  const vistaBiblioteca = esVistaBiblioteca(vista) ? vista : 'biblioteca';
  const lista = useListado(vistaBiblioteca, filtroTienda, libreria.juegos);
  const instalados = useMemo(() => libreria.juegos.filter(instalado), [libreria.juegos]);
  useSoltarMemoria(esVistaBiblioteca(vista) || playQor.abierto, playQor.abierto);
  const { dudosos, gamePass } = useBiblioteca();
  const tiradas = useTiradasCaja(libreria.juegos, ajustes.cajaSinLimite === true, caja);
  // A new array only when what it is made of changes: the box works its groups out of it.
  const juegosCaja = useMemo(() => (caja ? poolCaja(libreria.juegos, ajustes, gamePass) : []), [caja, libreria.juegos, ajustes, gamePass]);

  useEffect(() => {
    let vivo = true;
    // The version is a background query: without it the side bar shows no version, and no toast. Its failure is
    // kept for the engine tests, which read it below.
    invocar('version_app').then(
      (v) => vivo && setVersion(String(v)),
      (e: unknown) => vivo && setErrorVersion(textoDeFallo(e)),
    );
    // After a restart (a benchmark run, a language switch) the application says where the user was.
    invocar('vista_al_volver').then((r) => {
      if (!vivo || !Array.isArray(r) || !esVista(r[0])) return;
      irA(r[0]);
      setErrorAlVolver(typeof r[1] === 'string' ? r[1] : null);
    }, avisarFallo);
    void anunciarIdioma();
    // TeamSpeak is optional: without it (not installed, no key, no answer) the side bar simply has no TeamSpeak
    // card, and the voice-chat screens say why when the user opens them.
    invocar('ts_iniciar', { clave: null }).then((r) => {
      if (vivo && typeof r === 'object' && r !== null) setTs(r as EstadoTeamspeak);
    }, callarFallo('ts_iniciar'));
    const bajas = [
      escuchar<unknown>('teamspeak', (d) => setTs(typeof d === 'object' && d !== null ? (d as EstadoTeamspeak) : null)),
      escuchar('nube', (d) => mostrar(avisoNube(d))),
      escuchar('rozovaz', (d) => mostrar(avisoRozovaz(d))),
      escuchar('conector', (d) => mostrar(avisoConector(d))),
      escuchar('novedades_envio', (d) => mostrar(avisoNovedades(d))),
      escuchar('prueba_evento', (d) => setUltimoEvento(JSON.stringify(d) ?? 'undefined')),
    ];
    return () => {
      vivo = false;
      for (const baja of bajas) baja();
    };
  }, [irA]);

  // Characters of online games: fetched at start and every minute, and on the native side's event.
  useEffect(() => vigilarPersonajes(), []);

  // Another window, or this one before a restart, may have rolled today: the side bar counts what both say.
  useEffect(() => void sincronizarDia(), []);

  useEffect(() => {
    const alTeclear = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'f') {
        // The webview's own find bar would search the page's text, not the library.
        e.preventDefault();
        buscador.current?.focus();
        buscador.current?.select();
      }
    };
    const alConectarMando = (e: GamepadEvent) =>
      avisar(t('Mando conectado: {mando}', { mando: NOMBRES_FAMILIA[familiaMando(e.gamepad.id)] }), '#ff9000');
    window.addEventListener('keydown', alTeclear);
    window.addEventListener('gamepadconnected', alConectarMando);
    return () => {
      window.removeEventListener('keydown', alTeclear);
      window.removeEventListener('gamepadconnected', alConectarMando);
    };
  }, []);

  // The general switches: whether the welcome wizard has been finished decides what the first start shows.
  useEffect(() => {
    let vivo = true;
    invocar('general_estado').then(
      (g) => vivo && setGeneral(g),
      (e: unknown) => {
        if (vivo) setSinGeneral(true);
        avisarFallo(e);
      },
    );
    return () => {
      vivo = false;
    };
  }, []);

  // The language was set before the first drawing; later changes come from the settings.
  const idiomaInicial = useRef(ajustes.idioma);
  useEffect(() => {
    if (ajustes.idioma === idiomaInicial.current) return;
    idiomaInicial.current = ajustes.idioma;
    vaciarFichas();
    void cambiarIdioma(ajustes.idioma);
  }, [ajustes.idioma]);

  const buscarNovedades = useCallback(
    () =>
      invocar('buscar_novedades').then((r) => {
        const aviso = avisoNovedadesManual(r, versionVisible);
        avisar(aviso.texto, aviso.color);
        if (aviso.nueva) window.dispatchEvent(new CustomEvent('corvalen-actualizar', { detail: r?.version }));
      }, avisarFallo),
    [],
  );

  const [entrega, setEntrega] = useState<{ mirilla: Mirilla; a: 'hud' | 'aim' } | null>(null);
  const entregarMirilla = useCallback(
    (mirilla: Mirilla, a: 'hud' | 'aim', ir = true) => {
      setEntrega({ mirilla, a });
      if (ir) irA(a);
    },
    [irA],
  );
  const mirillaTomada = useCallback(() => setEntrega(null), []);

  const biblioteca = esVistaBiblioteca(vista);
  const lema = lemaVista(vista);
  const Modulo = esVistaBiblioteca(vista) ? null : MODULOS[vista];
  const { cuentas, totales, total } = contarPorTienda(libreria.todos, ajustes.tiendasOcultas);
  // Options lists hidden stores too, so that they can be shown again.
  const conteosCompletos = opciones ? contarPorTienda(libreria.todos) : null;
  // The welcome opens over the library until it is finished; the prompts that would ask over it wait.
  const enBienvenida = general !== null && !general.bienvenida && !bienvenidaCerrada;
  const trasBienvenida = (general !== null || sinGeneral) && !enBienvenida;

  return (
    <div className="ventana relative flex h-screen w-screen overflow-hidden">
      <FondoAurora />
      <BordesVentana />
      <BarraLateral
        vista={vista}
        filtroTienda={filtroTienda}
        cuentas={cuentas}
        totales={totales}
        total={total}
        ordenTiendas={ajustes.ordenTiendas}
        ocultos={ajustes.menuOculto}
        qorsArriba={ajustes.qorsArriba === true}
        ts={ts}
        chatAbierto={vista === 'chat'}
        chatConectados={chat.cargados.length}
        version={version}
        tiradas={tiradas}
        alElegirVista={irA}
        alAbrirChat={chat.abrirChat}
        alDesconectarChats={chat.desconectarTodo}
        alEntrarLigero={() => setLigero('normal')}
        alEntrarLigeroPlus={() => setLigero('plus')}
        alAbrirPlayQor={playQor.abrir}
        alAbrirCaja={() => setCaja(true)}
        alAbrirOpciones={() => setOpciones(true)}
      />

      {/* No minimum of its own: the window's minimum (the monitor's work area at most) is what the page fits in. */}
      <main className="relative z-10 flex min-w-0 flex-1 flex-col">
        <div className="flex h-10 shrink-0 items-center justify-end gap-2 px-3" onMouseDown={arrastrar}>
          {trasBienvenida && <PreguntaServidor juegos={libreria.todos} />}
          <AvisoActualizacion jugando={libreria.jugando} />
          <AvisoSensores alAvisar={avisar} />
          <ControlesVentana alActualizar={buscarNovedades} />
        </div>
        <AvisoRemoto />

        {/* The library's controls flow into a second line when one is not wide enough; none wraps its own text. */}
        <header className="flex min-h-14 shrink-0 flex-wrap items-center gap-x-3 gap-y-2 px-8 pb-4" onMouseDown={arrastrar}>
          <h1 className="text-2xl font-bold tracking-tight whitespace-nowrap">{tituloVista(vista, filtroTienda)}</h1>
          {lema && <p className="min-w-0 truncate text-sm text-tenue">{lema}</p>}
          {biblioteca && libreria.cargada && (
            <CabeceraBiblioteca vista={vistaBiblioteca} filtroTienda={filtroTienda} juegos={libreria.juegos} listados={lista.length} />
          )}
          <div className="flex-1" />
          {biblioteca && <FiltrosBiblioteca vista={vistaBiblioteca} buscador={buscador} />}
        </header>

        {biblioteca && libreria.cargada ? (
          // The library scrolls in a frame of its own: see widgets/Marco.
          <Marco etiqueta={tituloVista(vista, filtroTienda)} conAurora className="marco-contenido min-h-0 flex-1">
            <div className="px-8 pb-8">
              <Biblioteca
                vista={vistaBiblioteca}
                filtroTienda={filtroTienda}
                juegos={libreria.juegos}
                lista={lista}
                alAbrir={libreria.abrir}
                alLanzar={libreria.alLanzar}
              />
            </div>
          </Marco>
        ) : (
          <div
            ref={zonaContenido}
            className={`min-h-0 flex-1 px-8 pb-8 ${vista === 'chat' ? 'overflow-hidden' : 'overflow-y-auto'}`}
          >
            {Modulo === null ? (
              <Centro>
                <Cargando tam={28} />
                <p>{t('Buscando juegos en tus tiendas…')}</p>
              </Centro>
            ) : (
              <Suspense
                fallback={
                  <Centro>
                    <Cargando tam={28} />
                  </Centro>
                }
              >
                <Modulo
                  vista={vista}
                  irA={irA}
                  registrarCambios={nav.registrarCambios}
                  errorAlVolver={errorAlVolver}
                  juegos={libreria.juegos}
                  abrirJuego={libreria.abrir}
                  alIrA={() => setOpciones(true)}
                  mirillaEntregada={entrega?.a === vista ? entrega.mirilla : null}
                  entregarMirilla={entregarMirilla}
                  mirillaTomada={mirillaTomada}
                />
              </Suspense>
            )}
          </div>
        )}
      </main>

      {/* Read by the engine tests of the native side: the raw version, its failure, the last test event and
          whether the general switches say the welcome wizard is still to be done. */}
      <div className="sr-only" aria-hidden>
        {version !== null && <span data-prueba="version">{version}</span>}
        {general !== null && <span data-prueba="bienvenida">{String(!general.bienvenida)}</span>}
        {errorVersion !== null && <span data-prueba="error">{errorVersion}</span>}
        {ultimoEvento !== null && <span data-prueba="evento">{ultimoEvento}</span>}
      </div>

      {nav.pregunta && (
        <DialogoCambios
          pregunta={nav.pregunta}
          alGuardar={nav.guardarYSalir}
          alSalir={nav.salirSinGuardar}
          alSeguir={nav.seguirAqui}
        />
      )}
      {preguntarChinoTradicional(ajustes.idioma) && (
        <PreguntaChinoTradicional alElegir={(idioma) => cambiarAjustes({ idioma })} />
      )}
      {playQor.abierto && (
        <Suspense fallback={null}>
          <PlayQor
            juegos={instalados}
            todos={libreria.juegos}
            ajustes={ajustes}
            nube={preguntaNube}
            alLanzar={libreria.alLanzar}
            alSalir={playQor.cerrar}
            alCambiarAjustes={cambiarAjustes}
            alIrA={(seccion) => {
              playQor.cerrar();
              if (seccion === 'chat') chat.abrirChat();
              else if (seccion === 'caja') setCaja(true);
              else {
                const vista = seccion === 'saveqor' ? 'rozovaz' : seccion;
                if (esVista(vista)) irA(vista);
              }
            }}
            alAbrirOpciones={() => {
              playQor.cerrar();
              setOpciones(true);
            }}
            alAbrirFicha={(id) => {
              playQor.cerrar();
              libreria.abrir(id);
            }}
            alResponderNube={(descargar) => preguntaNube?.responder(descargar ? 'descargar' : 'jugar')}
            alCancelarNube={() => preguntaNube?.responder(null)}
          />
        </Suspense>
      )}
      <PreguntaJugar alPreguntar={setPreguntaNube} enOtraPantalla={playQor.abierto} />
      {enBienvenida && (
        <Suspense fallback={null}>
          <Bienvenida
            juegos={libreria.cargada ? libreria.juegos.filter(instalado) : null}
            quitar={quitarJuego}
            alCerrar={() => setBienvenidaCerrada(true)}
          />
        </Suspense>
      )}
      {libreria.juegoAbierto && (
        <Detalle
          key={libreria.juegoAbierto.id}
          juego={libreria.juegoAbierto}
          alCerrar={libreria.cerrar}
          alLanzar={libreria.alLanzar}
          alAbrirCarpeta={libreria.alAbrirCarpeta}
          alIrAProton={libreria.irAProton}
        />
      )}
      {conteosCompletos && (
        <Opciones
          cuentas={conteosCompletos.cuentas}
          totales={conteosCompletos.totales}
          alCerrar={() => setOpciones(false)}
          alRecargarBiblioteca={() => void escanear(false)}
          irA={irA}
          abrirSugerencias={() => setSugerencias(true)}
        />
      )}
      {sugerencias && <Sugerencias alCerrar={() => setSugerencias(false)} />}
      <PreguntaDescubierto />
      {caja && (
        <Suspense fallback={null}>
          <Caja
            juegos={juegosCaja}
            dudosos={dudosos}
            sinLimite={ajustes.cajaSinLimite === true}
            sonidos={ajustes.sonidos !== false}
            alLanzar={libreria.alLanzar}
            alCerrar={() => setCaja(false)}
          />
        </Suspense>
      )}
      {trasBienvenida && <PreguntaGrandes jugando={libreria.jugando} />}
      {trasBienvenida && <PreguntaCrasheo juegos={libreria.juegos} jugando={libreria.jugando} alLanzar={libreria.alLanzar} />}
      <PreguntaConfiguracion activa={trasBienvenida} />
      <PermisoFps activa={trasBienvenida} />
      {ligero && <ConfirmarLigero modo={ligero} alCerrar={() => setLigero(null)} />}
      <Aviso />
    </div>
  );
}
