# lit configuration of the end-to-end tests.
import os
import lit.formats

config.name = "tav"
config.test_format = lit.formats.ShTest(execute_external=True)
config.suffixes = [".test"]
config.test_source_root = config.tav_source_root
config.test_exec_root = config.tav_obj_root
config.excludes = ["Inputs", "CMakeLists.txt"]

# Only what the tests ask for reaches the programs: a stray setting of the
# person running the tests must not change what the programs do.
for var in list(config.environment):
    if var.startswith(("TAV_", "STANDIN_", "WEAVER_", "COMPILER_PATH", "LIBRARY_PATH",
                       "MAKEFLAGS", "MFLAGS", "MAKELEVEL")):
        del config.environment[var]
for var in ("PATH", "HOME", "TMPDIR", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
    if var in os.environ:
        config.environment[var] = os.environ[var]
config.environment["PATH"] = os.pathsep.join(
    [os.path.join(config.tav_obj_root, "tools"), config.environment.get("PATH", "")])
config.environment["LC_ALL"] = "C"
# Test scripts import helpers from the source tree, which stays unwritten.
config.environment["PYTHONDONTWRITEBYTECODE"] = "1"
config.environment["COLUMNS"] = "80"

def program(name):
    return os.path.join(config.tav_bin_dir, name)

# Longest names first, so that no substitution is a prefix of a later one.
config.substitutions.append(("%tavfortran", program("tavfortran")))
config.substitutions.append(("%tavxx", program("tav++")))
config.substitutions.append(("%tav-ranlib", program("tav-ranlib")))
config.substitutions.append(("%tav-ar", program("tav-ar")))
config.substitutions.append(("%tav-nm", program("tav-nm")))
config.substitutions.append(("%tav", program("tav")))
config.substitutions.append(("%standin-dir", config.tav_standin_dir))
config.substitutions.append(("%diag-host", os.path.join(
    os.path.dirname(config.tav_bin_dir), "tests", "tools", "diag-host")))
config.substitutions.append(("%pp-host", os.path.join(config.tav_obj_root, "..", "tools", "pp-host")))
config.substitutions.append(("FileCheck", config.tav_filecheck))
config.substitutions.append(("%decode-host", os.path.join(
    os.path.dirname(config.tav_obj_root), "tools", "decode-host")))

# The driver takes "as" and "ld" from their configured places before any
# search directory, so a test that wants its own stand-in found must not run
# where the machine has them there.
for tool in ("as", "ld"):
    if os.access(os.path.join(config.tav_configured_bin_dir, tool), os.X_OK):
        config.available_features.add("configured-" + tool)

# The demangler's test host, and the LLVM 14 shared libraries and tools that
# its differential test compares against.
import shutil
import sys
config.substitutions.append(("%demangle-host",
                             os.path.join(config.tav_obj_root, "..", "tools", "demangle-host")))
config.substitutions.append(("%python", sys.executable))
llvm_libs = ["/usr/lib/llvm-14/lib/libLLVM-14.so", "/usr/lib/llvm-14/lib/libclang-cpp.so.14"]
llvm_nm = shutil.which("llvm-nm-14")
llvm_cxxfilt = shutil.which("llvm-cxxfilt-14")
if llvm_nm and llvm_cxxfilt and all(os.path.exists(lib) for lib in llvm_libs):
    config.available_features.add("llvm-shared-libs")
    config.substitutions.append(("%llvm-nm", llvm_nm))
    config.substitutions.append(("%llvm-cxxfilt", llvm_cxxfilt))
    config.substitutions.append(("%llvm-libs", " ".join(llvm_libs)))

# The stack trace library's test host, the tools its tests prepare copies
# of it with, and the reference encoders that some decoder tests compare
# against.
# The variants come first: their names begin with the plain host's.
for variant in ("dwarf4", "dwarf5", "inline-dwarf4", "inline-dwarf5", "deep"):
    config.substitutions.append(
        ("%trace-host-" + variant, os.path.join(
            os.path.dirname(config.tav_obj_root), "tools", "trace-host-" + variant)))
config.substitutions.append(
    ("%trace-host", os.path.join(os.path.dirname(config.tav_obj_root), "tools", "trace-host")))
if all(shutil.which(tool) for tool in ("llvm-objcopy-14", "llvm-strip-14", "llvm-symbolizer-14")):
    config.available_features.add("llvm-14-tools")
for tool in ("zstd", "xz"):
    if shutil.which(tool):
        config.available_features.add(tool + "-tool")

# Token streams are compared with clang's token dump where clang is found.
import shutil
_clang = shutil.which("clang")
if _clang:
    config.available_features.add("clang")
    config.substitutions.append(("%clang", _clang))

# GNU make reads the dependency rule files back.
import subprocess
_make = shutil.which("make")
if _make and subprocess.run([_make, "--version"], capture_output=True,
                            text=True).stdout.startswith("GNU Make"):
    config.available_features.add("gnu-make")

# SARIF logs are validated against the published schema with python's
# jsonschema; without it the tests that validate are reported unsupported.
if subprocess.call([sys.executable, "-c", "import jsonschema"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
    config.available_features.add("jsonschema")

# Builds without sanitizers link the drivers with the start-up order list,
# which its test checks against them.
if config.tav_startup_order:
    config.available_features.add("startup-order")
    config.substitutions.append(("%startup-order", config.tav_startup_order))
    config.substitutions.append(("%gen-startup-order", os.path.join(
        os.path.dirname(config.tav_startup_order), "gen-startup-order.py")))

# The build tree and the cmake that installs it, for the installation test.
config.substitutions.append(("%cmake", config.tav_cmake))
config.substitutions.append(("%build-dir", config.tav_build_dir))
