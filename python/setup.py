"""Builds the extension module against the static version6 library.

The library is built by its own CMake project (the repository around this folder), so that its
sources, per-file instruction sets and flags are defined in one place; the extension then links
its static archive.

Everything built goes to the build folder (build/ beside this file unless the build command is
told otherwise), never into src/: the metadata (egg-info) too, and an editable install reaches
the module through a link tree there (setuptools' "strict" editable mode) instead of a copy of it
among the sources.
"""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.editable_wheel import editable_wheel
from setuptools.command.egg_info import egg_info

REPOSITORY = Path(__file__).resolve().parent.parent


class BuildExtWithLibrary(build_ext):
    """Builds the static library with CMake first (or takes a build's, VERSION6_STATIC_LIBRARY),
    then links it into each extension."""

    def run(self):
        archive = self.prebuilt_library() or self.build_library()
        for extension in self.extensions:
            extension.extra_objects.append(str(archive))
            extension.depends.append(str(archive))  # a rebuilt library links the module again
        super().run()

    @staticmethod
    def prebuilt_library():
        """The static library of a build of the repository named by VERSION6_STATIC_LIBRARY (the
        project's tests give theirs, so that its objects are not compiled a second time), or None."""
        named = os.environ.get("VERSION6_STATIC_LIBRARY")
        if not named:
            return None
        if not Path(named).is_file():
            sys.exit(f"version6: VERSION6_STATIC_LIBRARY names {named}, which is not a file")
        return Path(named)

    def build_library(self):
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
        return build / "libversion6.a"

    def finalize_options(self):
        super().finalize_options()
        # An editable install would copy the module next to the sources; it stays in the build
        # folder, from where the editable link tree takes it.
        self.inplace = False


class EditableThroughLinkTree(editable_wheel):
    """Editable installs use a link tree in the build folder, the one mode that can reach a
    module built outside src/."""

    def finalize_options(self):
        super().finalize_options()
        self.mode = "strict"


class EggInfoInBuildFolder(egg_info):
    """The metadata goes to the build folder instead of src/."""

    def finalize_options(self):
        if self.egg_base is None:
            build = self.get_finalized_command("build").build_base
            os.makedirs(build, exist_ok=True)
            self.egg_base = build
        super().finalize_options()


setup(
    # One release number for the library and its packages: the repository's VERSION file.
    version=(REPOSITORY / "VERSION").read_text(encoding="ascii").strip(),
    ext_modules=[
        Extension(
            "version6._version6",
            sources=["ext/_version6.cpp"],
            include_dirs=[str(REPOSITORY / "public" / "include")],
            language="c++",
            extra_compile_args=["-std=c++20", "-O2"],
            # The library's own symbols stay inside the module.
            extra_link_args=["-Wl,--exclude-libs,ALL"] if sys.platform.startswith("linux") else [],
        )
    ],
    cmdclass={"build_ext": BuildExtWithLibrary, "editable_wheel": EditableThroughLinkTree,
              "egg_info": EggInfoInBuildFolder},
)
