import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import PreguntaChinoTradicional from './PreguntaChinoTradicional';

afterEach(cleanup);

it.each([
  { boton: 'English', codigo: 'en' },
  { boton: '简体中文', codigo: 'zh-CN' },
])('"$boton" chooses $codigo', ({ boton, codigo }) => {
  const alElegir = vi.fn();
  render(<PreguntaChinoTradicional alElegir={alElegir} />);
  fireEvent.click(screen.getByRole('button', { name: boton }));
  expect(alElegir.mock.calls).toEqual([[codigo]]);
});

it('starts with Simplified Chinese focused, so Enter keeps what the page already shows', () => {
  render(<PreguntaChinoTradicional alElegir={() => {}} />);
  expect(document.activeElement).toBe(screen.getByRole('button', { name: '简体中文' }));
  expect(screen.getByRole('dialog', { name: '選擇語言 · Choose a language' })).toBeTruthy();
});
