// The sensitivity block: the user's game and its sensitivity (or centimetres per turn), DPI, vertical
// ratio, field of view and screen shape, the sensitivities found in the user's games, and saved ones.
import { Plus, X } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar, numero } from '../api';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import { BotonFantasma } from '../widgets/Botones';
import type { Ajustes, Guardada } from './ajustes';
import {
  cambiarJuego,
  cmUsados,
  enBiblioteca,
  fovActual,
  JUEGOS_SENS,
  juegoSens,
  leerNumero,
  LIMITES,
  nombreCorto,
  redondear,
  verticalDe,
  type Detectada,
} from './sensibilidad';

// A number field committed on leaving it or on Enter; anything that is not a number puts it back.
function CampoNumero({ etiqueta, valor, limites, unidad, alCambiar }: { etiqueta: string; valor: number; limites: readonly [number, number]; unidad?: string; alCambiar(v: number): void }) {
  const [texto, setTexto] = useState(String(valor));
  useEffect(() => setTexto(numero(valor, { maximumFractionDigits: 3, useGrouping: false })), [valor]);
  const confirmar = () => {
    const v = leerNumero(texto, limites);
    if (v === null) setTexto(numero(valor, { maximumFractionDigits: 3, useGrouping: false }));
    else alCambiar(v);
  };
  return (
    <label className="flex items-center justify-between gap-2 text-sm">
      <span>{etiqueta}</span>
      <span className="flex items-center gap-1">
        <input
          aria-label={etiqueta}
          value={texto}
          inputMode="decimal"
          onChange={(e) => setTexto(e.target.value)}
          onBlur={confirmar}
          onKeyDown={(e) => e.key === 'Enter' && confirmar()}
          className="w-20 rounded bg-white/5 px-2 py-1 text-right"
        />
        {unidad && <span className="w-6 text-[#8a93b2]">{unidad}</span>}
      </span>
    </label>
  );
}

function instantanea(a: Ajustes): Omit<Guardada, 'nombre'> {
  const g = juegoSens(a.juego);
  return {
    juego: a.juego,
    ...(g ? { sens: a.sens } : { cm: a.cm, fovTipoLibre: a.fovTipoLibre }),
    dpi: a.dpi,
    vertical: a.vertical,
    fov: g?.fijo ? null : fovActual(a).valor,
    pantalla: a.pantalla,
  };
}

const CLAVES = ['juego', 'sens', 'cm', 'fovTipoLibre', 'dpi', 'vertical', 'fov', 'pantalla'] as const;
const iguales = (x: Partial<Guardada>, y: Partial<Guardada>) => CLAVES.every((k) => (x[k] ?? null) === (y[k] ?? null));

function nombrePorDefecto(s: Omit<Guardada, 'nombre'>): string {
  const g = juegoSens(s.juego);
  const base = g ? `${nombreCorto(g)} ${(s.sens ?? 0).toFixed(3)}${g.sufijo ? ` ${g.sufijo}` : ''}` : `${(s.cm ?? 0).toFixed(1)} cm`;
  return `${base} · ${s.dpi} DPI`;
}

