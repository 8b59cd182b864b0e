// Copies a text for the user to paste elsewhere. The asynchronous clipboard needs a secure page; where it is
// missing or refuses, a selected text area and the copy command do the same.
import { t } from '../i18n';

export async function copiarTexto(texto: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(texto);
    return;
  } catch {
    // Falls back below.
  }
  const area = document.createElement('textarea');
  area.value = texto;
  area.style.position = 'fixed';
  area.style.opacity = '0';
  document.body.appendChild(area);
  area.select();
  const hecho = document.execCommand('copy');
  area.remove();
  if (!hecho) throw new Error(t('No se pudo copiar'));
}
