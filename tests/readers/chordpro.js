// node chordpro.js SONGBOOK.cho
// Reads a ChordPro songbook with chordsheetjs's ChordProParser and writes
// what the parser found in the form of expected.awk, one item a line, in
// order: T the title, then for every stanza G its label and Z its lines,
// then A the artist, L the copyright and c the subtitle. The first song
// starts with the file, every other one at its {new_song}; a {new_song}
// before the first song is reported. A label is that of a verse, chorus or bridge section,
// written GV, GC or GB after the kind of section the parser took it for,
// or that of a {comment: } line, written G-. Anything the parser found that
// a songbook made by chordpro.dat should not hold is reported on the error
// stream.
'use strict';
const fs = require('fs');
const { ChordProParser, Tag } = require('chordsheetjs');

const parsed = new ChordProParser().parse(fs.readFileSync(process.argv[2], 'utf8'));
const tidy = (s) => String(s == null ? '' : s).replace(/\s+/g, ' ').trim();
// The parser reads a character with a backslash before it in a lyric line
// as text, not as markup, but hands on the words of a line before its
// first chord as they were written, the backslashes included (after a
// chord it drops them). They are dropped here as after a chord: a
// backslash in a lyric line always stands before one of these, since the
// parser refuses any other.
const unescape = (s) => s.replace(/\\([\\{}[\]#%| ])/g, '$1');
const kinds = { verse: 'V', chorus: 'C', bridge: 'B' };
const meta = { title: 'T', artist: 'A', copyright: 'L', subtitle: 'c' };
const songs = [];
let song = null;

for (const line of parsed.lines) {
  let words = '';
  for (const item of line.items) {
    if (!(item instanceof Tag)) {
      if (item.lyrics !== undefined) words += unescape(item.lyrics);
      if (item.chord) console.error('a chord: ' + item.chord);
      continue;
    }
    const name = item.name;
    if (name === 'new_song' && !song) console.error('{new_song} before the first song');
    if (name === 'new_song' || !song) {
      song = { meta: {}, out: [] };
      songs.push(song);
    }
    if (name === 'new_song') {
      // the song starts here
    } else if (name in meta) {
      if (name in song.meta) console.error('a second {' + name + '} in song ' + songs.length);
      song.meta[name] = tidy(item.value);
    } else if (name === 'comment') {
      song.out.push('G-' + tidy(item.value));
    } else if (/^start_of_/.test(name)) {
      const kind = kinds[line.type];
      if (!kind || name !== 'start_of_' + line.type) console.error('{' + name + '} read as a section of type ' + line.type);
      song.out.push('G' + (kind || '?') + tidy(item.label));
    } else if (!/^end_of_/.test(name)) {
      console.error('unexpected directive {' + name + '}');
    }
  }
  words = tidy(words);
  if (words === '') continue;
  if (song) song.out.push('Z' + words);
  else console.error('a lyric line before the first song: ' + words);
}

for (const s of songs) {
  const out = ['T' + (s.meta.title || '')].concat(s.out);
  for (const name of ['artist', 'copyright', 'subtitle']) {
    if (s.meta[name]) out.push(meta[name] + s.meta[name]);
  }
  console.log(out.join('\n'));
}
