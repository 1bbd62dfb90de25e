#!/usr/bin/env python3
"""Checks what tools/release.sh put in dist/ without installing it: one version everywhere (the
top CMakeLists.txt, the file names, the Debian package's control fields, metainfo and
changelog, the version resources of the program and of its installer), the checksums, and the
package's contents. Prints one line per check; exits non-zero on a failure.

Usage: check_release.py DIST_DIR
"""

import gzip
import hashlib
import io
import os
import re
import subprocess
import sys
import tarfile
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from pe_resources import icon_sizes, version_info  # noqa: E402

DEB_FILES = [
    "usr/bin/plinkbox",
    "usr/share/applications/plinkbox.desktop",
    "usr/share/metainfo/org.plinkbox.Plinkbox.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/plinkbox.svg",
    "usr/share/man/man1/plinkbox.1.gz",
    "usr/share/doc/plinkbox/copyright",
    "usr/share/doc/plinkbox/changelog.gz",
] + ["usr/share/icons/hicolor/%dx%d/apps/plinkbox.png" % (n, n) for n in (16, 32, 48, 64, 128, 256)]
ICON_SIZES = [16, 32, 48, 64, 128, 256]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt")) as f:
        found = re.search(r"project\(plinkbox\s+VERSION\s+(\d+\.\d+\.\d+)", f.read())
    check(found, "no project(plinkbox VERSION x.y.z) in CMakeLists.txt")
    return found.group(1)


def deb_member(deb, path):
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True)
    with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
        return archive.extractfile("./" + path).read()


# The page's folder: what any static server serves. Every page loads WEB_FILES; a page on a
# screen of more than one device pixel a CSS pixel also fetches the one skin its scale needs.
WEB_FILES = ["index.html", "page.js", "ring-processor.js", "isolate.js",
             "plinkbox.js", "plinkbox.worker.js", "plinkbox.wasm", "plinkbox.png"]
WEB_SKINS = ["skin-%d.bmp.gz" % scale for scale in (120, 144, 168, 192, 240, 288)]


def check_exe(path, version, product):
    info = version_info(path)
    for key in ("fixed FileVersion", "fixed ProductVersion"):
        check(info.get(key) == version + ".0", "%s: %s is %s" % (path, key, info.get(key)))
    for key in ("FileVersion", "ProductVersion"):
        check(info.get(key) == version, "%s: %s is %r" % (path, key, info.get(key)))
    check(info.get("ProductName") == product,
          "%s: ProductName is %r" % (path, info.get("ProductName")))
    check("CompanyName" not in info, "%s names a company" % path)
    groups = icon_sizes(path)
    check(groups and groups[min(groups)] == ICON_SIZES,
          "%s: its icon has sizes %s, not %s" % (path, groups, ICON_SIZES))


