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
config.substitutions.append(("FileCheck", config.tav_filecheck))

# The driver takes "as" and "ld" from their configured places before any
# search directory, so a test that wants its own stand-in found must not run
# where the machine has them there.
for tool in ("as", "ld"):
    if os.access(os.path.join(config.tav_configured_bin_dir, tool), os.X_OK):
        config.available_features.add("configured-" + tool)
