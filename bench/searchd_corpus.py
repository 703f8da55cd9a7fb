#!/usr/bin/python3
"""Writes the search service benchmark's corpus and queries, the same on every run.

usage: searchd_corpus.py FOLDER PAGES QUERIES

FOLDER/pages/NNNN/pNNNNNNN.html: PAGES HTML pages of 150 to 450 words drawn from a vocabulary of
8,000 made-up words with a Zipf-like frequency, so that common words match thousands of pages
and rare ones a few. FOLDER/queries.txt: QUERIES queries of one to three words of middling
frequency, one per line. A fixed linear congruential generator makes every byte reproducible
whatever the Python version.
"""
import os
import sys


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return self.state >> 33

    def below(self, n):
        return self.next() % n


def make_vocabulary(rng, size):
    syllables = ["ka", "lo", "mi", "ne", "ru", "sa", "te", "vi", "zo", "pa", "dre", "fon",
                 "gal", "hex", "jor", "kin", "lum", "mar", "nox", "pel", "quor", "ris", "sul",
                 "tam", "ul", "ver", "wen", "yal", "zen", "bri"]
    words, seen = [], set()
    while len(words) < size:
        word = "".join(syllables[rng.below(len(syllables))] for _ in range(2 + rng.below(3)))
        if word not in seen:
            seen.add(word)
            words.append(word)
    return words


def zipf_table(size):
    # Cumulative weights 1/(rank+10): a long tail without a few words swamping everything.
    total, table = 0.0, []
    for rank in range(size):
        total += 1.0 / (rank + 10)
        table.append(total)
    return table, total


def pick(rng, table, total):
    target = (rng.next() / float(1 << 31)) * total
    lo, hi = 0, len(table) - 1
    while lo < hi:
        mid = (lo + hi) // 2
        if table[mid] < target:
            lo = mid + 1
        else:
            hi = mid
    return lo


def main():
    folder, pages, queries = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = Lcg(20240601)
    words = make_vocabulary(rng, 8000)
    table, total = zipf_table(len(words))
    for n in range(pages):
        sub = os.path.join(folder, "pages", "%04d" % (n // 1000))
        os.makedirs(sub, exist_ok=True)
        title = " ".join(words[pick(rng, table, total)] for _ in range(3 + rng.below(4)))
        paragraphs = []
        for _ in range(3 + rng.below(4)):
            sentence = [words[pick(rng, table, total)] for _ in range(50 + rng.below(60))]
            paragraphs.append("<p>" + " ".join(sentence) + ".</p>")
        with open(os.path.join(sub, "p%07d.html" % n), "w") as page:
            page.write("<!DOCTYPE html>\n<html><head><title>%s</title></head>\n<body><h1>%s</h1>\n%s\n"
                       "</body></html>\n" % (title, title, "\n".join(paragraphs)))
    with open(os.path.join(folder, "queries.txt"), "w") as out:
        for _ in range(queries):
            # Ranks 20 to 2,000: words found on tens to thousands of pages.
            count = 1 + rng.below(3)
            out.write(" ".join(words[20 + rng.below(1980)] for _ in range(count)) + "\n")


if __name__ == "__main__":
    main()
