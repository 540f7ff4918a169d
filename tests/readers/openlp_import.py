#!/usr/bin/python3
"""Imports song files through OpenLP's own importers, headless, and prints
what OpenLP stored, as JSON, on standard output:

  openlp_import.py openlyrics FILE...   OpenLyrics files (OpenLyricsImport)
  openlp_import.py chordpro FILE...     ChordPro files (ChordProImport)

{"songs": [{"file", "title", "alternate_title", "authors": [...], "copyright",
            "verse_order", "verses": [{"name", "lines": [...]}]}, ...],
 "errors": [...], "warnings": [...]}

"name" is the stored verse's type and label ("v1", "c1"); "lines" are its
lines as OpenLP keeps them ("[---]" stands for an optional split); "file"
the file it came from, as given. "errors"
holds the importer's error report (the files it could not import) and every
message OpenLP logged as an error; "warnings" every message it logged as a
warning. The songs are those of a fresh database in a temporary folder, in
the order they were stored.

Run with Debian's python (/usr/bin/python3), which has OpenLP's packages;
exits with 77 and the install command when OpenLP is not installed.
"""
import json
import logging
import os
import sys
import tempfile
from pathlib import Path

INSTALL = "apt-get install openlp"


class Recorder(logging.Handler):
    """Keeps every message OpenLP logs at warning level or above."""

    def __init__(self):
        super().__init__(logging.WARNING)
        self.errors, self.warnings = [], []

    def emit(self, record):
        text = record.getMessage()
        if record.exc_info and record.exc_info[1] is not None:
            text += ": " + repr(record.exc_info[1])
        (self.errors if record.levelno >= logging.ERROR else self.warnings).append(
            "{}: {}".format(record.name, text))


class Wizard:
    """Stands in for the import wizard: a progress bar, an error report."""

    class Bar:
        def setMaximum(self, value):
            pass

    class Report:
        def __init__(self):
            self.hidden, self.lines = True, []

        def isHidden(self):
            return self.hidden

        def setVisible(self, visible):
            self.hidden = not visible

        def setText(self, text):
            self.lines = [text]

        def append(self, text):
            self.lines.append(text)

    class Button:
        def setVisible(self, visible):
            pass

    class Plugin:
        name = "songs"

    def __init__(self):
        self.progress_bar = Wizard.Bar()
        self.error_report_text_edit = Wizard.Report()
        self.error_copy_to_button = self.error_save_to_button = Wizard.Button()
        self.plugin = Wizard.Plugin()

    def increment_progress_bar(self, text, increment=1):
        pass

    def errors(self):
        # The first line is the report's heading.
        return self.error_report_text_edit.lines[1:]


def import_files(kind, paths, folder):
    os.environ["QT_QPA_PLATFORM"] = "offscreen"
    os.environ.setdefault("XDG_RUNTIME_DIR", str(folder))
    from PyQt5 import QtWidgets
    from openlp.core.common.registry import Registry
    from openlp.core.common.settings import Settings
    from openlp.core.lib.db import Manager
    from openlp.plugins.songs.lib.db import Song, init_schema
    from openlp.plugins.songs.lib import upgrade
    from openlp.plugins.songs.lib.openlyricsxml import SongXML

    app = QtWidgets.QApplication.instance() or QtWidgets.QApplication([sys.argv[0]])
    Registry.create()
    Settings.setDefaultFormat(Settings.IniFormat)
    Settings.set_filename(folder / "openlp.ini")
    settings = Settings()
    settings.setValue("advanced/data path", str(folder / "data"))
    Registry().register("settings", settings)
    Registry().register("application", app)

    # Making the fresh database logs the upgrade steps it skips: that goes
    # nowhere.
    logging.getLogger().addHandler(logging.NullHandler())
    manager = Manager("songs", init_schema, upgrade_mod=upgrade)
    # From here on, what OpenLP logs is about the files imported.
    recorder = Recorder()
    logging.getLogger().addHandler(recorder)
    logging.getLogger().setLevel(logging.WARNING)
    if kind == "openlyrics":
        from openlp.plugins.songs.lib.importers.openlyrics import OpenLyricsImport as Importer
    else:
        from openlp.plugins.songs.lib.importers.chordpro import ChordProImport as Importer
    # One import a file, so that a file the importer throws on (it does, on
    # some mistakes) is reported as an error and the others still count.
    wizard = Wizard()
    thrown = []
    source = {}  # song id: the file it came from
    for path in paths:
        importer = Importer(manager, file_paths=[Path(path).resolve()])
        importer.register(wizard)
        try:
            importer.do_import()
        except Exception as error:
            thrown.append("{}: the importer threw {!r}".format(path, error))
        for song in manager.get_all_objects(Song):
            source.setdefault(song.id, path)

    songs = []
    for song in sorted(manager.get_all_objects(Song), key=lambda s: s.id):
        verses = []
        for attributes, text in SongXML().get_verses(song.lyrics):
            verses.append({"name": attributes.get("type", "") + attributes.get("label", ""),
                           "lines": text.split("\n")})
        songs.append({
            "file": source[song.id],
            "title": song.title,
            "alternate_title": song.alternate_title or "",
            "authors": [entry.author.display_name for entry in song.authors_songs],
            "copyright": song.copyright or "",
            "verse_order": song.verse_order or "",
            "verses": verses,
        })
    logging.getLogger().removeHandler(recorder)
    return {"songs": songs, "errors": thrown + wizard.errors() + recorder.errors, "warnings": recorder.warnings}


def main(argv):
    if len(argv) < 3 or argv[1] not in ("openlyrics", "chordpro"):
        sys.stderr.write("usage: openlp_import.py openlyrics|chordpro FILE...\n")
        return 2
    try:
        import openlp.plugins.songs.lib.importers.openlyrics  # noqa: F401
    except ImportError:
        print("SKIP: OpenLP is not installed here (" + INSTALL + ")")
        return 77
    with tempfile.TemporaryDirectory(prefix="openlp-import-") as folder:
        result = import_files(argv[1], argv[2:], Path(folder))
    json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
