import { useId, type ReactNode } from 'react';

// 0 for anything that is not a number, so a missing reading draws an empty ring rather than a broken one.
export function fraccionAnillo(valor: unknown): number {
  if (typeof valor !== 'number' || Number.isNaN(valor)) return 0;
  return Math.min(1, Math.max(0, valor));
}

export default function Anillo({
  valor,
  color = '#ff9000',
  color2,
  tam = 92,
  grosor = 9,
  children,
}: {
  valor: number;
  color?: string;
  color2?: string;
  tam?: number;
  grosor?: number;
  children?: ReactNode;
}) {
  const id = useId();
  const radio = (tam - grosor) / 2;
  const largo = 2 * Math.PI * radio;
  const f = fraccionAnillo(valor);
  return (
    <div className="relative grid shrink-0 place-items-center" style={{ width: tam, height: tam }}>
      <svg width={tam} height={tam} className="anillo-brillo absolute inset-0 -rotate-90" style={{ color }} aria-hidden>
        {color2 && (
          <defs>
            <linearGradient id={id} x1="0" y1="0" x2="1" y2="1">
              <stop offset="0%" stopColor={color} />
              <stop offset="100%" stopColor={color2} />
            </linearGradient>
          </defs>
        )}
        <circle cx={tam / 2} cy={tam / 2} r={radio} fill="none" stroke="rgb(255 255 255 / 7%)" strokeWidth={grosor} />
        <circle
          cx={tam / 2}
          cy={tam / 2}
          r={radio}
          fill="none"
          stroke={color2 ? `url(#${id})` : color}
          strokeWidth={grosor}
          strokeLinecap="round"
          strokeDasharray={largo}
          strokeDashoffset={largo * (1 - f)}
          style={{ transition: 'stroke-dashoffset 1.1s cubic-bezier(.2,.8,.2,1)' }}
        />
      </svg>
      <div className="relative">{children}</div>
    </div>
  );
}
