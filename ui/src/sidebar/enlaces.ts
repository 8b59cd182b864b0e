// The maker's pages the side bar opens in the browser. Their addresses come from the native side, which
// opens only addresses of its own list: an address pointed elsewhere there moves the link and what it
// allows together, and the page cannot be made to open anything else.
import { invocar } from '../api/puente';
import type { EnlacesWeb } from '../api/tipos';
import { avisarFallo } from '../shell/avisos';

let pedidos: Promise<EnlacesWeb> | null = null;

// Asked once; a failed answer is forgotten so the next click asks again.
function enlaces(): Promise<EnlacesWeb> {
  pedidos ??= invocar('enlaces_web').catch((e: unknown) => {
    pedidos = null;
    throw e;
  });
  return pedidos;
}

// Opens one of the maker's pages; a refusal or a failure shows why.
export function abrirEnlace(nombre: keyof EnlacesWeb): void {
  enlaces()
    .then((e) => invocar('abrir_web', { url: e[nombre] }))
    .catch(avisarFallo);
}

// For tests: the next click asks the native side again.
export function olvidarEnlaces(): void {
  pedidos = null;
}

// The maker's privacy page, under the site's root; a refusal or a failure shows why.
export function abrirPrivacidad(): void {
  enlaces()
    .then((e) => invocar('abrir_web', { url: `${e.web.replace(/\/?$/, '/')}privacidad` }))
    .catch(avisarFallo);
}
