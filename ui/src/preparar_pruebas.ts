// Every page test: the screens of the tools arrive as separate modules, and on a loaded two-core CI machine one can
// take longer than Testing Library's one-second default to load, so the `find…` queries wait longer.
import { configure } from '@testing-library/react';

import { usarMarcos } from './widgets/Marco';

configure({ asyncUtilTimeout: 10_000 });

// The test DOM has no frame documents to draw into: scrolling areas are drawn in place.
usarMarcos(false);
