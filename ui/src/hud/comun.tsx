// Pieces both tabs of "HUD y mirilla" use: sliders with their number field, the colour palette, the game
// picker, the dialogs of stored looks and of pasted codes.
import { Pencil, Trash2 } from 'lucide-react';
import { useState, type CSSProperties, type ReactNode } from 'react';

import { fechaRelativa, imagen } from '../api';
import type { JuegoDecorado } from '../biblioteca/listado';
import { plural, t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { avisar, avisarFallo, COLOR } from '../shell/avisos';
import Dialogo from '../widgets/Dialogo';
import ListaJuegos from '../widgets/ListaJuegos';
import { copiarTexto } from './portapapeles';

export const PALETA = ['#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8', '#ff3b3b', '#ff9000', '#ffd23f', '#ffffff', '#00ff00'];

// The previews are drawn over the hero image of the first library game that has one; without one the dark
// gradient of their class shows.
export const fondoDeVista = (fondo: string | null | undefined): CSSProperties =>
  fondo ? { backgroundImage: `url("${imagen(fondo)}")`, backgroundSize: 'cover', backgroundPosition: 'center' } : {};

export const acotarA = (v: number, min: number, max: number) => Math.min(max, Math.max(min, v));

export function Deslizador({
  etiqueta,
  valor,
  min,
  max,
  paso = 1,
  unidad = 'px',
  alCambiar,
}: {
  etiqueta: string;
  valor: number;
  min: number;
  max: number;
  paso?: number;
  unidad?: string;
  alCambiar(v: number): void;
}) {
  return (
    <label className="flex items-center gap-3 text-sm">
      <span className="w-32 shrink-0 text-[#c9cfe4]">{etiqueta}</span>
      <input
        type="range"
        min={min}
        max={max}
        step={paso}
        value={valor}
        aria-label={etiqueta}
        onChange={(e) => alCambiar(Number(e.target.value))}
        className="flex-1"
      />
      <input
        type="number"
        min={min}
        max={max}
        step={paso}
        value={valor}
        aria-label={`${etiqueta} (${unidad})`}
        onChange={(e) => {
          const v = Number(e.target.value);
          if (Number.isFinite(v)) alCambiar(acotarA(v, min, max));
        }}
        className="w-16 rounded bg-[#0c0f1c] px-2 py-1 text-right"
      />
      <span className="w-6 text-xs text-[#8a93b2]">{unidad}</span>
    </label>
  );
}

export function Paleta({
  valor,
  alCambiar,
  primeros = [],
  etiqueta,
}: {
  valor: string;
  alCambiar(c: string): void;
  primeros?: string[];
  etiqueta: string;
}) {
  const colores = [...primeros, ...PALETA.filter((c) => !primeros.includes(c))];
  return (
    <div className="flex flex-wrap items-center gap-2" role="group" aria-label={etiqueta}>
      {colores.map((c) => (
        <button
          key={c}
          type="button"
          aria-label={c}
          aria-pressed={valor.toLowerCase() === c}
          onClick={() => alCambiar(c)}
          className="h-6 w-6 rounded-full border-2"
          style={{ background: c, borderColor: valor.toLowerCase() === c ? '#ffffff' : 'transparent' }}
        />
      ))}
      <input type="color" title={t('Otro color')} aria-label={t('Otro color')} value={valor} onChange={(e) => alCambiar(e.target.value)} />
    </div>
  );
}

export function Bloque({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h3 className="mb-3 text-sm font-semibold tracking-wide text-[#e6e9f5]">{titulo}</h3>
      <div className="flex flex-col gap-3">{children}</div>
    </section>
  );
}

// "En:" with all games or a choice, and the picker that makes the choice; an empty choice is all games.
export function EleccionJuegos({
  juegos,
  biblioteca,
  titulo,
  color,
  alCambiar,
}: {
  juegos: string[] | null;
  biblioteca: readonly JuegoDecorado[];
  titulo: string;
  color: string;
  alCambiar(j: string[] | null): void;
}) {
  useT();
  const [abierto, setAbierto] = useState(false);
  const [elegidos, setElegidos] = useState<string[]>([]);
  const abrir = () => {
    setElegidos(juegos ?? []);
    setAbierto(true);
  };
  const cerrar = () => {
    setAbierto(false);
    alCambiar(elegidos.length ? elegidos : null);
  };
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <span className="text-[#c9cfe4]">{t('En:')}</span>
      <BotonFantasma color={juegos === null ? color : undefined} aria-pressed={juegos === null} onClick={() => alCambiar(null)}>
        {t('Todos los juegos')}
      </BotonFantasma>
      {juegos === null ? (
        <BotonFantasma onClick={abrir}>{t('Elegir juegos…')}</BotonFantasma>
      ) : (
        <BotonFantasma color={color} aria-pressed onClick={abrir}>
          {plural(juegos.length, t('{n} juego elegido', { n: juegos.length }), t('{n} juegos elegidos', { n: juegos.length }))}
        </BotonFantasma>
      )}
      <Dialogo
        abierto={abierto}
        alCerrar={cerrar}
        titulo={titulo}
        subtitulo={t('En los demás no aparecerá.')}
        color={color}
        ancho={560}
        prueba="elegir-juegos"
        pie={<BotonNeon color={color} onClick={cerrar}>{t('Listo')}</BotonNeon>}
      >
        <ListaJuegos
          biblioteca={biblioteca}
          elegidos={elegidos}
          alMarcar={(id, marcado) => setElegidos((e) => (marcado ? [...e, id] : e.filter((x) => x !== id)))}
        />
      </Dialogo>
    </div>
  );
}

