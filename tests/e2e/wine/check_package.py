#!/usr/bin/env python3
"""The portable Windows package holds what a Windows user needs, and nothing
in it needs a DLL that Windows does not ship.

- The zip has one folder, starvane-<version>-win64, with the executables just
  built (byte for byte), the sample replay files as in the sources, README.txt
  (CRLF lines, naming the version) and the licence when the sources have one.
- Each executable is a 64-bit PE whose import table names only DLLs that are
  part of Windows itself: the MinGW runtime (libstdc++, libgcc, winpthread) is
  linked in, not needed beside it.
- starvane.exe carries the version in its About box and in its version
  information, as defined once in the build.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import zipfile

# DLLs that every 64-bit Windows (10 and later) ships in System32.
WINDOWS_DLLS = {
    "advapi32.dll", "bcrypt.dll", "cfgmgr32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",
    "imm32.dll", "kernel32.dll", "msvcrt.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll",
    "winmm.dll", "ws2_32.dll", "ucrtbase.dll",
}


class Failure(Exception):
    pass


def imports(objdump, path):
    """(format, subsystem, [DLL names]) from the PE headers."""
    r = subprocess.run([objdump, "-p", path], capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        raise Failure(f"{objdump} -p {path} failed: {r.stderr.strip()}")
    fmt = re.search(r"file format (\S+)", r.stdout)
    subsystem = re.search(r"^Subsystem\s+\S+\s+\((.*)\)", r.stdout, re.M)
    dlls = re.findall(r"^\s*DLL Name: (\S+)", r.stdout, re.M)
    return (fmt.group(1) if fmt else "?", subsystem.group(1) if subsystem else "?", dlls)


def is_windows_dll(name):
    name = name.lower()
    return name in WINDOWS_DLLS or name.startswith("api-ms-win-")


def fixed_file_version(data):
    """FILEVERSION of the VS_FIXEDFILEINFO block, as (a, b, c, d)."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        raise Failure("starvane.exe has no version information")
    ms, ls = struct.unpack_from("<II", data, at + 8)
    return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)


def check(args):
    name = os.path.basename(args.zip)[:-len(".zip")]
    if name != f"starvane-{args.version}-win64":
        raise Failure(f"the package is named {name}.zip, not starvane-{args.version}-win64.zip")
    samples = sorted(f for f in os.listdir(args.samples) if f.endswith(".pgl"))
    exes = {os.path.basename(e): e for e in args.exe}
    expected = {f"{name}/{e}" for e in exes} | {f"{name}/samples/{s}" for s in samples}
    expected.add(f"{name}/README.txt")
    if args.licence:
        expected.add(f"{name}/LICENSE")

    with zipfile.ZipFile(args.zip) as z:
        bad = z.testzip()
        if bad:
            raise Failure(f"{bad} in the zip is damaged")
        files = {n for n in z.namelist() if not n.endswith("/")}
        if files != expected:
            raise Failure(f"the zip holds {sorted(files)}; expected {sorted(expected)}")
        for exe, built in exes.items():
            if z.read(f"{name}/{exe}") != open(built, "rb").read():
                raise Failure(f"{exe} in the zip is not the one just built")
        for s in samples:
            if z.read(f"{name}/samples/{s}") != open(os.path.join(args.samples, s), "rb").read():
                raise Failure(f"samples/{s} in the zip differs from the sources")
        if args.licence and z.read(f"{name}/LICENSE") != open(args.licence, "rb").read():
            raise Failure("LICENSE in the zip differs from the sources")
        readme = z.read(f"{name}/README.txt")
    if b"\n" in readme.replace(b"\r\n", b""):
        raise Failure("README.txt has lines that do not end in CR LF")
    if f"Starvane {args.version} for Windows".encode() not in readme:
        raise Failure("README.txt does not name the version")
    print(f"{name}.zip: {len(files)} files as expected")

    for exe, built in exes.items():
        fmt, subsystem, dlls = imports(args.objdump, built)
        if fmt != "pei-x86-64":
            raise Failure(f"{exe} is {fmt}, not a 64-bit Windows executable")
        foreign = [d for d in dlls if not is_windows_dll(d)]
        if not dlls or foreign:
            raise Failure(f"{exe} imports DLLs that Windows does not ship: {foreign or 'none?'}")
        print(f"{exe}: {subsystem}, imports {', '.join(dlls)}")
    if imports(args.objdump, exes["starvane.exe"])[1] != "Windows GUI":
        raise Failure("starvane.exe is not a Windows GUI program")

    data = open(exes["starvane.exe"], "rb").read()
    about = f"Starvane Version {args.version}".encode("utf-16-le")
    if about not in data:
        raise Failure(f"the About box of starvane.exe does not read 'Starvane Version {args.version}'")
    want = tuple(int(p) for p in args.version.split(".")) + (0,)
    if fixed_file_version(data) != want[:4]:
        raise Failure(f"starvane.exe's file version is {fixed_file_version(data)}, not {want}")
    print(f"starvane.exe: version {args.version} in the About box and the version information")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zip", required=True)
    ap.add_argument("--version", required=True)
    ap.add_argument("--samples", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--exe", action="append", required=True, help="a built executable")
    ap.add_argument("--licence", help="the sources' licence file, when there is one")
    args = ap.parse_args()
    try:
        check(args)
    except (Failure, OSError, zipfile.BadZipFile) as e:
        print(f"FAIL: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
