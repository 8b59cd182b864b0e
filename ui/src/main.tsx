import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

import App from './App';
import { arrancar } from './shell/arranque';
import './index.css';

void arrancar(() =>
  createRoot(document.getElementById('raiz')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
