// The spinner: a faint ring and a turning quarter arc with a glow.
export default function Cargando({ tam = 16, color = '#1de9d0' }: { tam?: number; color?: string }) {
  return (
    <span
      aria-hidden
      className="inline-block shrink-0 animate-spin rounded-full"
      style={{
        width: tam,
        height: tam,
        border: `${Math.max(2, Math.round(tam / 8))}px solid color-mix(in srgb, ${color} 18%, transparent)`,
        borderTopColor: color,
        filter: `drop-shadow(0 0 4px ${color})`,
      }}
    />
  );
}
