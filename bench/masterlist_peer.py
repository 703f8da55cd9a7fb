# The peer of the master-list benchmark: Python's sqlite3 and html modules doing the same three
# steps as bench/masterlist_bench on the same data, in the same database settings (WAL, exclusive
# lock, synchronous NORMAL, one transaction per change). Prints "add describe page" in ms.
#
# usage: /usr/bin/python3 masterlist_peer.py FOLDER ROWS
import html
import os
import sqlite3
import sys
import time

folder, rows = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(os.path.join(folder, "peer.db"), isolation_level=None)
for pragma in ("locking_mode=EXCLUSIVE", "journal_mode=WAL", "synchronous=NORMAL"):
    db.execute("PRAGMA " + pragma)
db.execute("CREATE TABLE master_list(position INTEGER PRIMARY KEY, title TEXT NOT NULL,"
           " url TEXT NOT NULL, description TEXT NOT NULL DEFAULT '')")
results = [("http://Site.test/page/%d" % i, " <b>Snippet</b> of page &amp; %d " % i)
           for i in range(rows)]
listed = []

start = time.perf_counter()
for i in range(rows):
    row = ["page <%d>" % i, "http://site.test/page/%d" % i, ""]
    listed.append(row)
    db.execute("BEGIN EXCLUSIVE")
    db.execute("INSERT INTO master_list(position, title, url, description) VALUES(?, ?, ?, '')",
               (i, row[0], row[1]))
    db.execute("COMMIT")
add = (time.perf_counter() - start) * 1000

start = time.perf_counter()
first = {}
for url, snippet in results:
    first.setdefault(url.lower(), snippet)
for row in listed:
    snippet = first.get(row[1].lower(), "").strip(" \t\r\n")
    row[2] = html.unescape(snippet.replace("<b>", "").replace("</b>", ""))
db.execute("BEGIN EXCLUSIVE")
db.executemany("UPDATE master_list SET description = ? WHERE position = ?",
               ((row[2], i) for i, row in enumerate(listed)))
db.execute("COMMIT")
describe = (time.perf_counter() - start) * 1000

start = time.perf_counter()
lines = ["<html>", "<head>", "<TITLE>Links</TITLE>", "</head>", "<body>",
         '<font face="Arial"  size="6" color="#000000">Links</font></font><p>']
for title, url, description in listed:
    lines.append("<b>%s</b><br>" % html.escape(title[:1].upper() + title[1:]))
    if description.strip():
        lines += [html.escape(description.strip()), "<br>"]
    lines += ['<A HREF="%s">%s</A><br>' % (html.escape(url), html.escape(url)), "<br>"]
lines += ["</body>", "</html>"]
target = os.path.join(folder, "peerpage.htm")
with open(target + ".tmp", "w", encoding="utf-8-sig", newline="") as out:
    out.write("".join(line + "\r\n" for line in lines))
os.replace(target + ".tmp", target)
page = (time.perf_counter() - start) * 1000
print("%.2f %.2f %.2f" % (add, describe, page))
