#!/usr/bin/env python3
"""Checks the layout rules of the source tree; prints every breach and exits 1.

  - each folder includes only the folders its row of LAYERS allows (its own
    files, the SDK headers and platform/include always), so the layers run
    one way: tools -> app -> ui -> link -> nmea, with base (window binding,
    internal messages) and res below the user interface; README.md shows the
    same table, and the check holds the two equal;
  - the panels' members (CBackupDlg, CRestoreDlg) are defined under ui/ only;
  - system code (base app link nmea ui res), the tools (tools/) and the
    benchmarks of the system (bench/) include nothing under platform/src and
    no Qt header: they stand on the Windows API and the layer's public
    headers (platform/include); a benchmark of the layer itself lives with
    the layer (platform/bench) and is not checked;
  - no function in the system folders or platform/ is longer than
    MAX_FUNCTION_LINES lines unless a comment line starting "// Long:" in the
    comment block right above it says why.

    check-structure.py [--root DIR] [--list-long]

--list-long prints every function over the limit (marked or not) and exits 0.
Functions are found by a brace-counting heuristic on the text with comments
and literals blanked out: a block opened at file, namespace or class level
whose header holds a parameter list is a function.
"""
import argparse
import os
import re
import sys

SYSTEM_DIRS = ["base", "app", "link", "nmea", "ui", "res"]
# The folders that see the layer only through its public headers.
OUTSIDE_LAYER_DIRS = SYSTEM_DIRS + ["tools", "bench"]
LONG_FUNCTION_DIRS = SYSTEM_DIRS + ["platform"]
# The include table: a folder (a ui/ or tools/ folder by its own row, else
# the ui/* or tools/* row) and the folders it may include besides itself.
# "resource.h" is res/. Folders not named here are not checked.
LAYERS = [
    ("tools/common", ["nmea"]),
    ("tools/*", ["tools/*", "app", "ui/*", "link", "nmea", "base", "res"]),
    ("app", ["ui/*", "link", "nmea", "base", "res"]),
    ("ui/control", ["link", "nmea", "base", "res"]),
    ("ui/display", ["nmea", "base", "res"]),
    ("ui/*", ["link", "nmea", "base", "res"]),
    ("link", ["nmea"]),
    ("nmea", []),
    ("base", []),
]
LAYER_DIRS = ["tools", "app", "ui", "link", "nmea", "base"]
README_TABLE_START = "<!-- include table -->"
PANEL_CLASSES = ["CBackupDlg", "CRestoreDlg"]
# The tree where the panels' members may be defined, and the trees searched
# for definitions elsewhere.
PANEL_HOME = "ui"
PANEL_SEARCH_DIRS = SYSTEM_DIRS + ["tools", "bench"]
MAX_FUNCTION_LINES = 80
# Who is kept off the layer's inside, by top folder, for the report.
WHO_SEES = dict({d: "system code" for d in SYSTEM_DIRS}, tools="a tool",
                bench="a benchmark of the system")
LONG_MARKER = "// Long:"
SOURCE_EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".c", ".rc")

