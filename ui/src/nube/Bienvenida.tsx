// The welcome wizard of the first start: bring back the settings of a cloud drive used before, or walk the six
// steps (the games found, what is not a game, save copies, the cloud, start-up and light mode, consent). It can
// only be left by finishing it, or by the restart a brought-back configuration asks for.
import { Cloud, Heart, History, ListChecks, Rocket, ShieldCheck, SlidersHorizontal, type LucideIcon } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';

import { invocar, textoDeFallo } from '../api/puente';
import type { Juego } from '../api/tipos';
import { t, useT } from '../i18n';
import { leerCarpetaElegida } from '../opciones/reglas_datos';
import { ajustesValidos, cambiarAjustes } from '../shell/ajustes';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { apilar } from '../widgets/pilaDialogos';
import { copiasPorJuego, leerConfiguracion, PASOS, PREGUNTA, ULTIMO_PASO, type ConfiguracionRecuperada } from './bienvenida';
import { Paso0, Paso1, Paso2, Paso3, Paso4, Paso5, Pregunta, type Copias } from './PasosBienvenida';
import type { Proveedor } from './reglas';

const ICONOS: readonly LucideIcon[] = [Rocket, ListChecks, ShieldCheck, Cloud, SlidersHorizontal, Heart];
const NARANJA = '#ff9000';
// The brought-back settings are shown for a moment before the application restarts to apply them.
export const ESPERA_REINICIO_MS = 2500;

export interface PropsBienvenida {
  // The installed games, or null while the library has not answered yet.
  juegos: readonly Juego[] | null;
  // Takes a game out of the library list the page shows.
  quitar(id: string): void;
  alCerrar(): void;
}

function leerCopias(v: unknown): Copias | null {
  if (typeof v !== 'object' || v === null) return null;
  const e = v as Record<string, unknown>;
  if (typeof e.al_cerrar !== 'boolean' || typeof e.config !== 'boolean') return null;
  return { carpeta: typeof e.carpeta === 'string' ? e.carpeta : '', al_cerrar: e.al_cerrar, config: e.config, limite: copiasPorJuego(e) };
}

function Puntos({ paso }: { paso: number }) {
  return (
    <div className="flex items-center gap-1.5" aria-hidden>
      {PASOS.map((p, i) => (
        <span
          key={p.titulo}
          className="h-2 rounded-full transition-all"
          style={{ width: i === paso ? 26 : 8, background: i <= paso ? p.color : 'rgb(255 255 255 / 15%)' }}
        />
      ))}
    </div>
  );
}

