// The maker's pages the side bar opens in the browser. The native side opens only the addresses it knows
// (its own list, which these must match), so the page cannot be made to open anything else.
export const ENLACES = {
  comunidad: 'https://comunidad.zidivur.invalid/invitacion',
  donar: 'https://zidivur.invalid/donar',
  patrocinio: 'https://patrocinio.zidivur.invalid/corvalen',
} as const;
