#pragma once
// The subcommands, each in its own file; CommandLine.cpp lists them.
#include <string>
#include <vector>
