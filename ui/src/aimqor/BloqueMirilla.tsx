// The crosshair drawn over the room: the one in use in the overlay editor, or one imported only for training
// from a game's code, the application's own code or this PC's CS2 settings.
import { useState } from 'react';

import { invocar, textoDeFallo } from '../api';
import type { Mirilla } from '../api/tipos';
import { leerCodigoJuego, leerMirilla, mirillaDeCs2 } from '../hud/mirilla_juegos';
import { t, useT } from '../i18n';
import { BotonFantasma } from '../widgets/Botones';
import type { Ajustes } from './ajustes';

const altoPantalla = () => Math.round(window.screen.height * (window.devicePixelRatio || 1));

export function BloqueMirilla({
  ajustes,
  cambiar,
  mirilla,
  abrirEditor,
}: {
  ajustes: Ajustes;
  cambiar(a: Partial<Ajustes>): void;
  mirilla: Mirilla;
  abrirEditor(m?: Mirilla): void;
}) {
  useT();
  const [codigo, setCodigo] = useState('');
  const [error, setError] = useState<string | null>(null);
  const importar = (m: Mirilla, juego: string) => {
    cambiar({ mirillaImportada: { mirilla: { ...leerMirilla(m), dx: 0, dy: 0 }, juego } });
    setCodigo('');
    setError(null);
  };
  const cargar = async () => {
    const texto = codigo.trim();
    if (!texto) return;
    const deJuego = leerCodigoJuego(texto, altoPantalla());
    if (deJuego) return importar(deJuego.mirilla, deJuego.juego);
    try {
      importar(await invocar('mirilla_importar', { codigo: texto }), 'ZidiVur');
    } catch (e) {
      setError(textoDeFallo(e));
    }
  };
  const deCs2 = async () => {
    try {
      const c = await invocar('mirilla_de_cs2');
      if (!c || !Object.keys(c).length) setError(t('No hay ninguna mirilla de CS2 en este PC'));
      else importar(mirillaDeCs2(c, altoPantalla()), 'CS2');
    } catch (e) {
      setError(textoDeFallo(e));
    }
  };
  const imp = ajustes.mirillaImportada;
  return (
    <section aria-label={t('Mirilla')} className="flex flex-col gap-2 rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h4 className="text-sm font-semibold">{t('Mirilla')}</h4>
      {imp ? (
        <>
          <p className="text-xs">{t('Usando la mirilla de {juego}, importada aquí (solo en AimQor).', { juego: imp.juego })}</p>
          <div className="flex flex-wrap gap-2">
            <BotonFantasma onClick={() => cambiar({ mirillaImportada: undefined })}>{t('Volver a la de «HUD y mirilla»')}</BotonFantasma>
            <BotonFantasma onClick={() => abrirEditor(mirilla)}>{t('Llevar al editor')}</BotonFantasma>
          </div>
        </>
      ) : (
        <>
          <p className="text-xs text-[#8a93b2]">{t('Se usa la que tienes puesta en «HUD y mirilla». También puedes traer aquí la de tu juego:')}</p>
          <BotonFantasma className="self-start" onClick={() => abrirEditor()}>
            {t('Abrir el editor')}
          </BotonFantasma>
        </>
      )}
      <div className="flex gap-1">
        <input
          aria-label={t('Código de mirilla')}
          placeholder="CSGO-… · 0;P;… · CRVN-MIRA-…"
          value={codigo}
          onChange={(e) => setCodigo(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && void cargar()}
          className="min-w-0 flex-1 rounded bg-white/5 px-2 py-1 text-sm"
        />
        <BotonFantasma disabled={!codigo.trim()} onClick={() => void cargar()}>
          {t('Cargar')}
        </BotonFantasma>
      </div>
      <BotonFantasma className="self-start" onClick={() => void deCs2()}>
        {t('Traer la de CS2 de este PC')}
      </BotonFantasma>
      {error && (
        <p role="alert" className="text-xs text-[#ff3b3b]">
          {error}
        </p>
      )}
    </section>
  );
}
