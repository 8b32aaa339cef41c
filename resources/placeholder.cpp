// A static library needs a source of its own; the compiled-in files
// themselves reach the programs as object files (see CMakeLists.txt).
