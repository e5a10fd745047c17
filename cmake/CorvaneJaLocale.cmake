# corvane_needs_ja_locale(<test>...)
# The tests, run with LC_ALL=ja_JP.UTF-8 to play a Japanese user, get LOCPATH
# naming a folder of the build that holds the Linux locale ja_JP.UTF-8,
# which tools/ja-locale makes (once, in the test `ja_locale`) before the
# first of them runs: a fresh machine has no such locale, and without it
# Wine cannot name files in Japanese. The folder lies in the build tree,
# which the 32-bit tier's session mounts into its root at the same path.
# Call it in the directory that added the tests.
function(corvane_needs_ja_locale)
  set(dir ${PROJECT_BINARY_DIR}/locale)
  get_property(made GLOBAL PROPERTY CORVANE_JA_LOCALE_TEST)
  if(NOT made)
    add_test(NAME ja_locale
             COMMAND ${PROJECT_SOURCE_DIR}/tools/ja-locale ${dir})
    set_tests_properties(ja_locale PROPERTIES FIXTURES_SETUP ja_locale)
    set_property(GLOBAL PROPERTY CORVANE_JA_LOCALE_TEST TRUE)
  endif()
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT LOCPATH=${dir})
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED ja_locale)
endfunction()
