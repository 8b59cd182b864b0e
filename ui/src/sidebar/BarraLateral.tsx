import {
  Atom,
  Bug,
  ChartColumn,
  ChevronDown,
  Clapperboard,
  Crosshair,
  Dices,
  Feather,
  Gamepad2,
  Gauge,
  Gift,
  HardDrive,
  Heart,
  History,
  Layers,
  Library,
  MessageCircle,
  MessagesSquare,
  Plus,
  Power,
  Save,
  Settings,
  UserRound,
} from 'lucide-react';
import { useEffect, useState, type ComponentType, type CSSProperties, type ReactNode } from 'react';

import { versionVisible } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import { ordenTiendas, tienda } from '../api/tiendas';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import type { Vista } from '../shell/vistas';
import Marca from '../widgets/Marca';
import { arrastrarVentana } from '../widgets/ventana';
import Apoyo from './Apoyo';
import { abrirEnlace } from './enlaces';
import Sugerencias from './Sugerencias';

export interface UsuarioTeamspeak {
  nombre: string;
  hablando?: boolean;
  yo?: boolean;
}

export interface EstadoTeamspeak {
  estado?: string;
  servidor?: string;
  canal?: string;
  usuarios?: UsuarioTeamspeak[];
}

export interface PropsBarraLateral {
  vista: Vista;
  filtroTienda: string | null;
  cuentas: Readonly<Record<string, number>>;
  totales: Readonly<Record<string, number>>;
  total: number;
  ordenTiendas?: readonly string[] | null;
  ocultos?: readonly string[] | null;
  qorsArriba?: boolean;
  ts: EstadoTeamspeak | null;
  chatAbierto: boolean;
  chatConectados: number;
  tiradas?: number | string | null;
  version: string | null;
  alElegirVista(vista: Vista, tienda?: string | null): void;
  alAbrirChat(servicio?: string): void;
  alDesconectarChats(): void;
  alEntrarLigero(): void;
  alEntrarLigeroPlus(): void;
  // Entries whose screen is not part of the page yet are drawn only once the shell can open it.
  alAbrirOpciones?: () => void;
  alAbrirCaja?: () => void;
  alAbrirPlayQor?: () => void;
}

const CLAVE_DESPLEGADA = 'corvalen-tiendas';
const MAX_USUARIOS_TS = 6;
const GRUPO_QORS = ['rozovaz', 'bench', 'aim', 'replay', 'loot', 'disk', 'proton', 'playqor'];
const GRUPO_HERRAMIENTAS = ['chat', 'hud', 'estadisticas', 'caja', 'potato'];

function leerDesplegada(): boolean {
  try {
    return localStorage.getItem(CLAVE_DESPLEGADA) === '1';
  } catch {
    return false;
  }
}

function Opcion({
  color,
  icono: Icono,
  texto,
  activa = false,
  onClick,
  derecha,
  title,
}: {
  color: string;
  icono: ComponentType<{ className?: string; 'aria-hidden'?: boolean }>;
  texto: ReactNode;
  activa?: boolean;
  onClick: () => void;
  derecha?: ReactNode;
  title?: string;
}) {
  return (
    <button
      type="button"
      className="opcion-lateral"
      style={{ '--c': color } as CSSProperties}
      aria-current={activa ? 'page' : undefined}
      onClick={onClick}
      title={title}
    >
      <Icono aria-hidden className="icono-opcion size-[18px] shrink-0" />
      <span className="min-w-0 flex-1 truncate">{texto}</span>
      {derecha}
    </button>
  );
}

// A small button beside an entry (never inside it: a button in a button is neither valid nor reachable).
function BotonLado({ color, title, onClick, children }: { color: string; title: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      title={title}
      aria-label={title}
      onClick={onClick}
      className="grid size-7 shrink-0 place-items-center rounded-lg transition-colors hover:bg-white/8"
      style={{ color }}
    >
      {children}
    </button>
  );
}

const Titulo = ({ children }: { children: ReactNode }) => (
  <p className="px-3 pt-4 pb-1 text-[11px] font-bold tracking-[0.14em] text-tenue/70 uppercase">{children}</p>
);