INCLUDE_RE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*[<"]([^>"]+)[>"]', re.M)
# A Qt header: a class header (<QWidget>, <QtGlobal>) or one in a module's
# folder (<QtCore/QString>, <QtWidgets/qwidget.h>).
QT_HEADER_RE = re.compile(r"^(Q[A-Za-z]\w*|Qt[A-Z]\w*/.*)$")
PANEL_DEF_RE = re.compile(
    r"^[A-Za-z_][\w\s\*&:<>,]*?\b(%s)::~?\w+\s*\(" % "|".join(PANEL_CLASSES), re.M)
SCOPE_HEAD_RE = re.compile(r"\b(namespace|class|struct|union|enum)\b|extern\s+\"C\"")
# A constructor's initialiser list whose last member takes a braced value.
CTOR_INIT_RE = re.compile(r"\)\s*:[^;{}]*\b\w+\s*$")
CONTROL_HEAD_RE = re.compile(r"^\s*(if|for|while|switch|catch|do|else|return)\b")


def source_files(root, dirs):
    for top in dirs:
        for dirpath, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith(SOURCE_EXTENSIONS):
                    yield os.path.join(dirpath, name)


def rel(root, path):
    return os.path.relpath(path, root).replace(os.sep, "/")


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def folder_of(path):
    """The layer folder of a repository path: ui/<name> and tools/<name> by
    their own name, else the top folder."""
    parts = path.split("/")
    if parts[0] in ("ui", "tools") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    return parts[0]


def row_of(folder):
    for name, allowed in LAYERS:
        if name == folder or (name.endswith("/*") and folder.startswith(name[:-1])):
            return name, allowed
    return None, None


def may_include(folder, target):
    name, allowed = row_of(folder)
    if name is None or target == folder:
        return True
    for entry in allowed:
        if entry == target or (entry.endswith("/*") and target.startswith(entry[:-1])):
            return True
    return False


def included_folder(root, path, inc):
    """The layer folder a quoted include names, resolved as the compiler
    finds it: a bare name is the including file's own (or res/'s, where it
    lives: resource.h); a path with a folder is taken from the root, unless
    only the layer's inside holds it (res/Resources.h is platform/src/res,
    not res/): that is no layer folder (check_platform_includes reports it)."""
    if "/" not in inc:
        if os.path.exists(os.path.join(os.path.dirname(path), inc)):
            return folder_of(rel(root, path))
        if inc == "resource.h" or os.path.exists(os.path.join(root, "res", inc)):
            return "res"
        return folder_of(rel(root, path))
    if is_layer_inside(root, path, inc):
        return None
    top = inc.split("/")[0]
    return folder_of(inc) if top in LAYER_DIRS + ["res"] else None


def is_layer_inside(root, path, inc):
    """Whether an include names a header of platform/src: by that path, or
    by a path under it that neither the including file's folder nor the
    root holds."""
    if inc.startswith("platform/src/"):
        return True
    own = os.path.exists(os.path.join(os.path.dirname(path), inc)) or os.path.exists(
        os.path.join(root, inc))
    return not own and os.path.exists(os.path.join(root, "platform", "src", inc))


def check_layers(root):
    for path in source_files(root, LAYER_DIRS):
        here = folder_of(rel(root, path))
        text = read(path)
        for m in re.finditer(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', text, re.M):
            target = included_folder(root, path, m.group(1))
            if target and not may_include(here, target):
                yield "%s:%d: includes %s: %s/ may not include %s/ (the include table)" % (
                    rel(root, path), line_of(text, m.start()), m.group(1), here, target)


def layers_as_markdown():
    lines = ["| folder | may include |", "|---|---|"]
    for name, allowed in LAYERS:
        lines.append("| %s | %s |" % (name, ", ".join(allowed) if allowed else "(only itself)"))
    return "\n".join(lines)


def check_readme_table(root):
    path = os.path.join(root, "README.md")
    if not os.path.exists(path):
        return
    text = read(path)
    at = text.find(README_TABLE_START)
    shown = text[at + len(README_TABLE_START):].strip().split("\n\n")[0].strip() if at >= 0 else ""
    if shown != layers_as_markdown():
        yield "README.md: the include table after %s differs from LAYERS in " \
              "scripts/check-structure.py; it should read:\n%s" % (README_TABLE_START,
                                                                     layers_as_markdown())


def check_panel_members(root):
    for path in source_files(root, PANEL_SEARCH_DIRS):
        name = rel(root, path)
        if name.startswith(PANEL_HOME + "/"):
            continue
        text = blank_comments_and_literals(read(path))
        for m in PANEL_DEF_RE.finditer(text):
            yield "%s:%d: defines a member of %s: a panel's members live under ui/" % (
                name, line_of(text, m.start()), m.group(1))


def check_platform_includes(root):
    for path in source_files(root, OUTSIDE_LAYER_DIRS):
        name = rel(root, path)
        text = read(path)
        for m in INCLUDE_RE.finditer(text):
            inc = m.group(1)
            if is_layer_inside(root, path, inc):
                why = "from platform/src"
            elif QT_HEADER_RE.match(inc):
                why = "from Qt"
            else:
                continue
            yield "%s:%d: includes %s %s: %s sees only the Windows API headers and the " \
                  "layer's public ones (platform/include)" % (
                      name, line_of(text, m.start()), inc, why, WHO_SEES[name.split("/")[0]])


def in_number(text, i):
    """Whether the quote at i continues a numeric literal (a digit separator)."""
    k = i
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] in "_'"):
        k -= 1
    return k < i and text[k].isdigit()


