// Renders page_protocol.json, the one list of names the interface core, the
// shell and the page client share, as the page's protocol module (build.mjs
// bundles it in place of src/protocol.js), as the C++ header
// ui/view/page_protocol.h and as a C++ source that checks the names the shell
// keeps itself (the build runs `node generate.mjs cpp <json> <header> <source>`).
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const DATA_FILE = path.join(here, 'page_protocol.json');

export async function readProtocol(file = DATA_FILE) {
  const data = JSON.parse(await readFile(file, 'utf8'));
  check(data);
  return data;
}

// Refuses a list either side would misread.
function check(data) {
  const seen = { cpp: new Set(), js: new Set() };
  for (const group of data.groups) {
    for (const entry of group.names) {
      const label = entry.cpp ?? entry.js ?? JSON.stringify(entry);
      if (!entry.cpp && !entry.js) throw new Error(`page protocol: ${label} names no side`);
      if (typeof entry.value !== 'string' && !Number.isInteger(entry.value)) {
        throw new Error(`page protocol: ${label} needs a text or whole-number value`);
      }
      for (const side of ['cpp', 'js']) {
        if (!entry[side]) continue;
        if (seen[side].has(entry[side])) throw new Error(`page protocol: ${entry[side]} twice`);
        seen[side].add(entry[side]);
      }
    }
  }
}

// `text` as line comments of at most 100 columns.
function comment(prefix, text) {
  if (!text) return '';
  const lines = [];
  let line = prefix;
  for (const word of text.split(/\s+/)) {
    if (line !== prefix && line.length + 1 + word.length > 100) {
      lines.push(line);
      line = prefix;
    }
    line += ' ' + word;
  }
  lines.push(line);
  return lines.join('\n') + '\n';
}

function cppDeclaration(value) {
  return typeof value === 'string'
    ? `inline constexpr std::string_view`
    : `inline constexpr std::size_t`;
}

// JSON's quoting is valid in both languages for the texts used here: no
// control characters, and no escapes beyond \" and \\.
function quoted(value) {
  const text = JSON.stringify(value);
  if (typeof value === 'string' && /[^\x20-\x7e]/.test(value)) {
    throw new Error(`page protocol: keep ${text} to printable ASCII`);
  }
  return text;
}

export function renderModule(data) {
  let out = '// Generated from page_protocol.json by generate.mjs; do not edit.\n';
  for (const group of data.groups) {
    const names = group.names.filter((entry) => entry.js);
    if (!names.length) continue;
    out += '\n' + comment('//', group.about);
    for (const entry of names) {
      out += `export const ${entry.js} = ${quoted(entry.value)};`;
      out += entry.note ? ` // ${entry.note}\n` : '\n';
    }
  }
  return out;
}

const GENERATED_CPP =
  '// Generated from web/src/protocol/page_protocol.json by generate.mjs; do not edit.\n';

export function renderHeader(data) {
  let out = GENERATED_CPP + '#pragma once\n\n#include <cstddef>\n#include <string_view>\n';
  out += '\nnamespace kovra::ui::protocol {\n';
  for (const group of data.groups) {
    const names = group.names.filter((entry) => entry.cpp);
    if (!names.length) continue;
    out += '\n' + comment('//', group.about);
    for (const entry of names) {
      out += comment('//', entry.note && entry.note[0].toUpperCase() + entry.note.slice(1) + '.');
      out += `${cppDeclaration(entry.value)} ${entry.cpp} = ${quoted(entry.value)};\n`;
    }
  }
  out += '\n}  // namespace kovra::ui::protocol\n';
  return out;
}

// The names the shell keeps in its own headers, checked against the list:
// the build stops where they differ.
export function renderShellCheck(data) {
  const checks = data.groups.flatMap((group) => group.names.filter((entry) => entry.shell));
  let out = GENERATED_CPP;
  for (const header of [...new Set(checks.map((entry) => entry.shell.header))].sort()) {
    out += `#include "${header}"\n`;
  }
  out += '\n';
  for (const entry of checks) {
    out += `static_assert(kovra::${entry.shell.name} == ${quoted(entry.value)},\n`;
    out += `              "${entry.shell.name} differs from page_protocol.json");\n`;
  }
  return out;
}

async function writeIfChanged(file, text) {
  await mkdir(path.dirname(file), { recursive: true });
  const before = await readFile(file, 'utf8').catch(() => null);
  if (before !== text) await writeFile(file, text);
}

async function main([command, input, header, shellCheck]) {
  if (command !== 'cpp' || !input || !header || !shellCheck) {
    throw new Error('usage: node generate.mjs cpp <page_protocol.json> <header> <check source>');
  }
  const data = await readProtocol(input);
  await writeIfChanged(header, renderHeader(data));
  await writeIfChanged(shellCheck, renderShellCheck(data));
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  await main(process.argv.slice(2));
}