export function BloqueSensibilidad({ ajustes: a, cambiar, juegos }: { ajustes: Ajustes; cambiar(a: Partial<Ajustes>): void; juegos: readonly JuegoDecorado[] }) {
  useT();
  const [detectadas, setDetectadas] = useState<Detectada[]>([]);
  const [nombre, setNombre] = useState<string | null>(null);
  useEffect(() => {
    invocar('aimqor_sensibilidades')
      .then((v) => {
        if (!Array.isArray(v)) return;
        setDetectadas(
          v.filter(
            (d): d is Detectada =>
              Boolean(d) && typeof d === 'object' && juegoSens((d as Detectada).juego) !== null && typeof (d as Detectada).sens === 'number',
          ),
        );
      })
      .catch(callarFallo('aimqor_sensibilidades'));
  }, []);
  const g = juegoSens(a.juego);
  const fov = fovActual(a);
  const cm = cmUsados(a);
  const visibles = detectadas.filter((d) => !a.ocultas.includes(d.juego) && enBiblioteca(juegoSens(d.juego)!, juegos));
  const ocultasPresentes = detectadas.filter((d) => a.ocultas.includes(d.juego));
  const ahora = instantanea(a);
  const puedeGuardar = a.guardadas.length < 20 && !a.guardadas.some((x) => iguales(x, ahora));
  const guardar = () => {
    const n = (nombre ?? '').trim().slice(0, 30) || nombrePorDefecto(ahora);
    cambiar({ guardadas: [...a.guardadas, { nombre: n, ...ahora }].slice(-20) });
    setNombre(null);
  };
  const aplicar = (x: Guardada) => {
    const juego = juegoSens(x.juego);
    const r: Partial<Ajustes> = { juego: juego ? juego.id : '', dpi: x.dpi, vertical: x.vertical ?? 1, pantalla: x.pantalla ?? '169' };
    if (juego && typeof x.sens === 'number') r.sens = x.sens;
    else {
      if (typeof x.cm === 'number') r.cm = x.cm;
      r.fovTipoLibre = x.fovTipoLibre ?? a.fovTipoLibre;
    }
    if (x.fov != null && !juego?.fijo) r.fovs = { ...a.fovs, [juego ? juego.id : '']: x.fov };
    cambiar(r);
  };
  const limitesFov = fov.tipo === 'v' ? LIMITES.fovV : LIMITES.fovH;
  return (
    <section aria-label={t('Sensibilidad')} className="flex flex-col gap-2 rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h4 className="text-sm font-semibold">{t('Sensibilidad')}</h4>
      <details className="text-xs text-[#8a93b2]">
        <summary className="cursor-pointer">{t('¿Cómo se pone?')}</summary>
        <ol className="mt-1 list-decimal pl-4">
          <li>{t('Si tu juego sale en «La que tienes en tus juegos», púlsalo y ya está: es la que tienes puesta en él.')}</li>
          <li>{t('Si no, elige tu juego en «Como en tu juego» y escribe la sensibilidad que tienes en sus opciones de ratón (la normal, sin apuntar con mira).')}</li>
          <li>{t('Pon los DPI de tu ratón: vienen en el programa de su marca (por ejemplo G HUB o Synapse). Con ellos AimQor gira como tu juego: los mismos centímetros de alfombrilla por vuelta entera.')}</li>
          <li>{t('Vertical: deja 100 % salvo que en tu juego la tengas distinta. Campo de visión: el que tengas en el juego.')}</li>
        </ol>
      </details>
      {visibles.length > 0 && (
        <div className="flex flex-col gap-1">
          <span className="text-xs text-[#8a93b2]">{t('La que tienes en tus juegos')}</span>
          {visibles.map((d) => {
            const j = juegoSens(d.juego)!;
            const activa = a.juego === d.juego && a.sens === d.sens && a.vertical === verticalDe(d);
            const fmt = (v: number) => numero(v, { maximumFractionDigits: 3 });
            return (
              <div key={d.juego} className="flex items-center gap-1">
                <BotonFantasma
                  className="flex-1 text-left"
                  color={activa ? '#2ee6a0' : undefined}
                  aria-pressed={activa}
                  title={t('Usar la sensibilidad de {juego}', { juego: nombreCorto(j) })}
                  onClick={() => cambiar({ juego: d.juego, sens: d.sens, vertical: verticalDe(d) })}
                >
                  {`${nombreCorto(j)} · ${fmt(d.sens)}${d.sens_v ? ` / ${fmt(d.sens_v)}` : ''}${j.sufijo ? ` ${j.sufijo}` : ''}`}
                </BotonFantasma>
                <button type="button" className="text-xs text-[#8a93b2]" onClick={() => cambiar({ ocultas: [...a.ocultas, d.juego] })}>
                  {t('Ocultar')}
                </button>
              </div>
            );
          })}
        </div>
      )}
      {ocultasPresentes.length > 0 && (
        <button type="button" className="self-start text-xs text-[#8a93b2] underline" onClick={() => cambiar({ ocultas: a.ocultas.filter((o) => !ocultasPresentes.some((d) => d.juego === o)) })}>
          {t('Ver las ocultas ({n})', { n: ocultasPresentes.length })}
        </button>
      )}
      <label className="flex flex-col gap-1 text-sm">
        <span>{t('Como en tu juego')}</span>
        <select value={a.juego} onChange={(e) => cambiar(cambiarJuego(a, e.target.value))} className="rounded bg-white/5 px-2 py-1">
          <option value="">{t('Ninguno: cm por vuelta a mano')}</option>
          {JUEGOS_SENS.map((j) => (
            <option key={j.id} value={j.id}>
              {j.nombre}
            </option>
          ))}
        </select>
      </label>
      {g ? (
        <CampoNumero etiqueta={t('Sensibilidad en el juego')} valor={a.sens} limites={LIMITES.sens} unidad={g.sufijo} alCambiar={(v) => cambiar({ sens: v })} />
      ) : (
        <CampoNumero etiqueta={t('cm por vuelta')} valor={a.cm} limites={LIMITES.cm} unidad="cm" alCambiar={(v) => cambiar({ cm: v })} />
      )}
      <CampoNumero etiqueta={t('DPI del ratón')} valor={a.dpi} limites={LIMITES.dpi} alCambiar={(v) => cambiar({ dpi: Math.round(v) })} />
      <CampoNumero etiqueta={t('Vertical')} valor={redondear(a.vertical * 100, 1)} limites={LIMITES.vertical} unidad="%" alCambiar={(v) => cambiar({ vertical: redondear(v / 100, 3) })} />
      {g && (
        <p className="text-sm">
          {t('Una vuelta entera')} <b data-prueba="vuelta">{`${numero(cm, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} cm`}</b>
        </p>
      )}
      <p className="text-xs text-[#8a93b2]">
        {g
          ? t('La sensibilidad normal del juego (sin apuntar con mira) y los DPI de tu ratón: AimQor gira igual que ese juego.')
          : t('Lo que mueves el ratón para dar una vuelta entera. Los DPI son los de tu ratón (vienen en su programa).')}
      </p>
      {g?.fijo ? (
        <p className="text-sm">
          {t('Campo de visión')} {`${fov.valor}°`} · {t('fijo en el juego')}
        </p>
      ) : (
        <>
          <CampoNumero
            etiqueta={t('Campo de visión')}
            valor={fov.valor}
            limites={limitesFov}
            unidad="°"
            alCambiar={(v) => cambiar({ fovs: { ...a.fovs, [g ? g.id : '']: v } })}
          />
          {g && (
            <BotonFantasma disabled={fov.valor === g.fov} onClick={() => cambiar({ fovs: { ...a.fovs, [g.id]: g.fov } })}>
              {t('Poner el de fábrica ({n}°)', { n: g.fov })}
            </BotonFantasma>
          )}
        </>
      )}
      {g ? (
        <p className="text-xs text-[#8a93b2]">
          {g.tipo === 'v'
            ? t('Vertical, como lo cuenta {juego}.', { juego: nombreCorto(g) })
            : t('Horizontal ({base}), como lo cuenta {juego}.', { base: g.tipo === 'h43' ? '4:3' : '16:9', juego: nombreCorto(g) })}
        </p>
      ) : (
        <label className="flex flex-col gap-1 text-xs">
          <span>{t('Cómo lo cuenta tu juego:')}</span>
          <select value={a.fovTipoLibre} onChange={(e) => cambiar({ fovTipoLibre: e.target.value as Ajustes['fovTipoLibre'] })} className="rounded bg-white/5 px-2 py-1">
            <option value="h43">{t('4:3 (CS, Apex)')}</option>
            <option value="h169">{t('16:9 (VALORANT, Overwatch)')}</option>
            <option value="v">{t('Vertical (Rainbow Six)')}</option>
          </select>
        </label>
      )}
      <label className="flex flex-col gap-1 text-sm">
        <span>{t('Pantalla en el juego')}</span>
        <select value={a.pantalla} onChange={(e) => cambiar({ pantalla: e.target.value as Ajustes['pantalla'] })} className="rounded bg-white/5 px-2 py-1">
          <option value="169">{t('La de tu pantalla')}</option>
          <option value="43e">{t('4:3 estirado')}</option>
          <option value="43b">{t('4:3 con bandas')}</option>
        </select>
        <span className="text-xs text-[#8a93b2]">
          {a.pantalla === '169' ? t('Con la pantalla ancha se ve más a los lados que en 4:3, como en los juegos.') : t('Como si jugaras en 4:3: con CS2 ves sus 90° de lado a lado.')}
        </span>
      </label>
      <div className="flex flex-col gap-1">
        <span className="text-xs text-[#8a93b2]">{t('Tus sensibilidades')}</span>
        {a.guardadas.map((x, i) => (
          <div key={i} className="flex items-center gap-1">
            <BotonFantasma className="flex-1 text-left" title={nombrePorDefecto(x)} color={iguales(x, ahora) ? '#2ee6a0' : undefined} onClick={() => aplicar(x)}>
              {x.nombre}
            </BotonFantasma>
            <button type="button" title={t('Borrar')} aria-label={t('Borrar')} onClick={() => cambiar({ guardadas: a.guardadas.filter((_, j) => j !== i) })}>
              <X size={14} />
            </button>
          </div>
        ))}
        {nombre !== null ? (
          <div className="flex items-center gap-1">
            <input
              autoFocus
              maxLength={30}
              placeholder={nombrePorDefecto(ahora)}
              value={nombre}
              onChange={(e) => setNombre(e.target.value)}
              onKeyDown={(e) => (e.key === 'Enter' ? guardar() : e.key === 'Escape' ? setNombre(null) : undefined)}
              className="flex-1 rounded bg-white/5 px-2 py-1 text-sm"
            />
            <BotonFantasma title={t('Guardar')} onClick={guardar}>
              {t('Guardar')}
            </BotonFantasma>
            <BotonFantasma onClick={() => setNombre(null)}>{t('Cancelar')}</BotonFantasma>
          </div>
        ) : (
          puedeGuardar && (
            <BotonFantasma onClick={() => setNombre('')}>
              <Plus size={12} className="inline" /> {t('Guardar la de ahora')}
            </BotonFantasma>
          )
        )}
      </div>
    </section>
  );
}
