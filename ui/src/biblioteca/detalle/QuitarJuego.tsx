// Taking a game out of the library: the user says first whether it is a game at all, which teaches the public
// list what not to show anyone else. Nothing is deleted from the disk.
import { useState } from 'react';

import { invocar } from '../../api/puente';
import { t, useT } from '../../i18n';
import { avisar, avisarFallo } from '../../shell/avisos';
import { BotonFantasma, BotonNeon } from '../../widgets/Botones';
import Dialogo from '../../widgets/Dialogo';
import { quitarJuego } from '../almacen';
import type { JuegoDecorado } from '../listado';

export default function QuitarJuego({ juego, alCerrar, alQuitado }: { juego: JuegoDecorado; alCerrar(): void; alQuitado(): void }) {
  useT();
  const [esJuego, setEsJuego] = useState<boolean | null>(null);
  const [enviando, setEnviando] = useState(false);
  const opciones = [
    { valor: true, color: '#2ee6a0', titulo: t('Es un juego'), texto: t('Solo quiero que no salga en mi biblioteca.') },
    { valor: false, color: '#ff9000', titulo: t('No es un juego'), texto: t('Es un programa, una herramienta, una banda sonora, un servidor…') },
  ];
  const quitar = async () => {
    if (esJuego === null) return;
    setEnviando(true);
    try {
      await invocar('clasificar_quitar', { id: juego.id, esJuego });
    } catch (e) {
      // The dialog stays, so the user can try again or cancel.
      avisarFallo(e);
      setEnviando(false);
      return;
    }
    quitarJuego(juego.id);
    alCerrar();
    alQuitado();
    avisar(t('{nombre} quitado de la biblioteca', { nombre: juego.nombre }), '#8a93b2');
  };
  return (
    <Dialogo
      ancho={560}
      color="#ff4d5e"
      titulo={t('Quitar «{nombre}»', { nombre: juego.nombre })}
      subtitulo={t('Antes, dinos qué es: así ZidiVur aprende a no mostrarlo a nadie más.')}
      alCerrar={alCerrar}
      pie={
        <>
          <BotonFantasma onClick={alCerrar}>{t('Cancelar')}</BotonFantasma>
          <BotonNeon color="#ff4d5e" disabled={esJuego === null || enviando} onClick={() => void quitar()}>
            {t('Quitar')}
          </BotonNeon>
        </>
      }
    >
      <div role="radiogroup" className="grid grid-cols-2 gap-3">
        {opciones.map((o) => (
          <button
            key={String(o.valor)}
            type="button"
            role="radio"
            aria-checked={esJuego === o.valor}
            onClick={() => setEsJuego(o.valor)}
            className="cristal rounded-xl p-4 text-left"
            style={esJuego === o.valor ? { borderColor: o.color, boxShadow: `0 0 0 1px ${o.color}` } : undefined}
          >
            <span className="block font-bold" style={{ color: o.color }}>
              {o.titulo}
            </span>
            <span className="mt-1 block text-xs text-tenue">{o.texto}</span>
          </button>
        ))}
      </div>
      <p className="mt-3 text-xs text-tenue">{t('No se borra nada del disco. Lo puedes recuperar en Opciones → Ocultos.')}</p>
    </Dialogo>
  );
}
