# The same visits through Python's sqlite3 module: the same table, pragmas and replace, one
# statement per visit. Prints the total in milliseconds and the slowest visit in microseconds.
import sqlite3
import sys
import time

folder, visits = sys.argv[1], int(sys.argv[2])
db = sqlite3.connect(folder + "/peer.db", isolation_level=None)
for pragma in ("locking_mode=EXCLUSIVE", "journal_mode=WAL", "synchronous=NORMAL"):
    db.execute("PRAGMA " + pragma)
db.executescript(
    "CREATE TABLE visits (url TEXT PRIMARY KEY, title TEXT NOT NULL DEFAULT '',"
    " last_visited INTEGER NOT NULL, last_updated INTEGER NOT NULL, expires INTEGER NOT NULL);"
    "CREATE INDEX visits_by_time ON visits(last_visited DESC);"
    "CREATE INDEX visits_by_expiry ON visits(expires)")
sql = ("INSERT OR REPLACE INTO visits(url, title, last_visited, last_updated, expires)"
       " VALUES(?, ?, ?, ?, ?)")
start = time.perf_counter()
slowest = 0.0
for i in range(visits):
    before = time.perf_counter()
    t = 1700000000 + i
    db.execute(sql, ("https://example.org/page/%d?q=research" % i,
                     "A page about research, number %d" % i, t, t, t + 90 * 86400))
    slowest = max(slowest, (time.perf_counter() - before) * 1e6)
print("%.2f %.0f" % ((time.perf_counter() - start) * 1000, slowest))
