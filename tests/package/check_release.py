#!/usr/bin/env python3
"""Checks what tools/release.sh put in dist/ without installing it: one version everywhere (the
top CMakeLists.txt, the file names, the Debian packages' control fields, metainfo and
changelog, the version resources of the program and of its installer, the npm package), the
checksums, and the packages' contents. Prints one line per check; exits non-zero on a failure.

Usage: check_release.py DIST_DIR
"""

import gzip
import hashlib
import io
import json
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
    "usr/share/metainfo/org.plinkbox.plinkbox.metainfo.xml",
    "usr/share/icons/hicolor/scalable/apps/plinkbox.svg",
    "usr/share/man/man1/plinkbox.1.gz",
    "usr/share/doc/plinkbox/copyright",
    "usr/share/doc/plinkbox/changelog.gz",
] + ["usr/share/icons/hicolor/%dx%d/apps/plinkbox.png" % (n, n) for n in (16, 32, 48, 64, 128, 256)]
ICON_SIZES = [16, 32, 48, 64, 128, 256]
LIBRARY_CALLS = ["plinkbox_code", "plinkbox_next", "plinkbox_sound", "plinkbox_state",
                 "plinkbox_version", "plinkbox_wav"]
LIBDIR = "usr/lib/x86_64-linux-gnu/"
LIBRARY_DEB_FILES = [LIBDIR + "libplinkbox.so.1", LIBDIR + "libplinkbox.so.1.0.0",
                     "usr/share/doc/libplinkbox1/copyright",
                     "usr/share/doc/libplinkbox1/changelog.gz"]
DEV_DEB_FILES = ["usr/include/plinkbox.h", LIBDIR + "libplinkbox.a", LIBDIR + "libplinkbox.so",
                 LIBDIR + "pkgconfig/plinkbox.pc",
                 "usr/share/doc/libplinkbox-dev/copyright",
                 "usr/share/doc/libplinkbox-dev/changelog.gz"] + [
    LIBDIR + "cmake/plinkbox/" + name for name in
    ("plinkbox-config.cmake", "plinkbox-config-version.cmake", "plinkbox-targets.cmake",
     "plinkbox-targets-relwithdebinfo.cmake")]
SDK_FILES = ["LICENSE", "bin/plinkbox.dll", "include/plinkbox.h", "lib/libplinkbox.dll.a",
             "lib/plinkbox.def", "lib/pkgconfig/plinkbox.pc"] + [
    "lib/cmake/plinkbox/" + name for name in
    ("plinkbox-config.cmake", "plinkbox-config-version.cmake", "plinkbox-targets.cmake",
     "plinkbox-targets-relwithdebinfo.cmake")]
NPM_FILES = ["LICENSE", "README.md", "package.json", "plinkbox.d.ts", "plinkbox.js"]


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


def deb_files(deb):
    listing = subprocess.run(["dpkg-deb", "-c", deb], stdout=subprocess.PIPE, check=True,
                             universal_newlines=True).stdout
    return sorted(line.split()[5].lstrip("./") for line in listing.splitlines()
                  if not line.startswith("d"))


def deb_fields(deb, *names):
    # Asked for one field alone, dpkg-deb prints its value without its name.
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package"] + list(names), stdout=subprocess.PIPE,
                            check=True, universal_newlines=True).stdout
    return dict(line.split(": ", 1) for line in fields.splitlines())


def deb_member(deb, path):
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE, check=True)
    with tarfile.open(fileobj=io.BytesIO(tar.stdout)) as archive:
        return archive.extractfile("./" + path).read()


# The page's folder: what any static server serves. Every page loads WEB_FILES; a page on a
# screen of more than one device pixel a CSS pixel also fetches the one skin its scale needs.
WEB_FILES = ["index.html", "page.js", "ring-processor.js", "isolate.js",
             "plinkbox.js", "plinkbox.worker.js", "plinkbox.wasm", "plinkbox.png",
             "plinkbox.webmanifest"]
