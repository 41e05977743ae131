# SPDX-License-Identifier: GPL-3.0-or-later

"""The Debian package on this machine: installed with dpkg -i, started through its desktop entry's Exec line as an
unprivileged user under Xvfb (its database appears in that user's data folder and the window shows), started by root
(nothing is written under /usr), asked for --help and --version, then removed with dpkg -r.

Needs root, for dpkg and to run the program as the user nobody; without it the test is skipped (exit 77). A marvolen
package that was installed before the test ran is never replaced or removed: the test is skipped instead. Runs of it
from several checkouts on one machine take turns through a lock file.

    MARVOLEN_DEB=build/marvolen_1.3-1_amd64.deb MARVOLEN_BINARY=build/marvolen python3 test_installed_package.py
"""

import fcntl
import os
import pwd
import shlex
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

SKIP = 77
PACKAGE = "marvolen"
DESKTOP_ENTRY = "/usr/share/applications/org.marvolen.Marvolen.desktop"
METAINFO = "/usr/share/metainfo/org.marvolen.Marvolen.metainfo.xml"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
LOCK_FILE = "/run/lock/marvolen-package-test.lock"
DPKG_LOCK_WAIT_SECONDS = 300


def is_installed():
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", PACKAGE], capture_output=True, text=True)
    return result.returncode == 0 and result.stdout.endswith(" installed")


def dpkg(*args):
    """dpkg with its output; another dpkg or apt run (someone's scripts/setup) holding the lock is waited for."""
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    deadline = time.monotonic() + DPKG_LOCK_WAIT_SECONDS
    while True:
        result = subprocess.run(["dpkg", *args], capture_output=True, text=True, env=env, timeout=300)
        if result.returncode == 0:
            return result.stdout
        if "lock" not in result.stderr or time.monotonic() > deadline:
            raise AssertionError(f"dpkg {' '.join(args)} failed ({result.returncode}): {result.stderr}")
        time.sleep(2)


