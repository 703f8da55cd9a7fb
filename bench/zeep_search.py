#!/usr/bin/python3
"""The peer of the search benchmark: the same search made with zeep, Debian's SOAP client.

    zeep_search.py --endpoint URL [--results N] [--key-file FILE] PHRASE

Reads the service description from the server of URL (path /GoogleSearch.wsdl), then makes one
doGoogleSearch call per ten results, as the search driver does, and prints the number of results.
Never touches the network: the SOAP encoding schema that the description refers to is served
from the local copy next to this script.
"""

import argparse
import os
import sys
from urllib.parse import urlsplit, urlunsplit

import zeep
import zeep.transports

SOAP_ENCODING = "http://schemas.xmlsoap.org/soap/encoding/"
HERE = os.path.dirname(os.path.abspath(__file__))


class LocalSchemaTransport(zeep.transports.Transport):
    """A transport that answers the SOAP encoding schema from disk and refuses other hosts."""

    def __init__(self, allowed_netloc, **kwargs):
        super().__init__(**kwargs)
        self._allowed = allowed_netloc

    def load(self, url):
        if url.rstrip("/") == SOAP_ENCODING.rstrip("/"):
            with open(os.path.join(HERE, "soap-encoding.xsd"), "rb") as schema:
                return schema.read()
        if urlsplit(url).netloc != self._allowed:
            raise ValueError("refusing to load %s: the benchmark stays on loopback" % url)
        return super().load(url)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--endpoint", required=True)
    parser.add_argument("--results", type=int, default=500)
    parser.add_argument("--key-file")
    parser.add_argument("phrase")
    args = parser.parse_args()

    key = "loopback-key"
    if args.key_file:
        with open(args.key_file, encoding="utf-8") as f:
            key = f.readline().rstrip("\r\n ")

    parts = urlsplit(args.endpoint)
    wsdl = urlunsplit((parts.scheme, parts.netloc, "/GoogleSearch.wsdl", "", ""))
    client = zeep.Client(wsdl, transport=LocalSchemaTransport(parts.netloc, timeout=30))
    service = client.create_service(
        "{urn:GoogleSearch}GoogleSearchBinding", args.endpoint)

    stored = 0
    for block in range(args.results // 10):
        result = service.doGoogleSearch(
            key=key, q=args.phrase, start=10 * block, maxResults=10, filter=True,
            restrict="", safeSearch=False, lr="", ie="", oe="")
        # zeep unwraps the SOAP-encoded array into a plain list of elements.
        elements = result["resultElements"] if result is not None else None
        stored += min(len(elements or []), 10)
    print("%d results" % stored)
    return 0


if __name__ == "__main__":
    sys.exit(main())
