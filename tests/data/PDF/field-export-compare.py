#!/usr/bin/env python3
"""Compares our JSON export of a form's fields with what two other readers
report of the same file: the "acroform" section of `qpdf --json` (version 2)
and `pdftk <file> dump_data_fields_utf8`. Prints one line per compared
attribute of each field, tab-separated:

  R <tool> <field name> <attribute> <1 equal | 0 different> <ours> <theirs>
  X <tool> <message>                      the tool failed on the file

Fields are matched by their full name; qpdf lists one entry per widget and
pdftk one per field, so the first entry of each name stands for it (the
widgets of one field share its field-level entries). Attributes:
  present  the name is on both sides ("yes"), or only on one ("no")
  type     the /FT name: Tx, Btn, Ch or Sig
  value    the value's text: a string's text, a name without "/", a number
           as "%g" prints it, "true"/"false"; "-" when there is no value;
           several values (an array) as "[a|b]"
  options  of choice fields: the export values in order, joined with "|"
  flags    the words of the edit, push-button, radio, combo, multiline,
           read-only and multi-select bits of /Ff, in that order

  field-export-compare.py <file.pdf> <password or ""> <ours.json>
"""
import json
import subprocess
import sys

FLAG_WORDS = [(18, "Edit"), (16, "PushButton"), (15, "Radio"), (17, "Combo"), (12, "Multiline"), (0, "ReadOnly"),
              (21, "MultiSelect")]
PDFTK_TYPES = {"Text": "Tx", "Button": "Btn", "Choice": "Ch", "Signature": "Sig"}
ABSENT = "-"


def flag_words(bits):
    bits = int(bits) & 0xFFFFFFFF
    return ",".join(word for bit, word in FLAG_WORDS if bits & (1 << bit))


def number_text(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    return "%g" % value


def qpdf_text(value):
    """The text of a value in qpdf's JSON v2 encoding."""
    if value is None:
        return ABSENT
    if isinstance(value, str):
        if value.startswith("u:"):
            return value[2:]
        if value.startswith("b:"):
            return bytes.fromhex(value[2:]).decode("latin-1")
        if value.startswith("/"):
            return value[1:]
        return value
    if isinstance(value, (bool, int, float)):
        return number_text(value)
    if isinstance(value, list):
        return "[" + "|".join(qpdf_text(v) for v in value) + "]"
    return "<<>>"


def ours_view(path):
    with open(path, encoding="utf-8") as f:
        doc = json.load(f)
    fields = {}
    for field in doc["fields"]:
        name = field["name"]
        if name in fields:
            continue
        fields[name] = {
            "type": field.get("type", ABSENT),
            "value": field.get("value", ABSENT),
            "options": "|".join(o["value"] for o in field.get("options", [])),
            "flags": ",".join(field["flags"]),
        }
    return fields


def qpdf_view(pdf, password):
    args = ["qpdf", "--json", "--json-key=acroform"]
    if password:
        args.append("--password=" + password)
    args.append(pdf)
    r = subprocess.run(args, capture_output=True)
    # Exit status 3 means warnings; the JSON is still there.
    if r.returncode not in (0, 3) or not r.stdout:
        raise RuntimeError("qpdf exit %d" % r.returncode)
    acro = json.loads(r.stdout.decode("utf-8")).get("acroform", {})
    fields = {}
    for entry in acro.get("fields", []):
        name = entry.get("fullname", "")
        if name in fields:
            continue
        fields[name] = {
            "type": (entry.get("fieldtype") or "/-")[1:] or ABSENT,
            "value": qpdf_text(entry.get("value")),
            "options": "|".join(entry.get("choices", [])),
            "flags": flag_words(entry.get("fieldflags", 0)),
        }
    return fields


def pdftk_view(pdf, password):
    args = ["pdftk", pdf]
    if password:
        args += ["input_pw", password]
    args.append("dump_data_fields_utf8")
    r = subprocess.run(args, capture_output=True)
    if r.returncode != 0:
        raise RuntimeError("pdftk exit %d" % r.returncode)
    fields = {}
    records = []
    current = None
    for line in r.stdout.decode("utf-8").split("\n"):
        if line == "---":
            current = {"values": [], "options": []}
            records.append(current)
            continue
        if current is None or ": " not in line and not line.endswith(":"):
            continue
        key, _, text = line.partition(": ") if ": " in line else (line[:-1], "", "")
        if key == "FieldValue":
            current["values"].append(text)
        elif key == "FieldStateOption":
            current["options"].append(text)
        else:
            current.setdefault(key, text)
    for rec in records:
        name = rec.get("FieldName", "")
        if name in fields:
            continue
        values = rec["values"]
        ftype = PDFTK_TYPES.get(rec.get("FieldType", ""), rec.get("FieldType", ABSENT))
        fields[name] = {
            "type": ftype,
            "value": ABSENT if not values else values[0] if len(values) == 1 else "[" + "|".join(values) + "]",
            # Buttons list their appearance states here, not options.
            "options": "|".join(rec["options"]) if ftype == "Ch" else "",
            "flags": flag_words(rec.get("FieldFlags", "0") or 0),
        }
    return fields


def clean(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


def compare(tool, ours, theirs):
    for name in sorted(set(ours) | set(theirs)):
        mine = ours.get(name)
        other = theirs.get(name)
        if mine is None or other is None:
            print("\t".join(["R", tool, clean(name), "present", "0", "yes" if mine else "no",
                             "yes" if other else "no"]))
            continue
        print("\t".join(["R", tool, clean(name), "present", "1", "yes", "yes"]))
        for attr in ("type", "value", "options", "flags"):
            if attr == "options" and mine["type"] != "Ch":
                continue
            a, b = mine[attr], other[attr]
            print("\t".join(["R", tool, clean(name), attr, "1" if a == b else "0", clean(a), clean(b)]))


def main():
    sys.stdout.reconfigure(encoding="utf-8")
    pdf, password, ours_path = sys.argv[1:4]
    ours = ours_view(ours_path)
    for tool, view in (("qpdf", qpdf_view), ("pdftk", pdftk_view)):
        try:
            theirs = view(pdf, password)
        except (RuntimeError, ValueError, OSError) as e:
            print("\t".join(["X", tool, clean(str(e))]))
            continue
        compare(tool, ours, theirs)


if __name__ == "__main__":
    main()
