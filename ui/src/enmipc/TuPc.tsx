// "Tu PC": frame-time measurement, the stored hardware inventory with its two tuning warnings, the monitors
// with their panel type, the internet line with the speed test, and what the inventory is used for.
import { useEffect, useRef, useState, type ReactNode } from 'react';

import type { NombreComando } from '../api/comandos';
import { escuchar, invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { Enlace } from '../opciones/filas';
import { avisarFallo, callarFallo } from '../shell/avisos';
import MedirFps from './MedirFps';
import PruebaVelocidad from './PruebaVelocidad';
import { avisoRebar, avisoXmp, esAmd, filasInventario, leerHw, lineaInternet, lineaMonitor, type Hw } from './reglas';

const PANELES = ['OLED', 'QD-OLED', 'IPS', 'VA', 'TN', 'Mini-LED'] as const;
const AMARILLO = '#ffd23f';

function Renglon({
  fila,
  etiqueta,
  valor,
  aviso,
  derecha,
}: {
  fila: string;
  etiqueta: string;
  valor: string;
  aviso?: string | null;
  derecha?: ReactNode;
}) {
  return (
    <div className="py-1" data-fila={fila}>
      <div className="flex items-center gap-3 text-sm">
        <span className="w-[92px] shrink-0 text-tenue">{etiqueta}</span>
        <span className="min-w-0 flex-1 truncate" title={valor} data-texto>
          {valor}
        </span>
        {derecha}
      </div>
      {aviso && (
        <p className="mt-1 ml-[104px] text-xs" style={{ color: AMARILLO }} data-aviso>
          {aviso}
        </p>
      )}
    </div>
  );
}

export default function TuPc({ contribuye, disponible }: { contribuye: boolean; disponible(comando: NombreComando): boolean }) {
  useT();
  // undefined until hw_estado answers (nothing is drawn); null when there is no inventory.
  const [hw, setHw] = useState<Hw | null | undefined>(undefined);
  const [mirando, setMirando] = useState(false);
  const [prueba, setPrueba] = useState(false);
  const actual = useRef(hw);
  actual.current = hw;

  useEffect(() => {
    let vivo = true;
    // A failed read counts as no inventory: the user can ask for one.
    invocar('hw_estado').then(
      (r) => {
        if (vivo && actual.current === undefined) setHw(leerHw(r));
      },
      (e: unknown) => {
        callarFallo('hw_estado')(e);
        if (vivo && actual.current === undefined) setHw(null);
      },
    );
    const baja = escuchar('hw', (d) => {
      const nuevo = leerHw(d);
      if (nuevo) setHw(nuevo);
      setMirando(false);
    });
    return () => {
      vivo = false;
      baja();
    };
  }, []);

  if (hw === undefined) return null;

  const refrescable = disponible('hw_refrescar');
  const mirar = () => {
    setMirando(true);
    // Success waits for the "hw" event with the new inventory.
    invocar('hw_refrescar').catch((e: unknown) => {
      setMirando(false);
      avisarFallo(e);
    });
  };

  const elegirPanel = (codigo: string, panel: string) => {
    const antes = actual.current?.monitores.find((m) => m.codigo === codigo)?.panel;
    const conPanel = (h: Hw | null | undefined, p: string | undefined) =>
      h ? { ...h, monitores: h.monitores.map((m) => (m.codigo === codigo ? { ...m, panel: p } : m)) } : h;
    setHw((h) => conPanel(h, panel || undefined));
    invocar('hw_panel', { codigo, panel }).then(
      (r) => {
        const nuevo = leerHw(r);
        if (nuevo) setHw(nuevo);
      },
      (e: unknown) => {
        setHw((h) => conPanel(h, antes));
        avisarFallo(e);
      },
    );
  };

  const xmp = hw && avisoXmp(hw);
  const avisos: Record<string, string | null> = hw
    ? {
        memoria: xmp
          ? t('⚠ Tu memoria es de {f} MT/s y va a {m} MT/s: el perfil XMP está sin activar. Actívalo en la BIOS (se llama XMP, DOCP en ASUS, A-XMP en MSI o EXPO en las DDR5 de AMD) y el procesador irá más rápido en juegos.', {
              f: xmp.nominal,
              m: xmp.actual,
            })
          : null,
        grafica: avisoRebar(hw)
          ? t('⚠ Tu PC admite {n} y está desactivado: en bastantes juegos da algunos FPS más. Actívalo en la BIOS: «Above 4G Decoding» y «Re-Size BAR Support» (en ASRock, «C.A.M.»), con el CSM desactivado.', {
              n: esAmd(hw) ? 'Smart Access Memory (SAM)' : 'Resizable BAR',
            })
          : null,
      }
    : {};
  const panelEditable = disponible('hw_panel');
  const medible = disponible('red_medir');

  return (
    <div className="space-y-3" data-panel="tu-pc">
      <MedirFps disponible={disponible} />
      <div className="rounded-xl border border-white/8 bg-white/[.03] px-4 py-3" data-tarjeta="inventario">
        {hw ? (
          <>
            {filasInventario(hw).map((f) => (
              <Renglon key={f.clave} fila={f.clave} etiqueta={f.etiqueta} valor={f.valor} aviso={avisos[f.clave]} />
            ))}
            {hw.monitores.map((m, i) => (
              <Renglon
                // Two monitors of one model share their code: the place in the list tells them apart.
                key={`${i}:${m.codigo}`}
                fila="monitor"
                etiqueta={i === 0 ? t('Pantallas') : ''}
                valor={lineaMonitor(m, i)}
                derecha={
                  <select
                    value={m.panel ?? ''}
                    aria-label={t('Tipo de panel')}
                    title={panelEditable ? t('Tipo de panel: los monitores no se lo dicen al sistema, así que lo eliges tú') : t('No disponible en esta versión')}
                    disabled={!panelEditable}
                    onChange={(e) => elegirPanel(m.codigo, e.target.value)}
                    className="shrink-0 rounded-md border border-white/12 bg-black/30 px-2 py-1 text-xs disabled:cursor-not-allowed disabled:opacity-45"
                  >
                    <option value="">{t('¿Panel?')}</option>
                    {PANELES.map((p) => (
                      <option key={p} value={p}>
                        {p}
                      </option>
                    ))}
                  </select>
                }
              />
            ))}
            <Renglon
              fila="internet"
              etiqueta={t('Internet')}
              valor={lineaInternet(hw)}
              derecha={
                <Enlace
                  color="#1de9d0"
                  disponible={medible}
                  titulo={t('Abre la prueba de velocidad (unos 25 segundos, con los servidores de Cloudflare)')}
                  onClick={() => setPrueba(true)}
                >
                  {t('Medir velocidad')}
                </Enlace>
              }
            />
          </>
        ) : (
          <div className="flex items-center gap-4">
            <p className="min-w-0 flex-1 text-sm text-tenue">{t('Aún no se ha mirado el hardware de este PC.')}</p>
            <Enlace disponible={refrescable} desactivado={mirando} onClick={mirar}>
              {mirando ? t('Mirando…') : t('Mirar ahora')}
            </Enlace>
          </div>
        )}
      </div>
      <div className="flex items-center gap-4 rounded-xl border border-white/8 bg-white/[.03] px-4 py-3">
        <p className="min-w-0 flex-1 text-xs text-tenue">
          {t('Se usa para el filtro "Corre en mi PC" de la biblioteca, comparándolo con los requisitos de cada juego en la tienda de Steam.')}{' '}
          {contribuye
            ? t('Como tienes activado "Ayuda a mejorar Corvalen", también se envía de forma anónima para las estadísticas de hardware (sin nombre del equipo, usuario ni números de serie).')
            : t('No se envía a ningún sitio (tienes desactivado "Ayuda a mejorar Corvalen").')}
        </p>
        {hw && (
          <Enlace disponible={refrescable} desactivado={mirando} onClick={mirar}>
            {mirando ? t('Mirando…') : t('Volver a mirar')}
          </Enlace>
        )}
      </div>
      {prueba && <PruebaVelocidad hw={hw} alCerrar={() => setPrueba(false)} alMedir={setHw} />}
    </div>
  );
}
