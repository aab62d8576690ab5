#!/usr/bin/env python3
"""Generates the packed records of the PLC library and their byte-order codec.

Reads scripts/datasheet_records.txt and writes include/datasheet_types.h:
every record under #pragma pack(1), a static_assert of every size and of
every listed offset, and the default constructors the table asks for; and
plcsrv/datasheet/byteorder_records.{h,cpp}: one ex_big_little_endian
operation per record, with the list of them all for tests.
Run it from anywhere after changing the table (or give --out DIR to write
all three files there); commit its output.

Table lines (blank lines and lines starting with # are skipped):
  enum NAME / NAME VALUE ... / end
  record NAME SIZE [ctor] [like OTHER] [nocodec | keep]
                                            (like: the same fields as OTHER;
                                             nocodec: no codec operation;
                                             keep: the operation copies it)
  shape NAME SIZE ... end                   (fields for records to be like;
                                             not a record itself)
    OFFSET TYPE NAME[LEN]... [=DEFAULT] [keep]
                                            (OFFSET is - where none is printed;
                                             keep: the codec copies the field)
    OFFSET bits FLAG[=1] FLAG ...            (one byte of one-bit flags, bit 0 first;
                                              a FLAG of - is an unnamed spare bit)
    sub NAME ... endsub                      (a named sub-record of its own)
  end
A record marked ctor, and every record holding one, gets a default
constructor that sets every field to its DEFAULT or to zero; members whose
record has a constructor keep theirs.

Log texts (after the records they name):
  text NAME... / TOKEN ... / end            (Rl_StrDataEx of each record named)
  subtext NAME / TOKEN ... / end            (RL_CmdStr_Ex of a pointer: a sub-text)
  payload NAME... / TOKEN ... / end         (RL_CmdStr_Ex(name, pointer): name, "::", row)
  TOKEN: PATH,  PATH⏎  PATH∅                (value and ",", a line feed or nothing)
         (int)PATH,                         (a Real truncated toward zero)
         PATH[A..B],                        (elements A to B: "," between, the mark after the last)
         PATH[N]/9  PATH[N]/9.  PATH[N]%10  (lists of N: a line feed after the indices
                                             0, 9, 18... and after the last (/9), or not
                                             after the last (/9.); after 9, 19, 29... and
                                             after the last (%10))
         {PATH}  {PATH[A..B]}               (record texts, nothing after them)
         [PATH]                             (the sub-text of a header)
         "LABEL"                            (appended as it stands, C escapes allowed)
  PATH is a field name, with sub-record, nested-record and index steps (a.b[2].c).
These write plcsrv/datasheet/record_texts.{h,cpp}.

The codec operation of a record starts from a copy of its argument and sets
every multi-byte number from the argument with its bytes reversed, arrays
element by element, nested records through their own operation; one-byte
fields, flag bytes and the fields and records marked keep stay as they are.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIDTHS = {"Bool": 1, "Byte": 1, "Word": 2, "DWord": 4, "SInt": 1, "Int": 2, "DInt": 4,
          "USInt": 1, "UInt": 2, "UDInt": 4, "Real": 4, "LReal": 8, "Char": 1, "Date": 2,
          "Time_Of_Day": 4, "Time": 4, "LTime": 8, "Date_And_Time": 8, "LDT": 8}
SCALARS = set(WIDTHS)


class Record:
    def __init__(self, name, size, ctor, like, codec, shape):
        self.name, self.size, self.ctor, self.like = name, size, ctor, like
        self.codec = codec  # "rule", "keep" or None
        self.shape = shape
        self.items = []  # ("field", off, type, name, len, default, keep) / ("bits", off, flags) / ("sub", name, items)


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
        if cur is None and head in TEXT_KINDS:
            cur = TextBlock(head, words[1:])
            continue
        if isinstance(cur, TextBlock):
            if head == "end":
                TEXTS.append(cur)
                cur = None
            else:
                cur.tokens.extend(words)
            continue
        if cur is None:
            if head == "enum":
                cur = ("enum", words[1], [])
            elif head in ("record", "shape"):
                ctor = "ctor" in words
                like = words[words.index("like") + 1] if "like" in words else None
                codec = None if "nocodec" in words or head == "shape" else \
                    "keep" if "keep" in words[3:] else "rule"
                cur = Record(words[1], int(words[2]), ctor, like, codec, head == "shape")
                stack = [cur.items]
            else:
                sys.exit("bad line: " + " ".join(words))
            continue
        if head == "end":
            if isinstance(cur, Record):
                if cur.like:
                    cur.items = records[cur.like].items
                records[cur.name] = cur
                if not cur.shape:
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
            dflt = None
            keep = False
            for w in words[3:]:
                if w.startswith("="):
                    dflt = w[1:]
                elif w == "keep":
                    keep = True
                else:
                    sys.exit("bad field word: " + " ".join(words))
            length = None
            if "[" in name:
                name, rest = name.split("[", 1)
                length = "[" + rest
            stack[-1].append(("field", off, typ, name, length, dflt, keep))
    return order, records


TEXT_KINDS = ("text", "subtext", "payload")
TEXTS = []  # TextBlock of the table, in order


class TextBlock:
    def __init__(self, kind, names):
        self.kind, self.names, self.tokens = kind, names, []


def has_ctor(records, typ):
    r = records.get(typ)
    if r is None:
        return False
    return r.ctor or any(has_ctor(records, i[2]) for i in r.items if i[0] == "field")


def emit_fields(out, items, indent):
    pad = " " * indent
    for it in items:
        if it[0] == "field":
            _, off, typ, name, length, _, _ = it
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
            _, off, typ, name, length, dflt, _ = it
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


def dims(length):
    return [int(d) for d in length.strip("[]").split("][")] if length else []


def changes(records, items):
    """True when converting the items can change a byte."""
    for it in items:
        if it[0] == "field":
            typ, keep = it[2], it[6]
            if keep:
                continue
            if typ in SCALARS:
                if WIDTHS[typ] > 1:
                    return True
            elif records[typ].codec == "rule" and changes(records, records[typ].items):
                return True
        elif it[0] == "sub" and changes(records, it[2]):
            return True
    return False


def emit_codec_members(out, records, owner, items, prefix):
    for it in items:
        if it[0] == "sub":
            emit_codec_members(out, records, owner, it[2], prefix + it[1] + ".")
            continue
        if it[0] != "field":
            continue  # flag bytes keep their bits
        _, _, typ, name, length, _, keep = it
        if typ in SCALARS:
            if keep or WIDTHS[typ] == 1:
                continue
        else:
            sub = records.get(typ)
            if sub is None or sub.codec is None:
                sys.exit("%s.%s: %s has no codec operation" % (owner, prefix + name, typ))
            if sub.codec == "keep" or not changes(records, sub.items):
                continue
        index = ""
        pad = "    "
        for depth, n in enumerate(dims(length)):
            var = "ijk"[depth]
            out.append("%sfor (int %s = 0; %s < %d; ++%s)" % (pad, var, var, n, var))
            pad += "    "
            index += "[%s]" % var
        ref = prefix + name + index
        if typ in SCALARS:
            out.append("%sex_reverse_bytes(&r.%s, &a->%s, sizeof r.%s);" % (pad, ref, ref, ref))
        else:
            out.append("%sr.%s = ex_big_little_endian(&a->%s);" % (pad, ref, ref))


def codec_records(order):
    return [obj for kind, obj in order if kind == "record" and obj.codec]


def generate_codec_header(order, records):
    out = ["// Generated by scripts/gen_datasheet_types.py from scripts/datasheet_records.txt;",
           "// do not edit.",
           "#ifndef PLCSRV_DATASHEET_BYTEORDER_RECORDS_H",
           "#define PLCSRV_DATASHEET_BYTEORDER_RECORDS_H",
           "",
           "// Byte-order conversion of the library records between telegram order",
           "// (big-endian) and memory order: each operation returns the converted",
           "// copy of the record it is given; converting twice gives the record back.",
           "",
           "#include \"datasheet_types.h\"",
           "#include \"plcsrv/datasheet/byteorder_codec.h\"",
           ""]
    for r in codec_records(order):
        out.append("%s ex_big_little_endian(const %s *a);" % (r.name, r.name))
    out.append("")
    out.append("// Every record with an operation, with 1 where converting can change its")
    out.append("// bytes and 0 where the operation returns it unchanged.")
    out.append("#define DATASHEET_BYTEORDER_RECORDS(X) \\")
    rs = codec_records(order)
    for n, r in enumerate(rs):
        ch = 1 if r.codec == "rule" and changes(records, r.items) else 0
        out.append("    X(%s, %d)%s" % (r.name, ch, " \\" if n + 1 < len(rs) else ""))
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


def generate_codec_source(order, records):
    out = ["// Generated by scripts/gen_datasheet_types.py from scripts/datasheet_records.txt;",
           "// do not edit.",
           "",
           "#include \"plcsrv/datasheet/byteorder_records.h\"",
           "",
           "#include <string.h>"]
    for r in codec_records(order):
        body = []
        if r.codec == "rule":
            emit_codec_members(body, records, r.name, r.items, "")
        out.append("")
        out.append("%s ex_big_little_endian(const %s *a)" % (r.name, r.name))
        out.append("{")
        out.append("    %s r;" % r.name)
        out.append("    memcpy(static_cast<void *>(&r), a, sizeof r);")
        out.extend(body)
        out.append("    return r;")
        out.append("}")
    return "\n".join(out) + "\n"


# ---- log texts ---------------------------------------------------------------

import re

SEPARATORS = {",": "\",\"", "\u23ce": "\"\\n\"", "\u2205": None}
PATH = r"[A-Za-z_][\w.\[\]]*?"
VALUE_TOKEN = re.compile(r"^(\(int\))?(" + PATH + r")(?:\[(\d+)\.\.(\d+)\])?([,\u23ce\u2205])$")
LIST_TOKEN = re.compile(r"^(" + PATH + r")\[(\d+)\](/9\.?|%10)$")
NESTED_TOKEN = re.compile(r"^\{(" + PATH + r")(?:\[(\d+)\.\.(\d+)\])?\}$")
SUB_TOKEN = re.compile(r"^\[(" + PATH + r")\]$")


def find_item(items, name):
    for it in items:
        if it[0] == "field" and it[3] == name:
            return it
        if it[0] == "sub" and it[1] == name:
            return it
        if it[0] == "bits" and any(n == name for n, _ in it[2]):
            return ("bit", name)
    return None


def resolve(records, rec, path, where):
    """(kind, type, array length) of a path: kind scalar, record, bit or sub."""
    items = records[rec].items
    kind, typ, length = "sub", None, None
    for step in path.split("."):
        name = step.split("[", 1)[0]
        it = find_item(items, name)
        if it is None:
            sys.exit("%s: no field %s in %s" % (where, path, rec))
        if it[0] == "sub":
            kind, typ, length, items = "sub", None, None, it[2]
        elif it[0] == "bit":
            kind, typ, length = "bit", None, None
        else:
            typ, length = it[2], it[4]
            if "[" in step:
                left = dims(length)[step.count("["):]
                length = "".join("[%d]" % d for d in left) or None
            kind = "scalar" if typ in SCALARS else "record"
            if kind == "record":
                items = records[typ].items
    return kind, typ, length


def value_text(kind, typ, length, expr, truncate):
    """The statement that appends the value's text to s."""
    if kind == "bit" or (kind == "scalar" and typ not in ("Real", "LReal", "Char")):
        return "rt_int(s, %s);" % expr
    if typ in ("Real", "LReal"):
        return "rt_int(s, static_cast<long long>(%s));" % expr if truncate else "rt_real(s, %s);" % expr
    if typ == "Char" and length:
        return "rt_chars(s, %s, sizeof %s);" % (expr, expr)
    sys.exit("no value text for %s" % expr)


