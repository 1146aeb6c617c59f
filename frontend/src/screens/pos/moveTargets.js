// Which sections the move dialog offers, and which it opens on.

/**
 * Section names in the restaurant's own order (`sectionOrder`, as
 * GetTableSections gives it), keeping only those that hold tables; a section
 * some table names but the list lacks goes last, in order of appearance.
 */
export function moveSections(sectionOrder, tables) {
  const used = [];
  for (const t of Array.isArray(tables) ? tables : []) {
    if (t?.section && !used.includes(t.section)) used.push(t.section);
  }
  const ordered = (Array.isArray(sectionOrder) ? sectionOrder : []).filter((s) => used.includes(s));
  return [...new Set([...ordered, ...used])];
}

/** The current table's section when it is offered, else the first one (null: none). */
export function openingSection(names, tables, currentTableId) {
  const own = (Array.isArray(tables) ? tables : []).find((t) => t.id === currentTableId)?.section;
  if (own && names.includes(own)) return own;
  return names[0] ?? null;
}