def blank_comments_and_literals(text):
    """The text with comments, string and character literals replaced by
    spaces (line feeds kept), so braces and parentheses in them do not count."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c in "\"'":
            if c == "'" and in_number(text, i):
                out.append(c)  # a digit separator: 1'000
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + (c if j - i >= 2 else ""))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def is_function_header(header):
    head = header.strip()
    if not head or "(" not in head or not head.rstrip().endswith((")", "const", "override",
                                                                  "noexcept", "final")):
        # Constructors with initialiser lists end in ')' too; trailing return
        # types and attributes are rare enough to be ignored.
        if not re.search(r"\)\s*(const|override|noexcept|final|\s)*(->\s*[\w:<>\s\*&]+)?$",
                         head) and not re.search(r"\)\s*:\s*.*\)$", head, re.S):
            return False
    if SCOPE_HEAD_RE.match(head) or CONTROL_HEAD_RE.match(head):
        return False
    if "=" in head.split("(")[0]:
        return False  # an initialiser, a lambda assigned at file level
    return True


def find_functions(text):
    """(first line, last line, header line) of every function body opened at
    file, namespace or class level."""
    code = blank_comments_and_literals(text)
    # Preprocessor lines take no part in the structure.
    code = re.sub(r"^[ \t]*#.*(?:\\\n.*)*", lambda m: re.sub(r"[^\n]", " ", m.group(0)), code,
                  flags=re.M)
    stack = []  # "scope" (may hold functions), "function" or "block"
    header_start = 0
    found = []
    for i, c in enumerate(code):
        if c == "{":
            header = code[header_start:i]
            if stack and stack[-1][0] == "init" or (
                    all(kind == "scope" for kind, _ in stack) and CTOR_INIT_RE.search(header)):
                stack.append(("init", None))  # a member's braced initialiser
                continue
            if any(kind != "scope" for kind, _ in stack):
                stack.append(("block", None))
            elif SCOPE_HEAD_RE.search(header.split("(")[0]) and "(" not in header:
                stack.append(("scope", None))
            elif is_function_header(header):
                first = header_start + len(header) - len(header.lstrip())
                stack.append(("function", first))
            else:
                stack.append(("block", None))
            header_start = i + 1
        elif c == "}":
            if stack:
                kind, first = stack.pop()
                if kind == "init":
                    continue
                if kind == "function":
                    found.append((line_of(code, first), line_of(code, i)))
            header_start = i + 1
        elif c == ";" and all(kind == "scope" for kind, _ in stack):
            header_start = i + 1
    return found


def has_long_marker(lines, first_line):
    """Whether the comment block right above line first_line (1-based) holds
    a line starting with the marker."""
    k = first_line - 2
    while k >= 0 and lines[k].lstrip().startswith(("//", "/*", "*", "template")):
        if lines[k].lstrip().startswith(LONG_MARKER):
            return True
        k -= 1
    return False


def long_functions(root):
    for path in source_files(root, LONG_FUNCTION_DIRS):
        text = read(path)
        lines = text.split("\n")
        for first, last in find_functions(text):
            length = last - first + 1
            if length > MAX_FUNCTION_LINES:
                name = lines[first - 1].strip()
                yield rel(root, path), first, length, name, has_long_marker(lines, first)


def check_long_functions(root):
    for path, first, length, name, marked in long_functions(root):
        if not marked:
            yield "%s:%d: function of %d lines (over %d) without a '%s' reason above it: %s" % (
                path, first, length, MAX_FUNCTION_LINES, LONG_MARKER, name)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    parser.add_argument("--list-long", action="store_true")
    parser.add_argument("--table", action="store_true", help="print the include table")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.table:
        print(layers_as_markdown())
        return 0
    if args.list_long:
        for path, first, length, name, marked in long_functions(root):
            print("%s:%d: %d lines%s: %s" % (path, first, length, " (marked)" if marked else "",
                                             name))
        return 0
    problems = []
    for check in (check_layers, check_readme_table, check_panel_members,
                  check_platform_includes, check_long_functions):
        problems.extend(check(root))
    for problem in problems:
        print("structure: " + problem, file=sys.stderr)
    if problems:
        print("structure: %d problem(s); see the Layout section of README.md" % len(problems),
              file=sys.stderr)
        return 1
    print("structure: layout rules hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