def emit_text_tokens(out, records, rec, tokens, obj, where):
    for tok in tokens:
        m = VALUE_TOKEN.match(tok)
        if m:
            truncate, path, first, last, mark = m.groups()
            kind, typ, length = resolve(records, rec, path, where)
            sep = SEPARATORS[mark]
            if first is None:
                out.append("    " + value_text(kind, typ, length, obj + path, truncate))
                if sep:
                    out.append("    s += %s;" % sep)
                continue
            for i in range(int(first), int(last) + 1):
                out.append("    " + value_text(kind, typ, None, "%s%s[%d]" % (obj, path, i), truncate))
                if i < int(last):
                    out.append("    s += \",\";")
                elif sep:
                    out.append("    s += %s;" % sep)
            continue
        m = LIST_TOKEN.match(tok)
        if m:
            path, count, rule = m.group(1), int(m.group(2)), m.group(3)
            kind, typ, length = resolve(records, rec, path, where)
            breakAt = "i % 9 == 0" if rule.startswith("/9") else "i % 10 == 9"
            out.append("    for (int i = 0; i < %d; i++) {" % count)
            out.append("        " + value_text(kind, typ, None, "%s%s[i]" % (obj, path), None))
            out.append("        s += \",\";")
            out.append("        if (%s)" % breakAt)
            out.append("            s += \"\\n\";")
            out.append("    }")
            if rule != "/9.":
                out.append("    s += \"\\n\";")
            continue
        m = NESTED_TOKEN.match(tok)
        if m:
            path, first, last = m.groups()
            kind, typ, _ = resolve(records, rec, path, where)
            if kind != "record":
                sys.exit("%s: %s is no record" % (where, path))
            if first is None:
                out.append("    Rl_AppendDataEx(s, %s%s);" % (obj, path))
            else:
                for i in range(int(first), int(last) + 1):
                    out.append("    Rl_AppendDataEx(s, %s%s[%d]);" % (obj, path, i))
            continue
        m = SUB_TOKEN.match(tok)
        if m:
            kind, typ, _ = resolve(records, rec, m.group(1), where)
            if kind != "record":
                sys.exit("%s: %s is no record" % (where, m.group(1)))
            out.append("    RL_AppendCmdStr_Ex(s, &%s%s);" % (obj, m.group(1)))
            continue
        if len(tok) >= 2 and tok[0] == tok[-1] == '"':
            out.append("    s += %s;" % tok)
            continue
        sys.exit("%s: bad token %s" % (where, tok))


