// Every page test: the screens of the tools arrive as separate modules, and on a loaded two-core CI machine one can
// take longer than Testing Library's one-second default to load, so the `find…` queries wait longer.
import { configure } from '@testing-library/react';

configure({ asyncUtilTimeout: 10_000 });
