// The page's script: it takes the print and the template the user chose,
// runs the program on them in the module's instance in the page's worker,
// and shows the result where the user looks: in plain words what was made
// (or why nothing was), the output file to download, a preview of it (a
// web page as it is, a text as text, an RTF document as its words), a
// button that prints a web page and one that presents a slide deck full
// screen. The program's own lines stay in the details, as they come.
'use strict';
(function () {
  const byId = (id) => document.getElementById(id);
  const form = byId('convert');
  const printInput = byId('print');
  const ownInput = byId('own-template');
  const ownRadio = byId('template-own');
  const templateList = byId('templates');
  const statusLine = byId('status');
  const outcomeBox = byId('outcome');
  const summary = byId('summary');
  const alerts = byId('alerts');
  const alertsHeading = byId('alerts-heading');
  const alertLines = byId('alert-lines');
  const printProblem = byId('print-problem');
  const ownProblem = byId('own-problem');
  const resultSection = byId('result');
  const previewNote = byId('preview-note');
  const printButton = byId('print-button');
  const presentButton = byId('present-button');
  const commandLine = byId('command-line');
  const command = byId('command');
  const download = byId('download');
  const messages = byId('messages');
  const previewHeading = byId('preview-heading');
  const preview = byId('preview');
  const resultHeading = byId('result-heading');
  const button = byId('convert-button');
  const cancelButton = byId('cancel-button');

  // Where the files lie inside the module: the print in the working folder,
  // where the program also writes its output; the bundled templates in
  // /templates (built in); the user's own template in a folder of its own,
  // so that it never stands in the output's place.
  const workDir = '/work';
  const ownDir = '/own';
  const bundledDir = '/templates';
  const previewLimit = 4 << 20;

  // The environment of the program's runs. The page's address may give
  // SOURCE_DATE_EPOCH, as the console's environment does
  // (lyrafold.html#SOURCE_DATE_EPOCH=1700000000): the run's time in the
  // files it writes is then that moment, and the same print gives the same
  // bytes every time.
  const runEnv = {};
  const epoch = /(?:^#|&)SOURCE_DATE_EPOCH=(\d+)(?:&|$)/.exec(location.hash);
  if (epoch) runEnv.SOURCE_DATE_EPOCH = epoch[1];

  // The bundled templates that write a file a song ("%!song-files").
  const songFileTemplates = new Set();

  let printFile = null;
  let ownFile = null;
  let downloadUrl = null;
  let running = false;

  const utf8 = new TextDecoder('utf-8', { fatal: true });
  const latin = new TextDecoder('windows-1252');
  // The program writes UTF-8; an old template may copy other bytes as they
  // are, read here as Windows-1252 rather than lost.
  function decode(bytes) {
    try {
      return utf8.decode(bytes);
    } catch (e) {
      return latin.decode(bytes);
    }
  }

  function sizeText(n) {
    return n.toLocaleString('en') + (n === 1 ? ' byte' : ' bytes');
  }

  // The WebAssembly is compiled once (lyrafoldWasm is its base64 text, from
  // lyrafold-wasm.js) and handed to the worker, which makes an instance of
  // it, with its own memory and files.
  let compiled = null;
  function compiledWasm() {
    if (!compiled) {
      const text = atob(lyrafoldWasm);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      compiled = WebAssembly.compile(bytes);
    }
    return compiled;
  }

  // The program runs in a worker, made from the module's text and worker.js
  // (lyrafoldWorker, from lyrafold-worker.js) as a blob: a page opened from
  // disk may make no worker from a file, and the policy allows workers from
  // blob: URLs alone. The page stays responsive while the program works,
  // shows its messages as they come, and can stop it. One worker, with one
  // instance of the module, does every job of the page's life (the listing
  // of the templates, then each conversion), one at a time, so that a
  // conversion costs the run alone. It is ended, and the next job makes a
  // new one, when the user cancels a run (the only way to stop the program
  // midway), when the module failed, and when a run left the instance's
  // memory over keptMemory: a WebAssembly instance's memory never shrinks,
  // and a large print's would stay taken for the page's life. A Cancel
  // pressed before the run's job is sent (while the print is still being
  // read) stops it all the same.
  const keptMemory = 64 << 20;
  let workerUrl = null;
  let worker = null; // { worker, job }: the worker and its job under way
  let current = null; // the conversion under way: { cancel }
  let cancelAsked = false;
  let jobs = Promise.resolve();
  class Cancelled extends Error {}

  function endWorker(w) {
    w.worker.terminate();
    if (worker === w) worker = null;
  }

  function theWorker(wasm) {
    if (!worker) {
      if (!workerUrl) workerUrl = URL.createObjectURL(new Blob([lyrafoldWorker], { type: 'text/javascript' }));
      const w = { worker: new Worker(workerUrl), job: null };
      w.worker.onmessage = (event) => {
        if (w.job) w.job.message(event.data);
      };
      w.worker.onerror = (event) => {
        event.preventDefault();
        if (w.job) w.job.failed(new Error(event.message || 'the worker failed'));
        else endWorker(w);
      };
      w.worker.postMessage({ kind: 'start', wasm: wasm, env: runEnv });
      worker = w;
    }
    return worker;
  }

  // One job sent to the worker; onMessage hears each message of it and
  // says whether it is the last. A terminated worker's late messages are
  // not heard.
  function oneJob(job, onMessage) {
    return compiledWasm().then((wasm) => new Promise((resolve, reject) => {
      if (job.kind === 'run' && cancelAsked) {
        reject(new Cancelled('cancelled'));
        return;
      }
      const w = theWorker(wasm);
      const end = (settle, value, ending) => {
        w.job = null;
        if (ending) endWorker(w);
        if (job.kind === 'run') current = null;
        settle(value);
      };
      w.job = {
        message: (m) => {
          if (m.type === 'failed') end(reject, new Error(m.message), true);
          else if (onMessage(m)) end(resolve, m, m.memory > keptMemory);
        },
        failed: (e) => end(reject, e, true),
      };
      if (job.kind === 'run') current = { cancel: () => end(reject, new Cancelled('cancelled'), true) };
      w.worker.postMessage(job);
    }));
  }

  function startJob(job, onMessage) {
    const done = jobs.then(() => oneJob(job, onMessage));
    jobs = done.catch(() => {});
    return done;
  }

  // Whether a template writes each song to a file of its own: it has a
  // header line "%!song-files" (in any letter case, an extension after it
  // or none).
  function writesSongFiles(bytes) {
    return /^%!song-files(?:[ \t]|\r?$)/im.test(latin.decode(bytes));
  }

  // The ZIP the program writes for such a template: the folder's name (the
  // print's and the template's names up to their first dot, a hyphen
  // between) with .zip.
  function zipName(printName, templateName) {
    const stem = (name) => (name.includes('.') ? name.slice(0, name.indexOf('.')) : name);
    return stem(printName) + '-' + stem(templateName) + '.zip';
  }

  // The files of a ZIP archive stored without compression, as the program
  // writes it: [{ name, bytes }] in the order of its central directory, or
  // null for bytes that are no such archive.
  function readZip(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let end = -1;
    for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
      if (view.getUint32(i, true) === 0x06054b50) {
        end = i;
        break;
      }
    }
    if (end < 0) return null;
    const count = view.getUint16(end + 10, true);
    let at = view.getUint32(end + 16, true);
    const files = [];
    for (let k = 0; k < count; k++) {
      if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) return null;
      const method = view.getUint16(at + 10, true);
      const size = view.getUint32(at + 20, true);
      const nameLength = view.getUint16(at + 28, true);
      const skip = nameLength + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
      const local = view.getUint32(at + 42, true);
      if (method !== 0 || local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) return null;
      const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
      if (start + size > bytes.length) return null;
      files.push({ name: decode(bytes.subarray(at + 46, at + 46 + nameLength)), bytes: bytes.subarray(start, start + size) });
      at += 46 + skip;
    }
    return files;
  }

  // What a ZIP of song files holds, in words: "OpenLyrics files for
  // presentation programs", or the files' extension ("xml files").
  function songFilesKind(files) {
    const first = files.length ? files[0] : null;
    if (first && /xmlns="http:\/\/openlyrics\.info\/namespace\//.test(decode(first.bytes.subarray(0, 1024))))
      return 'OpenLyrics files for presentation programs';
    const ext = first && first.name.includes('.') ? first.name.slice(first.name.lastIndexOf('.') + 1) : '';
    return ext ? ext + ' files' : 'files';
  }

  // The bundled templates, each with the description from its first line
  // ("html.dat: the song sheet as an HTML page"), the default one first.
  function readTemplates(files) {
    files.sort((a, b) => (a.name === 'lyrafold.dat' ? -1 : b.name === 'lyrafold.dat' ? 1 : a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    return files.map(({ name, bytes }) => {
      if (writesSongFiles(bytes)) songFileTemplates.add(name);
      let first = decode(bytes).split(/\r?\n/, 1)[0].trim();
      if (first.startsWith(name + ':')) first = first.slice(name.length + 1).trim();
      return { name: name, description: first };
    });
  }

  function showTemplates(list) {
    templateList.textContent = '';
    list.forEach((t, i) => {
      const row = document.createElement('div');
      row.className = 'choice';
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'template';
      radio.id = 'template-' + i;
      radio.value = t.name;
      radio.checked = i === 0;
      const label = document.createElement('label');
      label.htmlFor = radio.id;
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = t.name;
      const description = document.createElement('span');
      description.className = 'description';
      description.textContent = t.description;
      label.append(name, ' ', description);
      row.append(radio, label);
      templateList.append(row);
    });
  }

  function chosenTemplate() {
    const checked = form.querySelector('input[name="template"]:checked');
    return checked ? checked.value : '';
  }

  function setPrint(file) {
    printFile = file;
    if (file) printProblem.textContent = '';
    byId('print-chosen').textContent = file ? file.name + ', ' + sizeText(file.size) : '';
  }

  function setOwn(file) {
    ownFile = file;
    if (file) ownProblem.textContent = '';
    byId('own-chosen').textContent = file ? file.name + ', ' + sizeText(file.size) : '';
    if (file) ownRadio.checked = true;
  }

  // The arguments as a console user would type them; a name that would read
  // as an option is given as a path.
  function argName(name) {
    return name.startsWith('-') || name.startsWith('/') ? './' + name : name;
  }

  function quoteArg(arg) {
    return /^[\w.\/@%+=:,-]+$/.test(arg) ? arg : '"' + arg + '"';
  }

  // A file's bytes, or null when the browser cannot read it (say, it was
  // moved or deleted since it was chosen): the program then reports the
  // file it could not open, as it would on the console.
  async function readChosen(file) {
    try {
      return new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      return null;
    }
  }

  function clearResult() {
    delete statusLine.dataset.exitCode;
    outcomeBox.className = 'outcome';
    messages.textContent = '';
    summary.hidden = true;
    summary.textContent = '';
    alerts.hidden = true;
    alertLines.textContent = '';
    printProblem.textContent = '';
    ownProblem.textContent = '';
    download.hidden = true;
    download.removeAttribute('href');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    preview.hidden = true;
    previewHeading.hidden = true;
    previewNote.hidden = true;
    preview.removeAttribute('srcdoc');
    preview.removeAttribute('data-files');
    delete preview.dataset.kind;
    printButton.hidden = true;
    presentButton.hidden = true;
    shownDocument = null;
    commandLine.hidden = true;
  }

  // The program's streams as the worker passes them on: each line is
  // decoded on its own as soon as it ends, and what arrived is put on the
  // page once a frame, so that a run writing many lines keeps the page
  // responsive. progress(lines, last) hears, once a frame, how many lines
  // have ended so far and the last of them.
  function messageWriter(progress) {
    let line = [];
    let waiting = '';
    let frame = 0;
    let count = 0;
    let last = '';
    const show = () => {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      if (waiting) {
        messages.append(waiting);
        const ends = waiting.split('\n');
        count += ends.length - 1;
        for (let i = ends.length - 2; i >= 0; i--) {
          if (ends[i].trim()) {
            last = ends[i];
            break;
          }
        }
        progress(count, last);
      }
      waiting = '';
    };
    const add = (text) => {
      waiting += text;
      if (!frame) frame = requestAnimationFrame(show);
    };
    // The line not yet ended, as the pieces that came.
    const endLine = () => {
      if (line.length) {
        const whole = new Uint8Array(line.reduce((n, piece) => n + piece.length, 0));
        let at = 0;
        for (const piece of line) {
          whole.set(piece, at);
          at += piece.length;
        }
        add(decode(whole));
      }
      line = [];
    };
    return {
      bytes: (bytes) => {
        let start = 0;
        for (let end = bytes.indexOf(10); end >= 0; start = end + 1, end = bytes.indexOf(10, start)) {
          if (line.length) {
            line.push(bytes.subarray(start, end + 1));
            endLine();
          } else {
            add(decode(bytes.subarray(start, end + 1)));
          }
        }
        if (start < bytes.length) line.push(bytes.slice(start));
      },
      text: (s) => {
        endLine();
        add(s + '\n');
      },
      flush: () => {
        endLine();
        show();
      },
    };
  }

  // What the program's lines say, sorted: the song titles it names as it
  // goes, its warnings, its fatal messages, and the "Wrote" line it may
  // end with.
  function readMessages(text) {
    const said = { songs: 0, warnings: [], fatal: [], other: [] };
    for (const line of text.split('\n')) {
      if (!line.trim()) continue;
      if (/^Fatal\b/.test(line)) said.fatal.push(line);
      else if (/^Warning\b/.test(line)) said.warnings.push(line);
      else if (/^Wrote /.test(line)) said.other.push(line);
      else said.songs++;
    }
    return said;
  }

  // The RTF documents the bundled templates write (and most others) as
  // their words, laid out plainly: a paragraph a block, a line break a
  // line, a tab as a tab, a table's cell as a paragraph. Groups that hold
  // no words of the document (the font and colour tables, the style sheet,
  // the document's information, headers and footers, pictures, and every
  // group marked \*) are left out. \uN is the character N, after which the
  // \ucN characters that stand in for it (1 unless told) are skipped; \'hh
  // is a byte in the document's code page.
  const rtfSkipped = new Set(['fonttbl', 'colortbl', 'stylesheet', 'info', 'header', 'headerl', 'headerr', 'headerf',
    'footer', 'footerl', 'footerr', 'footerf', 'pict', 'object', 'themedata', 'colorschememapping', 'datastore',
    'latentstyles', 'listtable', 'listoverridetable', 'rsidtbl', 'generator', 'xmlnstbl', 'filetbl', 'revtbl']);
  const rtfSymbols = { par: '\n\n', sect: '\n\n', page: '\n\n', cell: '\n\n', row: '\n\n', line: '\n', tab: '\t',
    emdash: '\u2014', endash: '\u2013', bullet: '\u2022', lquote: '\u2018', rquote: '\u2019', ldblquote: '\u201c',
    rdblquote: '\u201d', emspace: '\u2003', enspace: '\u2002', qmspace: '\u2005' };
  function rtfText(bytes) {
    let codePage = latin;
    const out = [];
    const stack = [];
    let skip = false;
    let uc = 1;
    let pendingSkip = 0; // fallback characters still to skip after a \uN
    let i = 0;
    const n = bytes.length;
    const isLetter = (c) => (c >= 97 && c <= 122) || (c >= 65 && c <= 90);
    const isDigit = (c) => c >= 48 && c <= 57;
    const emit = (text) => {
      if (!skip) out.push(text);
    };
    // A character of the document's text, or one that stands in for the
    // \uN before it.
    const character = (text) => {
      if (pendingSkip > 0) pendingSkip--;
      else emit(text);
    };
    while (i < n) {
      const c = bytes[i];
      if (c === 123) { // {
        stack.push({ skip: skip, uc: uc });
        pendingSkip = 0;
        i++;
      } else if (c === 125) { // }
        const outer = stack.pop();
        if (outer) {
          skip = outer.skip;
          uc = outer.uc;
        }
        pendingSkip = 0;
        i++;
      } else if (c === 92) { // backslash
        const next = i + 1 < n ? bytes[i + 1] : -1;
        if (isLetter(next)) {
          let j = i + 1;
          while (j < n && isLetter(bytes[j])) j++;
          const word = String.fromCharCode.apply(null, bytes.subarray(i + 1, j));
          let k = j;
          if (k < n && bytes[k] === 45) k++;
          while (k < n && isDigit(bytes[k])) k++;
          const hasNumber = k > j && !(k === j + 1 && bytes[j] === 45);
          const number = hasNumber ? parseInt(String.fromCharCode.apply(null, bytes.subarray(j, k)), 10) : null;
          if (k < n && bytes[k] === 32) k++;
          i = k;
          if (word === 'bin') {
            i += Math.max(0, number || 0);
          } else if (word === 'u' && hasNumber) {
            if (pendingSkip > 0) pendingSkip = 0;
            emit(String.fromCharCode(number < 0 ? number + 65536 : number));
            pendingSkip = uc;
          } else if (word === 'uc' && hasNumber) {
            uc = number;
          } else if (word === 'ansicpg' && hasNumber) {
            try {
              codePage = new TextDecoder('windows-' + number);
            } catch (e) {
              codePage = latin;
            }
          } else if (rtfSkipped.has(word)) {
            skip = true;
          } else if (Object.prototype.hasOwnProperty.call(rtfSymbols, word)) {
            character(rtfSymbols[word]);
          } else if (pendingSkip > 0) {
            pendingSkip--;
          }
        } else if (next === 39) { // \'hh
          const hex = String.fromCharCode(bytes[i + 2] || 0, bytes[i + 3] || 0);
          i += 4;
          if (/^[0-9a-fA-F]{2}$/.test(hex)) character(codePage.decode(new Uint8Array([parseInt(hex, 16)])));
        } else if (next === 42) { // \*: a destination to skip when not known
          skip = true;
          i += 2;
        } else {
          i += 2;
          if (next === 92 || next === 123 || next === 125) character(String.fromCharCode(next));
          else if (next === 126) character('\u00a0');
          else if (next === 95) character('\u2011');
          else if (next === 10 || next === 13) character('\n\n');
        }
      } else {
        if (c === 10 || c === 13) {
          i++;
        } else if (pendingSkip > 0) {
          pendingSkip--;
          i++;
        } else {
          // A run of text, read as UTF-8 where that is what it is.
          let j = i + 1;
          while (j < n && bytes[j] !== 92 && bytes[j] !== 123 && bytes[j] !== 125 && bytes[j] !== 10 && bytes[j] !== 13) j++;
          emit(decode(bytes.subarray(i, j)));
          i = j;
        }
      }
    }
    return out.join('').replace(/[ \t]+\n/g, '\n').replace(/\n{3,}/g, '\n\n').trim() + '\n';
  }

  // A plain text in the preview frame: the program's own text as it is,
  // or an RTF document's words, set like a page rather than a console.
  function textDocument(text, look) {
    const pre = document.createElement('pre');
    pre.textContent = text;
    const font = look === 'page' ? '1rem/1.45 Georgia,"Times New Roman",serif' : '0.95rem/1.4 ui-monospace,monospace';
    return '<!DOCTYPE html><meta charset="utf-8"><style>pre{white-space:pre-wrap;overflow-wrap:anywhere;' +
      'font:' + font + ';margin:0.75rem}</style>' + pre.outerHTML;
  }

  // The web page the run made, when the preview shows one; a slide deck
  // (sections of class "slide") is presented, any other page printed.
  let shownDocument = null;

  const kindNames = { rtf: 'an RTF document', html: 'a web page', slides: 'a slide deck', text: 'a text' };

  // A ZIP of song files: the list of its files, and the first one's text.
  function showZipPreview(name, files) {
    const doc = document.implementation.createHTMLDocument(name);
    const heading = doc.createElement('p');
    heading.textContent = name + ' holds ' + plural(files.length, 'file', 'files') + ':';
    const list = doc.createElement('ol');
    list.id = 'files';
    for (const f of files) {
      const item = doc.createElement('li');
      item.textContent = f.name;
      list.append(item);
    }
    doc.body.append(heading, list);
    if (files.length) {
      const first = doc.createElement('p');
      first.textContent = 'The first, ' + files[0].name + ':';
      const pre = doc.createElement('pre');
      pre.textContent = decode(files[0].bytes);
      doc.body.append(first, pre);
    }
    preview.srcdoc = '<!DOCTYPE html><meta charset="utf-8"><style>body{font:0.95rem/1.4 system-ui,sans-serif;margin:0.75rem}' +
      'pre{white-space:pre-wrap;overflow-wrap:anywhere;font:0.9rem/1.4 ui-monospace,monospace}</style>' + doc.body.outerHTML;
    preview.dataset.kind = 'zip';
    preview.dataset.files = JSON.stringify(files.map((f) => f.name));
    preview.hidden = false;
    previewHeading.hidden = false;
    return 'zip';
  }

  function showPreview(name, bytes) {
    const ext = name.includes('.') ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '';
    let kind = ext === 'html' || ext === 'htm' || ext === 'xhtml' ? 'html' : ext === 'rtf' ? 'rtf' : 'text';
    if (bytes.length > previewLimit) {
      previewNote.textContent = 'The result is too large to preview here (' + sizeText(bytes.length) + '): download it.';
      previewNote.hidden = false;
      previewHeading.hidden = false;
      return kind;
    }
    if (kind === 'rtf' || (kind === 'text' && /^\s*\{\\rtf/.test(decode(bytes.subarray(0, 16))))) {
      kind = 'rtf';
      preview.srcdoc = textDocument(rtfText(bytes), 'page');
      previewNote.textContent = name + ' is an RTF document: download it and open it in Word or LibreOffice. ' +
        'Its words, laid out plainly:';
      previewNote.hidden = false;
    } else if (kind === 'html') {
      const text = decode(bytes);
      preview.srcdoc = text;
      shownDocument = text;
      const parsed = new DOMParser().parseFromString(text, 'text/html');
      if (parsed.querySelector('section.slide')) kind = 'slides';
      if (kind === 'slides') presentButton.hidden = false;
      else printButton.hidden = false;
    } else {
      preview.srcdoc = textDocument(decode(bytes), 'text');
    }
    preview.dataset.kind = kind;
    preview.hidden = false;
    previewHeading.hidden = false;
    return kind;
  }

  // Printing: the web page the preview shows, in a frame of its own that
  // the page may reach into (the preview's may not) but where no script
  // runs either, printed with the page's own print style sheet. The
  // browser's print dialog offers "Save as PDF" as a printer.
  let printFrame = null;
  function printShown() {
    if (!shownDocument) return;
    if (printFrame) printFrame.remove();
    printFrame = document.createElement('iframe');
    printFrame.id = 'print-frame';
    printFrame.setAttribute('sandbox', 'allow-same-origin allow-modals');
    printFrame.setAttribute('aria-hidden', 'true');
    printFrame.tabIndex = -1;
    printFrame.title = 'The result, to print';
    printFrame.addEventListener('load', () => {
      printFrame.dataset.loaded = 'true';
      printFrame.contentWindow.focus();
      printFrame.contentWindow.print();
      printFrame.dataset.printed = 'true';
    }, { once: true });
    printFrame.srcdoc = shownDocument;
    document.body.append(printFrame);
  }

  // Presenting: the slide deck full screen, in a stage of the page's own
  // over the whole window. The deck's own script does not run here (the
  // page's policy allows no script but the page's), so the page does what
  // it does: no blank slide before the first song, each song's title on
  // its first slide, each slide's words in the largest type that fits (the
  // corner with the song's number left out of them),
  // and the keys of the deck: Right, Down, Page Down, Space, Return or a
  // click for the next slide; Left, Up, Page Up, Backspace, Shift+Space or
  // a click at the left edge for the one before; Home and End. Escape (or
  // leaving full screen) returns to the page.
  let stage = null;
  function present() {
    if (!shownDocument || stage) return;
    const parsed = new DOMParser().parseFromString(shownDocument, 'text/html');
    parsed.querySelectorAll('script').forEach((e) => e.remove());
    const deck = parsed.querySelector('section.slide').parentElement;
    const first = deck.querySelector('section.slide');
    if (first && first.classList.contains('blank')) first.remove();
    deck.querySelectorAll('h1.title').forEach((title) => {
      let next = title.nextElementSibling;
      while (next && !next.classList.contains('slide')) next = next.nextElementSibling;
      if (next && !next.classList.contains('blank')) next.insertBefore(title, next.querySelector('p'));
      else title.remove();
    });
    deck.querySelectorAll('section.slide').forEach((slide, k) => {
      slide.id = 's' + (k + 1);
      const words = parsed.createElement('div');
      words.className = 'words';
      for (const child of Array.from(slide.childNodes)) {
        if (!(child.classList && child.classList.contains('where'))) words.appendChild(child);
      }
      slide.appendChild(words);
    });

    stage = document.createElement('div');
    stage.id = 'stage';
    stage.tabIndex = -1;
    stage.setAttribute('role', 'dialog');
    stage.setAttribute('aria-label', 'The slides, full screen: arrow keys to move, Escape to return');
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-same-origin');
    frame.title = 'The slides';
    frame.tabIndex = -1;
    stage.append(frame);
    document.body.append(stage);

    let slides = [];
    let current = -1;
    const fit = (slide) => {
      const words = slide.querySelector('.words');
      const style = frame.contentWindow.getComputedStyle(slide);
      const width = slide.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      const height = slide.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
      let low = 8;
      let high = Math.max(16, Math.floor(frame.contentWindow.innerHeight / 4));
      while (low < high) {
        const mid = Math.ceil((low + high) / 2);
        slide.style.fontSize = mid + 'px';
        if (words.offsetWidth <= width && words.offsetHeight <= height) low = mid;
        else high = mid - 1;
      }
      slide.style.fontSize = low + 'px';
    };
    const show = (k) => {
      if (!slides.length) return;
      k = Math.max(0, Math.min(slides.length - 1, k));
      if (current >= 0) slides[current].classList.remove('shown');
      current = k;
      slides[k].classList.add('shown');
      fit(slides[k]);
      stage.dataset.slide = String(k + 1);
    };
    const onKey = (e) => {
      if (e.altKey || e.ctrlKey || e.metaKey) return;
      if (e.key === 'Escape') {
        leave();
        e.preventDefault();
        return;
      }
      const step = { ArrowRight: 1, ArrowDown: 1, PageDown: 1, Enter: 1, ' ': e.shiftKey ? -1 : 1,
        ArrowLeft: -1, ArrowUp: -1, PageUp: -1, Backspace: -1 }[e.key];
      if (step) show(current + step);
      else if (e.key === 'Home') show(0);
      else if (e.key === 'End') show(slides.length - 1);
      else return;
      e.preventDefault();
    };
    const onResize = () => {
      if (current >= 0) fit(slides[current]);
    };
    const onFullscreen = () => {
      if (!document.fullscreenElement) leave();
      else onResize();
    };
    const leave = () => {
      if (!stage) return;
      document.removeEventListener('keydown', onKey, true);
      document.removeEventListener('fullscreenchange', onFullscreen);
      window.removeEventListener('resize', onResize);
      if (document.fullscreenElement === stage) document.exitFullscreen().catch(() => {});
      stage.remove();
      stage = null;
      presentButton.focus();
    };
    stage.addEventListener('click', (e) => show(current + (e.clientX < window.innerWidth / 5 ? -1 : 1)));
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onResize);
    frame.addEventListener('load', () => {
      slides = Array.from(frame.contentDocument.querySelectorAll('section.slide'));
      show(0);
      stage.dataset.ready = 'true';
    }, { once: true });
    frame.srcdoc = '<!DOCTYPE html>' + parsed.documentElement.outerHTML;
    stage.focus();
    if (stage.requestFullscreen) {
      stage.requestFullscreen().then(() => {
        document.addEventListener('fullscreenchange', onFullscreen);
      }, () => {});
    }
  }

  // One run of the program, the working folder /work, with the files given
  // ([path, bytes]), written afresh for the run and removed after it. Gives
  // the exit code, the output file the run named, and its bytes when the run
  // wrote it (never the print's, should the program have refused to write
  // over it).
  async function runProgram(args, files, printPath, writer) {
    const done = await startJob({
      kind: 'run', dirs: [workDir, ownDir], cwd: workDir, files: files, printPath: printPath, args: args,
    }, (m) => {
      if (m.type === 'stream') writer.bytes(m.bytes);
      else if (m.type === 'text') writer.text(m.text);
      return m.type === 'done';
    });
    writer.flush();
    return {
      code: done.code,
      named: done.named,
      name: done.named.slice(done.named.lastIndexOf('/') + 1),
      bytes: done.bytes,
    };
  }

  // The result where the user looks: the top of the result at the top of
  // the window (the status, the download and the buttons fit below it on
  // a phone), and the focus on its heading, so that a screen reader reads
  // on from there and Tab goes to the download.
  function bringResult(focus) {
    resultSection.scrollIntoView({ block: 'start', behavior: 'instant' });
    if (focus) focus.focus({ preventScroll: true });
  }

  // A problem with what the user chose, beside the control that fixes it.
  function problem(where, input, text) {
    where.textContent = text;
    input.scrollIntoView({ block: 'center', behavior: 'instant' });
    input.focus({ preventScroll: true });
  }

  function plural(n, one, many) {
    return n.toLocaleString('en') + ' ' + (n === 1 ? one : many);
  }

  function showAlerts(heading, lines) {
    alertsHeading.textContent = heading;
    alertLines.textContent = lines.join('\n');
    alerts.hidden = false;
  }

  async function convert() {
    clearResult();
    const template = chosenTemplate();
    if (!printFile) {
      problem(printProblem, printInput, 'Choose a print first: the text file of the service’s Schedule Detail.');
      return;
    }
    if (!template && !ownFile) {
      problem(ownProblem, ownInput, 'Choose your template file, or one of the bundled templates.');
      return;
    }
    running = true;
    cancelAsked = false;
    const fromButton = document.activeElement === button;
    button.disabled = true;
    cancelButton.hidden = false;
    const templateName = template || ownFile.name;
    const printName = printFile.name;
    statusLine.textContent = 'Converting ' + printName + ' with ' + templateName + '…';
    outcomeBox.classList.add('working');
    bringResult(fromButton ? cancelButton : null);
    const writer = messageWriter((lines, last) => {
      summary.textContent = plural(lines, 'line', 'lines') + ' from the program so far; the last: ' + last;
      summary.hidden = false;
    });
    try {
      const printBytes = await readChosen(printFile);
      const ownBytes = template ? null : await readChosen(ownFile);
      const config = template ? bundledDir + '/' + template : ownDir + '/' + ownFile.name;
      const files = ownBytes ? [[ownDir + '/' + ownFile.name, ownBytes]] : [];
      const printPath = workDir + '/' + printName;
      const songFiles = template ? songFileTemplates.has(template) : !!ownBytes && writesSongFiles(ownBytes);
      // A template that writes a file a song gets its files in one ZIP
      // beside where the console would make their folder.
      const args = ['-c', config].concat(songFiles ? ['-o', argName(zipName(printName, templateName))] : [], [argName(printName)]);
      command.textContent = ['lyrafold'].concat(args).map(quoteArg).join(' ');
      commandLine.hidden = false;

      const started = performance.now();
      const run = await runProgram(args, printBytes ? files.concat([[printPath, printBytes]]) : files, printPath, writer);
      const ms = performance.now() - started;
      const said = readMessages(messages.textContent);
      const from = ' from the print ' + printName + ' with the template ' + templateName;

      outcomeBox.classList.remove('working');
      let kind = null;
      const zipped = songFiles && run.bytes && run.code === 0 ? readZip(run.bytes) : null;
      if (run.bytes) {
        downloadUrl = URL.createObjectURL(new Blob([run.bytes], { type: 'application/octet-stream' }));
        download.href = downloadUrl;
        download.download = run.name;
        download.textContent = 'Download ' + run.name + (run.code === 0 ? '' : ' (incomplete)');
        download.classList.toggle('second', run.code !== 0);
        download.hidden = false;
        if (zipped) kind = showZipPreview(run.name, zipped);
        else if (run.code === 0) kind = showPreview(run.name, run.bytes);
      }
      if (run.code === 0) {
        statusLine.textContent = 'Done: ' + run.name + ' is ready.';
        if (zipped) {
          summary.textContent = 'Made ' + run.name + ' (' + plural(zipped.length, 'song', 'songs') + ', ' +
            songFilesKind(zipped) + ')' + from + ', in ' + Math.round(ms).toLocaleString('en') + ' ms.';
        } else summary.textContent = 'Made ' + run.name + ' (' + (kind ? kindNames[kind] + ', ' : '') +
          (run.bytes ? sizeText(run.bytes.length) : 'no file') + ')' + from + ': ' + plural(said.songs, 'song', 'songs') +
          ', in ' + Math.round(ms).toLocaleString('en') + ' ms.';
        if (said.warnings.length) showAlerts('The program warns:', said.warnings);
        outcomeBox.classList.add(said.warnings.length ? 'warned' : 'done');
      } else {
        // Any other exit code is a failure, whatever the program wrote:
        // its fatal messages (or, without one, its last lines) in view.
        statusLine.textContent = 'Nothing was made: the program stopped (exit code ' + run.code + ').';
        summary.textContent = 'It was converting' + from + '.';
        const lines = said.fatal.length ? said.fatal :
          messages.textContent.split('\n').filter((l) => l.trim()).slice(-3);
        if (lines.length) showAlerts('What went wrong:', lines);
        outcomeBox.classList.add('error');
      }
      summary.hidden = false;
      statusLine.dataset.exitCode = String(run.code);
    } catch (e) {
      // Cancelled, or the module itself failed: the page stays usable, and
      // the next conversion starts a new worker.
      writer.flush();
      outcomeBox.classList.remove('working');
      summary.hidden = true;
      if (e instanceof Cancelled) {
        statusLine.textContent = 'Cancelled: the program was stopped before it ended, and made nothing.';
        statusLine.dataset.exitCode = 'cancelled';
      } else {
        statusLine.textContent = 'Nothing was made: the program stopped unexpectedly.';
        showAlerts('What went wrong:', [e && e.message ? e.message : String(e)]);
        outcomeBox.classList.add('error');
        statusLine.dataset.exitCode = 'none';
      }
    } finally {
      running = false;
      button.disabled = false;
      cancelButton.hidden = true;
      bringResult(resultHeading);
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (!running) convert();
  });
  cancelButton.addEventListener('click', () => {
    cancelAsked = running;
    if (current) current.cancel();
  });
  printButton.addEventListener('click', printShown);
  presentButton.addEventListener('click', present);
  printInput.addEventListener('change', () => setPrint(printInput.files[0] || null));
  ownInput.addEventListener('change', () => setOwn(ownInput.files[0] || null));

  // A file dropped on the template's box is the template; anywhere else on
  // the page, it is the print.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    const files = event.dataTransfer && event.dataTransfer.files;
    if (!files || !files.length) return;
    if (event.target.closest && event.target.closest('#template-step')) {
      ownInput.files = files;
      setOwn(files[0]);
    } else {
      printInput.files = files;
      setPrint(files[0]);
    }
  });

  startJob({ kind: 'templates', dir: bundledDir }, (m) => m.type === 'templates').then((m) => {
    showTemplates(readTemplates(m.list));
    document.body.dataset.ready = 'true';
  }, (e) => {
    templateList.textContent = 'The program could not be started in this browser: ' +
      (e && e.message ? e.message : String(e));
  });
})();
