import type { ReactNode } from 'react';

// A setting's row: its control (usually an Interruptor) beside its title and a line on what it does.
export default function Ajuste({ titulo, texto, children }: { titulo: string; texto: string; children: ReactNode }) {
  return (
    <div className="flex items-start gap-3">
      {children}
      <div className="min-w-0">
        <p className="text-sm font-semibold">{titulo}</p>
        <p className="text-xs text-tenue">{texto}</p>
      </div>
    </div>
  );
}