def main():
    dist = sys.argv[1]
    version = project_version()
    deb = os.path.join(dist, "plinkbox_%s_amd64.deb" % version)
    setup = os.path.join(dist, "plinkbox-%s-setup.exe" % version)
    portable = os.path.join(dist, "plinkbox-%s-win32.zip" % version)
    web = os.path.join(dist, "plinkbox-%s-web.zip" % version)
    work = tempfile.mkdtemp(prefix="plinkbox-release-")
    failures = 0

    def names():
        expected = sorted(os.path.basename(p) for p in (deb, setup, portable, web)) + ["SHA256SUMS"]
        check(sorted(os.listdir(dist)) == sorted(expected),
              "dist/ holds %s, not %s" % (sorted(os.listdir(dist)), expected))

    def checksums():
        with open(os.path.join(dist, "SHA256SUMS")) as f:
            listed = dict(reversed(line.split(None, 1)) for line in f.read().splitlines())
        listed = {name.lstrip("*"): digest for name, digest in listed.items()}
        check(sorted(listed) == sorted(os.path.basename(p) for p in (deb, setup, portable, web)),
              "SHA256SUMS lists %s" % sorted(listed))
        for name, digest in listed.items():
            with open(os.path.join(dist, name), "rb") as f:
                check(hashlib.sha256(f.read()).hexdigest() == digest, "%s: wrong checksum" % name)

    def deb_control():
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture",
                                 "Depends"], stdout=subprocess.PIPE, check=True,
                                universal_newlines=True).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines())
        check(control["Package"] == "plinkbox", "the package is %r" % control["Package"])
        check(control["Version"] == version, "the package's version is %r" % control["Version"])
        check(control["Architecture"] == "amd64", "architecture %r" % control["Architecture"])
        depends = [d.split()[0] for d in control["Depends"].split(", ")]
        # What dpkg-shlibdeps finds: the runtime libraries, never a -dev package.
        for library in ("libgtk-3-0", "libsdl2-2.0-0", "libc6"):
            check(library in depends, "the package does not depend on " + library)
        check(not [d for d in depends if d.endswith("-dev")],
              "build packages in Depends: %s" % depends)

    def deb_contents():
        listing = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE, check=True,
                                 universal_newlines=True).stdout
        paths = [line.split()[-1].lstrip("./") for line in listing.splitlines()]
        files = [path for path, line in zip(paths, listing.splitlines())
                 if not line.startswith("d")]
        check(sorted(files) == sorted(DEB_FILES),
              "the package holds %s beside what it should and lacks %s"
              % (sorted(set(files) - set(DEB_FILES)), sorted(set(DEB_FILES) - set(files))))
        binary = os.path.join(work, "plinkbox")
        with open(binary, "wb") as f:
            f.write(deb_member(deb, "usr/bin/plinkbox"))
        sections = subprocess.run(["readelf", "-S", "-W", binary], stdout=subprocess.PIPE,
                                  check=True, universal_newlines=True).stdout
        check(".symtab" not in sections and ".debug_info" not in sections,
              "the packaged program is not stripped")
        copyright_text = deb_member(deb, "usr/share/doc/plinkbox/copyright").decode()
        check("License: Expat" in copyright_text and "The Plinkbox authors" in copyright_text,
              "the copyright file does not give the MIT (Expat) licence of The Plinkbox authors")

    def deb_metainfo():
        root = ElementTree.fromstring(
            deb_member(deb, "usr/share/metainfo/org.plinkbox.Plinkbox.metainfo.xml"))
        releases = root.findall("./releases/release")
        check(releases, "the metainfo has no release")
        check(releases[0].get("version") == version,
              "the metainfo's newest release is %r" % releases[0].get("version"))

    def deb_changelog():
        changelog = deb_member(deb, "usr/share/doc/plinkbox/changelog.gz")
        first = gzip.decompress(changelog).decode().splitlines()[0]
        check(first.startswith("plinkbox (%s) " % version), "the changelog begins %r" % first)

    def portable_program():
        with zipfile.ZipFile(portable) as archive:
            check(archive.namelist() == ["plinkbox.exe"], "the zip holds %s" % archive.namelist())
            archive.extract("plinkbox.exe", work)
        exe = os.path.join(work, "plinkbox.exe")
        check_exe(exe, version, "Plinkbox")
        sections = subprocess.run(["i686-w64-mingw32-objdump", "-h", exe], stdout=subprocess.PIPE,
                                  check=True, universal_newlines=True).stdout
        check(".debug_info" not in sections, "the portable program is not stripped")

    def installer():
        check_exe(setup, version, "Plinkbox")
        size = os.path.getsize(setup)
        check(size < 2 * 1024 * 1024, "the installer is %d bytes, not under 2 MB" % size)

    def web_page():
        folder = "plinkbox-%s-web/" % version
        with zipfile.ZipFile(web) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            check(names == sorted(folder + f for f in WEB_FILES + WEB_SKINS),
                  "the web zip holds %s, not %s" % (names, sorted(WEB_FILES + WEB_SKINS)))
            size = sum(len(gzip.compress(archive.read(folder + f), 9)) for f in WEB_FILES)
            skin = max(len(archive.read(folder + f)) for f in WEB_SKINS)
        check(size < 400 * 1024, "the page is %d bytes compressed, not under 400 KB" % size)
        check(size + skin < 400 * 1024,
              "the page with its largest skin is %d bytes compressed, not under 400 KB"
              % (size + skin))

    for name, body in [("file names", names), ("checksums", checksums),
                       ("package control fields", deb_control), ("package contents", deb_contents),
                       ("metainfo release", deb_metainfo), ("changelog", deb_changelog),
                       ("portable program", portable_program), ("installer", installer),
                       ("web page", web_page)]:
        try:
            body()
            print("[ ok ] release: %s (version %s)" % (name, version), flush=True)
        except (Failure, OSError, KeyError, ValueError, subprocess.CalledProcessError) as failure:
            failures += 1
            print("[FAIL] release: %s: %s" % (name, failure), flush=True)
    subprocess.run(["rm", "-rf", work])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
