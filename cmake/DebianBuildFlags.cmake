# Debian's build flags for every target: the compile and link flags dpkg-buildflags gives
# with all its hardening features turned on (fortified libc calls, the strong stack
# protector, format-string errors, full RELRO with immediate binding, PIE). They come
# first, as debhelper passes them, so the build type's flags and the user's own follow
# and win. dpkg-buildflags still reads its usual environment (DEB_BUILD_MAINT_OPTIONS,
# DEB_CXXFLAGS_APPEND, ...). Without it, on another system, the compiler's defaults stay.
#
# Sets TOVASK_DEBIAN_FLAGS to whether the flags are in use.

find_program(DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: building without Debian's hardening flags")
    set(TOVASK_DEBIAN_FLAGS OFF)
    return()
endif()

function(tovask_dpkg_buildflags kind out)
    # Run from the source folder, so that its path in the objects is mapped to ".".
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}"
                ${DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags
        OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()

tovask_dpkg_buildflags(CPPFLAGS cppflags)
tovask_dpkg_buildflags(CFLAGS cflags)
tovask_dpkg_buildflags(CXXFLAGS cxxflags)
tovask_dpkg_buildflags(LDFLAGS ldflags)

# Branch protection on x86: dpkg-buildflags gives it from dpkg 1.22 on, Debian 12's
# (1.21) has no such feature yet.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|amd64|i.86)$" AND NOT cxxflags MATCHES "-fcf-protection")
    include(CheckCXXCompilerFlag)
    check_cxx_compiler_flag(-fcf-protection TOVASK_CXX_HAS_CF_PROTECTION)
    if(TOVASK_CXX_HAS_CF_PROTECTION)
        string(APPEND cflags " -fcf-protection")
        string(APPEND cxxflags " -fcf-protection")
    endif()
endif()

set(CMAKE_C_FLAGS "${cppflags} ${cflags} ${CMAKE_C_FLAGS}")
set(CMAKE_CXX_FLAGS "${cppflags} ${cxxflags} ${CMAKE_CXX_FLAGS}")
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS "${ldflags} ${CMAKE_${kind}_LINKER_FLAGS}")
endforeach()
message(STATUS "Debian build flags: ${CMAKE_CXX_FLAGS} | ${CMAKE_EXE_LINKER_FLAGS}")
set(TOVASK_DEBIAN_FLAGS ON)
