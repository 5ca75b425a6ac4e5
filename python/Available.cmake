# The Python module and sinedd-grid when what they are built with is on the machine; else a note
# of what is missing, and the programs without them. Only Debian's own interpreter is asked: the
# first python3 on a PATH may be another one.
find_path(SINEDD_PYBIND11_INCLUDE pybind11/pybind11.h)
execute_process(COMMAND /usr/bin/python3 -c "import numpy, sysconfig, os; assert os.path.isfile(os.path.join(sysconfig.get_paths()['include'], 'Python.h'))"
                RESULT_VARIABLE sinedd_python_missing OUTPUT_QUIET ERROR_QUIET)
if(SINEDD_PYBIND11_INCLUDE AND sinedd_python_missing EQUAL 0)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR} ${CMAKE_BINARY_DIR}/python-build)
else()
  message(STATUS "sinedd-grid and the Python module are left out: they need pybind11-dev, python3-dev and python3-numpy")
endif()
