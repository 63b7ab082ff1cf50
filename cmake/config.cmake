# Build-time configuration of the suite.  Every fixed path, triplet and version
# text lives here as a cache variable so that packagers and tests can read and
# change them in one place; they reach the code through one generated header.
set(TAV_PREFIX "/usr/local" CACHE STRING "Installation prefix")
set(TAV_BIN_DIR "/usr/local/bin/" CACHE STRING "Configured program directory")
set(TAV_LIB_DIR "/usr/local/lib/tav14/tav/" CACHE STRING "Configured library directory")
set(TAV_LIBEXEC_DIR "/usr/local/libexec/tav14/tav/" CACHE STRING "Configured libexec directory")
set(TAV_TARGET "aarch64-pkgvend-freebsd14.4" CACHE STRING "Configured target triplet")
set(TAV_VERSION "14.3.1 20260618" CACHE STRING "Full version text")
set(TAV_PKGVERSION "(tav) " CACHE STRING "Package-version text, with its trailing blank")
set(TAV_BUGURL "<https://tav.invalid/bugs/>" CACHE STRING "Bug-report address")
set(TAV_LINKER "/usr/local/bin/ld" CACHE STRING "Configured linker")
set(TAV_CONFIGURE_LINE "cmake -DTAV_PREFIX=/usr/local -DTAV_TARGET=aarch64-pkgvend-freebsd14.4" CACHE STRING "Configuration command line shown by -v")
set(TAV_COPYRIGHT_HOLDER "The tav developers" CACHE STRING "Holder named in the --version copyright line")
set(TAV_WARRANTY_TEXT "This is free software; the sources give the copying conditions.  It comes\\nwith NO WARRANTY, not even for MERCHANTABILITY or FITNESS FOR A SPECIFIC USE.\\n" CACHE STRING "No-warranty paragraph of --version, lines split by \\n")
set(TAV_OFFLOAD_TARGETS "" CACHE STRING "Comma-separated offload targets the drivers accept")

# The version number is the version text up to its first blank.
string(REGEX REPLACE " .*$" "" TAV_VERSION_NUMBER "${TAV_VERSION}")
# Documentation root of option and pragma links in reports; ends in "/".
set(TAV_DOCUMENTATION_ROOT "https://tav.invalid/onlinedocs/${TAV_VERSION_NUMBER}/" CACHE STRING "Address of the manuals of this version")

configure_file(${CMAKE_CURRENT_LIST_DIR}/tav-config.h.in
               ${CMAKE_BINARY_DIR}/include/tav-config.h @ONLY)
include_directories(${CMAKE_BINARY_DIR}/include ${CMAKE_SOURCE_DIR})
