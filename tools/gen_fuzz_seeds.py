#!/usr/bin/env python3
"""Writes fuzz seeds: for every package of the catalogue (src/ftddata/packages.txt), one FTDC
package carrying each of its field records once, whole, with every member set (texts from the
member's name, numbers 1, doubles 1.5), so that each record's converters and each package's
handler run from the first input on.

Under --out: ftdc/<TID>-<name> (the package as the compression layer hands it up) and
userapi_package/<TID>-<name> (the same after the route byte that sends it to the dispatcher);
ftdc/unused-<n>: packages of no known type carrying the records that no package names, which
the FTDC target converts all the same.
The fuzz corpus is these merged into the committed one, for instance:
    python3 tools/gen_fuzz_seeds.py --out /tmp/seeds
    build/fuzz/fuzz/ftdc_fuzz -merge=1 fuzz/corpus/ftdc /tmp/seeds/ftdc
"""
import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_ftddata as ftd  # noqa: E402

FTDC_VERSION = 12
CHAIN_LAST = ord('L')
DIALOG_SERIES = 1
HEADER_LENGTH = 20
BODY_MAX = 4000
ROUTE_DISPATCHER = 2


def member_bytes(name, kind, size):
    if kind == 'char' and size > 1:
        return name.encode()[:size - 1].ljust(size, b'\0')
    if kind == 'char':
        return b'1'
    if kind == 'double':
        return struct.pack('>d', 1.5)
    return (1).to_bytes(size, 'big')


def field_bytes(record):
    body = b''.join(member_bytes(name, kind, size) for name, kind, size, _ in record.members)
    return struct.pack('>HH', record.fid, len(body)) + body


def package_bytes(tid, records):
    body = b''.join(field_bytes(record) for record in records)
    if len(body) > BODY_MAX:
        return None
    header = struct.pack('>BBHIIHHI', FTDC_VERSION, CHAIN_LAST, DIALOG_SERIES, tid, 1,
                         len(records), len(body), 0)
    return header + body


def unused_record_packages(records, packages):
    """Packages of TID 0 carrying, as many as fit, the records that no package names."""
    used = {record.name for _, _, uses in packages for record, _, _ in uses}
    out, batch = [], []
    for record in records:
        if record.name in used:
            continue
        if package_bytes(0, batch + [record]) is None:
            out.append(package_bytes(0, batch))
            batch = []
        batch.append(record)
    if batch:
        out.append(package_bytes(0, batch))
    return out


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--records', default='src/ftddata/records.txt')
    parser.add_argument('--packages', default='src/ftddata/packages.txt')
    parser.add_argument('--out', required=True)
    args = parser.parse_args()
    records = ftd.read_records(args.records)
    packages = ftd.read_packages(args.packages, records)
    for target in ('ftdc', 'userapi_package'):
        os.makedirs(os.path.join(args.out, target), exist_ok=True)
    for tid, name, uses in packages:
        package = package_bytes(tid, [record for record, _, _ in uses])
        if package is None:
            sys.exit('package %s does not fit one body' % name)
        file_name = '%04X-%s' % (tid, name)
        write(os.path.join(args.out, 'ftdc', file_name), package)
        write(os.path.join(args.out, 'userapi_package', file_name), bytes([ROUTE_DISPATCHER]) + package)
    for i, package in enumerate(unused_record_packages(records, packages)):
        write(os.path.join(args.out, 'ftdc', 'unused-%d' % i), package)


if __name__ == '__main__':
    main()
