"""Builds the extension module against the static version6 library.

The library is built by its own CMake project (the repository around this folder), so that its
sources, per-file instruction sets and flags are defined in one place; the extension then links
its static archive.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

REPOSITORY = Path(__file__).resolve().parent.parent


class BuildExtWithLibrary(build_ext):
    """Builds the static library with CMake first, then links it into each extension."""

    def run(self):
        if not (REPOSITORY / "CMakeLists.txt").is_file():
            sys.exit(f"version6: the library's sources are not at {REPOSITORY}; build from the v6conv repository")
        if shutil.which("cmake") is None:
            sys.exit("version6: building the library needs cmake (and a C++20 compiler)")
        build = Path(self.build_temp).resolve() / "libversion6"
        configure = ["cmake", "-S", str(REPOSITORY), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DBUILD_SHARED_LIBS=OFF", "-DBUILD_TESTING=OFF", "-DVERSION6_BUILD_CLI=OFF"]
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.run(["cmake", "--build", str(build), "--target", "version6", "--parallel", jobs], check=True)
        archive = build / "libversion6.a"
        for extension in self.extensions:
            extension.extra_objects.append(str(archive))
            extension.depends.append(str(archive))  # a rebuilt library links the module again
        super().run()


setup(
    # One release number for the library and its packages: the repository's VERSION file.
    version=(REPOSITORY / "VERSION").read_text(encoding="ascii").strip(),
    ext_modules=[
        Extension(
            "version6._version6",
            sources=["src/version6/_version6.cpp"],
            include_dirs=[str(REPOSITORY / "public" / "include")],
            language="c++",
            extra_compile_args=["-std=c++20", "-O2"],
            # The library's own symbols stay inside the module.
            extra_link_args=["-Wl,--exclude-libs,ALL"] if sys.platform.startswith("linux") else [],
        )
    ],
    cmdclass={"build_ext": BuildExtWithLibrary},
)
