import { toastError } from '../../lib/toast.js';
import { tables, sections } from '../../lib/stores.js';

/** Reads tables and sections together; a failure keeps both stores as they were. */
export async function loadTables(api) {
  try {
    const [t, s] = await Promise.all([api.GetTables(), api.GetTableSections()]);
    tables.set(Array.isArray(t) ? t : []);
    sections.set(Array.isArray(s) ? s : []);
  } catch (err) {
    toastError('Masalar yüklenemedi', err);
  }
}
