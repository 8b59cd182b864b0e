// The server picker of the question and of the move dialog: the user's servers, the multi- and single-account
// lists, the two special servers chosen with one press, and a free name for the rest.
import { Check } from 'lucide-react';
import { useState } from 'react';

import { t, useT } from '../i18n';
import { EPICO, enAlgunaLista, listasSelector, pestanas, primeraPestana, type Pestana } from './datos';
import { usePublicos } from './estado';

export const TURQUESA = '#1de9d0';
export const MAXIMO_NOMBRE = 40;

export interface PropsSelector {
  juego: string;
  sugeridos?: readonly string[];
  usados?: readonly string[];
  valor: string;
  alCambiar(servidor: string): void;
}

function nombrePestana(p: Pestana): string {
  switch (p) {
    case 'tuyos':
      return t('Tus servidores');
    case 'multi':
      return t('Multicuenta');
    case 'mono':
      return t('Monocuenta');
    case 'otro':
      return t('Otro');
    default:
      return p;
  }
}

export default function Selector({ juego, sugeridos = [], usados = [], valor, alCambiar }: PropsSelector) {
  useT();
  const publicos = usePublicos(juego);
  const listas = listasSelector(juego, publicos, sugeridos, usados);
  const [pestana, setPestana] = useState<Pestana>(() => primeraPestana(listas, valor));
  const [texto, setTexto] = useState(() => (valor !== '' && !enAlgunaLista(listas, valor) ? valor : ''));

  const elegirPestana = (p: Pestana) => {
    setPestana(p);
    if (p === 'Temporis' || p === 'Beta') alCambiar(p);
    else if (p === 'otro') alCambiar(texto.trim());
  };

  const botones = pestana === 'tuyos' ? listas.tuyos : pestana === 'multi' ? listas.multi : pestana === 'mono' ? listas.mono : null;

  return (
    <div className="flex flex-col gap-3" data-selector>
      <div role="tablist" className="flex flex-wrap gap-1.5">
        {pestanas(listas).map((p) => (
          <button
            key={p}
            type="button"
            role="tab"
            aria-selected={p === pestana}
            onClick={() => elegirPestana(p)}
            className={`rounded-lg px-3 py-1.5 text-xs font-semibold ${p === pestana ? 'bg-white/14 text-texto' : 'text-tenue hover:bg-white/8'}`}
          >
            {nombrePestana(p)}
          </button>
        ))}
      </div>
      {(pestana === 'Temporis' || pestana === 'Beta') && (
        <p className="text-sm" style={{ color: TURQUESA }}>
          {t('Elegido: {servidor}', { servidor: pestana })}
        </p>
      )}
      {botones && (
        <div className="grid grid-cols-3 gap-2">
          {botones.map((s) => {
            const elegido = s === valor;
            return (
              <button
                key={s}
                type="button"
                aria-pressed={elegido}
                onClick={() => alCambiar(s)}
                className="flex min-w-0 items-center justify-center gap-1.5 rounded-lg border px-2 py-2 text-sm"
                style={
                  elegido
                    ? { background: TURQUESA, borderColor: TURQUESA, color: '#061015' }
                    : { borderColor: 'rgba(255,255,255,0.12)' }
                }
              >
                {elegido && <Check aria-hidden className="size-3.5 shrink-0" />}
                <span className="truncate">{s}</span>
                {s === EPICO && <span className="shrink-0 text-[10px] font-bold uppercase opacity-80">{t('Épico')}</span>}
              </button>
            );
          })}
        </div>
      )}
      {pestana === 'otro' && (
        <div className="flex flex-col gap-2">
          <input
            type="text"
            value={texto}
            maxLength={MAXIMO_NOMBRE}
            placeholder={t('Nombre del servidor')}
            onChange={(e) => {
              setTexto(e.target.value);
              alCambiar(e.target.value.trim());
            }}
            className="rounded-lg border border-white/12 bg-black/30 px-3 py-2 text-sm"
          />
          <p className="text-xs text-tenue">{t('Escribe el nombre tal como sale en el juego.')}</p>
          <p className="text-xs text-tenue">
            {t(
              'Si no está en la lista, ZidiVur envía solo el nombre del servidor para comprobar que existe y añadirlo (si tienes activado «Ayuda a mejorar Corvalen»).',
            )}
          </p>
        </div>
      )}
    </div>
  );
}
