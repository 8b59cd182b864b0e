import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

// The program serves dist/ under zidivur://localhost/ with a strict Content-Security-Policy
// (script-src 'self'), so the built index.html must not carry any inline script.
export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    // The polyfill is an inline script; WebKitGTK supports modulepreload natively anyway.
    modulePreload: { polyfill: false },
  },
  // A loaded two-core CI machine can take several seconds over a test that draws the whole shell.
  test: { environment: 'happy-dom', testTimeout: 30_000, setupFiles: ['./src/preparar_pruebas.ts'] },
});
