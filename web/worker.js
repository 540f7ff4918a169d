// The worker's side of a conversion. The page makes a worker for each run
// from the text of the module (createLyrafold) followed by this script, and
// sends it one job together with the compiled WebAssembly; the worker starts
// a fresh instance of the module on it and answers with messages:
//   { type: 'stream', bytes }    bytes the program wrote on its standard
//                                output or error stream, whole lines at
//                                most a frame apart (the rest when the run
//                                ends)
//   { type: 'text', text }       a line from the runtime itself
//   { type: 'templates', list }  for the job 'templates': [{ name, bytes }]
//                                of each bundled template
//   { type: 'done', code, named, bytes, isPrint }
//                                the run ended: its exit code, the output
//                                path it named, that file's bytes (null
//                                when it wrote none) and whether that path
//                                is the print's own
//   { type: 'failed', message }  the module itself failed
// The page ends the worker once it has the answer, or when the user
// cancels the run.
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

  function start(wasm) {
    let failed;
    const failure = new Promise((resolve, reject) => {
      failed = reject;
    });
    const started = createLyrafold({
      thisProgram: 'lyrafold',
      print: (s) => postMessage({ type: 'text', text: s }),
      printErr: (s) => postMessage({ type: 'text', text: s }),
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm)).catch(failed);
        return {};
      },
      preRun: [(m) => {
        m.FS.init(() => null, byte, byte);
      }],
    });
    return Promise.race([started, failure]);
  }

  function listTemplates(mod, dir) {
    const names = mod.FS.readdir(dir).filter((n) => n !== '.' && n !== '..');
    postMessage({ type: 'templates', list: names.map((name) => ({ name: name, bytes: mod.FS.readFile(dir + '/' + name) })) });
  }

  // The folders made, the files written ([path, bytes]), the working folder
  // entered, then the program called with the arguments.
  function run(mod, job) {
    const FS = mod.FS;
    for (const dir of job.dirs) FS.mkdir(dir);
    FS.chdir(job.cwd);
    for (const [path, bytes] of job.files) FS.writeFile(path, bytes);
    const code = mod.callMain(job.args);
    flush();
    const named = mod.UTF8ToString(mod._lyrafold_output_name());
    const found = named ? FS.analyzePath(named) : { exists: false };
    const isPrint = found.exists && FS.lookupPath(named).path === job.printPath;
    let bytes = found.exists && !isPrint ? FS.readFile(named) : null;
    if (bytes && (bytes.byteOffset !== 0 || bytes.byteLength !== bytes.buffer.byteLength)) bytes = bytes.slice();
    postMessage({ type: 'done', code: code, named: named, bytes: bytes, isPrint: isPrint }, bytes ? [bytes.buffer] : []);
  }

  self.onmessage = (event) => {
    self.onmessage = null;
    const job = event.data;
    start(job.wasm).then((mod) => {
      if (job.kind === 'templates') listTemplates(mod, job.dir);
      else run(mod, job);
    }).catch((e) => {
      flush();
      fail(e);
    });
  };
})();