def text_signatures(block, name):
    """The returning function, the appending one (None for a payload) and
    the object prefix of the fields."""
    if block.kind == "text":
        return ("std::string Rl_StrDataEx(const %s &ts)" % name,
                "void Rl_AppendDataEx(std::string &s, const %s &ts)" % name, "ts.")
    if block.kind == "subtext":
        return ("std::string RL_CmdStr_Ex(%s *ts)" % name,
                "void RL_AppendCmdStr_Ex(std::string &s, const %s *ts)" % name, "ts->")
    return "std::string RL_CmdStr_Ex(std::string_view name, %s *ts)" % name, None, "ts->"


def generate_text_header(records):
    out = ["// Generated by scripts/gen_datasheet_types.py from scripts/datasheet_records.txt;",
           "// do not edit.",
           "#ifndef PLCSRV_DATASHEET_RECORD_TEXTS_H",
           "#define PLCSRV_DATASHEET_RECORD_TEXTS_H",
           "",
           "// Log texts of the library records: Rl_StrDataEx writes a record's values,",
           "// comma separated with line feeds at fixed places; RL_CmdStr_Ex writes the",
           "// labelled sub-text of a header, or name, \"::\" and the labelled values of",
           "// a command or response payload. The Append forms add a record's text to",
           "// the end of s: the texts of the records inside a record are written",
           "// straight into the one text of the line.",
           "",
           "#include <string>",
           "#include <string_view>",
           "",
           "#include \"datasheet_types.h\"",
           ""]
    for block in TEXTS:
        for name in block.names:
            if name not in records:
                sys.exit("text of an unknown record " + name)
            returning, appending, _ = text_signatures(block, name)
            out.append(returning + ";")
            if appending:
                out.append(appending + ";")
    out.append("")
    out.append("#endif")
    return "\n".join(out) + "\n"


