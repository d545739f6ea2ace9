# Bash completion for every installed program, made at build time from what
# the program's own --help lists (cmake/bash_completion.sh), so that it
# follows every option added. Installed where bash-completion looks for a
# command's completion when it is first completed:
# <prefix>/share/bash-completion/completions/<program> (for a prefix of
# ~/.local, bash-completion looks there too).
find_program(BASH_EXECUTABLE bash REQUIRED)
set(SEQ_COMPLETION_PROGRAMS
  listseq dupeseq nameseq bumpseq dummyseq unpadseq padseq wipeseq playseq picload seqcmd targplus)
set(completions)
foreach(program ${SEQ_COMPLETION_PROGRAMS})
  set(out ${CMAKE_BINARY_DIR}/share/bash-completion/completions/${program})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${BASH_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/bash_completion.sh $<TARGET_FILE:${program}> ${program}
            ${out}
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/bash_completion.sh
    COMMENT "Bash completion for ${program}"
    VERBATIM)
  list(APPEND completions ${out})
endforeach()
add_custom_target(bash_completions ALL DEPENDS ${completions})
install(FILES ${completions} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
