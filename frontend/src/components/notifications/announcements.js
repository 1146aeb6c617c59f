// Pure helpers of the notifications panel.

export function unreadOf(announcements, readIds) {
  const read = new Set(readIds);
  return announcements.filter((a) => !read.has(a.id));
}

export function badgeText(count) {
  if (count <= 0) return '';
  return count > 9 ? '9+' : String(count);
}

const ICONS = {
  update: { name: 'download', color: '#3498db' },
  warning: { name: 'alert', color: '#f39c12' },
  promo: { name: 'megaphone', color: '#2ecc71' },
};

export function announcementIcon(type) {
  return ICONS[type] ?? { name: 'info', color: '#ff6b4a' };
}

const MONTHS = ['Oca', 'Şub', 'Mar', 'Nis', 'May', 'Haz', 'Tem', 'Ağu', 'Eyl', 'Eki', 'Kas', 'Ara'];

// "5 Mar"; empty when the stored text is not a date.
export function announcementDate(createdAt) {
  if (!createdAt) return '';
  const d = new Date(createdAt);
  if (Number.isNaN(d.getTime())) return '';
  return `${d.getDate()} ${MONTHS[d.getMonth()]}`;
}

// The shell starts polling through this module at page start.
export { startAnnouncementPolling } from './notificationsState.js';
