# The peer of the import benchmark: Python's html.parser and sqlite3 doing what
# `trawlix-cli import FILE` does. It reads a Netscape bookmark file (folders flattened, a <DD>
# after a bookmark is its description) or a RIS file (TI/T1, UR, AB/N2), leaves out addresses that
# are no page or were read already, and adds the rows to a fresh database in one transaction, in
# the program's database settings. Prints the number of rows added.
#
# usage: /usr/bin/python3 import_peer.py FILE DATABASE
import html.parser
import secrets
import sqlite3
import sys
import time

path, database = sys.argv[1], sys.argv[2]
with open(path, "rb") as f:
    text = f.read().decode("utf-8", "replace")


class Bookmarks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows = []
        self.field = None  # "title" inside <A>, "description" after <DD>
        self.current = None

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            attrs = dict(attrs)
            self.current = [attrs.get("href", ""), "", "", int(attrs.get("add_date") or 0)]
            self.rows.append(self.current)
            self.field = 1
        elif tag == "dd" and self.current is not None:
            self.field = 2
        elif tag in ("dt", "dl", "h3"):
            self.field = None
            if tag != "dt":
                self.current = None

    def handle_endtag(self, tag):
        if tag == "a":
            self.field = None

    def handle_data(self, data):
        if self.field is not None:
            self.current[self.field] += data


def read_ris(text):
    rows, record = [], None
    for line in text.splitlines():
        tag, value = line[:2], line[6:].strip()
        if tag == "TY":
            record = ["", "", "", 0]
        elif record is None:
            continue
        elif tag == "ER":
            rows.append(record)
            record = None
        elif tag in ("TI", "T1"):
            record[1] = value
        elif tag == "UR":
            record[0] = value
        elif tag in ("AB", "N2"):
            record[2] = value
    return rows


if text.lstrip().upper().startswith("<!DOCTYPE NETSCAPE-BOOKMARK-FILE"):
    parser = Bookmarks()
    parser.feed(text)
    parser.close()
    rows = parser.rows
else:
    rows = read_ris(text)
pages = ("http://", "https://", "file://", "ftp://")
rows = [r for r in rows if r[0].lower().startswith(pages)]

db = sqlite3.connect(database, isolation_level=None)
for pragma in ("locking_mode=EXCLUSIVE", "journal_mode=WAL", "synchronous=NORMAL"):
    db.execute("PRAGMA " + pragma)
db.execute("CREATE TABLE master_list(position INTEGER PRIMARY KEY, title TEXT NOT NULL,"
           " url TEXT NOT NULL, description TEXT NOT NULL DEFAULT '', added INTEGER NOT NULL"
           " DEFAULT 0, copy_name TEXT NOT NULL DEFAULT '', kept_at INTEGER NOT NULL DEFAULT 0)")
seen, fresh, now = set(), [], int(time.time())
for url, title, description, added in rows:
    if url in seen:
        continue
    seen.add(url)
    fresh.append((len(fresh), title.strip(), url, description.strip(), added or now,
                  secrets.token_hex(8)))
db.execute("BEGIN EXCLUSIVE")
db.executemany("INSERT INTO master_list(position, title, url, description, added, copy_name,"
               " kept_at) VALUES(?, ?, ?, ?, ?, ?, 0)", fresh)
db.execute("COMMIT")
print(len(fresh))
