// What the page does before anything is drawn, in this order.
import { iniciarIdioma } from '../i18n';
import { noArrastrarImagenes } from '../widgets/documentos';
import { ajustesActuales, aplicarAjustes, enviarAjustes } from './ajustes';
import { escucharFallos } from './fallos';
import { tipoDeVentana } from './ventanas';

// Background animations cost the GPU even when nobody sees them; the style sheet pauses them in this state.
function vigilarReposo(raiz: HTMLElement) {
  const revisar = () => raiz.classList.toggle('en-reposo', document.hidden || !document.hasFocus());
  window.addEventListener('focus', revisar);
  window.addEventListener('blur', revisar);
  document.addEventListener('visibilitychange', revisar);
  revisar();
}

export async function arrancar(dibujar: () => void): Promise<void> {
  const raiz = document.documentElement;
  const tipo = tipoDeVentana();
  // First, so that a failure of any later step is reported too.
  escucharFallos(tipo);
  const ajustes = ajustesActuales();
  aplicarAjustes(ajustes, raiz);
  if (tipo === 'principal') enviarAjustes(ajustes);
  vigilarReposo(raiz);
  if (/Linux/.test(navigator.userAgent)) raiz.classList.add('linux');
  noArrastrarImagenes(document);
  try {
    await iniciarIdioma(ajustes.idioma);
  } catch {
    // Without tables the page speaks Spanish, which is still a page.
  }
  dibujar();
}
