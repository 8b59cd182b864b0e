// Colours that follow a value, shared by every screen that draws scores or names.

export function colorPuntuacion(puntuacion: number): string {
  if (puntuacion >= 75) return '#2ee6a0';
  if (puntuacion >= 50) return '#ffd23f';
  return '#ff4d5e';
}

const PALETA_NOMBRES = ['#ff3b3b', '#ff9000', '#ffd23f', '#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8'];

// A stable colour per name, so a game keeps its colour from one start to the next.
export function colorNombre(texto: string): string {
  let h = 0;
  // for…of walks code points, not UTF-16 halves: a name with an emoji hashes its real characters.
  for (const c of texto) h = (Math.imul(h, 31) + c.codePointAt(0)!) >>> 0;
  return PALETA_NOMBRES[h % PALETA_NOMBRES.length];
}
