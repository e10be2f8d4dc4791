#!/usr/bin/python3
"""Times Python's plistlib writing and reading a binary property list, for comparison with
bench_plist. Run by hand:

  build/default/bench/bench_plist --write_contact=/tmp/contact.bplist
  build/default/bench/bench_plist --write_contact=/tmp/contact-picture.bplist,picture
  /usr/bin/python3 bench/plistlib_bench.py /tmp/contact.bplist /tmp/contact-picture.bplist
"""
import plistlib
import sys
import timeit


def per_call_us(statement, seconds=2.0):
    timer = timeit.Timer(statement)
    count, _ = timer.autorange()
    runs = max(1, int(seconds / max(timer.timeit(count) / count, 1e-9)))
    return min(timer.repeat(repeat=5, number=runs)) / runs * 1e6


def main(paths):
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        value = plistlib.loads(data, fmt=plistlib.FMT_BINARY)
        write = per_call_us(lambda: plistlib.dumps(value, fmt=plistlib.FMT_BINARY))
        read = per_call_us(lambda: plistlib.loads(data, fmt=plistlib.FMT_BINARY))
        both = per_call_us(
            lambda: plistlib.loads(plistlib.dumps(value, fmt=plistlib.FMT_BINARY),
                                   fmt=plistlib.FMT_BINARY))
        print("%s (%d bytes): write %.1f us, read %.1f us, write+read %.1f us"
              % (path, len(data), write, read, both))


if __name__ == "__main__":
    main(sys.argv[1:])
