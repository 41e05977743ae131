# SPDX-License-Identifier: GPL-3.0-or-later

"""The built Debian package, read without installing it: one version everywhere (with the Debian revision on the
package), the architecture of this machine, dates from the last commit, the shipped executable hardened and stripped
with its debug information in marvolen-dbgsym, the licence in the machine-readable copyright file; and the licence
text and an SPDX line in the source tree. Needs no root.

    MARVOLEN_DEB=build/marvolen_1.3-1_amd64.deb MARVOLEN_DBGSYM_DEB=build/marvolen-dbgsym_1.3-1_amd64.ddeb \\
    MARVOLEN_VERSION=1.3 MARVOLEN_DEBIAN_REVISION=1 MARVOLEN_SOURCE_DIR=. MARVOLEN_BUILD_DIR=build \\
    python3 test_package_contents.py
"""

import gzip
import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

SPDX = "SPDX-License-Identifier: GPL-3.0-or-later"
# What counts as a source file: C++, CMake, Python and shell scripts (these start with a #! line).
SOURCE_NAME = re.compile(r"(\.(cpp|h|hpp|c|py|sh|cmake)|(^|/)CMakeLists\.txt)$")


def run(*argv, **kwargs):
    result = subprocess.run(argv, capture_output=True, text=True, timeout=60, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}): {result.stdout}{result.stderr}")
    return result.stdout


def elf_sections(path):
    return set(re.findall(r"^\s*\[\s*\d+\]\s+(\S+)", run("readelf", "--wide", "-S", path), re.MULTILINE))


def build_id(path):
    found = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", path))
    if not found:
        raise AssertionError(f"{path} has no build id")
    return found.group(1)


def source_date():
    """The time the package's dates are meant to show: SOURCE_DATE_EPOCH, or else the last commit's."""
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    return int(run("git", "-C", os.environ["MARVOLEN_SOURCE_DIR"], "log", "-1", "--format=%ct"))


def is_git_checkout(folder):
    return subprocess.run(["git", "-C", folder, "rev-parse", "--git-dir"], capture_output=True,
                          timeout=60).returncode == 0


