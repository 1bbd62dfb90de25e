"""Reads what a Windows program says about itself: the version resource (VS_VERSIONINFO) and
the sizes in its icon groups, from the PE file's resource section. Standard library only."""

import struct

RT_GROUP_ICON, RT_VERSION = 14, 16
FIXED_SIGNATURE = 0xFEEF04BD


class PeFile:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("not a PE file")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        sections, optional_size = struct.unpack_from("<2xH12xH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.resource_rva = struct.unpack_from("<I", data, directories + 2 * 8)[0]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, rva, raw_size, raw = struct.unpack_from("<8xIIII", data, table + 40 * i)
            self.sections.append((rva, max(size, raw_size), raw))
        if not self.resource_rva:
            raise ValueError("no resource section")

    def offset(self, rva):
        for start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("address 0x%x is in no section" % rva)

    def _entries(self, directory):
        """(id, is_directory, offset from the resource root) of one resource directory."""
        base = self.offset(self.resource_rva)
        names, ids = struct.unpack_from("<12xHH", self.data, base + directory)
        for i in range(names + ids):
            name, target = struct.unpack_from("<II", self.data, base + directory + 16 + 8 * i)
            yield name, bool(target & 0x80000000), target & 0x7FFFFFFF

    def resources(self, type_id):
        """Every resource of a type, as {name id: bytes} (first language of each)."""
        found = {}
        for kind, is_dir, names in self._entries(0):
            if kind != type_id or not is_dir:
                continue
            for name, _, languages in self._entries(names):
                _, _, leaf = next(self._entries(languages))
                base = self.offset(self.resource_rva)
                rva, size = struct.unpack_from("<II", self.data, base + leaf)
                found[name] = self.data[self.offset(rva):self.offset(rva) + size]
        return found


def _align(n):
    return (n + 3) & ~3


def _version_node(blob, at):
    """One node of a VS_VERSIONINFO tree: (key, value, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", blob, at)
    end = at + length
    key_end = at + 6
    while blob[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = blob[at + 6:key_end].decode("utf-16-le")
    pos = _align(key_end + 2)
    if kind == 1:  # text, value_length counts characters
        value = blob[pos:pos + 2 * value_length].decode("utf-16-le").rstrip("\0")
        pos += 2 * value_length
    else:
        value = blob[pos:pos + value_length]
        pos += value_length
    pos = _align(pos)
    children = []
    while pos < end:
        child = _version_node(blob, pos)
        children.append(child)
        pos = _align(child[3])
    return key, value, children, end


def version_info(path):
    """{"FileVersion" (fixed, as a.b.c.d), "ProductVersion" (fixed), and every string of the
    StringFileInfo tables under its own name}."""
    with open(path, "rb") as f:
        pe = PeFile(f.read())
    blobs = pe.resources(RT_VERSION)
    if not blobs:
        raise ValueError("%s has no version resource" % path)
    key, fixed, children, _ = _version_node(next(iter(blobs.values())), 0)
    if key != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed)[0] != FIXED_SIGNATURE:
        raise ValueError("%s: malformed version resource" % path)
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<8xIIII", fixed)
    quad = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    info = {"fixed FileVersion": quad(file_ms, file_ls),
            "fixed ProductVersion": quad(product_ms, product_ls)}
    for block, _, tables, _ in children:
        if block == "StringFileInfo":
            for _, _, strings, _ in tables:
                for name, value, _, _ in strings:
                    info[name] = value
    return info


def icon_sizes(path):
    """The pixel sizes in each icon group, {group id: [sizes]}; 256 is stored as 0."""
    with open(path, "rb") as f:
        pe = PeFile(f.read())
    groups = {}
    for name, blob in pe.resources(RT_GROUP_ICON).items():
        count = struct.unpack_from("<4xH", blob)[0]
        groups[name] = sorted(blob[6 + 14 * i] or 256 for i in range(count))
    return groups
