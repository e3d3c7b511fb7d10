/*
 * Hands control to tessevo_main and returns its result as exit status.
 */
#include "app/Startup.h"

int main(int argc, char** argv) { return tessevo::tessevo_main(argc, argv); }
