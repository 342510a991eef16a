# Install rules, CMake package and pkg-config file for the C++ API (filled in by its owner)
