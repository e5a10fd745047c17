# Runs the stand-in host on one session script twice, the second time with
# every host text in one shared buffer (--shared-text-buffer), and fails
# unless both runs succeed with the same transcript: a plug-in that copies
# each host text before its next host call cannot tell the two hosts apart.
#
#   cmake -DHOST=<program> [-DLAUNCHER=<emulator>] -DSCRIPT=<script>
#         -DOUT=<directory> -P same_transcript.cmake
foreach(mode separate shared)
  set(options "")
  if(mode STREQUAL "shared")
    set(options --shared-text-buffer)
  endif()
  execute_process(COMMAND ${LAUNCHER} ${HOST} ${options} ${SCRIPT}
                  OUTPUT_VARIABLE transcript_${mode}
                  ERROR_VARIABLE errors
                  RESULT_VARIABLE result)
  file(WRITE "${OUT}/transcript-${mode}.txt" "${transcript_${mode}}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${mode} run ended with ${result}:\n${errors}")
  endif()
endforeach()
if(NOT transcript_separate STREQUAL transcript_shared)
  message(FATAL_ERROR "The transcripts differ; compare "
          "${OUT}/transcript-separate.txt and ${OUT}/transcript-shared.txt")
endif()
message(STATUS "Same transcript with separate and shared host texts")
