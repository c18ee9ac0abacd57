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
# never the path of the machine that built them.
add_compile_options("-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=" "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")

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
