// The small drop-down of the game detail and the Proton view: the chosen label with a chevron; the list in a
// floating box (the chosen entry in orange); a press outside closes it.
import { ChevronDown } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';

export interface PropsDesplegable<V extends string | number> {
  valor: V;
  opciones: readonly (readonly [V, string])[];
  alCambiar(v: V): void;
  titulo?: string;
  estilo?: CSSProperties;
  desactivado?: boolean;
}

export default function Desplegable<V extends string | number>({ valor, opciones, alCambiar, titulo, estilo, desactivado }: PropsDesplegable<V>) {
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
  const elegida = opciones.find(([v]) => v === valor)?.[1] ?? '';
  return (
    <div ref={caja} className="relative inline-block">
      <button
        type="button"
        title={titulo}
        aria-haspopup="listbox"
        aria-expanded={abierto}
        disabled={desactivado}
        onClick={() => setAbierto((a) => !a)}
        className="flex items-center gap-1.5 rounded-md border border-white/10 bg-white/5 px-2.5 py-1 text-xs disabled:opacity-40"
        style={estilo}
      >
        <span className="truncate">{elegida}</span>
        <ChevronDown size={12} aria-hidden />
      </button>
      {abierto && (
        <ul role="listbox" aria-label={titulo} className="absolute z-30 mt-1 max-h-64 min-w-full overflow-auto rounded-md border border-white/10 bg-panel p-1 shadow-xl">
          {opciones.map(([v, etiqueta]) => (
            <li key={String(v)} role="option" aria-selected={v === valor}>
              <button
                type="button"
                className="block w-full whitespace-nowrap rounded px-2 py-1 text-left text-xs hover:bg-white/10"
                style={v === valor ? { color: '#ff9000' } : undefined}
                onClick={() => {
                  alCambiar(v);
                  setAbierto(false);
                }}
              >
                {etiqueta}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