function TarjetaTeamspeak({ ts, onClick }: { ts: EstadoTeamspeak; onClick: () => void }) {
  const usuarios = ts.usuarios ?? [];
  const resto = usuarios.length - MAX_USUARIOS_TS;
  return (
    <button
      type="button"
      onClick={onClick}
      className="mt-1 ml-7 flex flex-col gap-1 rounded-lg border px-3 py-2 text-left text-xs"
      style={{ borderColor: 'color-mix(in srgb, #2580c3 40%, transparent)', background: 'color-mix(in srgb, #2580c3 10%, transparent)' }}
    >
      <span className="truncate font-bold tracking-wider text-[#5aa8e0] uppercase">{ts.canal || 'TeamSpeak'}</span>
      {usuarios.slice(0, MAX_USUARIOS_TS).map((u, i) => (
        <span key={`${u.nombre}-${i}`} className="flex items-center gap-2">
          <span
            aria-hidden
            className="size-1.5 shrink-0 rounded-full"
            style={u.hablando ? { background: '#2ee6a0', boxShadow: '0 0 8px #2ee6a0' } : { background: 'rgb(138 147 178 / 50%)' }}
          />
          <span className="truncate">
            {u.nombre}
            {u.yo && ` ${t('(tú)')}`}
          </span>
        </span>
      ))}
      {resto > 0 && <span className="text-tenue">{t('y {n} más', { n: resto })}</span>}
    </button>
  );
}

