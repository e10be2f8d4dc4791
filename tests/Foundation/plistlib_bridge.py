#!/usr/bin/python3
"""Python's plistlib, an independent reader and writer of binary property lists, for the tests.

  plistlib_bridge.py read FILE...   prints, per file, one line: the canonical form of the
                                    property list in it, or "error: ..." when plistlib refuses it
  plistlib_bridge.py write DIR      reads canonical forms from stdin, one per line, and writes the
                                    n-th (from 0) as DIR/<n>.bplist with plistlib (FMT_BINARY)

Canonical form (tests/Foundation/PlistTestSupport.h makes the same): b:1, i:-5,
r:<16 hex digits of the IEEE bits>, d:<the same for seconds since 2001-01-01>, s:<UTF-8 as hex>,
x:<bytes as hex>, a(v,v,...), k(<key UTF-8 as hex>=v,...) with keys in code point order.
"""
import datetime
import plistlib
import struct
import sys

EPOCH = datetime.datetime(2001, 1, 1)


def bits(number):
    return struct.pack(">d", number).hex()


def canonical(value):
    if isinstance(value, bool):
        return "b:1" if value else "b:0"
    if isinstance(value, int):
        return "i:%d" % value
    if isinstance(value, float):
        return "r:" + bits(value)
    if isinstance(value, datetime.datetime):
        return "d:" + bits((value - EPOCH).total_seconds())
    if isinstance(value, str):
        return "s:" + value.encode("utf-8").hex()
    if isinstance(value, bytes):
        return "x:" + value.hex()
    if isinstance(value, list):
        return "a(" + ",".join(canonical(v) for v in value) + ")"
    if isinstance(value, dict):
        items = sorted(value.items())
        return "k(" + ",".join(k.encode("utf-8").hex() + "=" + canonical(v) for k, v in items) + ")"
    raise TypeError("no canonical form for %r" % type(value))


class Parser:
    def __init__(self, text):
        self.text = text
        self.at = 0

    def until(self, stops):
        start = self.at
        while self.at < len(self.text) and self.text[self.at] not in stops:
            self.at += 1
        return self.text[start:self.at]

    def expect(self, char):
        if self.text[self.at] != char:
            raise ValueError("expected %r at %d in %r" % (char, self.at, self.text))
        self.at += 1

    def value(self):
        tag = self.text[self.at]
        if tag in "ak":
            self.at += 1
            self.expect("(")
            items = []
            while self.text[self.at] != ")":
                if items:
                    self.expect(",")
                if tag == "a":
                    items.append(self.value())
                else:
                    key = bytes.fromhex(self.until("=")).decode("utf-8")
                    self.expect("=")
                    items.append((key, self.value()))
            self.expect(")")
            return items if tag == "a" else dict(items)
        self.at += 1
        self.expect(":")
        body = self.until(",)")
        if tag == "b":
            return body == "1"
        if tag == "i":
            return int(body)
        if tag == "r":
            return struct.unpack(">d", bytes.fromhex(body))[0]
        if tag == "d":
            seconds = struct.unpack(">d", bytes.fromhex(body))[0]
            return EPOCH + datetime.timedelta(seconds=seconds)
        if tag == "s":
            return bytes.fromhex(body).decode("utf-8")
        if tag == "x":
            return bytes.fromhex(body)
        raise ValueError("unknown tag %r" % tag)


def main(argv):
    if len(argv) >= 2 and argv[1] == "read":
        for name in argv[2:]:
            try:
                with open(name, "rb") as f:
                    print(canonical(plistlib.load(f, fmt=plistlib.FMT_BINARY)))
            except Exception as e:  # the caller compares texts; a refusal is one too
                print("error: %s" % e)
        return 0
    if len(argv) == 3 and argv[1] == "write":
        for n, line in enumerate(sys.stdin.read().splitlines()):
            with open("%s/%d.bplist" % (argv[2], n), "wb") as f:
                plistlib.dump(Parser(line).value(), f, fmt=plistlib.FMT_BINARY)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