def generate_text_source(records):
    out = ["// Generated by scripts/gen_datasheet_types.py from scripts/datasheet_records.txt;",
           "// do not edit.",
           "",
           "#include \"plcsrv/datasheet/record_texts.h\"",
           "",
           "#include \"plcsrv/datasheet/record_text_values.h\""]
    for block in TEXTS:
        for name in block.names:
            returning, appending, obj = text_signatures(block, name)
            out.append("")
            if appending:
                out.append(appending)
                out.append("{")
                emit_text_tokens(out, records, name, block.tokens, obj, name)
                out.append("}")
                out.append("")
                out.append(returning)
                out.append("{")
                out.append("    std::string s;")
                out.append("    %s(s, ts);" % appending.split("(")[0].split()[-1])
                out.append("    return s;")
                out.append("}")
                continue
            out.append(returning)
            out.append("{")
            out.append("    std::string s;")
            # A payload text is a whole log line: one buffer of the longest
            # line the log keeps, not one regrown per value.
            out.append("    s.reserve(512);")
            out.append("    s += name;")
            out.append("    s += \"::\";")
            emit_text_tokens(out, records, name, block.tokens, obj, name)
            out.append("    return s;")
            out.append("}")
    return "\n".join(out) + "\n"


def main():
    types_dir = os.path.join(ROOT, "include")
    codec_dir = os.path.join(ROOT, "plcsrv", "datasheet")
    if len(sys.argv) == 3 and sys.argv[1] == "--out":
        types_dir = codec_dir = sys.argv[2]
    elif len(sys.argv) != 1:
        sys.exit("usage: gen_datasheet_types.py [--out DIR]")
    order, records = parse(os.path.join(ROOT, "scripts", "datasheet_records.txt"))
    outputs = [(types_dir, "datasheet_types.h", generate(order, records)),
               (codec_dir, "byteorder_records.h", generate_codec_header(order, records)),
               (codec_dir, "byteorder_records.cpp", generate_codec_source(order, records)),
               (codec_dir, "record_texts.h", generate_text_header(records)),
               (codec_dir, "record_texts.cpp", generate_text_source(records))]
    for d, name, text in outputs:
        with open(os.path.join(d, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
