// A row of pill-shaped tabs: the chosen one filled with its own colour.
export default function Pestanas<T extends string>({ pestanas, activa, alElegir }: {
  pestanas: readonly { id: NoInfer<T>; texto: string; color: string }[];
  activa: T;
  alElegir(p: NoInfer<T>): void;
}) {
  return (
    <div role="tablist" className="flex gap-2">
      {pestanas.map((p) => (
        <button
          key={p.id}
          type="button"
          role="tab"
          aria-selected={activa === p.id}
          onClick={() => alElegir(p.id)}
          className="rounded-full px-4 py-1 text-sm font-semibold"
          style={{ background: activa === p.id ? p.color : '#ffffff10', color: activa === p.id ? '#07080f' : '#c9cfe4' }}
        >
          {p.texto}
        </button>
      ))}
    </div>
  );
}
