// Bundles the page client into the page directory (first argument):
// index.html, icon.svg, the entry script and style sheet under assets/ with
// content-hashed names; and the scripts the shell injects into every page
// into the injected-script directory (second argument).
import * as esbuild from 'esbuild';
import { existsSync } from 'node:fs';
import { mkdir, readFile, rm, writeFile, copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { DATA_FILE, readProtocol, renderModule } from './src/protocol/generate.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const outdir = path.resolve(process.argv[2] ?? path.join(here, 'dist', 'page'));
const injectedDir = path.resolve(process.argv[3] ?? path.join(here, 'dist', 'injected'));
const target = ['safari15'];

// src/protocol.js is not a file: it is generated here, on every build, from
// the list of names the C++ side's header is generated from too.
const protocolFile = path.join(here, 'src', 'protocol.js');
if (existsSync(protocolFile)) {
  throw new Error('src/protocol.js is generated from src/protocol/page_protocol.json: remove it');
}
const pageProtocol = {
  name: 'page-protocol',
  setup(build) {
    build.onResolve({ filter: /(^|\/)protocol\.js$/ }, (args) =>
      path.resolve(args.resolveDir, args.path) === protocolFile
        ? { path: protocolFile, namespace: 'page-protocol' }
        : undefined,
    );
    build.onLoad({ filter: /.*/, namespace: 'page-protocol' }, async () => ({
      contents: renderModule(await readProtocol()),
      loader: 'js',
      watchFiles: [DATA_FILE],
    }));
  },
};

await rm(outdir, { recursive: true, force: true });
await rm(injectedDir, { recursive: true, force: true });
await mkdir(outdir, { recursive: true });

const page = await esbuild.build({
  absWorkingDir: here,
  entryPoints: { app: 'src/main.js', styles: 'src/styles.css' },
  entryNames: 'assets/[name]-[hash]',
  outdir,
  bundle: true,
  minify: true,
  format: 'iife',
  target,
  metafile: true,
  logLevel: 'warning',
  plugins: [pageProtocol],
});

const assetOf = (entry) => {
  const [output] = Object.entries(page.metafile.outputs).find(
    ([, meta]) => meta.entryPoint === entry,
  );
  return '/' + path.relative(outdir, path.resolve(here, output)).split(path.sep).join('/');
};

const template = await readFile(path.join(here, 'index.html'), 'utf8');
const html = template
  .replace('{{SCRIPT}}', assetOf('src/main.js'))
  .replace('{{STYLE}}', assetOf('src/styles.css'));
await writeFile(path.join(outdir, 'index.html'), html);
await copyFile(path.join(here, 'icon.svg'), path.join(outdir, 'icon.svg'));

await esbuild.build({
  absWorkingDir: here,
  entryPoints: [
    'injected/opener_link_click.js',
    'injected/shell_link_click.js',
    'injected/notification.js',
    'injected/bridge_channel.js',
  ],
  outdir: injectedDir,
  bundle: true,
  minify: true,
  format: 'iife',
  target,
  logLevel: 'warning',
  plugins: [pageProtocol],
});
