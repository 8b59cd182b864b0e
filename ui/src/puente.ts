// The bridge moved to api/puente.ts; this path stays until every import uses the new one.
export * from './api/puente';
