// Station forms of the printer tab.

export const STATION_LABELS = {
  receipt: 'Kasa Yazıcısı',
  kitchen: 'Mutfak Yazıcısı',
  bar: 'Bar Yazıcısı',
};

export function stationLabel(station) {
  return STATION_LABELS[station] ?? String(station ?? '');
}

export const CONNECTION_TYPES = [
  { value: 'none', label: 'Kapalı' },
  { value: 'windows', label: 'Windows Yazıcı' },
  { value: 'network', label: 'Ağ (TCP/IP)' },
  { value: 'usb', label: 'USB / COM Port' },
  { value: 'file', label: 'Dosyaya Yaz' },
];

// Address field per type; "windows" is a choice of installed printers.
export const ADDRESS_FIELDS = {
  network: { label: 'IP:Port', placeholder: '192.168.1.100:9100' },
  usb: { label: 'Port', placeholder: 'COM3' },
  file: { label: 'Dosya Yolu', placeholder: 'receipt.bin' },
};

export const PRINT_MODES = [
  { value: 'gdi', label: 'Windows Yazıcı Sürücüsü (önerilen — Türkçe %100)' },
  { value: 'utf8', label: 'UTF-8 ESC/POS' },
  { value: 'utf8v2', label: 'UTF-8 ESC/POS v2' },
  { value: 'utf8v3', label: 'UTF-8 Sade (komut yok)' },
  { value: 'win1254', label: 'Windows-1254 ESC/POS' },
];

export const FONT_SIZES = [
  { value: 1, label: 'Küçük' },
  { value: 2, label: 'Normal' },
  { value: 3, label: 'Büyük' },
  { value: 4, label: 'Çok Büyük' },
  { value: 5, label: 'Ekstra Büyük' },
];

export function stationForm(rec) {
  return {
    station: rec?.station ?? '',
    type: rec?.type || 'none',
    address: rec?.address ?? '',
    enabled: rec?.enabled === true,
    // Stored configurations may predate the switch: only an explicit false
    // turns automatic printing off.
    autoPrint: rec?.auto_print !== false,
  };
}

// The form after choosing a connection type; printers is the installed list
// (already read when the type is "windows").
export function withConnectionType(form, type, printers = []) {
  if (type === 'none') return { ...form, type, address: '', enabled: false };
  if (type === 'windows') return { ...form, type, address: printers[0] ?? '', enabled: true };
  return { ...form, type, address: '', enabled: true };
}

export function canTestPrint(form) {
  return form.enabled && form.type !== 'none';
}
