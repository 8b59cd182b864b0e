import { lazy, Suspense } from 'react';

import PantallaPrincipal from './shell/PantallaPrincipal';
import { pantallaDeVentana } from './shell/ventanas';

const PantallaChat = lazy(() => import('./chat/PantallaChat'));

// The same page serves every window; a secondary window says which screen it wants before the page runs.
export default function App() {
  const pantalla = pantallaDeVentana();
  if (pantalla === null) return <PantallaPrincipal />;
  return (
    <Suspense fallback={null}>
      <PantallaChat pantalla={pantalla} />
    </Suspense>
  );
}
