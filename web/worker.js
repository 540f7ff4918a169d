// The worker's side of the page. The page makes one worker from the text of
// the module (createLyrafold) followed by this script, and keeps it for its
// life: the worker starts one instance of the module and runs every job the
// page sends on it, one after another, in the order sent. The page sends
//   { kind: 'start', wasm, env } first: the compiled WebAssembly, and the
//                                environment variables of the program's
//                                runs (name: value)
//   { kind: 'templates', dir }   the bundled templates, listed
//   { kind: 'run', dirs, cwd, files, printPath, args }
//                                a run: the folders made afresh, the working
//                                folder entered, the files written ([path,
//                                bytes]), the program called on the
//                                arguments; after it the folders are removed
//                                with all they hold, so that nothing of a run
//                                is left for the next
// and the worker answers each job with messages:
//   { type: 'stream', bytes }    bytes the program wrote on its standard
//                                output or error stream, whole lines at
//                                most a frame apart (the rest when the run
//                                ends)
//   { type: 'text', text }       a line from the runtime itself
//   { type: 'templates', list }  for the job 'templates': [{ name, bytes }]
//                                of each bundled template
//   { type: 'done', code, named, bytes, isPrint, memory }
//                                the run ended: its exit code, the output
//                                path it named, that file's bytes (null
//                                when it wrote none), whether that path is
//                                the print's own, and the bytes of memory
//                                the instance holds now (it never shrinks)
//   { type: 'failed', message }  the module itself failed (it is not used
//                                again: the page ends the worker)
// The page ends the worker when the user cancels a run, when the module
// failed, or when a run left its memory large.
(function () {
  'use strict';

  function fail(e) {
    postMessage({ type: 'failed', message: e && e.message ? e.message : String(e) });
  }

  // The streams' bytes, sent when a line ends, so that the page shows a
  // message while the run goes on. A line that ends sooner than a frame
  // after the last sending waits for the next line's end (or the run's):
  // a run that writes a line for every song of a large print then sends a
  // batch a frame, not a message a line, which would slow it down several
  // times over.
  const frame = 16;
  let pending = [];
  let sent = -frame;
  function flush() {
    if (pending.length) {
      const bytes = new Uint8Array(pending);
      pending = [];
      postMessage({ type: 'stream', bytes: bytes }, [bytes.buffer]);
    }
    sent = performance.now();
  }
  function byte(c) {
    if (c === null || c === undefined) return;
    pending.push(c);
    if (c === 10 && performance.now() - sent >= frame) flush();
  }

  function start(wasm, env) {
    let failed;
    const failure = new Promise((resolve, reject) => {
      failed = reject;
    });
    const started = createLyrafold({
      print: (s) => postMessage({ type: 'text', text: s }),
      printErr: (s) => postMessage({ type: 'text', text: s }),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm)).catch(failed);
        return {};
      },
      preRun: [(m) => {
        m.FS.init(() => null, byte, byte);
        // Before the program reads its environment, which it does once.
        for (const name of Object.keys(env || {})) m.ENV[name] = env[name];
      }],
    });
    return Promise.race([started, failure]);
  }

  function listTemplates(mod, dir) {
    const names = mod.FS.readdir(dir).filter((n) => n !== '.' && n !== '..');
    postMessage({ type: 'templates', list: names.map((name) => ({ name: name, bytes: mod.FS.readFile(dir + '/' + name) })) });
  }

  // A folder and everything in it.
  function remove(FS, path) {
    if (!FS.analyzePath(path).exists) return;
    if (FS.isDir(FS.lstat(path).mode)) {
      for (const name of FS.readdir(path)) if (name !== '.' && name !== '..') remove(FS, path + '/' + name);
      FS.rmdir(path);
    } else {
      FS.unlink(path);
    }
  }

  // The program on the arguments, after its path: each one as UTF-8 ended
  // by a NUL byte, in memory of the module's own for the call.
  const utf8 = new TextEncoder();
  function callProgram(mod, args) {
    const parts = ['lyrafold'].concat(args).map((a) => utf8.encode(a + '\0'));
    const size = parts.reduce((n, part) => n + part.length, 0);
    const at = mod._malloc(size);
    if (!at) throw new Error('out of memory for the arguments');
    try {
      let p = at;
      for (const part of parts) {
        mod.HEAPU8.set(part, p);
        p += part.length;
      }
      return mod._lyrafold_run(at, size);
    } finally {
      mod._free(at);
    }
  }

  function run(mod, job) {
    const FS = mod.FS;
    let result;
    try {
      for (const dir of job.dirs) {
        remove(FS, dir);
        FS.mkdir(dir);
      }
      FS.chdir(job.cwd);
      for (const [path, bytes] of job.files) FS.writeFile(path, bytes);
      const code = callProgram(mod, job.args);
      flush();
      const named = mod.UTF8ToString(mod._lyrafold_output_name());
      const found = named ? FS.analyzePath(named) : { exists: false };
      // A folder of song files has no bytes to offer.
      if (found.exists && FS.isDir(FS.stat(named).mode)) found.exists = false;
      const isPrint = found.exists && FS.lookupPath(named).path === job.printPath;
      // A copy of the file's bytes, which outlives the folder.
      const bytes = found.exists && !isPrint ? FS.readFile(named).slice() : null;
      result = { type: 'done', code: code, named: named, bytes: bytes, isPrint: isPrint };
    } finally {
      FS.chdir('/');
      for (const dir of job.dirs) remove(FS, dir);
    }
    result.memory = mod.HEAPU8.buffer.byteLength;
    postMessage(result, result.bytes ? [result.bytes.buffer] : []);
  }

  // The jobs one after another; once the module has failed, every job after
  // it fails too.
  let started = null;
  let queue = Promise.resolve();
  self.onmessage = (event) => {
    const job = event.data;
    if (job.kind === 'start') {
      started = start(job.wasm, job.env);
      return;
    }
    queue = queue.then(() => started).then((mod) => {
      if (job.kind === 'templates') listTemplates(mod, job.dir);
      else run(mod, job);
    }).catch((e) => {
      flush();
      fail(e);
    });
  };
})();
