// The bytes of a loadable library that does nothing (standin_library.cpp), for the libraries
// and programs of fake builds: bytes after the image keep the copies told apart.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace printhost_test {

inline std::string StandInImage() {
    std::ifstream in(RT_STANDIN_LIBRARY, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace printhost_test
