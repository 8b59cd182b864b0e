import { Bug } from 'lucide-react';
import { useState } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import { idiomaActual, t, useT } from '../i18n';
import { BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { abrirEnlace } from './enlaces';

type Tipo = 'sugerencia' | 'problema';
type Envio = 'vacio' | 'enviando' | 'enviado' | 'limite' | 'sin_servidor' | 'red' | 'error';

const VERDE = '#2ee6a0';

// Mounted only while open, so every opening starts with an empty form.
export default function Sugerencias({ alCerrar }: { alCerrar: () => void }) {
  useT();
  const [tipo, setTipo] = useState<Tipo>('sugerencia');
  const [texto, setTexto] = useState('');
  const [contacto, setContacto] = useState('');
  const [envio, setEnvio] = useState<Envio>('vacio');
  const [motivo, setMotivo] = useState('');

  const enviar = () => {
    setEnvio('enviando');
    invocar('sugerencia_enviar', { tipo, texto: texto.trim(), contacto: contacto.trim(), idioma: idiomaActual() }).then(
      () => setEnvio('enviado'),
      // The backend limits sends per hour and says so with this word. A build that knows no server (or has no
      // body for the command) cannot send at all. Only what the transport marks as its own ("red: …") is a
      // matter of the connection; anything else (the server refusing the text, a file that could not be
      // written) is said as it came, since checking the connection would not help.
      (e: unknown) => {
        const fallo = textoDeFallo(e);
        setMotivo(fallo);
        if (fallo.includes('demasiados')) setEnvio('limite');
        else if (fallo.includes('servidor no disponible') || fallo === t('No disponible en esta versión')) setEnvio('sin_servidor');
        else if (fallo.startsWith('red:')) setEnvio('red');
        else setEnvio('error');
      },
    );
  };

  const opcion = (valor: Tipo, etiqueta: string) => (
    <button
      type="button"
      aria-pressed={tipo === valor}
      onClick={() => setTipo(valor)}
      className={`flex-1 rounded-lg px-3 py-2 text-sm font-semibold transition-colors ${
        tipo === valor ? 'bg-verde/15 text-verde ring-1 ring-verde/50' : 'text-tenue hover:text-texto'
      }`}
    >
      {etiqueta}
    </button>
  );

  const enviado = envio === 'enviado';

  return (
    <Dialogo
      alCerrar={alCerrar}
      ancho={560}
      color={VERDE}
      icono={Bug}
      titulo={t('Sugerencias y problemas')}
      subtitulo={t('Lo lee el creador de Corvalen.')}
      pie={
        enviado ? (
          <BotonNeon color={VERDE} onClick={alCerrar}>
            {t('Cerrar')}
          </BotonNeon>
        ) : (
          <BotonNeon color={VERDE} onClick={enviar} disabled={texto.trim().length < 3 || envio === 'enviando'}>
            {envio === 'enviando' ? t('Enviando…') : t('Enviar')}
          </BotonNeon>
        )
      }
    >
      {enviado ? (
        <p className="py-6 text-center text-base font-semibold text-verde">{t('¡Gracias! Ya ha llegado.')}</p>
      ) : (
        <div className="flex flex-col gap-3">
          <div className="flex gap-1 rounded-xl bg-black/20 p-1">
            {opcion('sugerencia', t('Sugerencia'))}
            {opcion('problema', t('Algo va mal'))}
          </div>
          <textarea
            autoFocus
            rows={6}
            maxLength={4000}
            value={texto}
            onChange={(e) => setTexto(e.target.value)}
            placeholder={tipo === 'problema' ? t('Qué pasa y qué estabas haciendo (juego, pantalla…)') : t('¿Qué mejorarías o echas en falta?')}
            className="w-full resize-none rounded-xl border border-white/10 bg-black/25 px-3 py-2 text-sm outline-none focus:border-verde/60"
          />
          <input
            type="text"
            maxLength={200}
            value={contacto}
            onChange={(e) => setContacto(e.target.value)}
            placeholder={t('Tu correo o Discord (opcional, solo si quieres respuesta)')}
            className="w-full rounded-xl border border-white/10 bg-black/25 px-3 py-2 text-sm outline-none focus:border-verde/60"
          />
          <p className="text-xs text-tenue">{t('Se envía con la versión de ZidiVur y un número al azar de esta instalación. Nada más.')}</p>
          <button
            type="button"
            className="self-start text-xs font-semibold text-[#7b86ff] underline-offset-2 hover:underline"
            onClick={() => abrirEnlace('comunidad')}
          >
            {t('¿Prefieres hablarlo con más gente? Únete al Discord de Corvalen')}
          </button>
          {envio === 'limite' && (
            <p className="text-sm font-semibold text-amarillo">{t('Has enviado muchos seguidos. Prueba dentro de una hora.')}</p>
          )}
          {envio === 'sin_servidor' && (
            <p className="text-sm font-semibold text-amarillo">{t('Esta versión no puede enviar sugerencias: no tiene ningún servidor al que mandarlas.')}</p>
          )}
          {envio === 'red' && (
            <p className="text-sm font-semibold text-rojo">{t('No se pudo enviar. Mira tu conexión e inténtalo otra vez.')}</p>
          )}
          {envio === 'error' && (
            <p className="text-sm font-semibold text-rojo">{t('No se pudo enviar: {motivo}', { motivo })}</p>
          )}
        </div>
      )}
    </Dialogo>
  );
}
