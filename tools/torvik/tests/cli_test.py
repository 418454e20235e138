#!/usr/bin/env python3
"""The torvik command with the peer programs beside it: names through both
formats and unzip, 7z, bsdtar and Python's zipfile; runs that must not report
success; an interrupted pack; exit codes and messages of every command.
Usage: cli_test.py <path of the torvik program>"""
import os, shutil, signal, subprocess, sys, tempfile, time, unittest, zipfile

TOOL = None
# (name on disk, name our unpack gives it): Latin-1 letters, CJK, an emoji,
# a reserved character (cleaned on the way out, kept by the peers)
NAMES = [("café Ærø über.txt", "café Ærø über.txt"), ("日本語.txt", "日本語.txt"),
         ("😀 smile.txt", "😀 smile.txt"), ("a?b.txt", "ab.txt")]


def run(*args, cwd=None):
    return subprocess.run([TOOL, *args], cwd=cwd, capture_output=True, text=True)


def peer(*args, cwd=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, check=True).stdout


def tree(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


class Base(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="torvik-cli-")
        self.src = os.path.join(self.dir, "src")
        os.mkdir(self.src)
        for name, _ in NAMES:
            with open(os.path.join(self.src, name), "w") as f:
                f.write("contents of " + name)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)


class NamesThroughPeers(Base):
    def test_our_zip_read_by_every_peer(self):
        zp = self.path("n.zip")
        self.assertEqual(run("pack", zp, self.src).returncode, 0)
        want = sorted("src/" + n for n, _ in NAMES)
        self.assertEqual(sorted(i.filename for i in zipfile.ZipFile(zp).infolist() if not i.is_dir()), want)
        self.assertEqual(sorted(l for l in peer("unzip", "-Z1", zp).splitlines() if not l.endswith("/")), want)
        self.assertEqual(sorted(l for l in peer("bsdtar", "-tf", zp).splitlines() if not l.endswith("/")), want)
        slt = [l[7:] for l in peer("7z", "l", "-slt", zp).splitlines() if l.startswith("Path = ")]
        self.assertTrue(set(want) <= set(slt), slt)
        for tool, cmd in [("unzip", ["unzip", "-q", zp, "-d"]), ("7z", None), ("bsdtar", None), ("zipfile", None)]:
            out = self.path("by-" + tool)
            os.mkdir(out)
            if tool == "unzip":
                peer(*cmd, out)
            elif tool == "7z":
                peer("7z", "x", "-o" + out, zp)
            elif tool == "bsdtar":
                peer("bsdtar", "-xf", zp, "-C", out)
            else:
                zipfile.ZipFile(zp).extractall(out)
            self.assertEqual(tree(out), want, tool)

    def test_peer_zips_and_our_torvik_read_by_us(self):
        made = {}
        made["zip"] = self.path("zip.zip"); peer("zip", "-qr", made["zip"], "src", cwd=self.dir)
        made["7z"] = self.path("7z.zip"); peer("7z", "a", "-tzip", made["7z"], "src", cwd=self.dir)
        made["bsdtar"] = self.path("bsdtar.zip"); peer("bsdtar", "--format", "zip", "-cf", made["bsdtar"], "src", cwd=self.dir)
        made["zipfile"] = self.path("zipfile.zip")
        with zipfile.ZipFile(made["zipfile"], "w") as z:
            for n, _ in NAMES:
                z.write(os.path.join(self.src, n), "src/" + n)
        made["trv"] = self.path("ours.trv")
        self.assertEqual(run("pack", made["trv"], self.src).returncode, 0)
        want = sorted("src/" + o for _, o in NAMES)
        for who, archive in made.items():
            listing = run("list", archive)
            self.assertEqual(listing.returncode, 0, who)
            for n, _ in NAMES:
                self.assertIn("src/" + n, listing.stdout, who)
            out = self.path("out-" + who)
            res = run("unpack", "-q", "-C", out, archive)
            self.assertEqual(res.returncode, 0, res.stderr)
            self.assertEqual(tree(out), want, who)
            with open(os.path.join(out, "src", "日本語.txt")) as f:
                self.assertEqual(f.read(), "contents of 日本語.txt")

    def test_executable_bit_comes_back(self):
        script = os.path.join(self.src, "run.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(script, 0o755)
        zp = self.path("x.zip")
        run("pack", zp, script)
        for who in ("ours", "unzip"):
            out = self.path(who)
            if who == "ours":
                run("unpack", "-q", "-C", out, zp)
            else:
                peer("unzip", "-q", zp, "-d", out)
            self.assertTrue(os.access(os.path.join(out, "run.sh"), os.X_OK), who)


class NoFalseSuccess(Base):
    def test_missing_sources(self):
        keep = os.path.join(self.src, NAMES[1][0])
        for ext in ("trv", "zip"):
            only = self.path("only-missing." + ext)
            res = run("pack", only, self.path("missing"))
            self.assertEqual(res.returncode, 1, ext)
            self.assertIn("missing: cannot read the source: No such file or directory", res.stderr)
            self.assertFalse(os.path.exists(only), ext)
            two = self.path("two." + ext)
            res = run("pack", two, keep, self.path("missing"))
            self.assertEqual(res.returncode, 1, ext)
            self.assertIn("missing: cannot read the source", res.stderr)
            self.assertIn("made without 1 source", res.stderr)
            self.assertEqual(run("test", two).returncode, 0)  # what it holds is sound
        self.assertEqual(zipfile.ZipFile(self.path("two.zip")).namelist(), [NAMES[1][0]])

    def test_mode_follows_the_umask_and_no_partial_files_stay(self):
        old = os.umask(0o027)
        try:
            zp = self.path("m.zip")
            self.assertEqual(run("pack", zp, self.src).returncode, 0)
        finally:
            os.umask(old)
        self.assertEqual(os.stat(zp).st_mode & 0o777, 0o640)
        self.assertEqual([f for f in os.listdir(self.dir) if "partial" in f], [])

    def test_a_killed_pack_leaves_nothing_under_the_final_name(self):
        big = self.path("big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(64 << 20))
        for ext in ("zip", "trv"):
            archive = self.path("killed." + ext)
            proc = subprocess.Popen([TOOL, "pack", "-q", archive, big], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 30
            while not any(f.startswith("killed." + ext + ".partial") for f in os.listdir(self.dir)):
                self.assertLess(time.time(), deadline)
                self.assertIsNone(proc.poll(), "the pack ended before it could be interrupted")
                time.sleep(0.01)
            time.sleep(0.2)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            self.assertFalse(os.path.exists(archive), ext)
            res = run("list", archive)
            self.assertEqual(res.returncode, 1)


class Commands(Base):
    def test_help_version_usage(self):
        res = run("--help")
        self.assertEqual((res.returncode, res.stderr), (0, ""))
        for word in ("pack", "list", "test", "unpack", "classify", "version"):
            self.assertIn(word, res.stdout)
        self.assertEqual(run("version").returncode, 0)
        res = run("frobnicate")
        self.assertEqual(res.returncode, 2)
        self.assertIn("unknown command 'frobnicate'", res.stderr)
        self.assertEqual(run("list").returncode, 2)
        self.assertEqual(run("unpack", "-x", "a.zip").returncode, 2)

    def test_list_refuses_what_is_no_archive(self):
        trv = self.path("t.trv")
        run("pack", trv, self.src)
        data = open(trv, "rb").read()
        cases = {"text.txt": b"just some text\n", "empty.bin": b"", "cut.trv": data[: len(data) - 40],
                 "head.trv": data[:300]}
        for name, content in cases.items():
            with open(self.path(name), "wb") as f:
                f.write(content)
            res = run("list", self.path(name))
            self.assertEqual(res.returncode, 1, name)
            self.assertIn(name + ": ", res.stderr)
        self.assertEqual(run("list", self.path("nowhere.zip")).returncode, 1)
        res = run("list", trv)
        self.assertEqual(res.returncode, 0)
        self.assertIn("4 files", res.stdout)
        self.assertIn("Method", res.stdout)

    def test_test_names_the_damaged_member(self):
        zp = self.path("d.zip")
        with zipfile.ZipFile(zp, "w") as z:
            z.writestr("good.txt", "fine")
            z.writestr("bad.txt", "x" * 100)
            z.writestr("after.txt", "later")
        data = bytearray(open(zp, "rb").read())
        at = data.index(b"x" * 100)
        data[at + 10] ^= 0xFF
        open(zp, "wb").write(data)
        before = set(os.listdir(tempfile.gettempdir()))
        res = run("test", zp)
        self.assertEqual(res.returncode, 1)
        self.assertIn("bad.txt: damaged data", res.stderr)
        self.assertNotIn("after.txt", res.stdout + res.stderr)
        self.assertEqual(set(os.listdir(tempfile.gettempdir())) - before, set())
        self.assertEqual(sorted(os.listdir(self.dir)), ["d.zip", "src"])  # nothing written beside it
        # unpacking names it too and goes on with the others
        res = run("unpack", "-C", self.path("out"), zp)
        self.assertEqual(res.returncode, 1)
        self.assertIn("bad.txt: damaged data", res.stderr)
        self.assertEqual(tree(self.path("out")), ["after.txt", "good.txt"])

    def test_unpack_selection_and_existing_files(self):
        zp = self.path("u.zip")
        run("pack", zp, self.src)
        out = self.path("o")
        res = run("unpack", "-C", out, zp, "src/日*")
        self.assertEqual(res.returncode, 0, res.stderr)
        self.assertEqual(res.stdout.splitlines(), ["written  %s/src/日本語.txt" % out])
        res = run("unpack", "-C", out, zp, "src/日本語.txt")
        self.assertIn("renamed  %s/src/日本語.txt -> %s/src/日本語_1.txt" % (out, out), res.stdout)
        res = run("unpack", "-n", "-C", out, zp, "src/日本語.txt")
        self.assertIn("skipped  %s/src/日本語.txt (it exists)" % out, res.stdout)
        res = run("unpack", "-o", "-C", out, zp)
        self.assertEqual(res.returncode, 0)
        self.assertEqual(len(res.stdout.splitlines()), len(NAMES))
        self.assertEqual(tree(out), sorted(["src/" + o for _, o in NAMES] + ["src/日本語_1.txt"]))
        res = run("unpack", "-C", out, zp, "nothing-like-this")
        self.assertEqual(res.returncode, 1)
        self.assertIn("no member matches", res.stderr)

    def test_unpack_failure_names_the_item_and_the_system_reason(self):
        zp = self.path("f.zip")
        run("pack", zp, os.path.join(self.src, NAMES[1][0]))
        out = self.path("o")
        os.makedirs(os.path.join(out, NAMES[1][0]))  # a folder where the file goes
        res = run("unpack", "-o", "-C", out, zp)
        self.assertEqual(res.returncode, 1)
        self.assertIn(NAMES[1][0] + ": a folder is in the way", res.stderr)

    def test_classify_and_no_progress_off_a_terminal(self):
        zp = self.path("c.zip")
        res = run("pack", zp, self.src)
        self.assertEqual(res.stderr, "")
        res = run("classify", zp, os.path.join(self.src, NAMES[0][0]))
        self.assertEqual(res.returncode, 1)
        self.assertIn("c.zip: Zip archive", res.stdout)
        self.assertIn("unknown file type", res.stdout)

    def test_progress_line_on_a_terminal_only(self):
        import pty
        big = self.path("big.bin")
        with open(big, "wb") as f:
            f.write(os.urandom(48 << 20))
        for quiet in (False, True):
            master, slave = pty.openpty()
            args = [TOOL, "pack", "-o"] + (["-q"] if quiet else []) + [self.path("p.zip"), big]
            proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=slave)
            os.close(slave)
            seen = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                seen += chunk
            proc.wait()
            os.close(master)
            self.assertEqual(proc.returncode, 0)
            if quiet:
                self.assertNotIn(b"%", seen)
            elif b"%" not in seen:
                self.skipTest("the pack took less than a second here")
            else:
                self.assertRegex(seen.decode(), r"\d+%  [\d.]+ [KMG]?i?B of [\d.]+ MiB  [\d.]+ [KMG]?i?B/s")


if __name__ == "__main__":
    TOOL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=1)
