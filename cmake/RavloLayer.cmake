# A target's precompiled header, named as it is included: CMake's wrapper then holds no path of the
# checkout, so another checkout finds it and every file that uses it in the compiler cache.
# (CMake marks it a system header, so a header of ours is listed only if other targets also compile
# it without the precompiled one, where its warnings still stop the build.)
function(ravlo_precompile target header)
  target_precompile_headers(${target} PRIVATE "\"${header}\"")
endfunction()

# The file that moc's outputs are compiled in, for a target whose sources include their moc outputs
# themselves: it is empty, and loading the precompiled header for it cost up to ten seconds.
function(ravlo_plain_moc_file target)
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A layer is one static library built from every source below its folder, so that adding a
# file needs no edit here.
# EXCLUDE names sub-folders that belong to another library; DIRS limits the glob to sub-folders.
# BATCHED compiles its files in batches (RAVLO_UNITY_SOURCES): only for a layer whose files' local
# names do not collide.
# PRECOMPILE names a header (as included, from src/) of what most of its files include, compiled
# once for the target: each batch otherwise parses the same Qt, QCoro and service headers anew.
function(ravlo_add_layer name)
  cmake_parse_arguments(ARG "BATCHED" "PRECOMPILE" "LINK;EXCLUDE;DIRS" ${ARGN})
  set(patterns)
  if(ARG_DIRS)
    foreach(dir ${ARG_DIRS})
      list(APPEND patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    endforeach()
  else()
    set(patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${patterns})
  foreach(dir ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  if(NOT sources)
    # A layer without sources yet still links.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ravlo_settings)
  if(ARG_BATCHED AND RAVLO_UNITY_SOURCES)
    _ravlo_batch_files(${name} ${PROJECT_SOURCE_DIR}/src ${RAVLO_UNITY_SOURCES_BATCH})
  endif()
  if(ARG_PRECOMPILE)
    ravlo_precompile(${name} ${ARG_PRECOMPILE})
  endif()
endfunction()

# A target's files compiled in batches, the batches written once the folder's CMakeLists.txt has set
# its files' properties. A deferred call reads its arguments when it runs: they go in as text.
function(_ravlo_batch_files target base size)
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _ravlo_write_batches [[${target}]] [[${base}]] [[${size}]])")
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ takes an included file for a header and warns of its types in anonymous namespaces.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# Files compiled in batches (RAVLO_UNITY_SOURCES for the libraries, RAVLO_UNITY_TESTS for the test
# programs): Qt's, QCoro's and gtest's inline code and templates are generated once per batch
# instead of once per file. Files with compile settings of their own are compiled alone; so is one
# marked SKIP_UNITY_BUILD_INCLUSION. The batch files are our own rather than CMake's unity build:
# CMake includes each file by its absolute path, so a checkout in another folder (CI's clean clone)
# found no batch by the cache's direct lookup. Here a batch includes its files relative to src/ or
# tests/, which are on the include path, and is the same text in any checkout.
# The batches, not the files, are the target's sources: a file cannot include a moc output of its
# own.
function(ravlo_batch_test_files target)
  if(RAVLO_UNITY_TESTS)
    _ravlo_batch_files(${target} ${PROJECT_SOURCE_DIR}/tests ${RAVLO_UNITY_TESTS_BATCH})
  endif()
endfunction()

function(_ravlo_write_batches target base size)
  get_target_property(sources ${target} SOURCES)
  set(kept)
  set(files)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path MATCHES "\\.cpp$")
      file(RELATIVE_PATH relative ${base} ${path})
      list(APPEND files ${relative})
    else()
      list(APPEND kept ${path})
    endif()
  endforeach()
  # The files keep their order (a test program's, that of its tests) whichever are compiled alone:
  # a batch ends before a file compiled alone.
  list(SORT files)
  set(batch_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches)
  set(batches)
  set(pending)
  foreach(relative IN LISTS files ITEMS "<end>")
    set(alone FALSE)
    if(relative STREQUAL "<end>")
      set(alone TRUE) # closes the last batch
    elseif(relative MATCHES "^\\.\\./")
      set(alone TRUE) # outside the base folder: not reachable from the include path
    else()
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                       SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(value ${base}/${relative} ${property})
        if(value)
          set(alone TRUE)
        endif()
      endforeach()
    endif()
    if(NOT alone)
      list(APPEND pending ${relative})
    endif()
    list(LENGTH pending count)
    if((alone OR count EQUAL size) AND count GREATER 1)
      # Rewritten only when its text changes, so that configuring again rebuilds nothing.
      list(LENGTH batches index)
      set(batch ${batch_dir}/batch_${index}.cpp)
      list(TRANSFORM pending PREPEND "#include \"")
      list(TRANSFORM pending APPEND "\"\n")
      string(JOIN "" text ${pending})
      file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
      list(APPEND batches ${batch})
      list(APPEND kept ${batch})
      set(pending)
    elseif((alone OR count EQUAL size) AND count EQUAL 1)
      list(APPEND kept ${base}/${pending})
      set(pending)
    endif()
    if(alone AND NOT relative STREQUAL "<end>")
      get_filename_component(path ${base}/${relative} ABSOLUTE)
      list(APPEND kept ${path})
    endif()
  endforeach()
  # Batches left over from a longer list of files would only confuse a reader.
  file(GLOB stale ${batch_dir}/batch_*.cpp)
  if(batches)
    list(REMOVE_ITEM stale ${batches})
  endif()
  if(stale)
    file(REMOVE ${stale})
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()

# One test program per layer from every *_test.cpp below the folder. BATCHED compiles its files in
# batches (ravlo_batch_test_files): only for a program whose files' local names do not collide.
function(ravlo_add_test_program name)
  cmake_parse_arguments(ARG "BATCHED" "" "LINK" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  if(ARG_BATCHED)
    ravlo_batch_test_files(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LINK} ravlo_test_support GTest::gmock GTest::gtest ravlo_settings)
  ravlo_add_test_suites(${name})
endfunction()
