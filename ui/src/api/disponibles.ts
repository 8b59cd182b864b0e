// Which commands this build has a body for. A control whose command is still to come is drawn disabled and
// says so, instead of offering a click that can only fail. Asked once per page load.
import type { NombreComando } from './comandos';
import { invocar } from './puente';

let pedido: Promise<ReadonlySet<string>> | null = null;

// The names without a body; empty when the question itself fails (every control stays enabled and a
// click tells its own failure).
export function comandosSinCuerpo(): Promise<ReadonlySet<string>> {
  pedido ??= invocar('comandos_sin_cuerpo').then(
    (nombres) => new Set(Array.isArray(nombres) ? nombres.filter((n): n is string => typeof n === 'string') : []),
    () => new Set<string>(),
  );
  return pedido;
}

// A test for a set already answered: true unless the command is known to have no body.
export function disponibleEn(sinCuerpo: ReadonlySet<string> | null): (comando: NombreComando) => boolean {
  return (comando) => sinCuerpo === null || !sinCuerpo.has(comando);
}

// Only for tests: ask again, as a new page load would.
export function olvidarSinCuerpo(): void {
  pedido = null;
}
