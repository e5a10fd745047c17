#!/usr/bin/env python3
"""Checks the 32-bit Corvane.dll against what the host relies on.

usage: check_release_dll.py --objdump PATH --nm PATH DLL OBJECT...

OBJECT are the library's own object files; a CMake list is split. The host
loads the library by file name and calls its exports by name with stdcall,
so a mistake in any of these points shows only as a crash or a refused load
on a user's machine:

  exports      exactly the fifteen callbacks, plain names, ordinals 1 to 15
  stdcall      an i386 image; each callback stdcall with its argument count
  version      the version resource's fixed file version
  imports      only functions that Windows XP SP3's system DLLs export
  header       a GUI-subsystem DLL for Windows 5.1 (XP), with no time stamp
  debug        no debug sections or symbols; they lie in DLL.debug beside
               it, which the DLL names with the right checksum

The expected values are written out here rather than taken from the build,
so that a mistake in the build's own lists cannot agree with itself.
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import zlib

# In ordinal order, with the number of 32-bit arguments the host pushes.
CALLBACKS = [
    ("BKC_OnStart", 0),
    ("BKC_OnExit", 0),
    ("BKC_OnMenuInit", 3),
    ("BKC_OnOpenFolder", 1),
    ("BKC_OnOpenMail", 1),
    ("BKC_OnEveryMinute", 0),
    ("BKC_OnOpenCompose", 2),
    ("BKC_OnOutgoing", 2),
    ("BKC_OnKeyDispatch", 3),
    ("BKC_OnRetrieve", 2),
    ("BKC_OnSend", 1),
    ("BKC_OnFinishRetrieve", 1),
    ("BKC_OnPlugInSetup", 1),
    ("BKC_OnPlugInInfo", 1),
    ("BKC_OnDragDrop", 4),
]

# The C runtime must find a stdcall DllMain taking three arguments; without
# one it links its own empty default and the host API is never bound.
ENTRY_POINT = "_DllMain@12"

# The release's file version. Bump it together with the project's version.
FILE_VERSION = (1, 0, 5, 7)

# The functions the library may import, by DLL (compared without regard to
# case). The host runs on every Windows from XP SP3 on, and Windows refuses
# to load a library that imports a function its system DLLs lack.
# How the list was made: from the imports of the library as built by
# mingw-w64 with GCC 12, keeping for KERNEL32, ADVAPI32 and VERSION only the
# functions whose Microsoft API reference page gives Windows XP or earlier as
# the minimum supported client, and for msvcrt only those that mingw-w64's
# msvcrt.def.in lists before its "msvcr70.dll and later" part, which the
# msvcrt.dll of Windows XP (version 7.0) exports; a few functions of the
# same standing that the C and C++ runtimes call on other paths are added.
# Thread functions stay off it: the plug-in starts no thread, and their
# return would mean a thread library is linked in again. Not on XP, and so
# never to be added: GetTickCount64, the SRW lock, condition variable and
# InitOnce functions, FlsAlloc and the other Fls functions, and every
# function whose name ends in Ex that Vista brought (CreateEventExW,
# InitializeCriticalSectionEx, GetFileInformationByHandleEx, ...).
ALLOWED_IMPORTS = {
    "kernel32.dll": {
        "AddVectoredExceptionHandler", "CloseHandle", "CreateFileA",
        "CreateSemaphoreW", "DeleteCriticalSection", "EnterCriticalSection",
        "FreeLibrary", "GetCurrentProcess", "GetCurrentProcessId",
        "GetCurrentThreadId", "GetFileAttributesA",
        "GetFileInformationByHandle", "GetFileSizeEx", "GetFileType",
        "GetLastError", "GetModuleFileNameA", "GetModuleHandleA",
        "GetModuleHandleW", "GetProcAddress", "GetSystemTimeAsFileTime",
        "GetTickCount", "InitializeCriticalSection", "IsDBCSLeadByte",
        "IsDBCSLeadByteEx", "IsDebuggerPresent", "LeaveCriticalSection",
        "LoadLibraryA", "LoadLibraryW", "MultiByteToWideChar",
        "OutputDebugStringA", "QueryPerformanceCounter", "RaiseException",
        "ReadFile", "ReleaseSemaphore", "RemoveVectoredExceptionHandler",
        "SetFilePointerEx", "SetLastError", "SetUnhandledExceptionFilter",
        "Sleep", "TlsAlloc", "TlsFree", "TlsGetValue", "TlsSetValue",
        "UnhandledExceptionFilter", "VirtualProtect", "VirtualQuery",
        "WaitForSingleObject", "WideCharToMultiByte", "lstrcmpA", "lstrlenA",
        # Writing the plug-in's own file whole and putting it in place.
        "DeleteFileA", "FlushFileBuffers", "MoveFileExA", "WriteFile",
    },
    "advapi32.dll": {"RegCloseKey", "RegOpenKeyExA", "RegQueryValueExA"},
    "version.dll": {
        "GetFileVersionInfoA", "GetFileVersionInfoSizeA", "VerQueryValueA",
    },
    "msvcrt.dll": {
        "__mb_cur_max", "_amsg_exit", "_close", "_errno", "_fstat64",
        "_initterm", "_iob", "_lock", "_lseeki64", "_open", "_read",
        "_snprintf", "_stat64", "_stati64", "_unlock", "_vsnprintf", "abort",
        "atoi", "calloc", "fclose", "fflush", "fgets", "fopen", "fputc",
        "fputs", "fread", "free", "fseek", "ftell", "fwrite", "localeconv",
        "malloc", "memchr", "memcmp", "memcpy", "memmove", "memset",
        "realloc", "setlocale", "sprintf", "strchr", "strcmp", "strcspn",
        "strerror", "strlen", "strncmp", "strrchr", "strspn", "strtol",
        "strtoul", "vfprintf", "wcslen",
    },
}

# The PE header's fields that decide where the library loads: the subsystem
# and the oldest Windows version, as major and minor.
GUI_SUBSYSTEM = 2
WINDOWS_XP = (5, 1)

RT_VERSION = 16
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class ToolError(Exception):
    pass


def run(command):
    try:
        result = subprocess.run(command, capture_output=True, text=True)
    except OSError as error:
        raise ToolError(f"cannot run {command[0]}: {error}")
    if result.returncode != 0:
        raise ToolError(f"{' '.join(command)} failed:\n{result.stderr}")
    return result.stdout


def decorated(name, count):
    return f"_{name}@{count * 4}"


# --- exports ---------------------------------------------------------------


def read_export_table(objdump_p):
    """Returns (ordinal base, {ordinal: rva}, {name: ordinal})."""
    base_match = re.search(r"Export Address Table -- Ordinal Base (\d+)",
                           objdump_p)
    if base_match is None:
        return None, {}, {}
    base = int(base_match.group(1))
    addresses = {}
    for index, rva in re.findall(
            r"^\s*\[\s*(\d+)\] \+base\[\s*\d+\] ([0-9a-f]+) Export RVA",
            objdump_p, re.M):
        addresses[base + int(index)] = int(rva, 16)
    names = {}
    table = re.search(r"^\[Ordinal/Name Pointer\] Table.*?\n(.*?)(?:\n\n|\Z)",
                      objdump_p, re.M | re.S)
    if table is not None:
        # objdump prints the index into the address table, not the ordinal.
        for index, name in re.findall(r"^\s*\[\s*(\d+)\] (\S+)\s*$",
                                      table.group(1), re.M):
            names[name] = base + int(index)
    return base, addresses, names


def check_exports(objdump_p, dll_symbols, image_base):
    problems = []
    base, addresses, names = read_export_table(objdump_p)
    if base is None:
        return ["the library has no export table"]
    expected = {name: i + 1 for i, (name, _) in enumerate(CALLBACKS)}
    decorated_exports = set()
    for name, ordinal in sorted(names.items(), key=lambda item: item[1]):
        plain = name.split("@")[0]
        if name != plain and plain in expected:
            decorated_exports.add(plain)
            problems.append(f"{plain} is exported as {name} (ordinal "
                            f"{ordinal}); the host looks up the plain name")
        elif name not in expected:
            problems.append(f"unexpected export {name} (ordinal {ordinal})")
        elif ordinal != expected[name]:
            problems.append(f"{name} has ordinal {ordinal}, "
                            f"expected {expected[name]}")
    for name, ordinal in expected.items():
        if name not in names and name not in decorated_exports:
            problems.append(f"{name} is not exported by name "
                            f"(expected at ordinal {ordinal})")
    unnamed = sorted(set(addresses) - set(names.values()))
    if unnamed:
        problems.append(f"exports by ordinal only: {unnamed}")
    # Ties each name to the code of the right stdcall function, where the
    # library still carries its symbol table.
    if dll_symbols:
        for name, count in CALLBACKS:
            symbol = decorated(name, count)
            if name not in names or names[name] not in addresses:
                continue
            rva = addresses[names[name]]
            address = dll_symbols.get(symbol)
            if address is not None and address != image_base + rva:
                problems.append(f"export {name} does not lead to {symbol}")
    return problems


# --- calling convention ----------------------------------------------------


def read_defined_symbols(nm_output):
    """Returns {name: address} of the global defined symbols in nm output."""
    symbols = {}
    for line in nm_output.splitlines():
        fields = line.split()
        if len(fields) == 3 and fields[1].isupper() and fields[1] != "U":
            symbols[fields[2]] = int(fields[0], 16)
    return symbols


def check_stdcall(objdump_f, object_symbols):
    problems = []
    if "file format pei-i386" not in objdump_f:
        format_match = re.search(r"file format (\S+)", objdump_f)
        found = format_match.group(1) if format_match else "unknown"
        problems.append(f"the library is {found}, not a 32-bit (pei-i386) DLL")
    wanted = {decorated(name, count) for name, count in CALLBACKS}
    wanted.add(ENTRY_POINT)
    for symbol in sorted(wanted):
        if symbol not in object_symbols:
            plain = symbol[1:].split("@")[0]
            seen = sorted(s for s in object_symbols
                          if re.fullmatch(rf"_?{plain}(@\d+)?", s))
            problems.append(f"no object defines {symbol}"
                            + (f" (found {', '.join(seen)})" if seen else ""))
    return problems


# --- version resource ------------------------------------------------------


class PeImage:
    """Just enough of a PE file to follow the resource directory."""

    def __init__(self, data):
        self.data = data
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        if data[pe_offset:pe_offset + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        (sections, optional_size) = struct.unpack_from("<H12xH", data,
                                                       pe_offset + 6)
        optional = pe_offset + 24
        (magic,) = struct.unpack_from("<H", data, optional)
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva, self.resource_size = struct.unpack_from(
            "<II", data, directories + 2 * 8)
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
                "<IIII", data, table + 40 * i + 8)
            self.sections.append((rva, max(virtual_size, raw_size), raw_offset))

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def resource_entries(self, directory_offset):
        """Yields (id or None, is_directory, offset in resource section)."""
        named, numbered = struct.unpack_from("<12xHH", self.data,
                                             self.offset(self.resource_rva) +
                                             directory_offset)
        first = self.offset(self.resource_rva) + directory_offset + 16
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", self.data, first + 8 * i)
            ident = None if name & 0x80000000 else name
            yield ident, bool(target & 0x80000000), target & 0x7FFFFFFF

    def version_resources(self):
        """Returns the bytes of every RT_VERSION resource."""
        if self.resource_rva == 0:
            return []
        found = []
        for ident, is_dir, target in self.resource_entries(0):
            if ident != RT_VERSION or not is_dir:
                continue
            for _, name_is_dir, languages in self.resource_entries(target):
                if not name_is_dir:
                    continue
                for _, lang_is_dir, entry in self.resource_entries(languages):
                    if lang_is_dir:
                        continue
                    rva, size = struct.unpack_from(
                        "<II", self.data,
                        self.offset(self.resource_rva) + entry)
                    start = self.offset(rva)
                    found.append(self.data[start:start + size])
        return found


def read_fixed_file_version(block):
    """Returns (major, minor, build, revision) from a VS_VERSIONINFO block."""
    key = "VS_VERSION_INFO\0".encode("utf-16-le")
    if block[6:6 + len(key)] != key:
        raise ValueError("the block is not a VS_VERSIONINFO")
    fixed = (6 + len(key) + 3) & ~3
    signature, _, version_ms, version_ls = struct.unpack_from(
        "<IIII", block, fixed)
    if signature != VS_FIXEDFILEINFO_SIGNATURE:
        raise ValueError(f"no VS_FIXEDFILEINFO (signature {signature:#x})")
    return (version_ms >> 16, version_ms & 0xFFFF, version_ls >> 16,
            version_ls & 0xFFFF)


def check_version(dll_bytes):
    try:
        blocks = PeImage(dll_bytes).version_resources()
        if not blocks:
            return ["the library has no version resource"], None
        if len(blocks) != 1:
            return [f"the library has {len(blocks)} version resources"], None
        version = read_fixed_file_version(blocks[0])
    except (ValueError, struct.error) as error:
        return [f"cannot read the version resource: {error}"], None
    shown = ".".join(map(str, version))
    if version != FILE_VERSION:
        expected = ".".join(map(str, FILE_VERSION))
        return [f"fixed file version is {shown}, expected {expected}"], shown
    return [], shown


# --- imports ---------------------------------------------------------------


def read_imports(objdump_p):
    """Returns [(dll, [function, ...])] in the order objdump lists them."""
    imports = []
    for line in objdump_p.splitlines():
        dll = re.match(r"^\s*DLL Name: (\S+)", line)
        if dll:
            imports.append((dll.group(1), []))
            continue
        # "<vma> <hint> <name>", or "<vma> <ordinal>" for one by ordinal.
        entry = re.match(r"^\t[0-9a-f]+\s+(\d+)(?:\s+(\S+))?\s*$", line)
        if entry and imports:
            name = entry.group(2) or f"ordinal {entry.group(1)}"
            imports[-1][1].append(name)
    return imports


def check_imports(objdump_p):
    imports = read_imports(objdump_p)
    problems = []
    for dll, functions in imports:
        allowed = ALLOWED_IMPORTS.get(dll.lower())
        if allowed is None:
            problems.append(f"imports {dll}, which is not a Windows system DLL")
            continue
        for function in functions:
            if function not in allowed:
                problems.append(
                    f"imports {dll}!{function}, which is not on the list "
                    "of Windows XP SP3 functions it may use")
    if not imports:
        problems.append("the library imports nothing, not even KERNEL32.dll")
    return problems, imports


# --- PE header -------------------------------------------------------------


def read_header(dll_bytes):
    """Returns the header fields the checks need, by name."""
    (pe_offset,) = struct.unpack_from("<I", dll_bytes, 0x3C)
    if dll_bytes[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError("not a PE file")
    # TimeDateStamp, PointerToSymbolTable (which a stripped image keeps for
    # its long section names), NumberOfSymbols.
    (time_stamp, _, symbols) = struct.unpack_from("<III", dll_bytes,
                                                  pe_offset + 8)
    optional = pe_offset + 24
    # The same offsets in PE32 and PE32+ images.
    (os_major, os_minor, _, _, subsystem_major,
     subsystem_minor) = struct.unpack_from("<HHHHHH", dll_bytes, optional + 40)
    (subsystem,) = struct.unpack_from("<H", dll_bytes, optional + 68)
    return {
        "time stamp": time_stamp,
        "symbols": symbols,
        "os version": (os_major, os_minor),
        "subsystem version": (subsystem_major, subsystem_minor),
        "subsystem": subsystem,
    }


def check_header(dll_bytes, objdump_p):
    try:
        header = read_header(dll_bytes)
    except (ValueError, struct.error) as error:
        return [f"cannot read the PE header: {error}"]
    problems = []
    if header["subsystem"] != GUI_SUBSYSTEM:
        problems.append(f"subsystem {header['subsystem']}, expected "
                        f"{GUI_SUBSYSTEM} (Windows GUI)")
    for field in ("os version", "subsystem version"):
        if header[field] != WINDOWS_XP:
            shown = "%d.%02d" % header[field]
            problems.append(f"{field} {shown}, expected 5.01 (Windows XP)")
    # Two builds of the same sources must give the same bytes.
    if header["time stamp"] != 0:
        problems.append(f"the file header carries the time stamp "
                        f"{header['time stamp']:#x}")
    export_stamp = re.search(r"^Time/Date stamp\s+([0-9a-f]+)", objdump_p,
                             re.M)
    if export_stamp and int(export_stamp.group(1), 16) != 0:
        problems.append(f"the export directory carries the time stamp "
                        f"{export_stamp.group(1)}")
    return problems


# --- debug information -------------------------------------------------------


def read_sections(objdump_h):
    """Returns {name: (size, file offset)} of the sections objdump lists."""
    sections = {}
    for name, size, offset in re.findall(
            r"^\s*\d+\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+[0-9a-f]+\s+"
            r"([0-9a-f]+)\s", objdump_h, re.M):
        sections[name] = (int(size, 16), int(offset, 16))
    return sections


def read_debuglink(dll_bytes, sections):
    """Returns (file name, CRC-32) from the .gnu_debuglink section."""
    size, offset = sections[".gnu_debuglink"]
    contents = dll_bytes[offset:offset + size]
    end = contents.index(b"\0")
    crc_at = (end + 4) & ~3
    (crc,) = struct.unpack_from("<I", contents, crc_at)
    return contents[:end].decode("ascii", "replace"), crc


def check_debug(dll_path, dll_bytes, objdump_h):
    sections = read_sections(objdump_h)
    problems = [f"carries the debug section {name}"
                for name in sections if name.startswith(".debug")]
    try:
        symbols = read_header(dll_bytes)["symbols"]
        if symbols != 0:
            problems.append(f"carries a symbol table of {symbols} entries")
    except (ValueError, struct.error):
        pass  # told by the header check
    if ".gnu_debuglink" not in sections:
        problems.append("has no .gnu_debuglink section naming its debug file")
        return problems, None
    try:
        name, crc = read_debuglink(dll_bytes, sections)
    except (ValueError, struct.error):
        return problems + ["cannot read the .gnu_debuglink section"], None
    expected = os.path.basename(dll_path) + ".debug"
    if name != expected:
        problems.append(f"names the debug file {name}, expected {expected}")
    debug_path = os.path.join(os.path.dirname(dll_path), expected)
    try:
        with open(debug_path, "rb") as debug_file:
            debug_bytes = debug_file.read()
    except OSError as error:
        return problems + [f"cannot read {debug_path} ({error.strerror})"], None
    if zlib.crc32(debug_bytes) != crc:
        problems.append(f"{expected} is not the debug file the library "
                        "names: its checksum differs")
    debug_sections = read_sections_of_bytes(debug_bytes)
    if debug_sections is not None and ".debug_info" not in debug_sections:
        problems.append(f"{expected} holds no .debug_info")
    return problems, debug_path


def read_sections_of_bytes(data):
    """Returns the section names of a PE file's bytes, or None."""
    try:
        (pe_offset,) = struct.unpack_from("<I", data, 0x3C)
        (count, symbol_table, symbols, optional_size) = struct.unpack_from(
            "<H4xIIH", data, pe_offset + 6)
        table = pe_offset + 24 + optional_size
        strings = symbol_table + 18 * symbols
        names = set()
        for i in range(count):
            raw = data[table + 40 * i:table + 40 * i + 8].rstrip(b"\0")
            if raw.startswith(b"/"):
                start = strings + int(raw[1:])
                raw = data[start:data.index(b"\0", start)]
            names.add(raw.decode("ascii", "replace"))
        return names
    except (ValueError, struct.error):
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--nm", required=True)
    parser.add_argument("dll")
    parser.add_argument("objects", nargs="+")
    args = parser.parse_args()
    # CMake passes the target's objects as one ';'-separated list.
    objects = [path for arg in args.objects for path in arg.split(";") if path]

    try:
        with open(args.dll, "rb") as dll_file:
            dll_bytes = dll_file.read()
    except OSError as error:
        print(f"FAIL: cannot read {args.dll} ({error.strerror}); "
              "is the library built?")
        return 1
    try:
        objdump_p = run([args.objdump, "-p", args.dll])
        objdump_f = run([args.objdump, "-f", args.dll])
        objdump_h = run([args.objdump, "-h", args.dll])
        # The shipped library has no symbols; its debug file beside it
        # has them. Without either the exports are checked by name and
        # ordinal alone.
        dll_symbols = {}
        for symbols_from in (args.dll, args.dll + ".debug"):
            try:
                dll_symbols = read_defined_symbols(run([args.nm,
                                                        symbols_from]))
            except ToolError:
                continue
            if dll_symbols:
                break
        object_symbols = read_defined_symbols(
            run([args.nm, "--defined-only"] + objects))
    except ToolError as error:
        print(f"FAIL: {error}")
        return 1
    image_base_match = re.search(r"^ImageBase\s+([0-9a-f]+)", objdump_p, re.M)
    image_base = int(image_base_match.group(1), 16) if image_base_match else 0

    import_problems, imports = check_imports(objdump_p)
    version_problems, version = check_version(dll_bytes)
    debug_problems, debug_path = check_debug(args.dll, dll_bytes, objdump_h)
    points = [
        ("exports",
         "the fifteen callbacks by plain name at ordinals 1 to 15, nothing else"
         + ("" if dll_symbols else " (stripped: not tied to symbols)"),
         check_exports(objdump_p, dll_symbols, image_base)),
        ("stdcall",
         f"i386 image; objects define {ENTRY_POINT} and "
         + ", ".join(decorated(n, c) for n, c in CALLBACKS),
         check_stdcall(objdump_f, object_symbols)),
        ("version", f"fixed file version {version}", version_problems),
        ("imports",
         "; ".join(f"{dll}: {len(functions)} functions, all on XP SP3's list"
                   for dll, functions in imports),
         import_problems),
        ("header", "Windows GUI subsystem, OS and subsystem version 5.01, "
         "no time stamps", check_header(dll_bytes, objdump_p)),
        ("debug", f"no debug sections or symbols; debug information in "
         f"{debug_path}, checksum matching", debug_problems),
    ]
    print(f"Checked {args.dll}")
    failed = 0
    for point, checked, problems in points:
        if problems:
            failed += 1
            print(f"FAIL {point}:")
            for problem in problems:
                print(f"  - {problem}")
        else:
            print(f"ok   {point}: {checked}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
