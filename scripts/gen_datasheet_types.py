#!/usr/bin/env python3
"""Generates the packed record header of the PLC library from one table.

Reads scripts/datasheet_records.txt and writes include/datasheet_types.h:
every record under #pragma pack(1), a static_assert of every size and of
every listed offset, and the default constructors the table asks for.
Run it from anywhere after changing the table (or give --out DIR to write
elsewhere); commit its output.

Table lines (blank lines and lines starting with # are skipped):
  enum NAME / NAME VALUE ... / end
  record NAME SIZE [ctor] [like OTHER]      (like: the same fields as OTHER)
    OFFSET TYPE NAME[LEN]... [=DEFAULT]     (OFFSET is - where none is printed)
    OFFSET bits FLAG[=1] FLAG ...            (one byte of one-bit flags, bit 0 first;
                                              a FLAG of - is an unnamed spare bit)
    sub NAME ... endsub                      (a named sub-record of its own)
  end
A record marked ctor, and every record holding one, gets a default
constructor that sets every field to its DEFAULT or to zero; members whose
record has a constructor keep theirs.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCALARS = {"Bool", "Byte", "Word", "DWord", "SInt", "Int", "DInt", "USInt", "UInt", "UDInt",
           "Real", "LReal", "Char", "Date", "Time_Of_Day", "Time", "LTime", "Date_And_Time",
           "LDT"}


class Record:
    def __init__(self, name, size, ctor, like):
        self.name, self.size, self.ctor, self.like = name, size, ctor, like
        self.items = []  # ("field", off, type, name, len, default) / ("bits", off, flags) / ("sub", name, items)


def parse(path):
    enums, records, order = [], {}, []
    stack = None
    cur = None
    with open(path) as f:
        lines = [l.split("#", 1)[0].split() for l in f]
    for words in lines:
        if not words:
            continue
        head = words[0]
        if cur is None:
            if head == "enum":
                cur = ("enum", words[1], [])
            elif head == "record":
                ctor = "ctor" in words
                like = words[words.index("like") + 1] if "like" in words else None
                cur = Record(words[1], int(words[2]), ctor, like)
                stack = [cur.items]
            else:
                sys.exit("bad line: " + " ".join(words))
            continue
        if head == "end":
            if isinstance(cur, Record):
                if cur.like:
                    cur.items = records[cur.like].items
                records[cur.name] = cur
                order.append(("record", cur))
            else:
                order.append(("enum", cur))
            cur = None
        elif isinstance(cur, tuple):
            cur[2].append((words[0], words[1]))
        elif head == "sub":
            items = []
            stack[-1].append(("sub", words[1], items))
            stack.append(items)
        elif head == "endsub":
            stack.pop()
        elif words[1] == "bits":
            flags = []
            for w in words[2:]:
                n, _, d = w.partition("=")
                flags.append((n, d or "0"))
            stack[-1].append(("bits", words[0], flags))
        else:
            off, typ, name = words[0], words[1], words[2]
            dflt = words[3][1:] if len(words) > 3 else None
            length = None
            if "[" in name:
                name, rest = name.split("[", 1)
                length = "[" + rest
            stack[-1].append(("field", off, typ, name, length, dflt))
    return order, records


def has_ctor(records, typ):
    r = records.get(typ)
    if r is None:
        return False
    return r.ctor or any(has_ctor(records, i[2]) for i in r.items if i[0] == "field")


def emit_fields(out, items, indent):
    pad = " " * indent
    for it in items:
        if it[0] == "field":
            _, off, typ, name, length, _ = it
            out.append("%s%s %s%s;" % (pad, typ, name, length or ""))
        elif it[0] == "bits":
            for n, _ in it[2]:
                out.append("%suint8_t %s: 1;" % (pad, "" if n == "-" else n + " "))
        else:
            out.append("%sstruct {" % pad)
            emit_fields(out, it[2], indent + 4)
            out.append("%s} %s;" % (pad, it[1]))


def emit_init(out, records, items, prefix):
    for it in items:
        if it[0] == "field":
            _, off, typ, name, length, dflt = it
            ref = prefix + name
            if has_ctor(records, typ):
                continue
            if length or typ not in SCALARS:
                if dflt is not None:
                    sys.exit("default of an array or record: " + ref)
                out.append("        memset(static_cast<void *>(&%s), 0, sizeof %s);" % (ref, ref))
            else:
                out.append("        %s = %s;" % (ref, dflt or "0"))
        elif it[0] == "bits":
            for n, d in it[2]:
                if n != "-":
                    out.append("        %s%s = %s;" % (prefix, n, d))
        else:
            emit_init(out, records, it[2], prefix + it[1] + ".")


def emit_asserts(out, rname, items, prefix):
    for it in items:
        if it[0] == "field" and it[1] != "-":
            out.append("static_assert(offsetof(%s, %s%s) == %s, \"%s.%s%s\");"
                       % (rname, prefix, it[3], it[1], rname, prefix, it[3]))
        elif it[0] == "sub":
            emit_asserts(out, rname, it[2], prefix + it[1] + ".")


def generate(order, records):
    out = ["// Generated by scripts/gen_datasheet_types.py from scripts/datasheet_records.txt;",
           "// do not edit.",
           "#ifndef INCLUDE_DATASHEET_TYPES_H",
           "#define INCLUDE_DATASHEET_TYPES_H",
           "",
           "// Packed records of the PLC telegram library, shared with the PLC bridge as",
           "// whole byte images: multi-byte fields in memory order, no padding.",
           "",
           "#include <stddef.h>",
           "#include <stdint.h>",
           "#include <string.h>",
           "",
           "#include \"../plcsrv/framework/kelm_type.h\"",
           "",
           "#pragma pack(push, 1)",
           ""]
    for kind, obj in order:
        if kind == "enum":
            _, name, values = obj
            out.append("enum %s {" % name)
            for n, v in values:
                out.append("    %s = %s," % (n, v))
            out.append("};")
            out.append("static_assert(sizeof(%s) == 4, \"%s\");" % (name, name))
            out.append("")
            continue
        r = obj
        out.append("struct %s {" % r.name)
        emit_fields(out, r.items, 4)
        if has_ctor(records, r.name):
            body = []
            emit_init(body, records, r.items, "")
            out.append("")
            out.append("    %s() {" % r.name)
            out.extend(body)
            out.append("    }")
        out.append("};")
        out.append("static_assert(sizeof(%s) == %d, \"%s\");" % (r.name, r.size, r.name))
        emit_asserts(out, r.name, r.items, "")
        out.append("")
    out.append("#pragma pack(pop)")
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


def main():
    out_dir = os.path.join(ROOT, "include")
    if len(sys.argv) == 3 and sys.argv[1] == "--out":
        out_dir = sys.argv[2]
    elif len(sys.argv) != 1:
        sys.exit("usage: gen_datasheet_types.py [--out DIR]")
    order, records = parse(os.path.join(ROOT, "scripts", "datasheet_records.txt"))
    with open(os.path.join(out_dir, "datasheet_types.h"), "w") as f:
        f.write(generate(order, records))


if __name__ == "__main__":
    main()
