// The product wordmark. Product names are never translated.
export default function Marca({ grande = false }: { grande?: boolean }) {
  return (
    <span
      className="inline-flex items-center gap-1.5 leading-none font-extrabold tracking-tight select-none"
      style={{ fontSize: grande ? 26 : 19 }}
    >
      <span className="brillo-texto" style={{ color: '#ff3b3b' }}>
        Corvalen
      </span>
      <span
        className="rounded-md px-1.5 py-0.5 text-white"
        style={{ background: 'linear-gradient(120deg, #b06bff, #3d9bff)', fontSize: '0.78em' }}
      >
        ZidiVur
      </span>
    </span>
  );
}
