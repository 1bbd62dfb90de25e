#!/usr/bin/env python3
"""libplinkbox as another program meets it: the build installed into a fresh prefix with
`cmake --install`, library_client.c compiled against it by `pkg-config --cflags --libs
plinkbox` (the shared library, and the static one), and through the CMake package; then for a
table of codes the client's files must be exactly what the installed `plinkbox --code CODE
--output` saves. Prints one line per check and exits non-zero when one fails.

With --windows, the Windows build's developer files (the sdk component: plinkbox.dll, its
import library, the header, the .pc file) are installed instead, the client is cross-compiled
against them with pkg-config and run under Wine beside the DLL, and its files are compared
with what the host build's Linux program (--host-program) saves.

Usage: installed_library.py --build BUILD_DIR [--cc CC] [--cflags FLAGS]
       installed_library.py --windows --build BUILD_DIR --host-program PLINKBOX
"""

import argparse
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CLIENT = os.path.join(HERE, "library_client.c")

# The README's codes, and the same ones as a person may type them: upper case, spaces around,
# and i, l, O for 1, 1, 0.
TYPED_CODES = ["a1w5wnz36", "a0000001s", "A1W5WNZ36", " a1w5wnz36 ", "aiw5wnz36", "alw5wnz36",
               "aOOOOOO1s"]
# States at the ends of the range, and around its middle, whose codes the client makes.
STATES = ["0", "1", "0x7fffffff", "0x80000000", "0xffffffff", "305419896"]
# Not codes: the check character wrong, two characters swapped, one missing or one more, a
# letter the alphabet lacks, another generator's letter, a state above 32 bits, empty, spaces.
BAD_CODES = ["a1w5wnz37", "a1w5wzn36", "a1w5wnz3", "a1w5wnz366", "a1w5wnzu6", "b1w5wnz36",
             "a4000000s", "", "   ", "a1w5 wnz36"]


class Failure(Exception):
    pass


