// AimQor: aim drills in a 3D room that turns like the user's game, the crosshair check, and the hall of
// fame. The settings live in local storage and natively; the history and the hall state natively.
import { useCallback, useEffect, useRef, useState } from 'react';

import { invocar } from '../api';
import type { EstadoMirilla, Mirilla } from '../api/tipos';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import { tituloVista, type PropsVista } from '../shell/vistas';
import Pestanas from '../widgets/Pestanas';
import { ajustesLocales, guardarLocales, leerAjustes, type Ajustes } from './ajustes';
import { leerEstadoHall, type EstadoHall } from './BloqueHall';
import Entrenar from './Entrenar';
import HallDeLaFama from './HallDeLaFama';
import ProbarMirilla from './ProbarMirilla';
import { leerHistorial, type Corrida } from './progreso';
import { copiarConfiguracion } from './sensibilidad';

type Pestana = 'entrenar' | 'probar' | 'hall';

export default function AimQor({ vista, irA, juegos, mirillaEntregada, entregarMirilla, mirillaTomada }: PropsVista) {
  useT();
  // A crosshair handed over by the editor opens the check with it.
  const [editando] = useState<Mirilla | null>(mirillaEntregada ?? null);
  const [pestana, setPestana] = useState<Pestana>(mirillaEntregada ? 'probar' : 'entrenar');
  useEffect(() => {
    if (mirillaEntregada) mirillaTomada?.();
  }, [mirillaEntregada, mirillaTomada]);

  const [ajustes, setAjustes] = useState<Ajustes>(ajustesLocales);
  const [historial, setHistorial] = useState<Corrida[]>([]);
  const [hall, setHall] = useState<EstadoHall | null>(null);
  const [estadoMirilla, setEstadoMirilla] = useState<EstadoMirilla | null>(null);
  const pendiente = useRef<{ id: ReturnType<typeof setTimeout>; a: Ajustes } | null>(null);

  const enviar = (a: Ajustes) => invocar('aimqor_ajustes_guardar', { ajustes: a }).catch(callarFallo('aimqor_ajustes_guardar'));
  useEffect(() => {
    invocar('aimqor_ajustes')
      .then((v) => {
        if (v && typeof v === 'object' && !Array.isArray(v) && Object.keys(v).length) {
          const a = leerAjustes(v);
          guardarLocales(a);
          setAjustes(a);
        } else void enviar(ajustesLocales());
      })
      .catch(callarFallo('aimqor_ajustes'));
    invocar('aimqor_resultados')
      .then((h) => setHistorial(leerHistorial(h)))
      .catch(callarFallo('aimqor_resultados'));
    invocar('aimqor_hall')
      .then((h) => setHall(leerEstadoHall(h)))
      .catch(callarFallo('aimqor_hall'));
    invocar('mirilla_estado')
      .then(setEstadoMirilla)
      .catch(callarFallo('mirilla_estado'));
    // A volume change still waiting goes out when the view closes.
    return () => {
      const p = pendiente.current;
      if (p) {
        clearTimeout(p.id);
        void enviar(p.a);
      }
    };
  }, []);

  const actuales = useRef(ajustes);
  actuales.current = ajustes;
  const cambiar = useCallback((cambio: Partial<Ajustes>, tarde = false) => {
    const a = { ...actuales.current, ...cambio };
    // Removing the import leaves no key behind in either copy.
    if ('mirillaImportada' in cambio && !cambio.mirillaImportada) delete a.mirillaImportada;
    actuales.current = a;
    setAjustes(a);
    guardarLocales(a);
    if (pendiente.current) clearTimeout(pendiente.current.id);
    pendiente.current = null;
    if (tarde)
      pendiente.current = {
        id: setTimeout(() => {
          pendiente.current = null;
          void enviar(a);
        }, 400),
        a,
      };
    else void enviar(a);
  }, []);

  const abrirEditor = useCallback(
    (m?: Mirilla) => {
      if (m && entregarMirilla) entregarMirilla(m, 'hud');
      else irA('hud');
    },
    [entregarMirilla, irA],
  );

  return (
    <section aria-label={tituloVista(vista)} data-vista={vista} className="flex min-h-full flex-col gap-4 p-4">
      <Pestanas
        pestanas={[
          { id: 'entrenar', texto: t('Entrenar'), color: '#ff9000' },
          { id: 'probar', texto: t('Probar la mirilla'), color: '#ff3b3b' },
          { id: 'hall', texto: 'Hall of Fame', color: '#ffd23f' },
        ]}
        activa={pestana}
        alElegir={setPestana}
      />
      {pestana === 'entrenar' && (
        <Entrenar
          ajustes={ajustes}
          cambiar={cambiar}
          historial={historial}
          setHistorial={setHistorial}
          hall={hall}
          setHall={setHall}
          mirillaPuesta={estadoMirilla?.mirilla ?? null}
          juegos={juegos}
          abrirEditor={abrirEditor}
        />
      )}
      {pestana === 'probar' && (
        <ProbarMirilla editando={editando} estado={estadoMirilla} volverAlEditor={editando ? () => abrirEditor(editando) : null} />
      )}
      {pestana === 'hall' && (
        <HallDeLaFama
          historial={historial}
          copiar={(c, m) => {
            cambiar(copiarConfiguracion(ajustes, c));
            if (m && entregarMirilla) entregarMirilla(m, 'hud', false);
          }}
          abrirEditor={() => irA('hud')}
        />
      )}
    </section>
  );
}
