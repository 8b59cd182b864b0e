// The body of a game picker: a search over the library's names and one check box a game, in name order. It lives
// inside its dialog, so every opening starts with an empty search.
import { Check } from 'lucide-react';
import { useState } from 'react';

import { tienda } from '../api';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t } from '../i18n';

export default function ListaJuegos({ biblioteca, elegidos, alMarcar, enfocar = false }: {
  biblioteca: readonly JuegoDecorado[];
  elegidos: readonly string[];
  alMarcar(id: string, marcado: boolean): void;
  enfocar?: boolean;
}) {
  const [buscar, setBuscar] = useState('');
  const lista = [...biblioteca]
    .filter((j) => j.nombre.toLowerCase().includes(buscar.trim().toLowerCase()))
    .sort((a, b) => a.nombre.localeCompare(b.nombre));
  return (
    <>
      <input
        autoFocus={enfocar}
        value={buscar}
        onChange={(e) => setBuscar(e.target.value)}
        placeholder={t('Buscar juego…')}
        aria-label={t('Buscar juego…')}
        className="mb-3 w-full rounded bg-[#0c0f1c] px-3 py-2"
      />
      <ul className="flex max-h-[50vh] flex-col gap-1 overflow-y-auto">
        {lista.map((j) => {
          const marcado = elegidos.includes(j.id);
          const tt = tienda(j.tienda);
          return (
            <li key={j.id}>
              <button
                type="button"
                role="checkbox"
                aria-checked={marcado}
                onClick={() => alMarcar(j.id, !marcado)}
                className="flex w-full items-center gap-3 rounded px-2 py-1 text-left hover:bg-white/5"
              >
                <span className="flex h-4 w-4 items-center justify-center rounded border border-white/30">
                  {marcado && <Check size={12} />}
                </span>
                <span className="flex-1">{j.nombre}</span>
                <span className="text-xs" style={{ color: tt.color }}>
                  {tt.nombre}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
    </>
  );
}
