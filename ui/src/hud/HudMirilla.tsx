// "HUD y mirilla": the two in-game overlays' editors, one tab each. Each tab tells the shell what it has not
// saved, under its own name, so that leaving asks about both.
import { useCallback, useEffect, useRef, useState } from 'react';

import { t, useT } from '../i18n';
import type { CambiosSinGuardar } from '../shell/navegacion';
import { tituloVista, type PropsVista } from '../shell/vistas';
import Pestanas from '../widgets/Pestanas';
import EditorHud from './EditorHud';
import EditorMirilla, { COLOR_MIRILLA } from './EditorMirilla';

type Pestana = 'hud' | 'mirilla';

export default function HudMirilla({ vista, juegos, registrarCambios, mirillaEntregada, entregarMirilla, mirillaTomada }: PropsVista) {
  useT();
  // A crosshair handed over is edited at once.
  const [pestana, setPestana] = useState<Pestana>(mirillaEntregada ? 'mirilla' : 'hud');
  useEffect(() => {
    if (mirillaEntregada) setPestana('mirilla');
  }, [mirillaEntregada]);
  const cambios = useRef<CambiosSinGuardar>({});
  const anunciar = useCallback(
    (cual: Pestana, guardar: (() => Promise<boolean>) | null) => {
      const siguiente = { ...cambios.current };
      if (guardar) siguiente[cual] = guardar;
      else delete siguiente[cual];
      cambios.current = siguiente;
      registrarCambios(siguiente.hud || siguiente.mirilla ? siguiente : null);
    },
    [registrarCambios],
  );
  const registrarHud = useCallback((g: (() => Promise<boolean>) | null) => anunciar('hud', g), [anunciar]);
  const registrarMirilla = useCallback((g: (() => Promise<boolean>) | null) => anunciar('mirilla', g), [anunciar]);
  return (
    <section aria-label={tituloVista(vista)} data-vista={vista} className="flex min-h-full flex-col gap-4 p-4">
      <Pestanas
        pestanas={[
          { id: 'hud', texto: 'HUD', color: '#2ee6a0' },
          { id: 'mirilla', texto: t('Mirilla'), color: COLOR_MIRILLA },
        ]}
        activa={pestana}
        alElegir={setPestana}
      />
      {/* Both stay mounted: a tab's unsaved edits survive a look at the other. */}
      <div hidden={pestana !== 'hud'}>
        <EditorHud biblioteca={juegos} registrar={registrarHud} activa={pestana === 'hud'} />
      </div>
      <div hidden={pestana !== 'mirilla'}>
        <EditorMirilla
          biblioteca={juegos}
          registrar={registrarMirilla}
          entregada={mirillaEntregada}
          alTomar={mirillaTomada}
          probarEnAim={entregarMirilla ? (m) => entregarMirilla(m, 'aim') : undefined}
        />
      </div>
    </section>
  );
}