def exec_line(entry_path):
    """The desktop entry's Exec line as an argument list, its field codes (%f, %U …) dropped."""
    in_entry = False
    with open(entry_path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                in_entry = line == "[Desktop Entry]"
            elif in_entry and line.startswith("Exec="):
                return [arg for arg in shlex.split(line[len("Exec="):]) if not (len(arg) == 2 and arg[0] == "%")]
    raise AssertionError(f"{entry_path} has no Exec line")


class Account:
    """Someone to run the program as, with a fresh home folder of their own and a clean environment."""

    def __init__(self, name, parent):
        self.user = pwd.getpwnam(name)
        self.home = tempfile.mkdtemp(prefix=f"home-{name}-", dir=parent)
        os.chown(self.home, self.user.pw_uid, self.user.pw_gid)
        self.data_folder = os.path.join(self.home, ".local", "share", "marvolen")

    def env(self, display=None, **extra):
        env = {"HOME": self.home, "USER": self.user.pw_name, "LOGNAME": self.user.pw_name, "LANG": "C.UTF-8",
               "PATH": "/usr/local/bin:/usr/bin:/bin"}
        if display:
            env["DISPLAY"] = display
        env.update(extra)
        return env

    def popen_args(self):
        if self.user.pw_uid == os.getuid():
            return {}
        return {"user": self.user.pw_uid, "group": self.user.pw_gid, "extra_groups": []}

    def run(self, argv, cwd=None, **extra_env):
        return subprocess.run(argv, env=self.env(**extra_env), cwd=cwd or self.home, capture_output=True, text=True,
                              timeout=harness.WAIT_SECONDS, **self.popen_args())


class TestInstalledPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.path.abspath(os.environ["MARVOLEN_DEB"])
        cls.workdir = tempfile.mkdtemp(prefix="marvolen-package-")
        os.chmod(cls.workdir, 0o711)  # the other users' homes are inside
        cls.desktop = None
        cls.installed = False
        cls.usr_bin_before = set(os.listdir("/usr/bin"))
        try:
            dpkg("-i", cls.deb)
            cls.installed = True
            cls.desktop = harness.Desktop(cls.workdir)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.desktop:
            cls.desktop.close()
            cls.desktop = None
        # A program that broke the rule leaves its database under /usr/bin, which dpkg -r would not remove.
        for name in set(os.listdir("/usr/bin")) - cls.usr_bin_before:
            if name.startswith("configthis.mdb"):
                os.remove(os.path.join("/usr/bin", name))
        if cls.installed:
            dpkg("-r", PACKAGE)
            cls.installed = False
            assert not is_installed() and not os.path.exists("/usr/bin/marvolen"), "dpkg -r left marvolen behind"
        shutil.rmtree(cls.workdir, ignore_errors=True)

    def setUp(self):
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=harness.WAIT_SECONDS)

    def start_from_desktop_entry(self, account):
        """Starts what the desktop entry's Exec line names, as account, and waits for the painted main window."""
        log = open(os.path.join(self.workdir, f"marvolen-{account.user.pw_name}.log"), "ab")
        process = subprocess.Popen(exec_line(DESKTOP_ENTRY), env=account.env(self.desktop.display), cwd=account.home,
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True,
                                   **account.popen_args())
        log.close()
        self.processes.append(process)
        app = harness.App(self.desktop, account.home, None)
        app.process = process
        app.runs = 0
        app.window = harness.wait_until(app._find_window, "the installed program's window")
        self.assertEqual(app.title(), harness.WINDOW_TITLE)
        self.assertEqual(app.wait_pixel(*harness.COUNTER_PROBE, harness.LIGHT_GREY), harness.LIGHT_GREY)
        return app

    def assert_database_in(self, account):
        path = os.path.join(account.data_folder, "configthis.mdb")
        harness.wait_until(lambda: os.path.exists(path), f"{path} to be created")
        info = os.stat(path)
        self.assertEqual((info.st_uid, info.st_mode & 0o777), (account.user.pw_uid, 0o600))
        con = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
        try:
            tables = {row[0] for row in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
            self.assertEqual(tables, {"allusers", "myconfig"})
        finally:
            con.close()

    def assert_nothing_new_under_usr_bin(self):
        self.assertFalse(os.path.exists("/usr/bin/configthis.mdb"))
        self.assertFalse(any(name.startswith("configthis.mdb") for name in os.listdir("/usr/bin")))

    def test_package_contents(self):
        for size in ICON_SIZES:
            self.assertTrue(os.path.isfile(f"/usr/share/icons/hicolor/{size}x{size}/apps/marvolen.png"), size)
        self.assertTrue(os.path.isfile(METAINFO))
        self.assertEqual(exec_line(DESKTOP_ENTRY), ["marvolen"])
        depends = dpkg("-s", PACKAGE)
        # Found by dpkg-shlibdeps from the linked libraries, and the run-time plugins named by hand.
        for dependency in ("libqt6widgets6", "libsqlite3-0", "libodbc2", "libxtst6", "qt6-qpa-plugins"):
            self.assertIn(dependency, depends)

    def test_unprivileged_user_starts_it_from_the_desktop_entry(self):
        account = Account("nobody", self.workdir)
        self.start_from_desktop_entry(account)
        self.assert_database_in(account)
        self.assert_nothing_new_under_usr_bin()

    def test_root_start_writes_nothing_under_usr(self):
        # Root could write /usr/bin: the installed program must still keep its database in root's data folder.
        account = Account("root", self.workdir)
        self.start_from_desktop_entry(account)
        self.assert_database_in(account)
        self.assert_nothing_new_under_usr_bin()

    def test_help_and_version_need_no_display(self):
        account = Account("nobody", self.workdir)
        system = os.path.join(self.workdir, "xdg")
        os.makedirs(os.path.join(system, "marvolen"))
        with open(os.path.join(system, "marvolen", "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write("[server]\naddress=127.0.0.1\n")
        os.chmod(os.path.join(system, "marvolen", "areaserver.ini"), 0o644)
        version = account.run(["marvolen", "--version"])
        self.assertEqual((version.returncode, version.stdout), (0, "marvolen 1.3\n"))
        help = account.run(["marvolen", "--help"], XDG_CONFIG_DIRS=system)
        self.assertEqual(help.returncode, 0, help.stderr)
        database = os.path.join(account.data_folder, "configthis.mdb")
        self.assertIn(f"数据库：{database}\n", help.stdout)
        self.assertIn(f"1. {account.data_folder}/areaserver.ini（不存在）\n", help.stdout)
        self.assertIn(f"2. {system}/marvolen/areaserver.ini（使用中）\n", help.stdout)
        # Naming the data folder does not create it.
        self.assertFalse(os.path.exists(account.data_folder))

    def test_server_check_loads_the_installed_module_and_says_when_it_is_missing(self):
        # The area server's side is a module the program loads from the package's private library folder on first
        # use: --check-server reaches the server through it (a closed port on loopback: no connection), and without
        # it says that the installation is broken, before asking for a password, without crashing.
        multiarch = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], capture_output=True, text=True,
                                   check=True, timeout=60).stdout.strip()
        module = f"/usr/lib/{multiarch}/marvolen/marvolen-areaserver.so"
        self.assertTrue(os.path.isfile(module), module)
        account = Account("nobody", self.workdir)
        system = tempfile.mkdtemp(prefix="xdg-", dir=self.workdir)
        os.chmod(system, 0o755)
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            port = closed.getsockname()[1]
        os.makedirs(os.path.join(system, "marvolen"))
        ini = os.path.join(system, "marvolen", "areaserver.ini")
        with open(ini, "w", encoding="utf-8") as f:
            f.write(f"[server]\naddress=127.0.0.1\nport={port}\nloginTimeout=2\n")
        os.chmod(ini, 0o644)

        def check():
            return subprocess.run(["marvolen", "--check-server"], input="password\n", env=account.env(
                XDG_CONFIG_DIRS=system), cwd=account.home, capture_output=True, text=True,
                timeout=harness.WAIT_SECONDS, **account.popen_args())

        broken = "无法使用服务器导入：本程序的服务器组件" + module + "缺失或无法加载"
        found = check()
        self.assertEqual(found.returncode, 1, found.stdout + found.stderr)
        self.assertIn(f"✗ 无法连接服务器127.0.0.1:{port}", found.stdout)
        self.assertNotIn(broken, found.stdout)

        aside = module + ".aside"
        os.rename(module, aside)
        try:
            missing = check()
        finally:
            os.rename(aside, module)
        self.assertEqual(missing.returncode, 1, missing.stdout + missing.stderr)
        self.assertIn("✗ " + broken, missing.stdout)
        self.assertNotIn("请输入服务器登录密码", missing.stdout)

    def test_portable_copy_in_a_folder_the_user_cannot_write(self):
        # The build's own binary, outside /usr, in a folder only root writes: the operator's data folder serves
        # until the folder holds a database, which then stays the one used (read-only or not).
        folder = tempfile.mkdtemp(prefix="portable-", dir=self.workdir)
        os.chmod(folder, 0o755)
        binary = os.path.join(folder, "marvolen")
        shutil.copy2(os.environ["MARVOLEN_BINARY"], binary)
        account = Account("nobody", self.workdir)

        def database_line(who):
            result = who.run([binary, "--help"], ASAN_OPTIONS="detect_leaks=0")
            self.assertEqual(result.returncode, 0, result.stderr)
            return [line.strip() for line in result.stdout.splitlines() if line.strip().startswith("数据库：")]

        self.assertEqual(database_line(account), [f"数据库：{account.data_folder}/configthis.mdb"])
        self.assertEqual(database_line(Account("root", self.workdir)), [f"数据库：{folder}/configthis.mdb"])
        harness.seed_database(os.path.join(folder, "configthis.mdb"))
        self.assertEqual(database_line(account), [f"数据库：{folder}/configthis.mdb"])

    def test_portable_copy_passes_over_files_another_account_could_have_put_there(self):
        # A copy in a folder every account can write, with a database and a settings file beside it: both could be
        # anyone's, so the operator's data folder and the system-wide settings serve, and --help says why.
        shared = tempfile.mkdtemp(prefix="shared-", dir=self.workdir)
        os.chmod(shared, 0o777)
        binary = os.path.join(shared, "marvolen")
        shutil.copy2(os.environ["MARVOLEN_BINARY"], binary)
        harness.seed_database(os.path.join(shared, "configthis.mdb"))
        with open(os.path.join(shared, "areaserver.ini"), "w", encoding="utf-8") as ini:
            ini.write("[server]\naddress=10.6.6.6\n")
        account = Account("nobody", self.workdir)
        result = account.run([binary, "--help"], ASAN_OPTIONS="detect_leaks=0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"数据库：{account.data_folder}/configthis.mdb\n", result.stdout)
        self.assertIn(f"    未使用{shared}/configthis.mdb：其他用户可以写入文件夹{shared}。\n", result.stdout)
        self.assertIn(f"1. {account.data_folder}/areaserver.ini（不存在）\n", result.stdout)

        # In a folder only root writes, a database that belongs to another account is passed over by root.
        own = tempfile.mkdtemp(prefix="portable-", dir=self.workdir)
        os.chmod(own, 0o755)
        binary = os.path.join(own, "marvolen")
        shutil.copy2(os.environ["MARVOLEN_BINARY"], binary)
        database = os.path.join(own, "configthis.mdb")
        harness.seed_database(database)
        os.chown(database, account.user.pw_uid, account.user.pw_gid)
        root = Account("root", self.workdir)
        result = root.run([binary, "--help"], ASAN_OPTIONS="detect_leaks=0")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(f"数据库：{root.data_folder}/configthis.mdb\n", result.stdout)
        self.assertIn(f"    未使用{database}：{database}属于其他用户。\n", result.stdout)


def main():
    if os.geteuid() != 0:
        print("skipped: installing the package and switching users needs root", file=sys.stderr)
        return SKIP
    for name in ("MARVOLEN_DEB", "MARVOLEN_BINARY"):
        if not os.path.isfile(os.environ.get(name, "")):
            print(f"{name} must name the built file (scripts/package makes the package)", file=sys.stderr)
            return 1
    os.makedirs(os.path.dirname(LOCK_FILE), exist_ok=True)
    with open(LOCK_FILE, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # bounded by CTest's timeout
        if is_installed():
            print("skipped: a marvolen package is installed on this machine and is left alone", file=sys.stderr)
            return SKIP
        result = unittest.main(verbosity=2, exit=False).result
        return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
