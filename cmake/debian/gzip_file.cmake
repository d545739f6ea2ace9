# cmake -DGZIP=gzip -DIN=file -DOUT=file.gz -P gzip_file.cmake
# Compressed as Debian wants its documentation: best compression, and no
# name or time stamp inside, so that the same input gives the same bytes.
execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