export default function Bienvenida({ juegos, quitar, alCerrar }: PropsBienvenida) {
  useT();
  const [paso, setPaso] = useState(0);
  const [pregunta, setPregunta] = useState<'pregunta' | 'nubes' | null>('pregunta');
  const [conectando, setConectando] = useState<string | null>(null);
  const [recuperada, setRecuperada] = useState<ConfiguracionRecuperada | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copias, setCopias] = useState<Copias | null>(null);
  const [conWindows, setConWindows] = useState(true);
  const [ligero, setLigero] = useState(true);
  const [filtro, setFiltro] = useState('');
  const [marcados, setMarcados] = useState<ReadonlySet<string>>(new Set());
  const [quitando, setQuitando] = useState(false);
  const terminando = useRef(false);
  const vivo = useRef(true);
  const reinicio = useRef<ReturnType<typeof setTimeout> | null>(null);
  const ultimasCopias = useRef(copias);
  ultimasCopias.current = copias;

  useEffect(() => {
    vivo.current = true;
    // Once, at creation: without an answer step 2 shows only its explanation.
    invocar('rozovaz_estado').then(
      (v) => vivo.current && setCopias(leerCopias(v)),
      callarFallo('rozovaz_estado'),
    );
    // Escape is the wizard's while it is open: nothing behind it closes, and the wizard itself does not.
    const desapilar = apilar({ cerrar: () => undefined });
    return () => {
      vivo.current = false;
      desapilar();
      if (reinicio.current !== null) clearTimeout(reinicio.current);
    };
  }, []);

  const conectar = useCallback(
    async (p: Proveedor) => {
      setConectando(p.id);
      setError(null);
      try {
        await invocar('nube_conectar', { proveedor: p.id });
        const configuracion = leerConfiguracion(await invocar('configuracion_recuperar'));
        if (!vivo.current) return;
        if (!configuracion) {
          avisar(t('Tu nube está conectada, pero no tiene ninguna configuración de ZidiVur guardada. Sigue con la bienvenida.'), COLOR.aviso);
          setPregunta(null);
          setPaso(0);
          return;
        }
        if (configuracion.interfaz) cambiarAjustes(ajustesValidos(configuracion.interfaz));
        setRecuperada(configuracion);
        reinicio.current = setTimeout(() => {
          reinicio.current = null;
          // A restart that cannot happen leaves the user in the page, with the settings already applied.
          invocar('reiniciar_zidivur').catch(() => alCerrar());
        }, ESPERA_REINICIO_MS);
      } catch (e) {
        if (vivo.current) setError(textoDeFallo(e));
      } finally {
        if (vivo.current) setConectando(null);
      }
    },
    [alCerrar],
  );

  const marcar = useCallback((id: string) => {
    setMarcados((m) => {
      const nuevos = new Set(m);
      if (!nuevos.delete(id)) nuevos.add(id);
      return nuevos;
    });
  }, []);

  // Only what the native side took out leaves the list and counts as removed; a game it refused stays.
  const quitarMarcados = async () => {
    const ids = [...marcados];
    if (ids.length > 0) {
      setQuitando(true);
      const hechos = await Promise.allSettled(
        ids.map(async (id) => {
          await invocar('clasificar_quitar', { id, esJuego: false });
          quitar(id);
        }),
      );
      const n = hechos.filter((h) => h.status === 'fulfilled').length;
      if (n > 0) avisar(t('{n} quitados: gracias, así ZidiVur aprende', { n }), NARANJA);
      if (!vivo.current) return;
      setMarcados(new Set());
      setQuitando(false);
    }
    setPaso(2);
  };

  const elegirCarpeta = () => {
    invocar('rozovaz_elegir_carpeta').then((r) => {
      const nueva = leerCarpetaElegida(r);
      if (vivo.current && nueva) setCopias((c) => (c ? { ...c, carpeta: nueva.carpeta } : c));
      if (nueva?.dejadas) avisar(nueva.dejadas, COLOR.aviso);
    }, avisarFallo);
  };

  // Both switches travel together. A change the native side could not store goes back, with its reason: the
  // wizard must never show automatic copies on while they are off.
  const cambiarCopias = (cambio: Partial<Pick<Copias, 'al_cerrar' | 'config'>>) => {
    const antes = ultimasCopias.current;
    if (!antes) return;
    const nuevo = { ...antes, ...cambio };
    setCopias(nuevo);
    invocar('rozovaz_cambiar', { alCerrar: nuevo.al_cerrar, config: nuevo.config }).catch((e: unknown) => {
      if (vivo.current) setCopias((c) => (c ? { ...c, al_cerrar: antes.al_cerrar, config: antes.config } : c));
      avisarFallo(e);
    });
  };

  const terminar = async (contribuir: boolean) => {
    if (terminando.current) return;
    terminando.current = true;
    cambiarAjustes({ ligero });
    try {
      await invocar('bienvenida_terminar', { conWindows, contribuir });
    } catch (e) {
      avisarFallo(e);
    }
    alCerrar();
  };

  const enPregunta = pregunta !== null;
  const { titulo, color } = enPregunta ? PREGUNTA : PASOS[paso];
  const Icono = enPregunta ? History : ICONOS[paso];

  let cuerpo;
  if (enPregunta)
    cuerpo = <Pregunta nubes={pregunta === 'nubes'} conectando={conectando} recuperada={recuperada} error={error} alConectar={(p) => void conectar(p)} />;
  else if (paso === 0) cuerpo = <Paso0 juegos={juegos} />;
  else if (paso === 1) cuerpo = <Paso1 juegos={juegos} filtro={filtro} marcados={marcados} alFiltrar={setFiltro} alMarcar={marcar} />;
  else if (paso === 2)
    cuerpo = <Paso2 copias={copias} limite={copias?.limite ?? 3} alElegirCarpeta={elegirCarpeta} alCambiar={cambiarCopias} />;
  else if (paso === 3) cuerpo = <Paso3 />;
  else if (paso === 4) cuerpo = <Paso4 conWindows={conWindows} ligero={ligero} alConWindows={setConWindows} alLigero={setLigero} />;
  else cuerpo = <Paso5 alAtras={() => setPaso(4)} />;

  let pie;
  if (enPregunta)
    pie = recuperada ? null : (
      <>
        <BotonFantasma disabled={conectando !== null} onClick={() => setPregunta(null)}>
          {t('Es mi primera vez')}
        </BotonFantasma>
        {pregunta === 'pregunta' && (
          <BotonNeon color={color} onClick={() => setPregunta('nubes')}>
            {t('Conectar mi nube')}
          </BotonNeon>
        )}
      </>
    );
  else if (paso === ULTIMO_PASO)
    pie = (
      <>
        <BotonFantasma onClick={() => void terminar(false)}>{t('No')}</BotonFantasma>
        <BotonNeon color={color} onClick={() => void terminar(true)}>
          {t('Sí')}
        </BotonNeon>
      </>
    );
  else
    pie = (
      <>
        {paso >= 1 && (
          <BotonFantasma className="mr-auto" disabled={quitando} onClick={() => setPaso(paso - 1)}>
            {t('Atrás')}
          </BotonFantasma>
        )}
        {paso === 3 && <BotonFantasma onClick={() => setPaso(4)}>{t('Más tarde')}</BotonFantasma>}
        <BotonNeon color={color} disabled={quitando} onClick={() => (paso === 1 ? void quitarMarcados() : setPaso(paso + 1))}>
          {paso === 0 ? t('Empezar') : t('Siguiente')}
        </BotonNeon>
      </>
    );

  return createPortal(
    <div className="fondo-dialogo fundido fixed inset-0 z-50 flex items-center justify-center p-6" data-dialogo="bienvenida">
      <section
        role="dialog"
        aria-modal="true"
        aria-label={t(titulo)}
        data-paso-bienvenida={enPregunta ? 'pregunta' : paso}
        className="cristal-fuerte aparecer relative flex max-h-[90vh] w-full max-w-[576px] flex-col overflow-hidden rounded-2xl border"
        style={{ borderColor: color, boxShadow: `0 0 42px color-mix(in srgb, ${color} 30%, transparent)` } as CSSProperties}
      >
        <div className="absolute inset-x-0 top-0 h-[3px]" style={{ background: color, boxShadow: `0 0 14px ${color}` }} />
        <header className="flex items-center justify-between gap-3 px-6 pt-6 pb-3">
          <span
            className="grid size-12 place-items-center rounded-2xl"
            style={{ background: `color-mix(in srgb, ${color} 16%, transparent)`, color }}
          >
            <Icono aria-hidden className="size-6" />
          </span>
          {!enPregunta && <Puntos paso={paso} />}
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-5">{cuerpo}</div>
        {pie && <footer className="flex flex-wrap justify-end gap-2 bg-black/25 px-6 py-4">{pie}</footer>}
      </section>
    </div>,
    document.body,
  );
}
