"""Installs the version6 Python package into a virtual environment as a user would (pip install
./python, offline and without build isolation), then runs its tests or its benchmark there.

Usage: package.py test|bench <folder for the environment and the build> [benchmark arguments]

The environment sees the system's site packages (pandas, where installed); the build's files go
to the given folder, not into the source tree."""
import os
import subprocess
import sys
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parents[2]
PACKAGE = REPOSITORY / "python"


def install(folder):
    environment = folder / "venv"
    python = environment / "bin" / "python"
    if not python.exists():
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(environment)], check=True)
    config = folder / "setup-build.cfg"
    config.write_text(f"[build]\nbuild_base = {folder / 'build'}\n[egg_info]\negg_base = {folder}\n")
    env = dict(os.environ, DIST_EXTRA_CONFIG=str(config), PYTHONDONTWRITEBYTECODE="1")
    subprocess.run([str(python), "-m", "pip", "install", "--quiet", "--no-build-isolation", "--no-index", "--no-deps",
                    str(PACKAGE)], check=True, env=env)
    return python, env


def main():
    mode, folder, *arguments = sys.argv[1:]
    python, env = install(Path(folder).resolve())
    if mode == "test":
        command = [str(python), "-m", "unittest", "discover", "-s", "tests", "-t", ".", *arguments]
    else:
        command = [str(python), str(PACKAGE / "bench" / "bench_decode.py"), *arguments]
    return subprocess.run(command, cwd=PACKAGE, env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
