import type { ButtonHTMLAttributes, CSSProperties } from 'react';

type PropsBoton = ButtonHTMLAttributes<HTMLButtonElement> & { color?: string };

// The colour travels as a custom property so that hover, glow and border all follow it from the style sheet.
function conColor(color: string, style: CSSProperties | undefined): CSSProperties {
  return { ...style, '--c': color } as CSSProperties;
}

export function BotonNeon({ color = '#ff9000', className = '', style, type = 'button', ...resto }: PropsBoton) {
  return <button type={type} className={`boton-neon ${className}`} style={conColor(color, style)} {...resto} />;
}

export function BotonFantasma({ color = '#8a93b2', className = '', style, type = 'button', ...resto }: PropsBoton) {
  return <button type={type} className={`boton-fantasma ${className}`} style={conColor(color, style)} {...resto} />;
}
