// "Tus ajustes gráficos" in a game's graphics tab: the game's own settings file read by the native side, its
// main values as chips, every setting with its control, the pending changes and their saving, the way back to
// the file as it was before the first change, and the dialog with all the settings.
import { SlidersHorizontal } from 'lucide-react';
import { createContext, useCallback, useContext, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';

import { invocar } from '../../../api/puente';
import { plural, t, useT } from '../../../i18n';
import { BotonFantasma, BotonNeon } from '../../../widgets/Botones';
import Chip from '../../../widgets/Chip';
import Dialogo from '../../../widgets/Dialogo';
import type { JuegoDecorado } from '../../listado';
import {
  agruparPorGrupo,
  ajustarRejilla,
  cambiarPendiente,
  chipsGraficos,
  cuantosPendientes,
  elementosRejilla,
  filtrarAjustes,
  gruposPestana,
  leerRespuesta,
  numeroValido,
  valorMostrado,
  type Ajuste,
  type Pendientes,
  type RespuestaGraficos,
} from './reglas';
import { alGuardarseUnaPartida } from './fps';

const AZUL = '#3d9bff';
type Estado = readonly [texto: string, color: string] | null;
// Counts the times the pending changes were replaced as a whole (loaded, saved, restored, discarded): what a
// number field held while it was no number is forgotten then.
const Ronda = createContext(0);

function mensaje(e: unknown): string {
  return e instanceof Error ? e.message : typeof e === 'string' ? e : String(e);
}

function Control({ ajuste, valor, alCambiar, disabled }: { ajuste: Ajuste; valor: string; alCambiar(v: string): void; disabled: boolean }) {
  // What the user is typing in a number field: while it is empty or no number it is shown as typed, and it is
  // no change (the pending value is dropped), so clearing a field to type another number does not refill it.
  const [borrador, setBorrador] = useState<string | null>(null);
  const ronda = useContext(Ronda);
  useEffect(() => setBorrador(null), [ronda, ajuste]);
  if (ajuste.tipo === 'si_no') {
    const activo = valor === '1';
    return (
      <button
        type="button"
        role="switch"
        aria-checked={activo}
        aria-label={ajuste.nombre}
        disabled={disabled}
        onClick={() => alCambiar(activo ? '0' : '1')}
        className="relative inline-block h-5 w-9 shrink-0 rounded-full transition disabled:opacity-50"
        style={{ background: activo ? AZUL : 'rgb(255 255 255 / 0.15)' }}
      >
        <span className={`absolute top-0.5 size-4 rounded-full bg-white transition-all ${activo ? 'left-4.5' : 'left-0.5'}`} />
      </button>
    );
  }
  if (ajuste.tipo === 'numero')
    return (
      <input
        type="number"
        aria-label={ajuste.nombre}
        value={borrador ?? valor}
        min={ajuste.min ?? undefined}
        max={ajuste.max ?? undefined}
        step={ajuste.paso ?? 'any'}
        disabled={disabled}
        onChange={(e) => {
          const v = e.target.value;
          setBorrador(numeroValido(v.trim()) ? null : v);
          alCambiar(v);
        }}
        className="w-24 rounded-md border border-white/10 bg-black/30 px-2 py-1 text-right text-sm"
      />
    );
  return (
    <select
      aria-label={ajuste.nombre}
      value={valor}
      disabled={disabled}
      onChange={(e) => alCambiar(e.target.value)}
      className="max-w-[12rem] rounded-md border border-white/10 bg-black/30 px-2 py-1 text-sm"
    >
      {ajuste.opciones.map(([v, etiqueta]) => (
        <option key={v} value={v}>
          {etiqueta}
        </option>
      ))}
    </select>
  );
}

function Fila({ ajuste, pendientes, alCambiar, disabled }: { ajuste: Ajuste; pendientes: Pendientes; alCambiar(a: Ajuste, v: string): void; disabled: boolean }) {
  const cambiado = ajuste.clave in pendientes;
  return (
    <div
      data-clave={ajuste.clave}
      className="flex items-center justify-between gap-3 rounded-lg border px-3 py-1.5"
      style={{ borderColor: cambiado ? AZUL : 'rgb(255 255 255 / 0.06)' }}
    >
      <span className="truncate text-sm" title={ajuste.nombre}>
        {ajuste.nombre}
      </span>
      <Control ajuste={ajuste} valor={valorMostrado(ajuste, pendientes)} alCambiar={(v) => alCambiar(ajuste, v)} disabled={disabled} />
    </div>
  );
}

function BarraPendientes({ n, guardando, alDescartar, alGuardar }: { n: number; guardando: boolean; alDescartar(): void; alGuardar(): void }) {
  return (
    <div className="flex flex-wrap items-center gap-3" data-pendientes={n}>
      <span className="text-sm font-semibold" style={{ color: AZUL }}>
        {plural(n, t('{n} cambio sin guardar', { n: String(n) }), t('{n} cambios sin guardar', { n: String(n) }))}
      </span>
      <BotonFantasma onClick={alDescartar} disabled={guardando}>
        {t('Descartar')}
      </BotonFantasma>
      <BotonNeon color={AZUL} onClick={alGuardar} disabled={guardando}>
        {guardando ? t('Guardando…') : t('Guardar')}
      </BotonNeon>
    </div>
  );
}

// The nearest ancestor that scrolls, whose height the tab's grid is fitted to.
function ancestroConScroll(el: HTMLElement | null): HTMLElement | null {
  for (let p = el?.parentElement ?? null; p; p = p.parentElement) {
    const o = getComputedStyle(p).overflowY;
    if (o === 'auto' || o === 'scroll') return p;
  }
  return null;
}

function Rejilla({ ajustes, pendientes, alCambiar, disabled, alOcultar }: {
  ajustes: Ajuste[];
  pendientes: Pendientes;
  alCambiar(a: Ajuste, v: string): void;
  disabled: boolean;
  alOcultar(n: number): void;
}) {
  const elementos = useMemo(() => elementosRejilla(gruposPestana(ajustes)), [ajustes]);
  const caja = useRef<HTMLDivElement>(null);
  const [medida, setMedida] = useState(0);

  useEffect(() => {
    const cambio = () => setMedida((m) => m + 1);
    window.addEventListener('resize', cambio);
    return () => window.removeEventListener('resize', cambio);
  }, []);

  useLayoutEffect(() => {
    const hijos = Array.from(caja.current?.children ?? []) as HTMLElement[];
    const ancestro = ancestroConScroll(caja.current);
    const mostrar = (k: number) => hijos.forEach((h, i) => (h.style.display = i < k ? '' : 'none'));
    mostrar(hijos.length);
    const { visibles, ocultos } = ajustarRejilla(elementos, (k) => {
      mostrar(k);
      return ancestro !== null && ancestro.scrollHeight > ancestro.clientHeight;
    });
    mostrar(visibles);
    alOcultar(ocultos);
  }, [elementos, medida, alOcultar]);

  return (
    <div ref={caja} className="grid grid-cols-2 gap-x-4 gap-y-1.5">
      {elementos.map((e) =>
        e.tipo === 'titulo' ? (
          <h3 key={`titulo:${e.titulo}`} className="col-span-2 mt-2 text-xs font-semibold uppercase tracking-wide text-tenue">
            {e.titulo}
          </h3>
        ) : (
          <Fila key={e.ajuste.clave} ajuste={e.ajuste} pendientes={pendientes} alCambiar={alCambiar} disabled={disabled} />
        ),
      )}
    </div>
  );
}

function TodosLosAjustes({ juego, datos, pendientes, alCambiar, disabled, pie, alCerrar }: {
  juego: JuegoDecorado;
  datos: RespuestaGraficos;
  pendientes: Pendientes;
  alCambiar(a: Ajuste, v: string): void;
  disabled: boolean;
  pie: ReactNode;
  alCerrar(): void;
}) {
  const [busqueda, setBusqueda] = useState('');
  const grupos = agruparPorGrupo(filtrarAjustes(datos.ajustes, busqueda));
  return (
    <Dialogo
      color={AZUL}
      icono={SlidersHorizontal}
      titulo={t('Ajustes gráficos de {juego}', { juego: juego.nombre })}
      subtitulo={t('Se guardan en el archivo del juego. Cierra el juego antes de cambiarlos.')}
      alCerrar={alCerrar}
      pie={pie}
      prueba="ajustes-graficos"
    >
      <input
        type="search"
        value={busqueda}
        placeholder={t('Buscar ajuste…')}
        onChange={(e) => setBusqueda(e.target.value)}
        className="mb-3 w-full rounded-md border border-white/10 bg-black/30 px-3 py-1.5 text-sm"
      />
      {grupos.length === 0 && <p className="text-sm text-tenue">{t('Ningún ajuste con ese nombre.')}</p>}
      {grupos.map((g) => (
        <section key={g.titulo} className="mb-3">
          <h3 className="mb-1 text-xs font-semibold uppercase tracking-wide text-tenue">
            {g.titulo} ({g.ajustes.length})
          </h3>
          <div className="grid grid-cols-2 gap-x-4 gap-y-1.5">
            {g.ajustes.map((a) => (
              <Fila key={a.clave} ajuste={a} pendientes={pendientes} alCambiar={alCambiar} disabled={disabled} />
            ))}
          </div>
        </section>
      ))}
    </Dialogo>
  );
}

// `pestana`: the detail's tab, with the grid fitted to its height; otherwise the compact form, with only the
// main settings and the pending bar under them.
export default function Graficos({ juego, pestana = true }: { juego: JuegoDecorado; pestana?: boolean }) {
  useT();
  const instalado = juego.instalado !== false;
  const [datos, setDatos] = useState<RespuestaGraficos | null | undefined>(undefined);
  const [pendientes, setPendientes] = useState<Pendientes>({});
  const [estado, setEstado] = useState<Estado>(null);
  const [guardando, setGuardando] = useState(false);
  const [dialogo, setDialogo] = useState(false);
  const [ocultos, setOcultos] = useState(0);
  const [ronda, setRonda] = useState(0);
  const sinPendientes = useCallback(() => {
    setPendientes({});
    setRonda((r) => r + 1);
  }, []);

  useEffect(() => {
    setDatos(undefined);
    sinPendientes();
    setEstado(null);
    if (!instalado) {
      setDatos(null);
      return;
    }
    let vigente = true;
    const cargar = () =>
      invocar('graficos_ajustes', { id: juego.id }).then(
        (r) => vigente && setDatos(leerRespuesta(r)),
        () => vigente && setDatos(null),
      );
    void cargar();
    // A play that was just recorded may have ended with the game writing its own settings.
    const baja = alGuardarseUnaPartida(() => void cargar());
    return () => {
      vigente = false;
      baja();
    };
  }, [juego.id, instalado, sinPendientes]);

  const cambiar = useCallback((a: Ajuste, v: string) => setPendientes((p) => cambiarPendiente(p, a, v)), []);

  const llamar = async (restaurar: boolean) => {
    setGuardando(true);
    try {
      const r = leerRespuesta(
        await invocar('graficos_guardar', restaurar ? { id: juego.id, cambios: {}, restaurar: true } : { id: juego.id, cambios: pendientes }),
      );
      setDatos(r);
      sinPendientes();
      setEstado([
        restaurar ? t('Ajustes como estaban antes de cambiarlos desde ZidiVur.') : t('Guardado. Se nota la próxima vez que abras el juego.'),
        '#2ee6a0',
      ]);
    } catch (e) {
      setEstado([mensaje(e), '#ff4d5e']);
    } finally {
      setGuardando(false);
    }
  };

  if (datos === undefined) return null;
  if (datos === null)
    return (
      <p className="text-sm text-tenue" data-graficos="vacio">
        {t('ZidiVur no ha encontrado los ajustes gráficos de este juego.')}
      </p>
    );

  const n = cuantosPendientes(pendientes);
  const internos = datos.ajustes.filter((a) => a.interno).length;
  // A failed save keeps its changes pending: its message shows beside them, not in place of them.
  const linea = estado ? (
    <p className="text-sm" style={{ color: estado[1] }} data-estado>
      {estado[0]}
    </p>
  ) : null;
  const barra =
    n > 0 ? (
      <>
        <BarraPendientes n={n} guardando={guardando} alDescartar={sinPendientes} alGuardar={() => void llamar(false)} />
        {linea}
      </>
    ) : (
      linea
    );

  const principales = datos.ajustes.filter((a) => a.principal);
  const todos = (
    <BotonFantasma className={pestana ? 'ml-auto' : ''} onClick={() => setDialogo(true)}>
      {t('Todos los ajustes ({n})', { n: String(datos.ajustes.length) })}
    </BotonFantasma>
  );

  return (
    <Ronda.Provider value={ronda}>
      <section aria-label={t('Tus ajustes gráficos')} data-lugar="graficos" className="flex flex-col gap-3">
        <header className="flex flex-wrap items-center gap-2">
          <SlidersHorizontal aria-hidden className="size-4" style={{ color: '#a970ff' }} />
          <h2 className="font-semibold">{t('Tus ajustes gráficos')}</h2>
          <span className="text-sm text-tenue" title={datos.graficos.origen}>
            · {datos.graficos.motor}
          </span>
          {datos.copia && (
            <button
              type="button"
              disabled={guardando}
              onClick={() => void llamar(true)}
              title={t('Deja los ajustes como estaban antes del primer cambio desde ZidiVur')}
              className="text-sm underline disabled:opacity-50"
              style={{ color: AZUL }}
            >
              {t('Volver a como estaba')}
            </button>
          )}
          {pestana && todos}
        </header>
        <div className="flex flex-wrap gap-1.5">
          {chipsGraficos(datos.graficos).map((c) => (
            <Chip key={c.clave} color={c.color} title={c.title}>
              {c.texto}
              {c.valor && <span style={{ color: c.valor.color }}>{c.valor.texto}</span>}
            </Chip>
          ))}
        </div>
        {pestana ? (
          <>
            {barra}
            <Rejilla ajustes={datos.ajustes} pendientes={pendientes} alCambiar={cambiar} disabled={guardando} alOcultar={setOcultos} />
            {ocultos + internos > 0 && (
              <p className="text-xs text-tenue">{plural(ocultos + internos, t('{n} ajuste más en «Todos los ajustes».', { n: String(ocultos + internos) }), t('{n} ajustes más en «Todos los ajustes».', { n: String(ocultos + internos) }))}</p>
            )}
          </>
        ) : (
          <>
            <div className="grid grid-cols-2 gap-x-4 gap-y-1.5">
              {principales.map((a) => (
                <Fila key={a.clave} ajuste={a} pendientes={pendientes} alCambiar={cambiar} disabled={guardando} />
              ))}
            </div>
            <div className="flex flex-wrap items-center gap-3">
              {datos.ajustes.length > principales.length && todos}
              {barra}
            </div>
          </>
        )}
        {dialogo && (
          <TodosLosAjustes
            juego={juego}
            datos={datos}
            pendientes={pendientes}
            alCambiar={cambiar}
            disabled={guardando}
            pie={barra ?? <p className="text-xs text-tenue">{t('Antes del primer cambio se guarda una copia: «Volver a como estaba» la recupera.')}</p>}
            alCerrar={() => setDialogo(false)}
          />
        )}
      </section>
    </Ronda.Provider>
  );
}
