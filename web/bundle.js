// Puts the page together from its sources and the compiled module, in two
// forms that both open from disk as well as over http:
//   PAGE_DIR/        index.html (with the style sheet inside), page.js,
//                    lyrafold-worker.js and lyrafold-wasm.js
//   SINGLE_FILE      the same page as one file, its style and scripts inside
// A file:// page loads classic scripts alone (no module script, no fetch of
// a .wasm), so the WebAssembly goes into a script of its own as base64
// text, lyrafoldWasm, which page.js compiles once. Each run is a worker,
// which such a page may not make from a file either: the module's text and
// worker.js go into a script as one string, lyrafoldWorker, from which
// page.js makes workers by blob: URLs. Each form gets a
// Content-Security-Policy that allows no connection and no script but the
// page's own: in the folder the files beside the page, in the single file
// the inline scripts by their SHA-256; workers from blob: URLs alone. The
// style sheet is inline in both,
// since no style may come from anywhere, the page's own place included: a
// previewed result inherits the policy, and would otherwise load a style
// sheet from the server that serves the page.
//
// node bundle.js SOURCE_DIR MODULE_JS MODULE_WASM PAGE_DIR SINGLE_FILE
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const [sourceDir, moduleJs, moduleWasm, pageDir, singleFile] = process.argv.slice(2);
if (!singleFile) {
  console.error('usage: node bundle.js SOURCE_DIR MODULE_JS MODULE_WASM PAGE_DIR SINGLE_FILE');
  process.exit(2);
}

const read = (file) => fs.readFileSync(file, 'utf8');
const html = read(path.join(sourceDir, 'index.html'));
const css = read(path.join(sourceDir, 'lyrafold.css'));
const pageJs = read(path.join(sourceDir, 'page.js'));
// The worker's text as a string in a script. Every "<" is written as an
// escape, so that no "</script" or "<!--" can end up in it.
const workerText = "'use strict';\nvar lyrafoldWorker = " +
  JSON.stringify(read(moduleJs) + '\n' + read(path.join(sourceDir, 'worker.js'))).replace(/</g, '\\u003c') + ';\n';
const wasmText = "'use strict';\nvar lyrafoldWasm = '" + fs.readFileSync(moduleWasm).toString('base64') + "';\n";

// What every form allows: nothing from anywhere (no connection, no frame
// source, no form target, no style sheet), inline style (the page's own,
// and a previewed result's, which inherits this policy), data: images (the
// empty icon), workers from blob: URLs (the page's own, made from
// lyrafoldWorker; they inherit this policy too), and WebAssembly compiled
// from the module's own bytes.
function policy(scriptSources) {
  return [
    "default-src 'none'",
    'script-src ' + scriptSources.concat(["'wasm-unsafe-eval'"]).join(' '),
    "style-src 'unsafe-inline'",
    'worker-src blob:',
    'img-src data:',
    "connect-src 'none'",
    "form-action 'none'",
    "base-uri 'none'",
  ].join('; ');
}

function replaceOnce(text, from, to) {
  const at = text.indexOf(from);
  if (at < 0 || text.indexOf(from, at + 1) >= 0) throw new Error('index.html: expected one ' + from);
  return text.slice(0, at) + to + text.slice(at + from.length);
}

const placeholder = '@CONTENT_SECURITY_POLICY@';

const styled = replaceOnce(html, '<link rel="stylesheet" href="lyrafold.css">', '<style>\n' + css + '</style>');

// The folder.
fs.rmSync(pageDir, { recursive: true, force: true });
fs.mkdirSync(pageDir, { recursive: true });
fs.writeFileSync(path.join(pageDir, 'index.html'), replaceOnce(styled, placeholder, policy(["'self'"])));
fs.writeFileSync(path.join(pageDir, 'page.js'), pageJs);
fs.writeFileSync(path.join(pageDir, 'lyrafold-wasm.js'), wasmText);
fs.writeFileSync(path.join(pageDir, 'lyrafold-worker.js'), workerText);

// The single file. An inline script ends at the first "</script"; none of
// ours may hold one (or an HTML comment opener, which changes how the
// parser looks for the end).
function inlineScript(name, text) {
  if (/<\/script|<!--/i.test(text)) throw new Error(name + ' cannot be put inline: it holds </script or <!--');
  return text;
}
const scripts = [inlineScript('lyrafold-wasm.js', wasmText), inlineScript('lyrafold-worker.js', workerText),
  inlineScript('page.js', pageJs)];
const hashes = scripts.map((s) => "'sha256-" + crypto.createHash('sha256').update(s, 'utf8').digest('base64') + "'");
let single = replaceOnce(styled, placeholder, policy(hashes));
single = replaceOnce(single, '<script src="lyrafold-wasm.js"></script>', '<script>' + scripts[0] + '</script>');
single = replaceOnce(single, '<script src="lyrafold-worker.js"></script>', '<script>' + scripts[1] + '</script>');
single = replaceOnce(single, '<script src="page.js"></script>', '<script>' + scripts[2] + '</script>');
fs.writeFileSync(singleFile, single);
