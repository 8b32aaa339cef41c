/*
 * The executable's entry: the shared editor with no hooks.
 */
#include "app/editorapp.h"

int main(int argc, char *argv[]) { return editorMain(argc, argv); }
