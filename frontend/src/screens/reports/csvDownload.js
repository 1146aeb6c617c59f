// CSV files are opened by spreadsheet programs that guess the encoding; the
// byte order mark makes them read the Turkish letters as UTF-8.

export const CSV_TYPE = 'text/csv;charset=utf-8;';

export function reportCsvFileName(kind, from, to) {
  return `brivex_${kind}_${from}_${to}.csv`;
}

export function csvBlob(text) {
  return new Blob(['\uFEFF' + text], { type: CSV_TYPE });
}

// A plain anchor download: the browser saves it, the window shell turns it
// into a save dialog.
export function downloadCsv(text, fileName) {
  downloadBlob(csvBlob(text), fileName);
}

// Plain text (a slip as it prints), with the same byte order mark.
export function downloadText(text, fileName) {
  downloadBlob(new Blob(['\uFEFF' + text], { type: 'text/plain;charset=utf-8;' }), fileName);
}

function downloadBlob(blob, fileName) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}
