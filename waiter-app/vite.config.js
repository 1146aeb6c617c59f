import { createHash } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { defineConfig } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The service worker lists the shell's files and carries a version made from
// their bytes, so a new build replaces the cached shell and an unchanged one
// keeps it. It is written after the bundle, from src/sw-template.js.
function serviceWorker() {
  let outDir = 'dist';
  return {
    name: 'brivex-service-worker',
    apply: 'build',
    configResolved(config) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    closeBundle() {
      const files = [];
      const walk = (dir) => {
        for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
          const p = path.join(dir, e.name);
          if (e.isDirectory()) walk(p);
          else if (e.name !== 'sw.js') files.push(path.relative(outDir, p).split(path.sep).join('/'));
        }
      };
      walk(outDir);
      files.sort();
      const hash = createHash('sha256');
      for (const f of files) hash.update(f).update(fs.readFileSync(path.join(outDir, f)));
      const version = hash.digest('hex').slice(0, 12);
      const shell = ['./', ...files.filter((f) => f !== 'index.html').map((f) => `./${f}`)];
      const template = fs.readFileSync(path.resolve(outDir, '../src/sw-template.js'), 'utf8');
      fs.writeFileSync(
        path.join(outDir, 'sw.js'),
        template.replace('__VERSION__', version).replace('__SHELL__', JSON.stringify(shell)),
      );
    },
  };
}

// Like the desktop build: one page, one script, one style sheet with stable
// relative paths, so the program can embed dist/ as a byte table.
export default defineConfig({
  plugins: [svelte(), serviceWorker()],
  base: './',
  server: { fs: { allow: ['..'] } },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    cssCodeSplit: false,
    modulePreload: false,
    assetsInlineLimit: 100000000,
    rollupOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: 'assets/index.js',
        assetFileNames: 'assets/[name][extname]',
      },
    },
  },
  test: {
    include: ['src/**/*.test.js'],
    environment: 'node',
  },
});
