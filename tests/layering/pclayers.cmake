# Breaks the PC's link graph (pclayers.cmake in the build folder) in one way
# after another and requires the check of runtime/platform/layers.cmake to
# refuse each with its reason; the graph as built must pass.
# cmake -DGRAPH=... -DCHECKER=... -DFIXTURES=... -DWORK=... -P pclayers.cmake
cmake_minimum_required(VERSION 3.25)

# name | what breaks the graph | the fault the check must name
set(cases
  "asBuilt||"
  "theMachineLinksThePc|list(APPEND PC_LINKS_zelut_machine zelut_platform)|zelut_machine \\(rank 1\\) links zelut_platform \\(rank 5\\), which is not below it"
  "twoPeersLinkEachOther|list(APPEND PC_LINKS_zelut_fat zelut_hostfs)|zelut_fat \\(rank 2\\) links zelut_hostfs \\(rank 2\\), which is not below it"
  "theFloppyLinksTheRuntime|list(APPEND PC_LINKS_zelut_floppy zelut_runtime)|zelut_floppy links zelut_runtime, which is no library of the PC"
  "theFloppyUsesAMachineItDoesNotLink|list(REMOVE_ITEM PC_LINKS_zelut_floppy zelut_machine)|floppy/diskettedrives.h \\(zelut_floppy\\) includes runtime/platform/machine/machine.h of zelut_machine, which zelut_floppy does not link"
  "aFatHeaderIncludesThePc|list(APPEND PC_SOURCES_zelut_fat ${FIXTURES}/fatreachespc.h)|fatreachespc.h \\(zelut_fat\\) includes runtime/platform/pc.h of zelut_platform, which zelut_fat does not link"
  "aLibraryWithoutARank|list(APPEND PC_TARGETS zelut_unranked)|zelut_unranked is a library of the PC without a rank"
  "theVolumeInterfaceBelongsToNoLibrary|set(PC_SOURCES_zelut_volume \"\")|includes runtime/platform/volume/volume.h, which belongs to no library of the PC"
)

file(MAKE_DIRECTORY ${WORK})
set(failed "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 breakage)
  list(GET fields 2 fault)
  file(READ ${GRAPH} graph)
  file(WRITE ${WORK}/${name}.cmake "${graph}${breakage}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DGRAPH=${WORK}/${name}.cmake -P ${CHECKER}
                  RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_VARIABLE out)
  if(fault STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failed "${name}: the graph as built was refused:\n${said}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failed "${name}: the check passed a broken graph")
  elseif(NOT said MATCHES "${fault}")
    list(APPEND failed "${name}: refused, but not for its fault (${fault}):\n${said}")
  endif()
endforeach()
if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
