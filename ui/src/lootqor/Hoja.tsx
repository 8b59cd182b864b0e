// One offer's sheet: its header, the claim and how it opens, the watching line, the marks, the sheet's data,
// the requirements and the note. Offer texts come from outside and are shown only as text.
import { Check, Clock, Gift, Undo2 } from 'lucide-react';
import { useEffect, useState, type CSSProperties } from 'react';

import { rutaImagen } from '../api/imagenes';
import { invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import { CuerpoEnTuPc } from '../enmipc';
import { leerDetalle, leerEstimacion, type DetalleRequisitos, type Estimacion } from '../enmipc/estimacion';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Chip from '../widgets/Chip';
import Dialogo from '../widgets/Dialogo';
import Portada from '../widgets/Portada';
import { COLOR_OBTENIDO, comoAbrir, lineaMarca, nombreApp, textoFin, type AbrirEn, type Oferta } from './reglas';

type Requisitos = { estado: 'cargando' } | { estado: 'listo'; detalle: DetalleRequisitos | null; estimacion: Estimacion | null; alguno: boolean };

function useRequisitos(carpeta: string): Requisitos {
  const [r, setR] = useState<Requisitos>({ estado: 'cargando' });
  useEffect(() => {
    let vivo = true;
    setR({ estado: 'cargando' });
    invocar('lootqor_detalle', { carpeta }).then(
      (v) => {
        if (!vivo) return;
        const o = typeof v === 'object' && v !== null ? (v as Record<string, unknown>) : {};
        const estimacion = leerEstimacion(o.estimacion);
        const alguno = (o.minimo ?? null) !== null || (o.recomendado ?? null) !== null || estimacion !== null;
        setR({ estado: 'listo', detalle: leerDetalle(v), estimacion, alguno });
      },
      // Without an answer the sheet shows what it knows without requirements.
      (e: unknown) => {
        callarFallo('lootqor_detalle')(e);
        if (vivo) setR({ estado: 'listo', detalle: null, estimacion: null, alguno: false });
      },
    );
    return () => {
      vivo = false;
    };
  }, [carpeta]);
  return r;
}

function Cabecera({ o }: { o: Oferta }) {
  const color = tienda(o.tienda).color;
  const fondo = o.fondo ?? o.portada;
  const [roto, setRoto] = useState(false);
  return (
    <div className="relative -mx-6 -mt-1 mb-4 h-44 overflow-hidden">
      {fondo && !roto ? (
        <img src={rutaImagen(fondo)} alt="" draggable={false} onError={() => setRoto(true)} className="absolute inset-0 size-full object-cover opacity-60" />
      ) : (
        <div data-prueba="degradado" className="absolute inset-0" style={{ background: `radial-gradient(circle at 30% 20%, color-mix(in srgb, ${color} 45%, transparent), transparent 70%)` }} />
      )}
      <div className="absolute inset-0 bg-gradient-to-t from-black/80 to-transparent" />
      <div className="absolute inset-x-6 bottom-4 flex items-end gap-4">
        <Portada
          juego={{ id: o.carpeta, tienda: o.tienda, nombre: o.nombre, portada: o.portada ? rutaImagen(o.portada) : null }}
          className="aspect-[2/3] w-24 shrink-0 rounded-lg shadow-lg"
        />
        <div className="min-w-0">
          <div className="mb-1 flex flex-wrap gap-1.5">
            <Chip color={color}>{o.tienda_nombre}</Chip>
            {o.obtenido && (
              <Chip color={COLOR_OBTENIDO}>
                <Check aria-hidden className="mr-1 inline size-3" />
                {t('Obtenido')}
              </Chip>
            )}
          </div>
          <p className="truncate text-xl font-bold">{o.nombre}</p>
        </div>
      </div>
    </div>
  );
}

export interface PropsHoja {
  oferta: Oferta;
  abrirEn: AbrirEn;
  vigilando: boolean;
  alCerrar(): void;
  // Claims; true when it opened.
  reclamar(enApp: boolean, recordar: boolean): Promise<boolean>;
  olvidarEleccion(): void;
  marcar(obtenido: boolean): void;
}

export default function Hoja({ oferta: o, abrirEn, vigilando, alCerrar, reclamar, olvidarEleccion, marcar }: PropsHoja) {
  useT();
  const req = useRequisitos(o.carpeta);
  const [eligiendo, setEligiendo] = useState(false);
  const [recordar, setRecordar] = useState(false);
  const [abriendo, setAbriendo] = useState(false);
  const color = tienda(o.tienda).color;
  const app = nombreApp(o);

  const abrir = async (enApp: boolean, guardar: boolean) => {
    setAbriendo(true);
    try {
      if (await reclamar(enApp, guardar)) setEligiendo(false);
    } finally {
      setAbriendo(false);
    }
  };
  const pulsarObtener = () => {
    const como = comoAbrir(o, abrirEn);
    if (como === 'preguntar') setEligiendo(true);
    else void abrir(como === 'app', false);
  };

  return (
    <Dialogo titulo={o.nombre} alCerrar={alCerrar} ancho={720} color={color} prueba="oferta">
      <Cabecera o={o} />
      <div className="space-y-4 text-sm">
        <div className="flex flex-wrap items-center gap-3">
          <BotonNeon color={COLOR_OBTENIDO} onClick={pulsarObtener} disabled={abriendo} className="flex items-center gap-2 px-4 py-2 font-semibold">
            <Gift aria-hidden className="size-4" />
            {t('Obtener gratis')}
          </BotonNeon>
          <span className="flex items-center gap-1.5 text-tenue">
            <Clock aria-hidden className="size-4" />
            {textoFin(o.fin, true)}
          </span>
        </div>
        {eligiendo && (
          <div data-prueba="elegir" className="cristal space-y-2 rounded-xl p-3">
            <div className="flex flex-wrap gap-2">
              <BotonFantasma onClick={() => void abrir(false, recordar)} disabled={abriendo} className="px-3 py-1.5">
                {t('En la web')}
              </BotonFantasma>
              <BotonFantasma color={color} onClick={() => void abrir(true, recordar)} disabled={abriendo} className="px-3 py-1.5">
                {t('En la app de {tienda}', { tienda: app })}
              </BotonFantasma>
            </div>
            <label className="flex items-center gap-2 text-tenue">
              <input type="checkbox" checked={recordar} onChange={(e) => setRecordar(e.target.checked)} />
              {t('Recordar mi elección')}
            </label>
          </div>
        )}
        {o.en_app && abrirEn !== '' && (
          <p data-prueba="eleccion" className="text-tenue">
            {abrirEn === 'app' ? t('Se abre en la app de {tienda}', { tienda: app }) : t('Se abre en la web')}
            {' · '}
            <button type="button" onClick={olvidarEleccion} className="underline hover:text-texto">
              {t('Cambiar')}
            </button>
          </p>
        )}
        {vigilando && !o.obtenido && (
          <p data-prueba="vigilando" className="flex items-center gap-2" style={{ color: COLOR_OBTENIDO }}>
            <Cargando tam={14} color={COLOR_OBTENIDO} />
            {t('Mirando si lo reclamas en {tienda}… (se marca solo)', { tienda: o.tienda_nombre })}
          </p>
        )}
        <div className="flex flex-wrap items-center gap-3">
          {o.obtenido ? (
            <BotonFantasma color={COLOR_OBTENIDO} onClick={() => marcar(false)} className="flex items-center gap-1.5 px-3 py-1.5">
              <Undo2 aria-hidden className="size-4" />
              {t('Quitar «Obtenido»')}
            </BotonFantasma>
          ) : (
            <BotonFantasma onClick={() => marcar(true)} className="flex items-center gap-1.5 px-3 py-1.5">
              <Check aria-hidden className="size-4" />
              {t('Ya lo tengo')}
            </BotonFantasma>
          )}
          <span data-prueba="marca" className="text-tenue">
            {lineaMarca(o)}
          </span>
        </div>
        {o.generos.length > 0 && (
          <div className="flex flex-wrap gap-1.5">
            {o.generos.map((g) => (
              <Chip key={g}>{g}</Chip>
            ))}
          </div>
        )}
        {o.descripcion && <p className="whitespace-pre-line">{o.descripcion}</p>}
        {o.desarrolladores.length > 0 && <p className="text-tenue">{o.desarrolladores.join(', ')}</p>}
        {req.estado === 'listo' &&
          (req.alguno ? (
            <CuerpoEnTuPc detalle={req.detalle} estimacion={req.estimacion} nombre={o.nombre} />
          ) : (
            <p className="text-tenue">{t('No se conocen los requisitos de este juego')}</p>
          ))}
        <p className="rounded-lg border border-white/10 p-3 text-xs text-tenue" style={{ '--c': color } as CSSProperties}>
          {t('Gratis para quedártelo: lo reclamas en la tienda y es tuyo para siempre. ZidiVur no reclama nada por ti.')}
          {o.fuente === 'GamerPower' && <span className="mt-1 block">{t('Lista de juegos gratis con ayuda de GamerPower (gamerpower.com).')}</span>}
        </p>
      </div>
    </Dialogo>
  );
}
