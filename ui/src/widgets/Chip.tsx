import type { CSSProperties, ReactNode } from 'react';

export default function Chip({
  color = '#8a93b2',
  title,
  children,
}: {
  color?: string;
  title?: string;
  children?: ReactNode;
}) {
  return (
    <span className="chip" title={title} style={{ '--c': color } as CSSProperties}>
      {children}
    </span>
  );
}
