# tolvane_version_resource(TARGET ENGLISH RUSSIAN): on Windows, gives the program TARGET a version
# resource with the project's version and its description in English and Russian.
function(tolvane_version_resource target english russian)
  if(NOT WIN32)
    return()
  endif()
  set(TOLVANE_EXE ${target})
  set(TOLVANE_EXE_DESCRIPTION_EN "${english}")
  set(TOLVANE_EXE_DESCRIPTION_RU "${russian}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()