# What a browser fetches to install the page as an app.
WEB_APP_ICONS = ["icon-192.png", "icon-512.png"]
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
    library_deb = os.path.join(dist, "libplinkbox1_%s_amd64.deb" % version)
    dev_deb = os.path.join(dist, "libplinkbox-dev_%s_amd64.deb" % version)
    sdk = os.path.join(dist, "plinkbox-%s-win32-sdk.zip" % version)
    npm = os.path.join(dist, "plinkbox-%s.tgz" % version)
    packages = (deb, setup, portable, web, library_deb, dev_deb, sdk, npm)
    work = tempfile.mkdtemp(prefix="plinkbox-release-")
    failures = 0

    def names():
        expected = sorted(os.path.basename(p) for p in packages) + ["SHA256SUMS"]
        check(sorted(os.listdir(dist)) == sorted(expected),
              "dist/ holds %s, not %s" % (sorted(os.listdir(dist)), expected))

    def checksums():
        with open(os.path.join(dist, "SHA256SUMS")) as f:
            listed = dict(reversed(line.split(None, 1)) for line in f.read().splitlines())
        listed = {name.lstrip("*"): digest for name, digest in listed.items()}
        check(sorted(listed) == sorted(os.path.basename(p) for p in packages),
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
            deb_member(deb, "usr/share/metainfo/org.plinkbox.plinkbox.metainfo.xml"))
        releases = root.findall("./releases/release")
        check(releases, "the metainfo has no release")
        check(releases[0].get("version") == version,
              "the metainfo's newest release is %r" % releases[0].get("version"))
        check(root.findtext("developer_name"), "the metainfo names no developer")
        check(root.find("content_rating[@type='oars-1.1']") is not None,
              "the metainfo has no OARS content rating")
        # Each screenshot is one of the README's pictures, its size as the picture's.
        shots = root.findall("./screenshots/screenshot")
        check(shots and shots[0].get("type") == "default", "the metainfo's screenshots: %s" % shots)
        for shot in shots:
            check(shot.findtext("caption"), "a screenshot without a caption")
            image = shot.find("image")
            picture = os.path.join(REPO, "docs", image.text.rsplit("/", 1)[-1])
            with open(picture, "rb") as f:
                header = f.read(24)
            size = (int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big"))
            check(header[:8] == b"\x89PNG\r\n\x1a\n" and
                  size == (int(image.get("width")), int(image.get("height"))),
                  "%s is %s, not as the metainfo says" % (picture, size))
        metainfo = os.path.join(work, "org.plinkbox.plinkbox.metainfo.xml")
        with open(metainfo, "wb") as f:
            f.write(deb_member(deb, "usr/share/metainfo/org.plinkbox.plinkbox.metainfo.xml"))
        report = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net",
                                 "--no-color", metainfo], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, universal_newlines=True)
        issues = [l for l in report.stdout.splitlines() if re.match(r"[EWIP]: ", l)]
        check(report.returncode == 0 and not issues, "appstreamcli says %s" % issues)

    def deb_changelog():
        changelog = deb_member(deb, "usr/share/doc/plinkbox/changelog.gz")
        first = gzip.decompress(changelog).decode().splitlines()[0]
        check(first.startswith("plinkbox (%s) " % version), "the changelog begins %r" % first)

    def library_packages():
        for package, name, files in ((library_deb, "libplinkbox1", LIBRARY_DEB_FILES),
                                     (dev_deb, "libplinkbox-dev", DEV_DEB_FILES)):
            control = deb_fields(package, "Package", "Version", "Source", "Depends")
            check(control["Package"] == name and control["Version"] == version and
                  control["Source"] == "plinkbox", "%s: control fields %s" % (name, control))
            check(deb_files(package) == sorted(files), "%s holds %s beside what it should and lacks %s"
                  % (name, sorted(set(deb_files(package)) - set(files)),
                     sorted(set(files) - set(deb_files(package)))))
        depends = [d.split()[0] for d in deb_fields(library_deb, "Depends")["Depends"].split(", ")]
        check("libc6" in depends and not [d for d in depends if d.endswith("-dev")],
              "libplinkbox1 depends on %s" % depends)
        check(deb_fields(dev_deb, "Depends")["Depends"] == "libplinkbox1 (= %s)" % version,
              "libplinkbox-dev does not depend on this very libplinkbox1")
        control = os.path.join(work, "library-control")
        subprocess.run(["dpkg-deb", "-e", library_deb, control], check=True)
        with open(os.path.join(control, "shlibs")) as f:
            check(f.read().strip() == "libplinkbox 1 libplinkbox1 (= %s)" % version,
                  "libplinkbox1's shlibs file names another package or version")
        check(sorted(os.listdir(control)) == ["control", "md5sums", "shlibs", "triggers"],
              "libplinkbox1's control files are %s" % sorted(os.listdir(control)))
        library = os.path.join(work, "libplinkbox.so.1")
        with open(library, "wb") as f:
            f.write(deb_member(library_deb, LIBDIR + "libplinkbox.so.1.0.0"))
        dynamic = subprocess.run(["readelf", "-d", "-W", library], stdout=subprocess.PIPE,
                                 check=True, universal_newlines=True).stdout
        check("Library soname: [libplinkbox.so.1]" in dynamic, "the library's soname is not libplinkbox.so.1")
        symbols = subprocess.run(["nm", "-D", "--defined-only", library], stdout=subprocess.PIPE,
                                 check=True, universal_newlines=True).stdout
        exported = sorted(line.split()[-1] for line in symbols.splitlines())
        check(exported == LIBRARY_CALLS, "the library exports %s" % exported)

    def windows_sdk():
        folder = "plinkbox-%s-win32-sdk/" % version
        with zipfile.ZipFile(sdk) as archive:
            names = sorted(n[len(folder):] for n in archive.namelist() if not n.endswith("/"))
            check(names == sorted(SDK_FILES), "the SDK zip holds %s" % names)
            archive.extractall(work)
        dll = os.path.join(work, folder, "bin", "plinkbox.dll")
        headers = subprocess.run(["i686-w64-mingw32-objdump", "-p", dll], stdout=subprocess.PIPE,
                                 check=True, universal_newlines=True).stdout
        imports = sorted(set(re.findall(r"DLL Name: (\S+)", headers)), key=str.lower)
        check([i.lower() for i in imports] == ["kernel32.dll", "msvcrt.dll"],
              "plinkbox.dll needs %s" % imports)
        exported = sorted(re.findall(r"^\s+\[\s*\d+\]\s+(plinkbox_\w+)$", headers, re.M))
        check(exported == LIBRARY_CALLS, "plinkbox.dll exports %s" % exported)

    def npm_package():
        with tarfile.open(npm) as archive:
            names = sorted(n[len("package/"):] for n in archive.getnames())
            check(names == NPM_FILES, "the npm package holds %s" % names)
            manifest = json.loads(archive.extractfile("package/package.json").read())
            module = archive.extractfile("package/plinkbox.js").read().decode()
        check(manifest["name"] == "plinkbox" and manifest["version"] == version and
              manifest["type"] == "module", "the npm package says %s %s" %
              (manifest["name"], manifest["version"]))
        check('export const version = "%s";' % version in module,
              "the npm module gives another version")
        size = os.path.getsize(npm)
        check(size < 64 * 1024, "the npm package is %d bytes, not under 64 KB" % size)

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
            every = WEB_FILES + WEB_SKINS + WEB_APP_ICONS
            check(names == sorted(folder + f for f in every),
                  "the web zip holds %s, not %s" % (names, sorted(every)))
            worker = archive.read(folder + "isolate.js").decode()
            size = sum(len(gzip.compress(archive.read(folder + f), 9)) for f in WEB_FILES)
            skin = max(len(archive.read(folder + f)) for f in WEB_SKINS)
        check(size < 400 * 1024, "the page is %d bytes compressed, not under 400 KB" % size)
        check(size + skin < 400 * 1024,
              "the page with its largest skin is %d bytes compressed, not under 400 KB"
              % (size + skin))
        # The service worker keeps every file a visit loads, and names its cache after them.
        kept = re.search(r"const kFiles = \[(.*)\];", worker)
        check(kept and sorted(re.findall(r"'([^']+)'", kept.group(1))) ==
              sorted(f for f in WEB_FILES if f != "isolate.js"),
              "the service worker keeps %s" % (kept and kept.group(1)))
        check(re.search(r"const kCache = 'plinkbox-[0-9a-f]{16}';", worker),
              "the service worker's cache is not named after the files")

    for name, body in [("file names", names), ("checksums", checksums),
                       ("package control fields", deb_control), ("package contents", deb_contents),
                       ("metainfo release", deb_metainfo), ("changelog", deb_changelog),
                       ("library packages", library_packages), ("Windows SDK", windows_sdk),
                       ("npm package", npm_package),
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
