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

// Address field per type; "windows" is a choice of installed printers. The
// placeholders start with "örn." so an empty field never reads as filled in.
export const ADDRESS_FIELDS = {
  network: { label: 'IP:Port', placeholder: 'örn. 192.168.1.50:9100' },
  usb: { label: 'Aygıt Yolu', placeholder: 'örn. /dev/usb/lp0' },
  file: { label: 'Dosya Yolu', placeholder: 'örn. /home/kasa/fisler.txt' },
};

// The same texts the program answers with, so the form can stop a typing
// mistake before it is saved.
export const ADDRESS_FORMAT_TEXT = "Adres 'IP:port' biçiminde olmalı, örn. 192.168.1.50:9100";
const EMPTY_TEXT = { file: 'Dosya yolu boş', usb: 'Aygıt yolu boş, örn. /dev/usb/lp0', windows: 'Yazıcı seçilmedi' };

/** What is wrong with a station's address, or '' when it can be tried. */
export function addressProblem(form) {
  if (!form?.enabled || form.type === 'none') return '';
  const address = String(form.address ?? '').trim();
  if (form.type === 'network') {
    const m = /^(?:\[[^\]]+\]|[^:\s]*):(\d{1,5})$/.exec(address);
    const port = m ? Number(m[1]) : 0;
    return port >= 1 && port <= 65535 ? '' : ADDRESS_FORMAT_TEXT;
  }
  return address ? '' : (EMPTY_TEXT[form.type] ?? '');
}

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

// What each transport can print, best first, and why. A file, network or
// USB printer gets the bytes as they are: no driver draws the image mode
// there, so only ESC/POS modes are offered, the Turkish code page first.
const MODE_HELP = {
  gdi: 'Sistemin yazıcı sürücüsü fişi görüntü olarak basar; Türkçe harfler her yazıcıda doğru çıkar.',
  win1254: 'Yazıcının Türkçe kod sayfası (Windows-1254) kullanılır; çoğu termal yazıcıda Türkçe harfler doğru çıkar.',
  utf8: 'UTF-8 destekleyen yeni yazıcılar içindir.',
  utf8v2: 'UTF-8 destekleyen yeni yazıcılar için ikinci komut dizisi.',
  utf8v3: 'Komut göndermeden düz UTF-8 metin yazar (dosya ve denemeler için).',
};

export function modesFor(type) {
  if (type === 'none') return [];
  const escpos = ['win1254', 'utf8', 'utf8v2', 'utf8v3'];
  const values = type === 'windows' ? ['gdi', ...escpos] : escpos;
  return values.map((v) => ({ value: v, label: PRINT_MODES.find((m) => m.value === v)?.label ?? v, help: MODE_HELP[v] }));
}

/** Why the transport offers the modes it offers. */
export function transportReason(type) {
  if (type === 'windows') return 'Sistem yazıcısı: sürücüyle görüntü modu ya da doğrudan ESC/POS seçilebilir.';
  if (type === 'network' || type === 'usb' || type === 'file') {
    return 'Bu bağlantıda yazıcı sürücüsü yok: baskı ESC/POS komutlarıyla gider, görüntü modu kullanılamaz.';
  }
  return '';
}

/** The mode a station prints in: its own when it fits the transport, else the best for it. */
export function effectiveMode(form, globalMode) {
  const allowed = modesFor(form.type).map((m) => m.value);
  if (allowed.length === 0) return '';
  if (allowed.includes(form.charMode)) return form.charMode;
  if (allowed.includes(globalMode)) return globalMode;
  return allowed[0];
}

export function stationForm(rec) {
  return {
    station: rec?.station ?? '',
    type: rec?.type || 'none',
    address: rec?.address ?? '',
    enabled: rec?.enabled === true,
    // the station's own print mode; empty follows the global one
    charMode: rec?.char_mode ?? '',
    // Stored configurations may predate the switch: only an explicit false
    // turns automatic printing off.
    autoPrint: rec?.auto_print !== false,
  };
}

// The form after choosing a connection type; printers is the installed list
// (already read when the type is "windows").
export function withConnectionType(form, type, printers = []) {
  if (type === 'none') return { ...form, type, address: '', enabled: false, charMode: '' };
  // the best mode of the new transport is preselected (the Turkish code page
  // for ESC/POS printers)
  const charMode = modesFor(type)[0].value;
  if (type === 'windows') return { ...form, type, address: printers[0] ?? '', enabled: true, charMode };
  return { ...form, type, address: '', enabled: true, charMode };
}

export function canTestPrint(form) {
  return form.enabled && form.type !== 'none';
}