export default function BarraLateral(p: PropsBarraLateral) {
  useT();
  const [desplegada, setDesplegada] = useState(leerDesplegada);
  const [nuevasOfertas, setNuevasOfertas] = useState(0);
  const [dialogo, setDialogo] = useState<'sugerencias' | 'apoyo' | null>(null);

  useEffect(() => {
    let vivo = true;
    const fijar = (n: unknown) => {
      if (vivo && typeof n === 'number' && Number.isFinite(n)) setNuevasOfertas(Math.max(0, Math.trunc(n)));
    };
    // Until the first answer the badge is simply not shown: a count that cannot be read is left at 0, unannounced.
    invocar('lootqor_nuevos').then(fijar, callarFallo('lootqor_nuevos'));
    const baja = escuchar('lootqor_nuevos', fijar);
    return () => {
      vivo = false;
      baja();
    };
  }, []);

  const alternarTiendas = () => {
    const nueva = !desplegada;
    setDesplegada(nueva);
    try {
      localStorage.setItem(CLAVE_DESPLEGADA, nueva ? '1' : '0');
    } catch {
      // Folded again at the next start; nothing else is lost.
    }
  };

  const ocultos = p.ocultos ?? [];
  const visible = (id: string) => !ocultos.includes(id);
  // An entry with nothing to open is not drawn either, so its group caption follows what is really there.
  const disponible: Record<string, boolean> = { playqor: Boolean(p.alAbrirPlayQor), caja: Boolean(p.alAbrirCaja) };
  const mostrada = (id: string) => visible(id) && disponible[id] !== false;
  const ir = (vista: Vista) => () => p.alElegirVista(vista);
  const activa = (vista: Vista) => p.vista === vista;

  const sinConteos = Object.keys(p.cuentas).length === 0 && Object.keys(p.totales).length === 0;
  const tiendas = ordenTiendas(p.ordenTiendas, p.cuentas, p.totales).filter(
    (tag) => (p.totales[tag] ?? 0) > 0 || (p.cuentas[tag] ?? 0) > 0,
  );

  const qors = GRUPO_QORS.some(mostrada) && (
    <div>
      <Titulo>{t('Qors')}</Titulo>
      {mostrada('rozovaz') && <Opcion color="#ff4d5e" icono={Save} texto="RozoVaz" activa={activa('rozovaz')} onClick={ir('rozovaz')} />}
      {mostrada('bench') && <Opcion color="#2ee6a0" icono={Gauge} texto="BenchQor" activa={activa('bench')} onClick={ir('bench')} />}
      {mostrada('aim') && <Opcion color="#b06bff" icono={Crosshair} texto="AimQor" activa={activa('aim')} onClick={ir('aim')} />}
      {mostrada('replay') && (
        <Opcion color="#ff6a3d" icono={Clapperboard} texto="VividiRov" activa={activa('replay')} onClick={ir('replay')} />
      )}
      {mostrada('loot') && (
        <Opcion
          color="#1de9d0"
          icono={Gift}
          texto="LootQor"
          activa={activa('loot')}
          onClick={ir('loot')}
          derecha={
            nuevasOfertas > 0 &&
            p.vista !== 'loot' && (
              <span
                title={t('Juegos gratis nuevos sin ver: {n}', { n: nuevasOfertas })}
                className="grid h-5 min-w-5 place-items-center rounded-full bg-turquesa px-1 text-[11px] font-extrabold text-[#07080f]"
              >
                {nuevasOfertas}
              </span>
            )
          }
        />
      )}
      {mostrada('disk') && <Opcion color="#ffb547" icono={HardDrive} texto="DiskQor" activa={activa('disk')} onClick={ir('disk')} />}
      {mostrada('proton') && <Opcion color="#ff5fc8" icono={Atom} texto="ProtonQor" activa={activa('proton')} onClick={ir('proton')} />}
      {mostrada('playqor') && p.alAbrirPlayQor && (
        <Opcion
          color="#ff9000"
          icono={Gamepad2}
          texto="Play Qor"
          onClick={p.alAbrirPlayQor}
          derecha={<kbd className="rounded border border-white/15 px-1 font-mono text-[10px] text-tenue">F11</kbd>}
        />
      )}
    </div>
  );

  const tiradas = p.tiradas;

  return (
    <aside className="relative z-10 flex h-full w-[244px] shrink-0 flex-col overflow-y-auto border-r border-white/6 px-3 pb-3">
      <div
        className="flex h-[60px] shrink-0 items-center px-2"
        onMouseDown={(e) => {
          if (e.button === 0) void arrastrarVentana();
        }}
      >
        <Marca />
      </div>

      <nav className="flex flex-1 flex-col">
        <div className="flex items-center gap-1">
          <Opcion
            color="#ff9000"
            icono={Library}
            texto={t('Biblioteca')}
            activa={p.vista === 'biblioteca' && !p.filtroTienda}
            onClick={() => p.alElegirVista('biblioteca', null)}
            derecha={<span className="font-mono text-xs text-tenue">{p.total}</span>}
          />
          <BotonLado
            color="#8a93b2"
            title={desplegada ? t('Esconder las tiendas') : t('Ver las tiendas')}
            onClick={alternarTiendas}
          >
            <ChevronDown aria-hidden className={`size-4 transition-transform ${desplegada ? 'rotate-180' : ''}`} />
          </BotonLado>
        </div>

        {desplegada && (
          <div className="ml-4 flex flex-col border-l border-white/8 pl-2">
            {sinConteos ? (
              <p className="px-3 py-1.5 text-xs text-tenue">{t('Buscando juegos…')}</p>
            ) : (
              tiendas.map((tag) => {
                const { nombre, color } = tienda(tag);
                const a = p.cuentas[tag] ?? 0;
                const s = p.totales[tag] || a;
                return (
                  <Opcion
                    key={tag}
                    color={color}
                    icono={Dot}
                    texto={nombre}
                    activa={p.vista === 'biblioteca' && p.filtroTienda === tag}
                    onClick={() => p.alElegirVista('biblioteca', tag)}
                    derecha={
                      a === s ? (
                        <span className="font-mono text-xs text-tenue">{a}</span>
                      ) : (
                        <span className="font-mono text-xs text-tenue" title={t('{n} instalados de {total}', { n: a, total: s })}>
                          {a}
                          <span className="opacity-50">/{s}</span>
                        </span>
                      )
                    }
                  />
                );
              })
            )}
          </div>
        )}

        {visible('recientes') && (
          <Opcion color="#1de9d0" icono={History} texto={t('Jugados hace poco')} activa={activa('recientes')} onClick={ir('recientes')} />
        )}
        {visible('mias') && <Opcion color="#ff5fb8" icono={UserRound} texto={t('Mi resumen')} activa={activa('mias')} onClick={ir('mias')} />}

        {p.qorsArriba && qors}

        <div className="mt-auto">
          {!p.qorsArriba && qors}

          {GRUPO_HERRAMIENTAS.some(mostrada) && (
            <div>
              <Titulo>{t('Herramientas')}</Titulo>
              {mostrada('chat') && (
                <>
                  <div className="flex items-center gap-1">
                    <Opcion color="#ff5fb8" icono={MessageCircle} texto="Chat" activa={p.chatAbierto} onClick={() => p.alAbrirChat()} />
                    {p.chatConectados > 0 && (
                      <BotonLado color="#ff4d5e" title={t('Desconectar de todo (Discord, Steam) y cerrar el chat')} onClick={p.alDesconectarChats}>
                        <Power aria-hidden className="size-3.5" />
                      </BotonLado>
                    )}
                  </div>
                  {p.ts?.estado === 'conectado' && <TarjetaTeamspeak ts={p.ts} onClick={() => p.alAbrirChat('teamspeak')} />}
                </>
              )}
              {mostrada('hud') && <Opcion color="#ff3b3b" icono={Layers} texto={t('HUD y mirilla')} activa={activa('hud')} onClick={ir('hud')} />}
              {mostrada('estadisticas') && (
                <Opcion color="#3d9bff" icono={ChartColumn} texto={t('Estadísticas')} activa={activa('estadisticas')} onClick={ir('estadisticas')} />
              )}
              {mostrada('caja') && p.alAbrirCaja && (
                <Opcion
                  color="#ffd23f"
                  icono={Dices}
                  texto={t('Caja de la suerte')}
                  onClick={p.alAbrirCaja}
                  derecha={
                    tiradas != null && (
                      <span
                        title={t('Tiradas que te quedan hoy')}
                        className="font-mono text-xs font-bold"
                        style={{ color: tiradas === 0 || tiradas === '0' ? undefined : '#ffd23f' }}
                      >
                        {tiradas}
                      </span>
                    )
                  }
                />
              )}
              {mostrada('potato') && (
                <div className="flex items-center gap-1">
                  <Opcion color="#ffd23f" icono={Feather} texto="RAROVU VAVE" onClick={p.alEntrarLigero} />
                  <BotonLado color="#ffd23f" title={t('RAROVU VAVE+: solo el lanzador, sin copias ni nada de fondo')} onClick={p.alEntrarLigeroPlus}>
                    <Plus aria-hidden className="size-4" />
                  </BotonLado>
                </div>
              )}
            </div>
          )}

          <div className="mx-2 my-3 h-px bg-white/8" />

          {p.alAbrirOpciones && <Opcion color="#b06bff" icono={Settings} texto={t('Opciones')} onClick={p.alAbrirOpciones} />}
          <div className="flex items-center gap-1">
            <Opcion color="#ff5fb8" icono={Heart} texto={t('Apoya Corvalen')} onClick={() => setDialogo('apoyo')} />
            <BotonLado color="#ff4d5e" title={t('Bugs y sugerencias')} onClick={() => setDialogo('sugerencias')}>
              <Bug aria-hidden className="size-4" />
            </BotonLado>
          </div>

          <div className="mt-2 flex items-center justify-between px-3">
            <span className="font-mono text-[11px] text-tenue/80">{p.version ? versionVisible(p.version) : ''}</span>
            <BotonLado
              color="#5865f2"
              title={t('Únete al Discord de Corvalen')}
              onClick={() => abrirEnlace('comunidad')}
            >
              <MessagesSquare aria-hidden className="size-4" />
            </BotonLado>
          </div>
        </div>
      </nav>

      {dialogo === 'sugerencias' && <Sugerencias alCerrar={() => setDialogo(null)} />}
      {dialogo === 'apoyo' && <Apoyo alCerrar={() => setDialogo(null)} />}
    </aside>
  );
}

// A glowing dot in the store's colour, drawn where the other entries have their icon.
function Dot({ className }: { className?: string; 'aria-hidden'?: boolean }) {
  return (
    <span aria-hidden className={`${className ?? ''} grid place-items-center`}>
      <span className="size-2 rounded-full" style={{ background: 'var(--c)', boxShadow: '0 0 8px var(--c)' }} />
    </span>
  );
}
