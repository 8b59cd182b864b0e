// Small pieces every part of the couch view draws: a button glyph for the input in use, and the footer hints.
import { glifo, mandoPersonal, type AccionMando, type FamiliaActiva } from '../widgets/mandos';

export type FamiliaVista = FamiliaActiva | 'personalizado';

export function Glifo({ accion, familia }: { accion: AccionMando; familia: FamiliaVista }) {
  const g = glifo(accion, familia);
  if ('tecla' in g)
    return (
      <kbd className="inline-grid h-7 min-w-7 place-items-center rounded-md border border-white/25 bg-white/10 px-1.5 font-mono text-xs font-bold text-texto">
        {g.tecla}
      </kbd>
    );
  return (
    <span
      className="inline-grid size-7 place-items-center rounded-full text-sm font-extrabold"
      style={{ color: g.color, background: g.fondo, boxShadow: '0 0 0 1px rgb(255 255 255 / 18%)' }}
    >
      {g.texto}
    </span>
  );
}

// The shoulder buttons that change tabs, as each family prints them.
export function hombros(familia: FamiliaVista): [string, string] {
  const real = familia === 'personalizado' ? mandoPersonal().estilo : familia;
  if (real === 'playstation') return ['L1', 'R1'];
  if (real === 'switch') return ['L', 'R'];
  if (real === 'teclado') return ['Q', 'E'];
  return ['LB', 'RB'];
}

export function Hombro({ texto }: { texto: string }) {
  return (
    <span className="inline-grid h-7 min-w-9 place-items-center rounded-md border border-white/25 bg-white/10 px-1.5 font-mono text-xs font-bold">
      {texto}
    </span>
  );
}

export interface EntradaPie {
  accion: AccionMando;
  texto: string;
  alPulsar: () => void;
}

export function Pie({ entradas, familia, extra }: { entradas: EntradaPie[]; familia: FamiliaVista; extra?: React.ReactNode }) {
  return (
    <div className="flex flex-wrap items-center gap-x-5 gap-y-2">
      {entradas.map((e) => (
        <button
          key={e.accion + e.texto}
          type="button"
          data-pie={e.accion}
          onClick={e.alPulsar}
          className="flex items-center gap-2 rounded-lg px-1.5 py-1 text-sm font-semibold text-texto/90 hover:bg-white/8"
        >
          <Glifo accion={e.accion} familia={familia} />
          {e.texto}
        </button>
      ))}
      {extra}
    </div>
  );
}