class TestPackageContents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("hardening-check", "readelf", "dpkg-deb"):
            if not shutil.which(tool):
                raise AssertionError(f"{tool} is needed (scripts/setup installs it)")
        cls.version = os.environ["MARVOLEN_VERSION"]
        cls.package_version = f"{cls.version}-{os.environ['MARVOLEN_DEBIAN_REVISION']}"
        cls.deb = os.environ["MARVOLEN_DEB"]
        cls.dbgsym = os.environ["MARVOLEN_DBGSYM_DEB"]
        cls.architecture = run("dpkg", "--print-architecture").strip()
        cls.root = tempfile.mkdtemp(prefix="marvolen-deb-")
        cls.files = os.path.join(cls.root, "marvolen")
        cls.debug_files = os.path.join(cls.root, "dbgsym")
        run("dpkg-deb", "-x", cls.deb, cls.files)
        run("dpkg-deb", "-x", cls.dbgsym, cls.debug_files)
        cls.binary = os.path.join(cls.files, "usr", "bin", "marvolen")
        cls.doc = os.path.join(cls.files, "usr", "share", "doc", "marvolen")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def field(self, deb, name):
        return run("dpkg-deb", "-f", deb, name).strip()

    def test_one_version_and_this_machines_architecture(self):
        for deb, package in ((self.deb, "marvolen"), (self.dbgsym, "marvolen-dbgsym")):
            with self.subTest(package=package):
                self.assertEqual(self.field(deb, "Package"), package)
                self.assertEqual(self.field(deb, "Version"), self.package_version)
                self.assertEqual(self.field(deb, "Architecture"), self.architecture)
                self.assertTrue(os.path.basename(deb).startswith(f"{package}_{self.package_version}_"
                                                                 f"{self.architecture}."), deb)
        self.assertIn(f"marvolen (= {self.package_version})", self.field(self.dbgsym, "Depends"))

        version = subprocess.run([self.binary, "--version"], capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        self.assertEqual((version.returncode, version.stdout), (0, f"marvolen {self.version}\n"))

    def test_dates_and_versions_of_changelog_manual_and_metainfo(self):
        if not (os.environ.get("SOURCE_DATE_EPOCH") or is_git_checkout(os.environ["MARVOLEN_SOURCE_DIR"])):
            self.skipTest("neither SOURCE_DATE_EPOCH nor a git checkout")
        epoch = source_date()
        with gzip.open(os.path.join(self.doc, "changelog.Debian.gz"), "rt", encoding="utf-8") as f:
            changelog = f.read().splitlines()
        self.assertEqual(changelog[0], f"marvolen ({self.package_version}) unstable; urgency=medium")
        trailer = [line for line in changelog if line.startswith(" -- ")]
        self.assertEqual(len(trailer), 1, changelog)
        self.assertEqual(trailer[0].split("  ")[-1], time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch)))

        day = time.strftime("%Y-%m-%d", time.gmtime(epoch))
        with gzip.open(os.path.join(self.files, "usr", "share", "man", "man1", "marvolen.1.gz"), "rt",
                       encoding="utf-8") as f:
            self.assertEqual(f.readline().strip(), f'.TH MARVOLEN 1 "{day}" "marvolen {self.version}" "User Commands"')
        metainfo = os.path.join(self.files, "usr", "share", "metainfo", "org.marvolen.Marvolen.metainfo.xml")
        with open(metainfo, encoding="utf-8") as f:
            releases = re.findall(r"<release [^>]*>", f.read())
        self.assertEqual(releases, [f'<release version="{self.version}" date="{day}"/>'])

    def test_source_date_from_environment_commit_or_archive(self):
        script = os.path.join(os.environ["MARVOLEN_SOURCE_DIR"], "packaging", "SourceDate.cmake")
        checkout = os.path.join(self.root, "checkout")
        archive = os.path.join(self.root, "archive")
        for folder in (checkout, archive):
            os.makedirs(folder)
            with open(os.path.join(folder, "CMakeLists.txt"), "w", encoding="utf-8") as f:
                f.write("project(x)\n")
            os.utime(os.path.join(folder, "CMakeLists.txt"), (1600000000, 1600000000))
        git = dict(os.environ, GIT_AUTHOR_NAME="a", GIT_AUTHOR_EMAIL="a@example.org", GIT_COMMITTER_NAME="a",
                   GIT_COMMITTER_EMAIL="a@example.org", GIT_AUTHOR_DATE="@1500000000 +0200",
                   GIT_COMMITTER_DATE="@1700000000 +0100")
        run("git", "-C", checkout, "init", "-q", env=git)
        run("git", "-C", checkout, "add", "CMakeLists.txt", env=git)
        run("git", "-C", checkout, "commit", "-q", "-m", "x", env=git)
        cases = [
            # folder, SOURCE_DATE_EPOCH, changelog date, release date
            (checkout, None, "Tue, 14 Nov 2023 22:13:20 +0000", "2023-11-14"),  # the commit's, not the author's
            (archive, None, "Sun, 13 Sep 2020 12:26:40 +0000", "2020-09-13"),  # no git: the file's time
            (checkout, "0", "Thu, 01 Jan 1970 00:00:00 +0000", "1970-01-01"),  # the builder's choice first
        ]
        for folder, epoch, changelog, day in cases:
            with self.subTest(folder=os.path.basename(folder), epoch=epoch):
                env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
                if epoch is not None:
                    env["SOURCE_DATE_EPOCH"] = epoch
                result = subprocess.run([os.environ["MARVOLEN_CMAKE"], f"-DMARVOLEN_SOURCE_DIR={folder}", "-P",
                                         script], capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual((result.returncode, result.stderr), (0, f"{changelog}\n{day}\n"))

        result = subprocess.run([os.environ["MARVOLEN_CMAKE"], f"-DMARVOLEN_SOURCE_DIR={checkout}", "-P", script],
                                capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, SOURCE_DATE_EPOCH="2026-12-13"))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('SOURCE_DATE_EPOCH must be a whole number of seconds since 1970, not "2026-12-13"',
                      " ".join(result.stderr.split()))

    def test_executable_hardened(self):
        # Control-flow protection is not among the flags dpkg-buildflags gives on Debian 12, so it is not asked for.
        # The fortify check passes only on finding a fortified call, and there is none to find when the compiler
        # can't know the size at any of the program's calls of memcpy, memmove and memset (Qt does the rest); it is
        # looked for in the compile commands instead.
        result = subprocess.run(["hardening-check", "--nocfprotection", "--nofortify", self.binary],
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        for feature in ("Position Independent Executable", "Stack protected", "Read-only relocations",
                        "Immediate binding"):
            self.assertRegex(result.stdout, rf"\n {feature}: yes", feature)
        verbose = subprocess.run(["hardening-check", "--verbose", self.binary], capture_output=True, text=True,
                                 timeout=60).stdout
        self.assertIn("Fortify Source functions:", verbose)
        unprotected = set(re.findall(r"unprotected: (\S+)", verbose))
        self.assertLessEqual(unprotected, {"memcpy", "memmove", "memset"})

        with open(os.path.join(os.environ["MARVOLEN_BUILD_DIR"], "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        program = [c for c in commands if os.path.realpath(c["file"]).startswith(
            os.path.join(os.path.realpath(os.environ["MARVOLEN_SOURCE_DIR"]), "src") + os.sep)]
        self.assertGreater(len(program), 10)
        for command in program:
            flags = shlex.split(command["command"])
            for flag in ("-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-Werror=format-security", "-g"):
                self.assertIn(flag, flags, command["file"])
            self.assertNotIn("-O0", flags, command["file"])

    def test_executable_stripped_with_its_debug_information_in_dbgsym(self):
        shipped = elf_sections(self.binary)
        self.assertIn(".note.gnu.build-id", shipped)
        self.assertFalse({".symtab", ".debug_info", ".debug_line", ".comment"} & shipped, shipped)

        identity = build_id(self.binary)
        debug_file = os.path.join(self.debug_files, "usr", "lib", "debug", ".build-id", identity[:2],
                                  identity[2:] + ".debug")
        self.assertTrue(os.path.isfile(debug_file), os.listdir(os.path.join(self.debug_files, "usr", "lib")))
        self.assertEqual(build_id(debug_file), identity)
        self.assertTrue({".debug_info", ".debug_line", ".symtab"} <= elf_sections(debug_file))
        # The symbols the shipped executable lost are there.
        symbols = run("readelf", "--wide", "-s", debug_file)
        self.assertRegex(symbols, r"\bFUNC\s+GLOBAL\s+DEFAULT\s+\d+\s+main\b")

    def test_copyright_names_the_licence(self):
        with open(os.path.join(self.doc, "copyright"), encoding="utf-8") as f:
            copyright = f.read()
        paragraphs = copyright.split("\n\n")
        self.assertTrue(paragraphs[0].startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        files = [p for p in paragraphs if p.startswith("Files: *\n")]
        self.assertEqual(len(files), 1, copyright)
        self.assertIn("\nLicense: GPL-3+", files[0] + "\n")
        licence = [p for p in paragraphs if p.startswith("License: GPL-3+\n")]
        self.assertEqual(len(licence), 1, copyright)
        self.assertIn("either version 3 of the License, or\n (at your option) any later version.", licence[0])
        self.assertIn('"/usr/share/common-licenses/GPL-3"', licence[0])

    def test_licence_text_and_spdx_line_in_every_source_file(self):
        source = os.environ["MARVOLEN_SOURCE_DIR"]
        with open(os.path.join(source, "LICENSE"), encoding="utf-8") as ours, \
                open("/usr/share/common-licenses/GPL-3", encoding="utf-8") as gpl:
            self.assertEqual(ours.read(), gpl.read())

        if not is_git_checkout(source):
            self.skipTest("the source files are listed by git")
        listed = run("git", "-C", source, "ls-files", "-z").split("\0")
        missing = []
        checked = 0
        for name in filter(None, listed):
            path = os.path.join(source, name)
            if not os.path.isfile(path):
                continue  # deleted in the work tree and not yet committed
            with open(path, "rb") as f:
                head = f.read(4096).decode("utf-8", errors="replace").split("\n")
            shebang = head[0].startswith("#!")
            if not (SOURCE_NAME.search(name) or shebang):
                continue
            checked += 1
            comment = "//" if name.endswith((".cpp", ".h", ".hpp", ".c")) else "#"
            first = head[1] if shebang else head[0]
            if first != f"{comment} {SPDX}":
                missing.append(name)
        self.assertGreater(checked, 100)
        self.assertEqual(missing, [], "source files without the SPDX line at the top")


if __name__ == "__main__":
    unittest.main(verbosity=2)
