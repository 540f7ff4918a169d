// The page's script: it takes the print and the template the user chose,
// runs the program on them in a fresh instance of the module in a worker,
// and shows what the program wrote: its messages as they come, the output
// file to download and, for a web page or a text, a preview.
'use strict';
(function () {
  const byId = (id) => document.getElementById(id);
  const form = byId('convert');
  const printInput = byId('print');
  const ownInput = byId('own-template');
  const ownRadio = byId('template-own');
  const templateList = byId('templates');
  const statusLine = byId('status');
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
  // lyrafold-wasm.js) and handed to every worker, which makes a new instance
  // of it, with its own memory and files, in about a millisecond.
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

  // Each run of the program is a worker of its own, made from the module's
  // text and worker.js (lyrafoldWorker, from lyrafold-worker.js) as a blob:
  // a page opened from disk may make no worker from a file, and the policy
  // allows workers from blob: URLs alone. The page stays responsive while
  // the program works, shows its messages as they come, and can stop it.
  // A Cancel pressed before the run's worker is made (while the print is
  // still being read) stops it all the same.
  let workerUrl = null;
  let current = null;
  let cancelAsked = false;
  class Cancelled extends Error {}

  function startWorker(job, onMessage) {
    if (!workerUrl) workerUrl = URL.createObjectURL(new Blob([lyrafoldWorker], { type: 'text/javascript' }));
    return compiledWasm().then((wasm) => new Promise((resolve, reject) => {
      if (cancelAsked) {
        reject(new Cancelled('cancelled'));
        return;
      }
      const worker = new Worker(workerUrl);
      let over = false;
      const end = (settle, value) => {
        over = true;
        worker.terminate();
        if (current && current.worker === worker) current = null;
        settle(value);
      };
      current = { worker: worker, cancel: () => end(reject, new Cancelled('cancelled')) };
      worker.onmessage = (event) => {
        const m = event.data;
        if (over) return;
        if (m.type === 'failed') end(reject, new Error(m.message));
        else if (onMessage(m)) end(resolve, m);
      };
      worker.onerror = (event) => {
        event.preventDefault();
        end(reject, new Error(event.message || 'the worker failed'));
      };
      worker.postMessage(Object.assign({ wasm: wasm }, job));
    }));
  }

  // The bundled templates, each with the description from its first line
  // ("html.dat: the song sheet as an HTML page"), the default one first.
  function readTemplates(files) {
    files.sort((a, b) => (a.name === 'lyrafold.dat' ? -1 : b.name === 'lyrafold.dat' ? 1 : a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    return files.map(({ name, bytes }) => {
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
    byId('print-chosen').textContent = file ? file.name + ', ' + sizeText(file.size) : '';
  }

  function setOwn(file) {
    ownFile = file;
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
    messages.textContent = '';
    download.hidden = true;
    download.removeAttribute('href');
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    preview.hidden = true;
    previewHeading.hidden = true;
    preview.removeAttribute('srcdoc');
    commandLine.hidden = true;
  }

  // The program's streams as the worker passes them on: each line is
  // decoded on its own as soon as it ends, and what arrived is put on the
  // page once a frame, so that a run writing many lines keeps the page
  // responsive.
  function messageWriter() {
    let line = [];
    let waiting = '';
    let frame = 0;
    const show = () => {
      if (frame) cancelAnimationFrame(frame);
      frame = 0;
      if (waiting) messages.append(waiting);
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

  function showPreview(name, bytes) {
    const ext = name.includes('.') ? name.slice(name.lastIndexOf('.') + 1).toLowerCase() : '';
    if (ext === 'rtf' || ext === 'doc') return;
    if (bytes.length > previewLimit) return;
    const text = decode(bytes);
    if (ext === 'html' || ext === 'htm' || ext === 'xhtml') {
      preview.srcdoc = text;
    } else {
      const pre = document.createElement('pre');
      pre.textContent = text;
      preview.srcdoc = '<!DOCTYPE html><meta charset="utf-8"><style>pre{white-space:pre-wrap;' +
        'font:0.95rem/1.4 ui-monospace,monospace;margin:0.5rem}</style>' + pre.outerHTML;
    }
    preview.hidden = false;
    previewHeading.hidden = false;
  }

  // One run of the program in a fresh instance, the working folder /work,
  // with the files given ([path, bytes]). Gives the exit code, the output
  // file the run named, and its bytes when the run wrote it (never the
  // print's, should the program have refused to write over it).
  async function runProgram(args, files, printPath, writer) {
    const done = await startWorker({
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

  async function convert() {
    clearResult();
    const template = chosenTemplate();
    if (!printFile) {
      statusLine.textContent = 'Choose a print first.';
      printInput.focus();
      return;
    }
    if (!template && !ownFile) {
      statusLine.textContent = 'Choose your template file, or one of the bundled templates.';
      ownInput.focus();
      return;
    }
    running = true;
    cancelAsked = false;
    const fromButton = document.activeElement === button;
    button.disabled = true;
    cancelButton.hidden = false;
    if (fromButton) cancelButton.focus();
    statusLine.textContent = 'Converting ' + printFile.name + '…';
    const writer = messageWriter();
    try {
      const printBytes = await readChosen(printFile);
      const ownBytes = template ? null : await readChosen(ownFile);
      const config = template ? bundledDir + '/' + template : ownDir + '/' + ownFile.name;
      const files = ownBytes ? [[ownDir + '/' + ownFile.name, ownBytes]] : [];
      const printPath = workDir + '/' + printFile.name;
      const args = ['-c', config, argName(printFile.name)];
      const showCommand = () => {
        command.textContent = ['lyrafold'].concat(args).map(quoteArg).join(' ');
        commandLine.hidden = false;
      };
      showCommand();

      const started = performance.now();
      const run = await runProgram(args, printBytes ? files.concat([[printPath, printBytes]]) : files, printPath, writer);
      const ms = performance.now() - started;

      let outcome = run.code === 0 ? 'Done' : 'The program stopped with exit code ' + run.code;
      if (run.bytes) {
        downloadUrl = URL.createObjectURL(new Blob([run.bytes], { type: 'application/octet-stream' }));
        download.href = downloadUrl;
        download.download = run.name;
        download.textContent = 'Download ' + run.name + (run.code === 0 ? '' : ' (incomplete)');
        download.hidden = false;
        outcome += ': ' + run.name + ', ' + sizeText(run.bytes.length);
        showPreview(run.name, run.bytes);
      }
      statusLine.textContent = outcome + ' (' + Math.round(ms) + ' ms).';
      statusLine.dataset.exitCode = String(run.code);
    } catch (e) {
      // Cancelled, or the module itself failed: the page stays usable, and
      // the next conversion starts a new worker.
      writer.flush();
      if (e instanceof Cancelled) {
        statusLine.textContent = 'Cancelled: the program was stopped before it ended.';
        statusLine.dataset.exitCode = 'cancelled';
      } else {
        statusLine.textContent = 'The program stopped unexpectedly: ' + (e && e.message ? e.message : String(e));
        statusLine.dataset.exitCode = 'none';
      }
    } finally {
      running = false;
      button.disabled = false;
      cancelButton.hidden = true;
      resultHeading.focus();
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

  startWorker({ kind: 'templates', dir: bundledDir }, (m) => m.type === 'templates').then((m) => {
    showTemplates(readTemplates(m.list));
    document.body.dataset.ready = 'true';
  }, (e) => {
    templateList.textContent = 'The program could not be started in this browser: ' +
      (e && e.message ? e.message : String(e));
  });
})();
