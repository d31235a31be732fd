"""Installs the version6 Python package and runs its tests or benchmarks, or checks that it
installs as docs/python.md says.

Usage: package.py test|bench|bench-tree <folder> [arguments for the tests or the benchmark]
       package.py install <folder>
       package.py installed-test <folder> [arguments for the tests]
       package.py documented <folder>

install, test, bench and bench-tree install the package into a virtual environment in <folder> (pip install
./python, offline and without build isolation; with the library that VERSION6_STATIC_LIBRARY names, if
set), with the build's files in <folder> too, not in the source tree; the environment sees the system's site packages (pandas and Dask's distributed,
where installed). documented copies the checkout's files into <folder>, runs there the install
block of docs/python.md as it stands (with HOME in <folder>), then checks that the package works,
that the build left the sources clean, what the wheel holds, and an editable install.
installed-test runs the tests in the environment that install made, without installing again (so
that several such runs can share one install)."""
import os
import re
import shutil
import subprocess
import sys
import zipfile
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
PACKAGE = REPOSITORY / "python"
GUIDE = REPOSITORY / "docs" / "python.md"
INSTALL_MARKER = "<!-- install:"


def environment(folder):
    """The virtual environment's Python in <folder>, and the environment variables to build and run with."""
    config = folder / "setup-build.cfg"
    return folder / "venv" / "bin" / "python", dict(os.environ, DIST_EXTRA_CONFIG=str(config), PYTHONDONTWRITEBYTECODE="1")


def install(folder):
    python, env = environment(folder)
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(folder / "venv")], check=True)
    Path(env["DIST_EXTRA_CONFIG"]).write_text(f"[build]\nbuild_base = {folder / 'build'}\n[egg_info]\negg_base = {folder}\n")
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index", "--no-deps",
                    str(PACKAGE)], check=True, env=env)
    return python, env


def checkout_files():
    """The checkout's files as git knows them (tracked, or new and not ignored), with their
    working-tree content: what a clone of this state holds."""
    listing = subprocess.run(["git", "-C", str(REPOSITORY), "ls-files", "-z", "--cached", "--others",
                              "--exclude-standard"], check=True, capture_output=True).stdout
    return sorted({name for name in listing.decode().split("\0") if name and os.path.lexists(REPOSITORY / name)})


def copy_checkout(files, copy):
    for name in files:
        target = copy / name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(REPOSITORY / name, target, follow_symlinks=False)


def install_block():
    """The commands of the first shell block after the install marker of the guide."""
    guide = GUIDE.read_text()
    block = re.search(r"```sh\n(.*?)```", guide[guide.index(INSTALL_MARKER):], re.DOTALL)
    return block.group(1)


def files_under(top):
    return {str(path.relative_to(top)) for path in top.rglob("*") if not path.is_dir()}


def check(condition, message):
    if not condition:
        sys.exit(f"package.py documented: {message}")


def documented(folder):
    shutil.rmtree(folder, ignore_errors=True)
    copy, home = folder / "checkout", folder / "home"
    home.mkdir(parents=True)
    files = checkout_files()
    copy_checkout(files, copy)
    env = dict(os.environ, HOME=str(home), PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("VERSION6_STATIC_LIBRARY", None)  # the package builds its own library, as for a user
    commands = install_block()
    print(f"running in {copy}:\n{commands}", flush=True)
    subprocess.run(["sh", "-e", "-x", "-c", commands], cwd=copy, env=env, check=True)

    environment = sorted(home.glob(".venvs/*/bin/python"))
    check(len(environment) == 1, f"the install block made no environment under {home}/.venvs")
    python = environment[0]
    sample = copy / "samples"
    converts = ("import sys, version6; c = version6.Converter(sys.argv[1], 'de', 'cp850');"
                "sys.stdout.buffer.write(c.decode_to_utf8(open(sys.argv[2], 'rb').read()));"
                "print(version6._version6.__file__, file=sys.stderr)")
    run = subprocess.run([str(python), "-c", converts, str(sample / "V6"), str(sample / "data" / "kunden_de.dat")],
                         cwd=home, env=env, capture_output=True, check=True)
    check(run.stdout == (sample / "data" / "kunden_de.expected.utf8").read_bytes(), "the installed package converts wrongly")
    check(str(home) in run.stderr.decode(), f"the module was not loaded from the environment: {run.stderr.decode()}")

    built = files_under(copy / "python") - {name[len("python/"):] for name in files if name.startswith("python/")}
    stray = sorted(name for name in built if not name.startswith("build/"))
    check(not stray, f"the build left files outside python/build/: {stray}")

    wheels = folder / "wheels"
    subprocess.run([str(python), "-m", "pip", "wheel", "--quiet", "--no-build-isolation", "--no-deps", "-w",
                    str(wheels), "./python"], cwd=copy, env=env, check=True)
    (wheel,) = wheels.glob("version6-*.whl")
    names = zipfile.ZipFile(wheel).namelist()
    print(f"{wheel.name}:\n  " + "\n  ".join(names), flush=True)
    sources = [name for name in names
               if name.endswith((".cpp", ".cc", ".c", ".h", ".cmake")) or name.endswith("CMakeLists.txt")]
    check(not sources, f"the wheel ships sources: {sources}")
    for wanted in ("version6/py.typed", "version6/_version6.pyi", "version6/__init__.py", "version6/dask.py"):
        check(wanted in names, f"the wheel lacks {wanted}")
    check(any(re.fullmatch(r"version6/_version6\..*\.so", name) for name in names), "the wheel lacks the module")

    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation", "-e", "./python"],
                   cwd=copy, env=env, check=True)
    run = subprocess.run([str(python), "-c", converts, str(sample / "V6"), str(sample / "data" / "kunden_de.dat")],
                         cwd=home, env=env, capture_output=True, check=True)
    check(run.stdout == (sample / "data" / "kunden_de.expected.utf8").read_bytes(), "the editable install converts wrongly")
    module = run.stderr.decode().strip()
    check(module.startswith(str(copy / "python" / "build")), f"the editable install loads the module from {module}")
    modules = [name for name in files_under(copy / "python" / "src") if name.endswith(".so")]
    check(not modules, f"the editable install left modules among the sources: {modules}")
    print("installed as documented; the sources stayed clean; the wheel holds no C++ source")
    return 0


def main():
    mode, folder, *arguments = sys.argv[1:]
    folder = Path(folder).resolve()
    if mode == "documented":
        return documented(folder)
    if mode == "install":
        install(folder)
        return 0
    python, env = environment(folder) if mode == "installed-test" else install(folder)
    if mode in ("test", "installed-test"):
        command = [str(python), "-m", "unittest", "discover", "-s", "tests", "-t", ".", *arguments]
    else:
        script = "bench_decode.py" if mode == "bench" else "bench_tree.py"
        command = [str(python), str(PACKAGE / "bench" / script), *arguments]
    return subprocess.run(command, cwd=PACKAGE, env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
