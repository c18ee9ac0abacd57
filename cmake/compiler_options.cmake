# Options shared by every target of the tree.

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
if(CORVANE_WERROR)
  add_compile_options(-Werror)
endif()

# Assertions guard programming errors and end the program in every build,
# optimised ones included.
foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-DNDEBUG( |$)" " " CMAKE_${lang}_FLAGS_${config} "${CMAKE_${lang}_FLAGS_${config}}")
  endforeach()
endforeach()

# Assertion messages name sources relative to src/ (for example nsp_src/lib/thd/lib_thd_common.cpp),
# never the path of the machine that built them. Of the maps that match a name the compiler takes the
# one given last, so src/ comes after the tree's root. ccache (with its base directory at the root)
# hands the compiler source names relative to the build directory, which the second pair maps.
file(RELATIVE_PATH corvane_source_from_build "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
string(REGEX REPLACE "/$" "" corvane_source_from_build "${corvane_source_from_build}")
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=")
if(corvane_source_from_build MATCHES "^(\\.\\./)*\\.\\.$")
  add_compile_options("-fmacro-prefix-map=${corvane_source_from_build}/="
                      "-fmacro-prefix-map=${corvane_source_from_build}/src/=")
endif()

if(CORVANE_SANITIZER STREQUAL "address")
  set(sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(CORVANE_SANITIZER STREQUAL "thread")
  set(sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT CORVANE_SANITIZER STREQUAL "")
  message(FATAL_ERROR "CORVANE_SANITIZER must be empty, address or thread, not '${CORVANE_SANITIZER}'")
endif()
if(sanitize_flags)
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
endif()

find_package(Threads REQUIRED)
