# Writes the linker's dynamic list of the program: every symbol name in the window module's
# dynamic table, defined there or not.
#   cmake -DNM=nm -DMODULO=<module> -DSAIDA=<list file> -P exportados.cmake
execute_process(COMMAND ${NM} -D -P ${MODULO} OUTPUT_VARIABLE tabela COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]+" linhas "${tabela}")
set(lista "{\n")
foreach(linha IN LISTS linhas)
  # "name[@version] type [value size]"
  string(REGEX REPLACE "[@ ].*" "" nome "${linha}")
  string(APPEND lista "  \"${nome}\";\n")
endforeach()
string(APPEND lista "};\n")
file(WRITE ${SAIDA} "${lista}")