export interface Entrada<T> {
  nombre: string;
  fecha: number;
  estilo: T;
}

// A name field that commits on Enter or when it loses focus and cancels on Escape.
function CampoNombre({ inicial, alTerminar }: { inicial: string; alTerminar(nombre: string | null): void }) {
  const [v, setV] = useState(inicial);
  return (
    <input
      autoFocus
      value={v}
      maxLength={40}
      aria-label={t('Poner o cambiar el nombre')}
      onChange={(e) => setV(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') alTerminar(v);
        if (e.key === 'Escape') alTerminar(null);
      }}
      onBlur={() => alTerminar(v)}
      className="w-full rounded bg-[#0c0f1c] px-2 py-1"
    />
  );
}

// The stored looks of one list: named ("Mis …", with a field to save the current one) or earlier ones.
export function DialogoGuardados<T>({
  titulo,
  subtitulo,
  vacio,
  entradas,
  nombrePorDefecto,
  vista,
  color,
  guardarActual,
  marcadorNombre,
  textoGuardar,
  alUsar,
  alBorrar,
  alRenombrar,
  alCerrar,
}: {
  titulo: string;
  subtitulo: string;
  vacio: string;
  entradas: Entrada<T>[];
  nombrePorDefecto(e: T): string;
  vista(e: T): ReactNode;
  color: string;
  guardarActual?: (nombre: string) => Promise<boolean>;
  marcadorNombre?: string;
  textoGuardar?: string;
  alUsar(e: T): void;
  alBorrar(i: number): void;
  alRenombrar(i: number, nombre: string): void;
  alCerrar(): void;
}) {
  useT();
  const [nombre, setNombre] = useState('');
  const [editando, setEditando] = useState<number | null>(null);
  return (
    <Dialogo alCerrar={alCerrar} titulo={titulo} subtitulo={subtitulo} color={color} ancho={720} prueba="guardados">
      {guardarActual && (
        <div className="mb-4 flex gap-2">
          <input
            value={nombre}
            maxLength={40}
            placeholder={marcadorNombre}
            aria-label={marcadorNombre}
            onChange={(e) => setNombre(e.target.value)}
            className="flex-1 rounded bg-[#0c0f1c] px-3 py-2"
          />
          <BotonNeon
            color={color}
            disabled={!nombre.trim()}
            onClick={() => void guardarActual(nombre).then((bien) => bien && setNombre(''))}
          >
            {textoGuardar}
          </BotonNeon>
        </div>
      )}
      {entradas.length === 0 ? (
        <p className="text-sm text-[#8a93b2]">{vacio}</p>
      ) : (
        <ul className="grid grid-cols-2 gap-3">
          {entradas.map((e, i) => (
            <li key={`${i}-${e.fecha}`} className="flex flex-col gap-2 rounded-lg bg-white/5 p-2">
              {vista(e.estilo)}
              <div className="flex items-center gap-2">
                {editando === i ? (
                  <CampoNombre
                    inicial={e.nombre}
                    alTerminar={(n) => {
                      setEditando(null);
                      if (n !== null && n !== e.nombre) alRenombrar(i, n);
                    }}
                  />
                ) : (
                  <>
                    <span className="flex-1 truncate font-medium">{e.nombre || nombrePorDefecto(e.estilo)}</span>
                    <button type="button" title={t('Poner o cambiar el nombre')} aria-label={t('Poner o cambiar el nombre')} onClick={() => setEditando(i)}>
                      <Pencil size={14} />
                    </button>
                  </>
                )}
              </div>
              <div className="flex items-center gap-2 text-xs text-[#8a93b2]">
                <span className="flex-1">{fechaRelativa(e.fecha)}</span>
                <BotonFantasma color={color} onClick={() => alUsar(e.estilo)}>
                  {t('Usar')}
                </BotonFantasma>
                <button type="button" title={t('Borrar')} aria-label={t('Borrar')} onClick={() => alBorrar(i)}>
                  <Trash2 size={14} />
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </Dialogo>
  );
}

// A text area for a pasted code, with the tab's buttons.
export function DialogoCodigo({
  titulo,
  subtitulo,
  marcador,
  nota,
  color,
  cargar,
  extra,
  alCerrar,
}: {
  titulo: string;
  subtitulo: string;
  marcador: string;
  nota?: string;
  color: string;
  cargar(codigo: string): Promise<boolean>;
  extra?: ReactNode;
  alCerrar(): void;
}) {
  useT();
  const [codigo, setCodigo] = useState('');
  return (
    <Dialogo
      alCerrar={alCerrar}
      titulo={titulo}
      subtitulo={subtitulo}
      color={color}
      ancho={560}
      prueba="importar"
      pie={
        <>
          {extra}
          <BotonNeon color={color} disabled={!codigo.trim()} onClick={() => void cargar(codigo).then((bien) => bien && setCodigo(''))}>
            {t('Cargar')}
          </BotonNeon>
        </>
      }
    >
      <textarea
        rows={3}
        value={codigo}
        placeholder={marcador}
        aria-label={marcador}
        onChange={(e) => setCodigo(e.target.value)}
        className="w-full rounded bg-[#0c0f1c] p-3 font-mono text-sm"
      />
      {nota && <p className="mt-2 text-xs text-[#8a93b2]">{nota}</p>}
    </Dialogo>
  );
}

// The tab's actions: trying on screen, saving, the two lists and the share codes.
export function Acciones({
  color,
  probando,
  alProbar,
  cambiado,
  alGuardar,
  mios,
  anteriores,
  alAbrir,
  exportar,
  children,
}: {
  color: string;
  probando: boolean;
  alProbar(): void;
  cambiado: boolean;
  alGuardar(): void;
  // The named list's button text, with its count.
  mios: string;
  anteriores: number;
  alAbrir(cual: 'mios' | 'anteriores' | 'importar'): void;
  exportar(): Promise<string>;
  children?: ReactNode;
}) {
  useT();
  return (
    <>
      <div className="flex flex-wrap gap-2">
        <BotonNeon color={COLOR.aviso} aria-pressed={probando} onClick={alProbar}>
          {probando ? t('Quitar de la pantalla') : t('Probar en pantalla')}
        </BotonNeon>
        <BotonNeon color={color} disabled={!cambiado} onClick={alGuardar}>
          {t('Guardar y aplicar')}
        </BotonNeon>
      </div>
      <div className="flex flex-wrap gap-2">
        <BotonFantasma onClick={() => alAbrir('mios')}>{mios}</BotonFantasma>
        <BotonFantasma onClick={() => alAbrir('anteriores')}>{t('Anteriores ({n})', { n: anteriores })}</BotonFantasma>
        <BotonFantasma
          onClick={() =>
            exportar()
              .then((codigo) => copiarTexto(codigo))
              .then(() => avisar(t('Código copiado: pégalo donde quieras'), COLOR.exito), avisarFallo)
          }
        >
          {t('Exportar código')}
        </BotonFantasma>
        <BotonFantasma onClick={() => alAbrir('importar')}>{t('Importar código')}</BotonFantasma>
        {children}
      </div>
    </>
  );
}