def run(command, **kwargs):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            universal_newlines=True, **kwargs)
    if result.returncode != 0:
        raise Failure("%s exited %d: %s%s" % (" ".join(command), result.returncode,
                                              result.stdout, result.stderr))
    return result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--cc", default="cc")
    parser.add_argument("--cflags", default="")
    parser.add_argument("--windows", action="store_true")
    parser.add_argument("--host-program")
    options = parser.parse_args()
    windows = options.windows
    cflags = shlex.split(options.cflags)
    work = tempfile.mkdtemp(prefix="plinkbox-library-")
    prefix = os.path.join(work, "prefix")
    failures = 0
    state = {}

    def installed():
        run(["cmake", "--install", options.build, "--prefix", prefix] +
            (["--component", "sdk"] if windows else []))
        pcs = glob.glob(os.path.join(prefix, "lib*", "**", "plinkbox.pc"), recursive=True)
        if len(pcs) != 1:
            raise Failure("the install holds %s, not one plinkbox.pc" % pcs)
        state["pc_dir"] = os.path.dirname(pcs[0])
        state["program"] = options.host_program or os.path.join(prefix, "bin", "plinkbox")
        if windows:
            # A Wine prefix of the test's own; the client is a console program and needs no
            # display.
            home = os.path.join(work, "home")
            os.makedirs(home)
            state["wine_env"] = dict(os.environ, WINEPREFIX=os.path.join(work, "wine"),
                                     WINEARCH="win32", WINEDEBUG="-all", HOME=home,
                                     WINEDLLOVERRIDES="mscoree,mshtml=")
            state["wine_env"].pop("DISPLAY", None)
            run(["wineboot", "-i"], env=state["wine_env"])

    def env():
        # Only the installed module: a plinkbox.pc of the system's must not stand in for it.
        return dict(os.environ, PKG_CONFIG_LIBDIR=state["pc_dir"], PKG_CONFIG_PATH="")

    def client_run(client, arguments, **kwargs):
        """Runs a client: under Wine, with its paths in Wine's Z: drive, for the Windows one."""
        if not windows:
            return run([client] + arguments, env=state["run_env"], **kwargs)
        arguments = ["Z:" + a if a.startswith(work) else a for a in arguments]
        return run(["wine", client] + arguments, env=state["wine_env"], **kwargs)

    def pkg_config(*arguments):
        return shlex.split(run(["pkg-config"] + list(arguments) + ["plinkbox"], env=env()))

    def built_windows():
        # plinkbox.dll beside the client, as a program ships it; winpthreads linked in.
        client = os.path.join(work, "client.exe")
        run([options.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", CLIENT, "-o", client] +
            pkg_config("--cflags", "--libs") +
            ["-static-libgcc", "-Wl,-Bstatic", "-lwinpthread", "-Wl,-Bdynamic"], env=env())
        dll = os.path.join(prefix, "bin", "plinkbox.dll")
        shutil.copy(dll, work)
        imports = run(["i686-w64-mingw32-objdump", "-p", client])
        if "DLL Name: plinkbox.dll" not in imports:
            raise Failure("the client does not import plinkbox.dll")
        state["clients"] = [client]

    def built_shared():
        if windows:
            return built_windows()
        client = os.path.join(work, "client")
        run([options.cc] + cflags + ["-std=c99", "-Wall", "-Wextra", "-Werror", "-pthread",
            CLIENT, "-o", client] + pkg_config("--cflags", "--libs"), env=env())
        libdir = pkg_config("--variable=libdir")[0]
        state["run_env"] = dict(os.environ, LD_LIBRARY_PATH=libdir)
        linked = run(["ldd", client], env=state["run_env"])
        line = [l for l in linked.splitlines() if "libplinkbox.so.1" in l]
        if not line or os.path.realpath(libdir) not in os.path.realpath(line[0].split()[2]):
            raise Failure("the client does not load the installed library: %s" % linked)
        state["clients"] = [client]

    def built_static():
        # The archive named explicitly, the rest of the line as pkg-config --static gives it.
        client = os.path.join(work, "client-static")
        libs = [("-l:libplinkbox.a" if flag == "-lplinkbox" else flag)
                for flag in pkg_config("--static", "--libs")]
        run([options.cc] + cflags + ["-std=c99", "-pthread", CLIENT, "-o", client] +
            pkg_config("--cflags") + libs, env=env())
        if "libplinkbox" in run(["ldd", client]):
            raise Failure("the static client loads the shared library")
        symbols = run(["nm", "-g", "--defined-only", client])
        leaked = [l.split()[-1] for l in symbols.splitlines()
                  if l.split()[-1] in ("random_source", "sample_buffer", "_Z4Sined")]
        if leaked:
            raise Failure("the static library's own names reach its caller: %s" % leaked)
        state["clients"].append(client)

    def built_with_cmake():
        project = os.path.join(work, "cmake-client")
        os.makedirs(project)
        shutil.copy(CLIENT, project)
        with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.22)\nproject(client C)\n"
                    "find_package(plinkbox 1.0 REQUIRED)\nfind_package(Threads REQUIRED)\n"
                    "add_executable(client library_client.c)\n"
                    "target_link_libraries(client plinkbox::plinkbox Threads::Threads)\n"
                    "add_executable(client-static library_client.c)\n"
                    "target_link_libraries(client-static plinkbox::static Threads::Threads)\n")
        build = os.path.join(project, "build")
        run(["cmake", "-S", project, "-B", build, "-DCMAKE_PREFIX_PATH=" + prefix,
             "-DCMAKE_C_COMPILER=" + options.cc, "-DCMAKE_C_FLAGS=" + " ".join(cflags)])
        run(["cmake", "--build", build])
        for name in ("client", "client-static"):
            version = run([os.path.join(build, name), "version"], env=state["run_env"]).strip()
            if version != state["version"]:
                raise Failure("%s built with CMake says %r" % (name, version))

    def version():
        said = run([state["program"], "--version"]).split()
        state["version"] = said[-1]
        for client in state["clients"]:
            got = client_run(client, ["version"]).strip()
            if got != state["version"]:
                raise Failure("%s says %r, plinkbox --version %r" % (client, got, said))

    def same_files():
        codes = TYPED_CODES + client_run(state["clients"][0], ["code"] + STATES).split()
        program_dir = os.path.join(work, "program")
        os.makedirs(program_dir)
        for n, code in enumerate(codes):
            run([state["program"], "--code", code, "--output",
                 os.path.join(program_dir, "%d.wav" % n)])
        for client in state["clients"]:
            out = os.path.join(work, "from-" + os.path.basename(client))
            os.makedirs(out)
            client_run(client, ["wav", out] + codes)
            for n, code in enumerate(codes):
                with open(os.path.join(program_dir, "%d.wav" % n), "rb") as f:
                    saved = f.read()
                with open(os.path.join(out, "%d.wav" % n), "rb") as f:
                    made = f.read()
                if len(saved) != 88244 or made != saved:
                    raise Failure("%s: %r differs from what plinkbox saved" % (client, code))
        print("       %d codes, %d clients, each file the program's" %
              (len(codes), len(state["clients"])))

    def bad_codes():
        for code in BAD_CODES:
            result = subprocess.run([state["program"], "--code", code, "--output",
                                     os.path.join(work, "bad.wav")],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if result.returncode != 2:
                raise Failure("plinkbox took %r (exit %d)" % (code, result.returncode))
        for client in state["clients"]:
            client_run(client, ["bad"] + BAD_CODES)

    def sequence():
        # The program's export makes its sounds one after another as Next! does; the library's
        # plinkbox_next must walk the same way from the first.
        folder = os.path.join(work, "export")
        printed = run([state["program"], "--export", folder, "--count", "4"]).split()
        exported = [os.path.basename(p)[len("plinkbox-"):-len(".wav")] for p in printed]
        walked = client_run(state["clients"][0], ["next", exported[0], "4"]).split()
        if walked != exported:
            raise Failure("the export made %s, plinkbox_next walks %s" % (exported, walked))

    def threads():
        for client in state["clients"]:
            print("       " + client_run(client, ["threads", "a1w5wnz36", "a0000001s"] +
                                         TYPED_CODES[:1]).replace("\n", "; "))

    checks = [("installed", installed), ("built with pkg-config", built_shared),
              ("built statically", built_static), ("version", version),
              ("built with the CMake package", built_with_cmake),
              ("the program's files", same_files), ("bad codes", bad_codes),
              ("codes in sequence", sequence), ("two threads", threads)]
    if windows:
        # The DLL alone is what the Windows developers' files hold.
        checks = [c for c in checks if c[1] not in (built_static, built_with_cmake)]
    what = "Windows library" if windows else "library"
    for name, body in checks:
        try:
            body()
            print("[ ok ] %s: %s" % (what, name), flush=True)
        except (Failure, OSError, KeyError, IndexError) as failure:
            failures += 1
            print("[FAIL] %s: %s: %s" % (what, name, failure), flush=True)
            if name in ("installed", "built with pkg-config"):
                break
    shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
