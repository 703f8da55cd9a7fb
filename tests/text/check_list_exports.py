"""Reads the master list's exports with readers that share no code with the program.

usage: check_list_exports.py RIS CSL_JSON BOOKMARKS EXPECTED_JSON
EXPECTED_JSON holds the rows as [{"title", "url", "description", "date": [y, m, d] or null}].
Prints "ok" and exits 0 when every file gives those rows back; else prints what differs.
"""
import html.parser
import json
import re
import sys

import jsonschema

# The part of the CSL-JSON schema (citation-style-language/schema, csl-data.json) that these
# items use: an array of items with id and type, strings for the texts, date-parts for dates.
CSL_SCHEMA = {
    "type": "array",
    "items": {
        "type": "object",
        "required": ["id", "type"],
        "properties": {
            "id": {"type": ["string", "number"]},
            "type": {"enum": ["webpage", "article", "book", "document", "post-weblog"]},
            "title": {"type": "string"},
            "URL": {"type": "string"},
            "abstract": {"type": "string"},
            "accessed": {
                "type": "object",
                "required": ["date-parts"],
                "properties": {
                    "date-parts": {
                        "type": "array", "minItems": 1, "maxItems": 2,
                        "items": {"type": "array", "minItems": 1, "maxItems": 3,
                                  "items": {"type": ["string", "number"]}},
                    }
                },
                "additionalProperties": False,
            },
        },
    },
}

problems = []


def expect(what, got, want):
    if got != want:
        problems.append(f"{what}: got {got!r}, want {want!r}")


def check_ris(text, rows):
    lines = text.split("\r\n")
    records, current = [], None
    for number, line in enumerate(lines, 1):
        if line == "":
            continue
        m = re.fullmatch(r"([A-Z][A-Z0-9])  - (.*)", line)
        if not m:
            problems.append(f"RIS line {number} is no tag line: {line!r}")
            continue
        tag, value = m.groups()
        if tag == "TY":
            if current is not None:
                problems.append(f"RIS line {number}: TY inside a record")
            current = {"TY": value}
        elif tag == "ER":
            if value != "":
                problems.append(f"RIS line {number}: ER carries {value!r}")
            records.append(current)
            current = None
        else:
            current.setdefault(tag, value)
    if current is not None:
        problems.append("RIS: last record has no ER")
    expect("RIS record count", len(records), len(rows))
    for record, row in zip(records, rows):
        expect("RIS TY", record.get("TY"), "ELEC")
        expect("RIS TI", record.get("TI"), row["title"])
        expect("RIS UR", record.get("UR"), row["url"])
        expect("RIS AB", record.get("AB"), row["description"] or None)
        date = row["date"]
        want = None if date is None else "%04d/%02d/%02d/" % tuple(date)
        expect("RIS Y2", record.get("Y2"), want)
        expect("RIS DA", record.get("DA"), want)


def check_csl(text, rows):
    items = json.loads(text)
    jsonschema.validate(items, CSL_SCHEMA)
    expect("CSL item count", len(items), len(rows))
    for item, row in zip(items, rows):
        expect("CSL type", item["type"], "webpage")
        expect("CSL title", item.get("title"), row["title"])
        expect("CSL URL", item.get("URL"), row["url"])
        expect("CSL abstract", item.get("abstract"), row["description"] or None)
        want = None if row["date"] is None else {"date-parts": [row["date"]]}
        expect("CSL accessed", item.get("accessed"), want)


class Bookmarks(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.marks, self.into, self.doctype = [], None, None

    def handle_decl(self, decl):
        self.doctype = decl

    def handle_starttag(self, tag, attrs):
        self.into = None
        if tag == "a":
            attrs = dict(attrs)
            self.marks.append({"href": attrs.get("href"), "add_date": attrs.get("add_date"),
                               "title": "", "dd": None})
            self.into = "title"
        elif tag == "dd":
            self.marks[-1]["dd"] = ""
            self.into = "dd"

    def handle_endtag(self, tag):
        self.into = None

    def handle_data(self, data):
        if self.into == "title":
            self.marks[-1]["title"] += data
        elif self.into == "dd":
            self.marks[-1]["dd"] += data


def check_bookmarks(text, rows):
    parser = Bookmarks()
    parser.feed(text)
    parser.close()
    expect("bookmark doctype", parser.doctype, "DOCTYPE NETSCAPE-Bookmark-file-1")
    expect("bookmark count", len(parser.marks), len(rows))
    for mark, row in zip(parser.marks, rows):
        expect("bookmark HREF", mark["href"], row["url"])
        expect("bookmark title", mark["title"], row["title"])
        dd = None if mark["dd"] is None else mark["dd"].strip()
        expect("bookmark DD", dd, row["description"] or None)
        expect("bookmark ADD_DATE present", mark["add_date"] is not None, row["date"] is not None)


def main():
    ris, csl, marks, expected = sys.argv[1:5]
    read = lambda path: open(path, encoding="utf-8", newline="").read()
    rows = json.loads(read(expected))
    check_ris(read(ris), rows)
    check_csl(read(csl), rows)
    check_bookmarks(read(marks), rows)
    if problems:
        print("\n".join(problems))
        return 1
    print("ok")
    return 0


sys.exit(main())
