# The third-party libraries beyond libbz2, as two interface targets that the rest of the build links:
#   tolvane::wx       wxWidgets (core, base, web view); on Linux the system's GTK build, for Windows
#                     the static MSW build that scripts/windows-deps.sh leaves in its cache. Absent
#                     from a Windows build without that cache: the launcher is then not built.
#   tolvane::httplib  cpp-httplib (header only): the publisher's server and the tests' server.
#   tolvane::sodium   libsodium: the signatures (the system's on Linux, the static build of
#                     scripts/windows-deps.sh for Windows).

if(CMAKE_CROSSCOMPILING)
  find_program(TOLVANE_WX_CONFIG wx-config PATHS "${TOLVANE_WINDOWS_DEPS}/wx/bin" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH)
  if(TOLVANE_WX_CONFIG)
    execute_process(COMMAND ${TOLVANE_WX_CONFIG} --static=yes --cxxflags webview,core,base
                    OUTPUT_VARIABLE wx_cxxflags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${TOLVANE_WX_CONFIG} --static=yes --libs webview,core,base
                    OUTPUT_VARIABLE wx_libs OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(wx_cxxflags UNIX_COMMAND "${wx_cxxflags}")
    separate_arguments(wx_libs UNIX_COMMAND "${wx_libs}")
    # wx-config may name a library that the build left out (no image or XML libraries here).
    set(wx_present_libs "")
    foreach(item IN LISTS wx_libs)
      if(item MATCHES "^-l(wx.*)$" AND NOT EXISTS "${TOLVANE_WINDOWS_DEPS}/wx/lib/lib${CMAKE_MATCH_1}.a")
        continue()
      endif()
      list(APPEND wx_present_libs "${item}")
    endforeach()
    add_library(tolvane_wx INTERFACE)
    # Folders and macros also reach the resource compiler (wx's manifest and icons); the rest is
    # for C++ alone.
    foreach(flag IN LISTS wx_cxxflags)
      if(flag MATCHES "^-I(.+)$")
        target_include_directories(tolvane_wx SYSTEM INTERFACE "${CMAKE_MATCH_1}")
      elseif(flag MATCHES "^-D(.+)$")
        target_compile_definitions(tolvane_wx INTERFACE "${CMAKE_MATCH_1}")
      else()
        target_compile_options(tolvane_wx INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:${flag}>")
      endif()
    endforeach()
    target_link_libraries(tolvane_wx INTERFACE ${wx_present_libs})
    add_library(tolvane::wx ALIAS tolvane_wx)
  endif()
  find_library(TOLVANE_SODIUM_LIBRARY libsodium.a PATHS "${TOLVANE_WINDOWS_DEPS}/lib" NO_DEFAULT_PATH
               NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(tolvane_sodium INTERFACE)
  target_include_directories(tolvane_sodium SYSTEM INTERFACE "${TOLVANE_WINDOWS_DEPS}/include")
  target_compile_definitions(tolvane_sodium INTERFACE SODIUM_STATIC)
  # libsodium draws its randomness from the system's generator (advapi32's RtlGenRandom).
  target_link_libraries(tolvane_sodium INTERFACE ${TOLVANE_SODIUM_LIBRARY} advapi32)
  add_library(tolvane::sodium ALIAS tolvane_sodium)

  # The header-only form from Debian's source package (the installed one is for a Linux library).
  find_path(TOLVANE_HTTPLIB_INCLUDE httplib.h PATHS "${TOLVANE_WINDOWS_DEPS}/include" NO_DEFAULT_PATH
            NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  add_library(tolvane_httplib INTERFACE)
  target_include_directories(tolvane_httplib SYSTEM INTERFACE ${TOLVANE_HTTPLIB_INCLUDE})
  target_link_libraries(tolvane_httplib INTERFACE ws2_32)
  add_library(tolvane::httplib ALIAS tolvane_httplib)
else()
  find_package(wxWidgets REQUIRED COMPONENTS webview core base)
  add_library(tolvane_wx INTERFACE)
  target_include_directories(tolvane_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(tolvane_wx INTERFACE ${wxWidgets_DEFINITIONS})
  target_compile_options(tolvane_wx INTERFACE ${wxWidgets_CXX_FLAGS})
  target_link_libraries(tolvane_wx INTERFACE ${wxWidgets_LIBRARIES})
  add_library(tolvane::wx ALIAS tolvane_wx)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
  add_library(tolvane::httplib ALIAS PkgConfig::HTTPLIB)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET GLOBAL libsodium)
  add_library(tolvane::sodium ALIAS PkgConfig::SODIUM)
endif()
