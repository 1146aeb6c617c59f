// The tax rule of the whole system, as the stored order totals, the receipts
// and the reports apply it: per line, in whole kuruş, fractions dropped, line
// taxes added up. The page shows the same kuruş as the paper and the report
// only because it uses exactly this rule (checked against the shared cases
// in tests/data/tax_cases.json).

// BigInt so a large total times 100 cannot lose kuruş in a float, and so the
// division drops the fraction toward zero as the backend's integers do.
function big(value) {
  const n = Math.trunc(Number(value));
  return Number.isFinite(n) ? BigInt(n) : 0n;
}

/** Tax in kuruş of one line of total `total` at `rate` percent. */
export function lineTax(total, rate, pricesIncludeTax) {
  const r = big(rate);
  if (r <= 0n) return 0;
  const t = big(total);
  return Number(pricesIncludeTax ? t - (t * 100n) / (100n + r) : (t * r) / 100n);
}

/** What the customer owes for one line: its total, plus its tax when prices exclude tax. */
export function lineDue(total, rate, pricesIncludeTax) {
  const t = Number(total) || 0;
  return pricesIncludeTax ? t : t + lineTax(t, rate, false);
}

/**
 * Totals of lines [{total, rate}]: {taxTotal, grandTotal, byRate} where byRate
 * has one {rate, amount} per rate above 0 that occurs, ascending.
 */
export function taxSummary(lines, pricesIncludeTax) {
  let taxTotal = 0;
  let sum = 0;
  const perRate = new Map();
  for (const line of lines ?? []) {
    const total = Number(line.total) || 0;
    const rate = Math.trunc(Number(line.rate) || 0);
    const tax = lineTax(total, rate, pricesIncludeTax);
    sum += total;
    taxTotal += tax;
    if (rate > 0) perRate.set(rate, (perRate.get(rate) ?? 0) + tax);
  }
  const byRate = [...perRate.entries()].sort((a, b) => a[0] - b[0]).map(([rate, amount]) => ({ rate, amount }));
  return { taxTotal, grandTotal: pricesIncludeTax ? sum : sum + taxTotal, byRate };
}
