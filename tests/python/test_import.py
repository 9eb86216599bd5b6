"""Finding the library: ZQ4_LIBRARY, the prefix the package is installed under, and a clear
ImportError naming every place tried."""

import os
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

import pytest

import zq4

PACKAGE = Path(zq4.__file__).parent
BUILT_LIBRARY = os.environ["ZQ4_LIBRARY"]


def site_dir(prefix):
    version = f"python{sys.version_info.major}.{sys.version_info.minor}"
    return prefix / "lib" / version / "dist-packages"


def run_python(code, python_path, library=None):
    env = {k: v for k, v in os.environ.items() if k not in ("ZQ4_LIBRARY", "LD_LIBRARY_PATH")}
    env["PYTHONPATH"] = str(python_path)
    if library is not None:
        env["ZQ4_LIBRARY"] = library
    return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True,
                          text=True, timeout=30)


def install_package(prefix):
    target = site_dir(prefix) / "zq4"
    shutil.copytree(PACKAGE, target, ignore=shutil.ignore_patterns("__pycache__"))
    return target


def system_has_library():
    probe = "import ctypes; ctypes.CDLL('libzq4.so.1')"
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    return subprocess.run([sys.executable, "-c", probe], env=env,
                          capture_output=True).returncode == 0


def test_a_missing_library_named_by_the_variable_is_a_clear_import_error(tmp_path):
    missing = str(tmp_path / "libzq4.so.1")
    result = run_python("import zq4", PACKAGE.parent, library=missing)
    assert result.returncode != 0
    assert "ImportError: zq4 cannot load the SDK library libzq4.so.1; tried:" in result.stderr
    assert f"  {missing}: no such file" in result.stderr
    assert "set ZQ4_LIBRARY" in result.stderr


def test_a_file_that_is_no_library_is_reported_with_the_loader_reason(tmp_path):
    bogus = tmp_path / "libzq4.so.1"
    bogus.write_text("not a library")
    result = run_python("import zq4", PACKAGE.parent, library=str(bogus))
    assert result.returncode != 0
    assert f"  {bogus}: " in result.stderr
    assert "ImportError" in result.stderr


def test_without_the_variable_every_place_is_named(tmp_path):
    if system_has_library():
        pytest.skip("libzq4.so.1 is installed on this system's search path")
    prefix = tmp_path / "prefix"
    package = install_package(prefix)
    result = run_python("import zq4", site_dir(prefix))
    assert result.returncode != 0
    multiarch = sysconfig.get_config_var("MULTIARCH")
    expected = [package / "libzq4.so.1", prefix / "lib" / "libzq4.so.1",
                prefix / "lib64" / "libzq4.so.1"]
    if multiarch:
        expected.append(prefix / "lib" / multiarch / "libzq4.so.1")
    for path in expected:
        assert f"  {path}: no such file" in result.stderr
    assert "  libzq4.so.1: " in result.stderr


@pytest.mark.parametrize("library_dir", ["lib", "multiarch"])
def test_the_library_of_the_prefix_is_found(tmp_path, library_dir):
    prefix = tmp_path / "prefix"
    install_package(prefix)
    if library_dir == "multiarch":
        multiarch = sysconfig.get_config_var("MULTIARCH")
        if not multiarch:
            pytest.skip("this Python knows no multiarch directory")
        library_dir = "lib/" + multiarch
    (prefix / library_dir).mkdir(parents=True, exist_ok=True)
    shutil.copy(BUILT_LIBRARY, prefix / library_dir / "libzq4.so.1")
    result = run_python("import zq4, zq4._library as l; print(l.library_file())",
                        site_dir(prefix))
    assert result.returncode == 0, result.stderr
    assert Path(result.stdout.strip()) == (prefix / library_dir / "libzq4.so.1").resolve()


@pytest.mark.parametrize("site", ["Lib/site-packages", "lib/python3.11/site-packages"])
def test_on_windows_zq4_dll_is_looked_for_beside_the_package_then_in_the_prefix_bin(
        monkeypatch, site):
    from zq4 import _library
    monkeypatch.delenv("ZQ4_LIBRARY", raising=False)
    package = Path("/Tovrig") / site / "zq4"
    assert _library.candidates(package, windows=True) == [
        str(package / "zq4.dll"), str(Path("/Tovrig/bin/zq4.dll")), "zq4.dll"]
    # Not installed under a prefix: beside the package, then the search path.
    assert _library.candidates(Path("/work/python/zq4"), windows=True) == [
        "/work/python/zq4/zq4.dll", "zq4.dll"]
    monkeypatch.setenv("ZQ4_LIBRARY", "C:/SDK/zq4.dll")
    assert _library.candidates(package, windows=True) == ["C:/SDK/zq4.dll"]
