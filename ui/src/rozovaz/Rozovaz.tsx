// The RozoVaz view: every installed game's saves at a glance, the switches of automatic copies, a copy of
// everything at once, and the export of the copies to another folder.
import { AlertTriangle, FolderOpen, FolderOutput, ShieldCheck } from 'lucide-react';
import { useMemo, useState, type CSSProperties, type ReactNode } from 'react';

import { fechaRelativa, numero, tamano } from '../api/formato';
import { tienda } from '../api/tiendas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t, useT } from '../i18n';
import NubeTarjeta from '../nube/NubeTarjeta';
import type { PropsVista } from '../shell/vistas';
import { BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Chip from '../widgets/Chip';
import Portada from '../widgets/Portada';
import Ajuste from './Ajuste';
import Exportar from './Exportar';
import Interruptor from './Interruptor';
import {
  contar,
  etiquetaCopias,
  filas as filasDe,
  opcionesCopias,
  sinCopiaReciente,
  textoAviso,
  textoCopias,
  textoLimite,
  textoSinCopia,
  valorCopias,
  type EstadoCopias,
  type Fila,
  type OpcionCopias,
} from './reglas';
import { useRozovaz, type Progreso } from './useRozovaz';

const VERDE = '#2ee6a0';
const AMARILLO = '#ffd23f';
const AZUL = '#3d9bff';
const MORADO = '#b06bff';

function Tarjeta({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <div className="cristal rounded-2xl p-4">
      <p className="text-xs font-semibold tracking-wide text-tenue uppercase">{titulo}</p>
      {children}
    </div>
  );
}

function Cifra({ valor, debajo }: { valor: string; debajo: string }) {
  return (
    <>
      <p className="mt-1 font-mono text-3xl font-bold">{valor}</p>
      <p className="mt-1 text-xs text-tenue">{debajo}</p>
    </>
  );
}

function textoProgreso(p: Progreso) {
  return t('Respaldando {n} de {total}…', { n: numero(p.hechas), total: numero(p.total) });
}

interface PropsFila {
  fila: Fila<JuegoDecorado>;
  estado: EstadoCopias | null;
  enBloque: boolean;
  alAbrir(): void;
  alAuto(auto: boolean): void;
  alCopias(v: OpcionCopias): void;
  alRespaldar(): void;
}

function FilaJuego({ fila, estado, enBloque, alAbrir, alAuto, alCopias, alRespaldar }: PropsFila) {
  const { nombre: nombreTienda, color } = tienda(fila.tienda);
  const valor = estado ? valorCopias(estado.copias_juego, fila.id) : '';
  // Clicks on the row's controls are theirs; anywhere else the row opens the game.
  const propio = (e: { stopPropagation(): void }) => e.stopPropagation();
  return (
    <article
      aria-label={fila.nombre}
      data-fila={fila.id}
      onClick={alAbrir}
      className="cristal flex cursor-pointer items-center gap-3 rounded-xl p-2.5 pr-3 transition hover:bg-white/5"
    >
      {/* At 44 px the placeholder's initials are drawn small enough to fit. */}
      <Portada juego={fila} className="aspect-[2/3] w-[44px] shrink-0 rounded-md [&>span]:text-[15px]" />
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-semibold">{fila.nombre}</p>
        <p className="truncate text-xs text-tenue">
          <span style={{ color }}>{nombreTienda}</span>
          {' · '}
          {t('{tamano} de partidas', { tamano: tamano(fila.tamano) })}
        </p>
      </div>
      <div className="shrink-0 text-right">
        <p className="text-sm font-semibold" style={{ color: fila.copias > 0 ? VERDE : AMARILLO }} data-prueba="copias">
          {textoCopias(fila.copias)}
        </p>
        <p className="text-xs text-tenue">{t('Última: {cuando}', { cuando: fila.ultima === null ? '—' : fechaRelativa(fila.ultima) })}</p>
      </div>
      {estado && (
        <div className="flex shrink-0 items-center gap-2" onClick={propio}>
          <span className="text-xs text-tenue">{t('Automáticas')}</span>
          <Interruptor
            pequeno
            activo={!estado.sin_auto.includes(fila.id)}
            alCambiar={alAuto}
            etiqueta={t('Automáticas')}
            titulo={t('Copias automáticas de este juego (al cerrarlo y durante la partida)')}
          />
          <select
            value={String(valor)}
            title={t('Copias que se guardan de este juego')}
            aria-label={t('Copias que se guardan de este juego')}
            onChange={(e) => alCopias(e.target.value === '' ? '' : Number(e.target.value))}
            className="rounded-lg border border-white/10 bg-panel px-2 py-1 text-xs"
          >
            {opcionesCopias(valor).map((o) => (
              <option key={String(o)} value={String(o)}>
                {etiquetaCopias(o)}
              </option>
            ))}
          </select>
        </div>
      )}
      <BotonNeon
        color={VERDE}
        onClick={(e) => {
          propio(e);
          alRespaldar();
        }}
        disabled={fila.tamano <= 0 || fila.jugando || enBloque}
        className="shrink-0 px-3 py-1.5 text-xs"
      >
        {t('Respaldar')}
      </BotonNeon>
    </article>
  );
}

export interface PropsRozovaz extends Pick<PropsVista, 'vista' | 'juegos' | 'abrirJuego'> {
  // Unix seconds now; tests fix it.
  ahora?: () => number;
}

export default function Rozovaz({ juegos, abrirJuego, ahora = () => Date.now() / 1000 }: PropsRozovaz) {
  useT();
  const r = useRozovaz();
  const { estado, resumen, progreso } = r;
  const [exportando, setExportando] = useState(false);
  const lista = useMemo(() => (resumen ? filasDe(juegos, resumen) : []), [juegos, resumen]);
  const faltan = useMemo(() => sinCopiaReciente(lista, ahora()), [lista, ahora]);
  const cuentas = contar(lista);
  const enBloque = progreso !== null;
  const botonBloque = (texto: string) =>
    progreso ? (
      <>
        <Cargando tam={14} color="#07080f" />
        {textoProgreso(progreso)}
      </>
    ) : (
      texto
    );

  return (
    <section aria-label="RozoVaz" data-vista="rozovaz" className="min-h-full space-y-4">
      <div className="grid grid-cols-[repeat(auto-fill,minmax(230px,1fr))] gap-3">
        <Tarjeta titulo={t('Juegos con partidas')}>
          <Cifra
            valor={resumen ? numero(cuentas.juegos) : '…'}
            debajo={resumen ? textoSinCopia(cuentas.sinCopia) : t('Buscando partidas…')}
          />
        </Tarjeta>
        <Tarjeta titulo={t('Copias guardadas')}>
          <Cifra valor={resumen ? numero(cuentas.copias) : '…'} debajo={estado ? textoLimite(estado.limite) : '…'} />
        </Tarjeta>
        <div className="cristal space-y-3 rounded-2xl p-4">
          {estado && (
            <>
              <Ajuste titulo={t('Copia al cerrar el juego')} texto={t('ZidiVur guarda tu partida sola cada vez que cierras un juego.')}>
                <Interruptor
                  activo={estado.al_cerrar}
                  alCambiar={(v) => void r.cambiarSwitches({ al_cerrar: v })}
                  etiqueta={t('Copia al cerrar el juego')}
                />
              </Ajuste>
              <Ajuste titulo={t('Incluir la configuración')} texto={t('Gráficos, controles y teclas del juego. Nunca registros ni cachés.')}>
                <Interruptor
                  activo={estado.config}
                  alCambiar={(v) => void r.cambiarSwitches({ config: v })}
                  etiqueta={t('Incluir la configuración')}
                  color={AZUL}
                />
              </Ajuste>
            </>
          )}
        </div>
      </div>

      <NubeTarjeta />

      <div className="flex flex-wrap items-center gap-2">
        <BotonNeon
          color={VERDE}
          onClick={() => void r.respaldarTodo(lista)}
          disabled={lista.length === 0 || enBloque}
          className="flex items-center gap-2"
        >
          {!progreso && <ShieldCheck aria-hidden className="size-4" />}
          {botonBloque(t('Respaldar todo'))}
        </BotonNeon>
        <BotonNeon color={AMARILLO} onClick={r.abrirCarpeta} className="flex items-center gap-2">
          <FolderOpen aria-hidden className="size-4" />
          {t('Carpeta de copias')}
        </BotonNeon>
        <BotonNeon
          color={AZUL}
          onClick={() => setExportando(true)}
          title={t('Copiar las copias a otra carpeta o a un pendrive')}
          className="flex items-center gap-2"
        >
          <FolderOutput aria-hidden className="size-4" />
          {t('Copiar a…')}
        </BotonNeon>
        {estado && <span className="truncate font-mono text-xs text-tenue">{estado.carpeta}</span>}
        {estado?.bd_corvalen != null && (
          <Chip color={MORADO} title={t('Rutas de partidas que aporta la comunidad con «Ayuda a mejorar Corvalen»')}>
            {t('Base de Corvalen: {n} juegos', { n: numero(estado.bd_corvalen) })}
          </Chip>
        )}
      </div>

      {faltan.length > 0 && (
        <div
          role="alert"
          className="flex items-center gap-3 rounded-xl border px-4 py-3"
          style={{ borderColor: AMARILLO, background: 'color-mix(in srgb, #ffd23f 6%, transparent)' } as CSSProperties}
        >
          <AlertTriangle aria-hidden className="size-5 shrink-0 text-amarillo" />
          <div className="min-w-0 flex-1">
            <p className="text-sm font-semibold text-amarillo">{textoAviso(faltan.length)}</p>
            <p className="truncate text-xs text-tenue">{faltan.map((f) => f.nombre).join(' · ')}</p>
          </div>
          <BotonNeon color={AMARILLO} onClick={() => void r.respaldarTodo(faltan)} disabled={enBloque} className="flex shrink-0 items-center gap-2">
            {botonBloque(t('Respaldar ahora'))}
          </BotonNeon>
        </div>
      )}

      {resumen === null ? (
        <div className="flex items-center justify-center gap-3 py-10 text-sm text-tenue">
          <Cargando tam={22} />
          <p>{t('Buscando las partidas de tus juegos…')}</p>
        </div>
      ) : lista.length === 0 ? (
        <p className="py-10 text-center text-sm text-tenue">{t('No se han encontrado partidas todavía.')}</p>
      ) : (
        <div className="grid grid-cols-1 gap-2 min-[1500px]:grid-cols-2" data-filas={lista.length}>
          {lista.map((f) => (
            <FilaJuego
              key={f.id}
              fila={f}
              estado={estado}
              enBloque={enBloque}
              alAbrir={() => abrirJuego(f.id)}
              alAuto={(auto) => void r.cambiarAuto(f, auto)}
              alCopias={(v) => void r.cambiarCopias(f, v)}
              alRespaldar={() => void r.respaldar(f)}
            />
          ))}
        </div>
      )}

      {exportando && <Exportar filas={lista} alCerrar={() => setExportando(false)} />}
    </section>
  );
}
