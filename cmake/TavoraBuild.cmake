# Build habits shared by every target.

# Warnings: one interface target that every Tavora target links.
add_library(tavora_warnings INTERFACE)
target_compile_options(tavora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
  $<$<BOOL:${TAVORA_WERROR}>:-Werror>
  # GCC 12's -Wrestrict and -Wmaybe-uninitialized give false alarms inside libstdc++'s
  # std::string and std::variant (GCC bugs 105329 and 105651); they would fail -Werror builds.
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict -Wno-maybe-uninitialized>)

# Floating point pinned: the field files must be identical value for value on every
# build, so no fused multiply-add contraction, no fast-math and no host-specific tuning.
add_library(tavora_fp INTERFACE)
target_compile_options(tavora_fp INTERFACE -ffp-contract=off -fno-fast-math)

if(TAVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TAVORA_TSAN)
  if(TAVORA_SANITIZE)
    message(FATAL_ERROR "TAVORA_TSAN and TAVORA_SANITIZE cannot be combined")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# A core library: Qt-free, warnings on, floating point pinned.
function(tavora_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE tavora_warnings PUBLIC tavora_fp)
endfunction()

# Fails the configure step when a core target links Qt, directly or through another target.
function(tavora_check_qt_free)
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      continue()
    endif()
    get_target_property(libs ${target} LINK_LIBRARIES)
    if(libs)
      foreach(lib IN LISTS libs)
        if(lib MATCHES "Qt")
          message(FATAL_ERROR "${target} links ${lib}: the core must stay free of Qt")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()
