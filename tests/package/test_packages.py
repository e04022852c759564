"""The packages as a user gets them (`make test-package`, after `make package`).

The Debian package is checked by lintian and unpacked with dpkg-deb -x into a
scratch root, where its vesmark-cli runs and its Python module imports; the
Windows zip holds exactly the two programs, the README, the LICENSE and the
browser's page, and both programs run under Wine (a display and the Wine prefix come from the caller).
The environment names what is checked:
  VESMARK_DEB            the .deb
  VESMARK_ZIP            the Windows zip
  VESMARK_CLI            the build's vesmark-cli, to compare with
  VESMARK_CLI_FIXTURES   the fixture maker of the CLI's tests
  VESMARK_PAGE           the wasm tree's vesmark.html, which both packages hold
"""
import json
import os
import shutil
import subprocess
import sys
import time
import zipfile

import pytest

DEB = os.environ.get("VESMARK_DEB", "")
ZIP = os.environ.get("VESMARK_ZIP", "")
CLI = os.environ.get("VESMARK_CLI", "")
FIXTURE_MAKER = os.environ.get("VESMARK_CLI_FIXTURES", "")
PAGE = os.environ.get("VESMARK_PAGE", "")


def need(path, what):
    if not path or not os.path.isfile(path):
        pytest.fail("no %s (%s): run `make package` first" % (what, path or "unset"))
    return path


@pytest.fixture(scope="module")
def fixtures(tmp_path_factory):
    folder = tmp_path_factory.mktemp("fixtures")
    subprocess.run([need(FIXTURE_MAKER, "fixture maker"), str(folder)], check=True)
    return folder


def run(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def expected(fixtures, *args):
    """What the build's own vesmark-cli shows, run in the fixtures' folder."""
    return run([need(CLI, "vesmark-cli"), *args], cwd=fixtures)


def test_deb_is_lintian_clean():
    if not shutil.which("lintian"):
        pytest.fail("no lintian (scripts/install-deps installs it)")
    result = run(["lintian", need(DEB, ".deb")])
    assert (result.returncode, result.stdout.decode()) == (0, "")


def test_unpacked_deb_runs(fixtures, tmp_path):
    root = tmp_path / "root"
    subprocess.run(["dpkg-deb", "-x", need(DEB, ".deb"), str(root)], check=True)
    with open(root / "usr" / "share" / "vesmark" / "vesmark.html", "rb") as shipped, \
            open(need(PAGE, "browser page"), "rb") as built:
        assert shipped.read() == built.read()
    cli = root / "usr" / "bin" / "vesmark-cli"
    for args in (["--version"], ["basic.w3g"], ["--json", "random.w3g"], ["corrupted.w3g"]):
        got, want = run([str(cli), *args], cwd=fixtures), expected(fixtures, *args)
        assert (got.returncode, got.stdout, got.stderr) == (want.returncode, want.stdout, want.stderr), args

    # The module from the unpacked root alone, by the interpreter the .deb is for.
    site = root / "usr" / "lib" / "python3" / "dist-packages"
    script = (
        "import json, sys, vesmark\n"
        "assert vesmark.__file__.startswith(sys.argv[1]), vesmark.__file__\n"
        "print(json.dumps(vesmark.load('random.w3g').to_dict()))\n"
    )
    environment = {key: value for key, value in os.environ.items() if not key.startswith("PYTHON")}
    environment["PYTHONPATH"] = str(site)
    environment["PYTHONNOUSERSITE"] = "1"
    got = run(["/usr/bin/python3", "-c", script, str(site)], cwd=fixtures, env=environment)
    assert got.returncode == 0, got.stderr.decode()
    assert json.loads(got.stdout) == json.loads(expected(fixtures, "--json", "random.w3g").stdout)


@pytest.fixture(scope="module")
def unzipped(tmp_path_factory):
    folder = tmp_path_factory.mktemp("zip")
    with zipfile.ZipFile(need(ZIP, "Windows zip")) as archive:
        assert sorted(archive.namelist()) == ["LICENSE", "README.md", "vesmark-cli.exe", "vesmark.exe",
                                              "vesmark.html"]
        archive.extractall(folder)
    with open(folder / "vesmark.html", "rb") as shipped, open(need(PAGE, "browser page"), "rb") as built:
        assert shipped.read() == built.read()
    return folder


def test_zip_cli_runs_under_wine(fixtures, unzipped):
    cli = str(unzipped / "vesmark-cli.exe")
    for args in (["--version"], ["--tsv", "basic.w3g"], ["--json", "random.w3g"]):
        got, want = run(["wine", cli, *args], cwd=fixtures), expected(fixtures, *args)
        assert (got.returncode, got.stdout) == (want.returncode, want.stdout), args


def window(name, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        found = run(["xdotool", "search", "--name", "^%s$" % name]).stdout.split()
        if found:
            return found[0].decode()
        time.sleep(0.2)
    return None


def test_zip_dialog_program_runs_under_wine(unzipped):
    if not os.environ.get("DISPLAY"):
        pytest.fail("no display: run under xvfb-run -a (make test-package does)")
    program = subprocess.Popen(["wine", str(unzipped / "vesmark.exe")], cwd=unzipped,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        main = window("Vesmark 1.00E", 60)
        assert main, "the main window did not show"
        # Closed as a user closes it: a click on the caption, then Alt+F4.
        subprocess.run(["xdotool", "mousemove", "--window", main, "300", "8", "click", "1"])
        subprocess.run(["xdotool", "key", "alt+F4"])
        assert program.wait(timeout=30) == 0
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-q", "-p", "no:cacheprovider"]))
