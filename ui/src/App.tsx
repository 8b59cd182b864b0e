import { Gamepad2 } from 'lucide-react';
import { useEffect, useState } from 'react';

import { escuchar, invocar } from './puente';

// The data-prueba attributes are read by the engine tests that load the built page: keep them as they are.
export default function App() {
  const [version, setVersion] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [ultimoEvento, setUltimoEvento] = useState<string | null>(null);

  useEffect(() => {
    let montado = true;
    invocar<string>('version_app').then(
      (v) => montado && setVersion(v),
      (e: unknown) => montado && setError(String(e)),
    );
    return () => {
      montado = false;
    };
  }, []);

  useEffect(
    () => escuchar<unknown>('prueba_evento', (datos) => setUltimoEvento(JSON.stringify(datos) ?? 'undefined')),
    [],
  );

  return (
    <main className="flex min-h-screen flex-col items-center justify-center gap-3">
      <h1 className="flex items-center gap-3 text-4xl font-semibold tracking-tight">
        <Gamepad2 aria-hidden className="size-10 text-sky-400" />
        Corvalen ZidiVur
      </h1>
      {version !== null && (
        <p data-prueba="version" className="text-sm text-slate-400">
          {version}
        </p>
      )}
      {error !== null && (
        <p data-prueba="error" className="text-sm text-red-400">
          {error}
        </p>
      )}
      {ultimoEvento !== null && (
        <pre data-prueba="evento" className="text-xs text-slate-500">
          {ultimoEvento}
        </pre>
      )}
    </main>
  );
}
